// The mode page's reader and views, its pictures, the remote-control sends at the core's
// boundary, the password page and the workstation markers, as plain functions.
#include "modepictures.h"
#include "modeviews.h"
#include "passwordpage.h"
#include "remotepage.h"
#include "workstations.h"

#include "corefixture.h"
#include "secrethash.h"
#include "userpassword.h"

#include "driverenums.h"
#include "paths.h"
#include "qtprint.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace calibration;

namespace {

using coretest::CoreTest;

// Line break used in every expected section text; the reader emits CRLF between lines whatever the
// file used.
const QString CRLF = QStringLiteral("\r\n");

// Key for the mode section whose switch character is the given one; a default SectionKey selects
// the connector section instead.
SectionKey mode(char digit)
{
    return {false, QChar::fromLatin1(digit)};
}

// Copies the bytes because QBuffer needs a non-const array. "<failed>" keeps a failed read apart
// from a section that is simply absent, which reads as an empty string.
QString read(const QByteArray &file, const SectionKey &key)
{
    QByteArray data = file;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return readsection(buffer, key).value_or(QStringLiteral("<failed>"));
}

// Lowercase f before the upper-case F, F running straight into the connector section, a
// section without an end line at the end of the file, trailing blanks, bare LF lines.
const QByteArray Fixture = "Kaliver working modes\r\n"
                           "Switch position 5  (5) two-point level   \r\n"
                           "  main and extra sensor  \r\n"
                           "\r\n"
                           "----------\r\n"
                           "Switch position f  lower case\r\n"
                           "  not this one\r\n"
                           "----------\r\n"
                           "Switch position F  (F) RS232 control\r\n"
                           "  set points by RS232\n"
                           "Pinconnect\r\n"
                           "  pin 11: 0-5 V\r\n"
                           "---------- end\r\n"
                           "Switch position 16 (16) sixteen\r\n"
                           "  after the connector\r\n"
                           "-----\r\n"
                           "  still sixteen\r\n";

// Each line is emitted prefixed with CRLF, so a kept empty line shows as a trailing CRLF and bare
// LF lines come out as CRLF. The key is matched against the 17th character of the header: in
// "Switch position 16" that is '1', so key 1 finds it. A short dash line does not end that
// section, which runs on to the end of the file.
TEST(ModeSections, FromAFixtureFile)
{
    // One lookup: a description shown on failure, the key, and the exact text expected.
    const struct {
        const char *what;
        SectionKey key;
        QString text;
    } cases[] = {
        {"trailing blanks dropped, empty lines kept, the text starts with an empty line", mode('5'),
         CRLF + "Switch position 5  (5) two-point level" + CRLF + "  main and extra sensor" + CRLF},
        {"upper-case F only, ended by the connector section", mode('F'),
         CRLF + "Switch position F  (F) RS232 control" + CRLF + "  set points by RS232"},
        {"connector", {}, CRLF + "Pinconnect" + CRLF + "  pin 11: 0-5 V"},
        {"17th character 1: the section of 16, to the end of the file", mode('1'),
         CRLF + "Switch position 16 (16) sixteen" + CRLF + "  after the connector" + CRLF + "-----" + CRLF + "  still sixteen"},
        {"no section", mode('0'), QString()},
    };
    // The first header line of the file belongs to no section and never appears in any result.
    for (const auto &c : cases)
        EXPECT_EQ(read(Fixture, c.key), c.text) << c.what;
    // Without its upper-case header, "f" is not found.
    EXPECT_EQ(read("Switch position f\r\n  lower\r\n", mode('F')), QString());
}

// The key's flag chooses between the connector and the modes; mode tab i maps to hex digit i - 1,
// so tab 1 is 0, tab 11 is A and tab 16 is F.
TEST(ModeSections, KeyFromTheTabStrip)
{
    EXPECT_EQ(sectionkey(false, 6), SectionKey{});
    EXPECT_EQ(sectionkey(true, 1), mode('0'));
    EXPECT_EQ(sectionkey(true, 11), mode('A'));
    EXPECT_EQ(sectionkey(true, 16), mode('F'));
    QStringList captions;
    for (int i = 1; i <= 16; ++i)
        captions << modetabcaption(i);
    EXPECT_EQ(captions.join(QString()), QStringLiteral("0123456789ABCDEF"));
}

// Checks the file named by SYSTEMSPECS: each of the 16 sections opens with its own header and has
// at least one line after it. The space after the caption rules out a two-character position such
// as 16 answering key 1.
TEST(ModeSections, EveryTabOfTheShippedFile)
{
    QFile file(QStringLiteral(SYSTEMSPECS));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray shipped = file.readAll();
    for (int i = 1; i <= 16; ++i) {
        const QString text = read(shipped, sectionkey(true, i));
        EXPECT_TRUE(text.startsWith(CRLF + "Switch position " + modetabcaption(i) + " ")) << i << qPrintable(text);
        EXPECT_GE(text.count(CRLF), 2) << i;
    }
    const QString connector = read(shipped, SectionKey{});
    EXPECT_TRUE(connector.startsWith(CRLF + "Pinconnect")) << qPrintable(connector);
    EXPECT_TRUE(connector.contains(QStringLiteral("17, 18, 19 and 20"))) << qPrintable(connector);
}

// Runs each test in an empty temporary directory made the current one, because loadsection looks
// the file up by its bare name there. TearDown restores the previous directory.
class ModeText : public CoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QDir::setCurrent(previous); }

    // Wires the text box to members: settext stores the text, and each repaint records what the
    // box held at that moment.
    bool load(const SectionKey &key)
    {
        ModeTextBox box;
        box.text = [this] { return text; };
        box.settext = [this](const QString &t) { text = t; };
        box.repaint = [this] { painted << text; };
        return loadsection(key, box);
    }

    QTemporaryDir dir;
    QString previous;
    // A starting text that a failed load must leave in place.
    QString text = QStringLiteral("earlier text");
    QStringList painted;
};

// Both failures return false with one message box each, titled by the program name. The text is
// left alone and nothing is repainted, not even the loading notice.
TEST_F(ModeText, MissingOrUnreadableFileKeepsTheText)
{
    EXPECT_FALSE(load(mode('5')));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("KV_systemspecs.sys file not found")});
    EXPECT_EQ(dialogs.shown().value(0).title, QStringLiteral("Kaliver"));
    // A folder of that name cannot be read as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(SystemSpecsFile)));
    EXPECT_FALSE(load(mode('5')));
    EXPECT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(text, QStringLiteral("earlier text"));
    EXPECT_TRUE(painted.isEmpty());
}

// Exactly one repaint happens, while the box shows "loading", before the section replaces it. A
// missing section still returns true and empties the text without a message box.
TEST_F(ModeText, LoadingIsPaintedBeforeTheSection)
{
    QFile f(dir.filePath(QString::fromLatin1(SystemSpecsFile)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Fixture);
    f.close();
    EXPECT_TRUE(load(mode('5')));
    EXPECT_EQ(painted, QStringList{QStringLiteral("loading")});
    EXPECT_TRUE(text.startsWith(CRLF + "Switch position 5"));
    // A section the file lacks: empty, no box.
    EXPECT_TRUE(load(mode('9')));
    EXPECT_EQ(text, QString());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// Applies view steps to a set of visibility flags, as the window does.
QHash<QString, bool> apply(QHash<QString, bool> shown, ModeView view, QStringList *order = nullptr)
{
    // Read steps change no flag and are only recorded in the order. The map is taken by value and
    // returned, so callers can chain views to follow the state across switches.
    for (const ViewStep &s : viewsteps(view, 5000)) {
        if (s.kind == ViewStep::Read) {
            if (order)
                *order << QStringLiteral("read");
            continue;
        }
        shown[s.control] = s.kind == ViewStep::Show;
        if (order)
            *order << (s.kind == ViewStep::Show ? QStringLiteral("show ") : QStringLiteral("hide ")) + s.control;
    }
    return shown;
}

// AllModes reads the section before showing the text, while Connector shows the text first and
// then reads. The Jumpers and DCsupply views end with a placement of zero width and height.
TEST(ModeViews, OrderPlacesAndTheDCButton)
{
    QStringList order;
    apply({}, ModeView::AllModes, &order);
    EXPECT_EQ(order, (QStringList{"hide printpicture", "hide DCbutton", "hide DCpicture", "show modetabstrip", "read",
                                  "show modestext"}));
    order.clear();
    apply({}, ModeView::Connector, &order);
    EXPECT_EQ(order, (QStringList{"hide printpicture", "hide modetabstrip", "hide DCpicture", "show DCbutton",
                                  "show modestext", "read"}));

    const QList<ViewStep> modes = viewsteps(ModeView::AllModes, 5000);
    EXPECT_EQ(modes[3].place, QRect(3200, 400, 6200, 4500));
    EXPECT_EQ(modes[5].place, QRect(3200, 700, 6150, 4150));
    EXPECT_EQ(viewsteps(ModeView::Jumpers, 5000).last().place, QRect(3500, 450, 0, 0));
    EXPECT_EQ(viewsteps(ModeView::DCsupply, 5000).last().place, QRect(3500, 500, 0, 0));

    // "DC" only after "25p Dconnector"; the other two views hide it again.
    QHash<QString, bool> shown;
    for (ModeView v : {ModeView::AllModes, ModeView::Jumpers}) {
        shown = apply(shown, v);
        EXPECT_FALSE(shown.value(QStringLiteral("DCbutton")));
    }
    shown = apply(shown, ModeView::Connector);
    EXPECT_TRUE(shown.value(QStringLiteral("DCbutton")));
    EXPECT_TRUE(shown.value(QStringLiteral("modestext")));
    EXPECT_FALSE(shown.value(QStringLiteral("modetabstrip")));
    shown = apply(shown, ModeView::DCsupply);
    EXPECT_TRUE(shown.value(QStringLiteral("DCbutton")));
    EXPECT_TRUE(shown.value(QStringLiteral("DCpicture")));
    EXPECT_FALSE(shown.value(QStringLiteral("modestext")));
    for (ModeView v : {ModeView::AllModes, ModeView::Jumpers}) {
        EXPECT_FALSE(apply(shown, v).value(QStringLiteral("DCbutton")));
        EXPECT_FALSE(apply(shown, v).value(QStringLiteral("DCpicture")));
    }
}

// Both pictures are fixed-size 24-bit RGB888 images.
TEST(ModePictures, SizesAndDepth)
{
    const QImage print = printpictureimage();
    const QImage dc = DCpictureimage();
    EXPECT_EQ(print.size(), QSize(361, 291));
    EXPECT_EQ(dc.size(), QSize(371, 305));
    for (const QImage &i : {print, dc}) {
        EXPECT_EQ(i.format(), QImage::Format_RGB888);
        EXPECT_EQ(i.depth(), 24);
    }
    // Drawn, not blank: the board's green, the supply's red and blue.
    const auto has = [](const QImage &i, QRgb c) {
        for (int y = 0; y < i.height(); ++y)
            for (int x = 0; x < i.width(); ++x)
                if (i.pixel(x, y) == c)
                    return true;
        return false;
    };
    EXPECT_TRUE(has(print, qRgb(0, 112, 64)));
    EXPECT_TRUE(has(dc, qRgb(210, 30, 30)));
    EXPECT_TRUE(has(dc, qRgb(30, 70, 210)));
}

// The send handlers at the core's boundary, on the recording driver.
class RemoteSends : public CoreTest {
protected:
    // Attaches the recording driver before each test; rs232() keeps only its RS232Set calls.
    RemoteSends() { link(); }
    QStringList rs232() const { return driver.calls.filter(QStringLiteral("RS232Set")); }
};

// The box text is trimmed for parsing but left as typed. An empty control box becomes "0" and
// sends 0. 21.5 and 22.5 both send 22, so halves round to the even integer. Text that is not a
// 16-bit integer ("4O" with a letter O, 32768, -32769) is refused before any call. 150 and -32768
// do reach the driver, and the refusal comes from its false answer.
TEST_F(RemoteSends, TextsToTheDriverOrTheRefusal)
{
    const struct {
        qint32 reg;
        const char *box;
        const char *shown;       // the box afterwards
        const char *call;        // nullptr: nothing sent
        bool answer;
        bool refused;
    } cases[] = {
        {rscControl, "", "0", "RS232Set 2 0", true, false},
        {rscFlow, "40", "40", "RS232Set 1 40", true, false},
        {rscTemprature, "21.5", "21.5", "RS232Set 0 22", true, false},
        {rscTemprature, "22.5", "22.5", "RS232Set 0 22", true, false},
        {rscTemprature, " -200 ", " -200 ", "RS232Set 0 -200", true, false},
        {rscFlow, "150", "150", "RS232Set 1 150", false, true},   // the driver refuses
        {rscControl, "abc", "abc", nullptr, true, true},
        {rscFlow, "4O", "4O", nullptr, true, true},
        {rscTemprature, "32768", "32768", nullptr, true, true},
        {rscTemprature, "-32769", "-32769", nullptr, true, true},
        {rscFlow, "-32768", "-32768", "RS232Set 1 -32768", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        driver.clear();
        dialogs.clear();
        // Sets what the recording driver answers to RS232Set, so a sent value can still end in a
        // refusal.
        driver.rs232setanswer = c.answer;
        QString box = QString::fromLatin1(c.box);
        sendsetpoint(c.reg, box);
        EXPECT_EQ(box, QString::fromLatin1(c.shown));
        EXPECT_EQ(rs232(), c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList{});
        EXPECT_EQ(dialogs.shownTexts(), c.refused ? QStringList{refusalmessage(c.reg)} : QStringList{});
        // Every refusal box carries the program's title.
        if (c.refused) {
            EXPECT_EQ(dialogs.shown().value(0).title, QStringLiteral("Kaliver"));
        }
    }
    EXPECT_EQ(refusalmessage(rscTemprature), QStringLiteral("wrong value sent for temperature set !!!"));
    EXPECT_EQ(refusalmessage(rscFlow), QStringLiteral("wrong value sent for flow set !!!"));
    EXPECT_EQ(refusalmessage(rscControl), QStringLiteral("wrong value sent for pump control !!!"));
}

// A driver error and a missing driver both end in the same refusal box as a false answer.
TEST_F(RemoteSends, AFailingCallIsARefusal)
{
    driver.failing.insert(QStringLiteral("RS232Set"), core::Error{core::Error::InvalidArgument, QStringLiteral("gone")});
    QString box = QStringLiteral("1");
    sendsetpoint(rscControl, box);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("wrong value sent for pump control !!!")});
    // Without a link as well.
    core::detachDriver();
    dialogs.clear();
    sendsetpoint(rscFlow, box);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("wrong value sent for flow set !!!")});
}

// Switch texts go to the driver as written. While commands are blocked they are dropped silently,
// with no message box.
TEST_F(RemoteSends, SwitchesAreSentUnlessBlocked)
{
    sendswitch(QStringLiteral("pon"));
    sendswitch(QStringLiteral("pof"));
    EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("pon"), QStringLiteral("pof")}));
    driver.clear();
    state().link.blockpumpcommands = true;
    sendswitch(QStringLiteral("pon"));
    sendswitch(QStringLiteral("pof"));
    EXPECT_TRUE(driver.writes().isEmpty());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// The home prefix becomes "~" and a trailing slash is dropped. A path that merely starts with the
// home path's characters, with no separator after them, is left whole. At 180 pixels the middle is
// elided, keeping both ends, so the result fits the width.
TEST(RemotePage, TheDataFolderAsThePageNamesIt)
{
    const QFontMetrics fm{QFont()};
    const QString home = QDir::homePath();
    struct Case {
        QString folder;
        QString shown;
    };
    const Case cases[] = {
        {home + QStringLiteral("/BrevokLN2pump"), QStringLiteral("~/BrevokLN2pump")},
        {home + QStringLiteral("/BrevokLN2pump/"), QStringLiteral("~/BrevokLN2pump")},
        {QStringLiteral("/srv/pumps/BrevokLN2pump"), QStringLiteral("/srv/pumps/BrevokLN2pump")},
        // A folder whose name only begins like the home folder's is not in it.
        {home + QStringLiteral("x/BrevokLN2pump"), home + QStringLiteral("x/BrevokLN2pump")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shownfolder(c.folder, fm, 4000), c.shown) << qPrintable(c.folder);
    // Too wide: its ends kept, the middle left out, within the width.
    const QString deep = QStringLiteral("/srv/") + QString(60, QLatin1Char('x')) + QStringLiteral("/BrevokLN2pump");
    const QString cut = shownfolder(deep, fm, 180);
    EXPECT_LE(fm.horizontalAdvance(cut), 180);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("/srv/"))) << qPrintable(cut);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("LN2pump"))) << qPrintable(cut);
}

TEST_F(RemoteSends, RequestFilesFillThePageBoxes)
{
    state().forms.registerWindow(QStringLiteral("calibrateform"), [] {
        auto *w = new core::Form;
        for (const char *name : {"TempSet", "FlowSet", "ContrSet"})
            (new QLineEdit(w))->setObjectName(QString::fromLatin1(name));
        return w;
    });
    wireremotepage();
    state().services.remotesetpointbox(rscFlow, QStringLiteral("40"));
    state().services.remotesetpointbox(rscControl, QStringLiteral("3"));
    QWidget *w = state().forms.loaded(QStringLiteral("calibrateform"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("FlowSet"))->text(), QStringLiteral("40"));
    EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("ContrSet"))->text(), QStringLiteral("3"));
    EXPECT_EQ(w->findChild<QLineEdit *>(QStringLiteral("TempSet"))->text(), QString());
}

// Points the data folder's root variable at a temporary directory and creates the folder; the
// destructor unsets it before the directory member is destroyed.
class DataFolderTest : public CoreTest {
protected:
    DataFolderTest()
    {
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        QDir().mkpath(platform::dataFolder());
    }
    ~DataFolderTest() override { qunsetenv("BREVOK_ROOT"); }
    QString data(const QString &name) const { return QDir(platform::dataFolder()).filePath(name); }
    static QByteArray content(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    QTemporaryDir root;
};

using PasswordPage = DataFolderTest;

// With six characters in the box another key is refused and the box kept. Enter returns true and
// leaves "abcd" in the box, which becomes the saved password. The file holds its hash text plus
// CRLF and never the plain text. The file is created with mode 0600, and the in-memory password
// equals the stored hash.
TEST_F(PasswordPage, SixCharactersAndEnter)
{
    QString box = QStringLiteral("abcdef");
    EXPECT_FALSE(passwordkey(box, 'x'));
    EXPECT_EQ(box, QStringLiteral("abcdef"));
    EXPECT_TRUE(passwordkey(box, 13));
    EXPECT_EQ(box, QStringLiteral("abcd"));
    const QByteArray line = content(core::userpasswordpath());
    ASSERT_TRUE(line.endsWith("\r\n"));
    EXPECT_TRUE(core::ishashtext(QString::fromLatin1(line.chopped(2))));
    EXPECT_FALSE(line.contains("abcd"));
    EXPECT_EQ(state().password.userpassword, QString::fromLatin1(line.chopped(2)));
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("abcd")));
    EXPECT_FALSE(core::checkuserpassword(QStringLiteral("abcdef")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(core::userpasswordpath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// An empty Enter leaves the file and the old password alone. Clearing writes a bare CRLF line and
// empties the in-memory password. Reloading from that file replaces even a stale in-memory value,
// leaving no password set.
TEST_F(PasswordPage, EmptyEnterChangesNothingClearClears)
{
    QString box = QStringLiteral("1234");
    enterpassword(box);
    const QByteArray before = content(core::userpasswordpath());
    box.clear();
    enterpassword(box);
    EXPECT_EQ(content(core::userpasswordpath()), before);
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("1234")));

    box = QStringLiteral("typed");
    clearpassword(box);
    EXPECT_EQ(box, QString());
    EXPECT_EQ(content(core::userpasswordpath()), QByteArray("\r\n"));
    EXPECT_TRUE(state().password.userpassword.isEmpty());
    // The next start finds no password.
    state().password.userpassword = QStringLiteral("stale");
    core::loaduserpassword();
    EXPECT_FALSE(core::userpasswordset());
}

// Removing the data folder makes the save fail. Entering a new password then shows one box and
// keeps the previous hash in force, and clearing reports the same.
TEST_F(PasswordPage, UnwritableFileSaysSoAndKeepsThePasswordInForce)
{
    QString box = QStringLiteral("1234");
    enterpassword(box);
    const QString inforce = state().password.userpassword;
    ASSERT_TRUE(QDir(platform::dataFolder()).removeRecursively());
    box = QStringLiteral("9876");
    enterpassword(box);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("password NOT saved")});
    EXPECT_EQ(dialogs.shown().value(0).title, QStringLiteral("Kaliver"));
    EXPECT_EQ(state().password.userpassword, inforce);
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("1234")));
    dialogs.clear();
    clearpassword(box);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("password NOT saved")});
}

using Markers = DataFolderTest;

// Each case starts from no markers and a fresh link target. Only a regular file already counts as
// the own marker, and it is then left untouched along with the other marker. In every other case
// the marker is written fresh and the other workstation's marker is removed. The link target keeps
// its content throughout.
TEST_F(Markers, WrittenExclusivelyNeverThroughALink)
{
    constexpr uid_t Nobody = 65534;
    const QString orvek = QStringLiteral("orvekcomputer.sys"), brasko = QStringLiteral("braskocomputer.sys");
    const QString target = root.filePath(QStringLiteral("target.txt"));
    enum Before { None, Own, Others, Link, Folder };
    const struct {
        const char *what;
        Before before;
        bool other;           // the other workstation's marker is there
        bool written;         // the marker is (re)written
        bool otherafter;
    } cases[] = {
        {"none", None, false, true, false},
        {"none, the other's there", None, true, true, false},
        {"own: nothing more happens", Own, true, false, true},
        {"another user's", Others, false, true, false},
        {"a link", Link, true, true, false},
        {"a folder", Folder, false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &n : {orvek, brasko}) {
            QDir(data(n)).removeRecursively();
            QFile::remove(data(n));
        }
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        t.write("keep me");
        t.close();
        const auto touch = [&](const QString &n, const QByteArray &text) {
            QFile f(data(n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        switch (c.before) {
        case None:
            break;
        case Own:
            touch(orvek, "old own marker");
            break;
        case Others:
            // Changing a file's owner needs root, so this case is skipped otherwise; continue
            // inside the switch moves on to the next case of the loop.
            if (::geteuid() != 0)
                continue;
            touch(orvek, "planted");
            // Gives the marker an owner other than the running user, so it must not count as the
            // own marker.
            ASSERT_EQ(::chown(QFile::encodeName(data(orvek)).constData(), Nobody, Nobody), 0);
            break;
        case Link:
            ASSERT_TRUE(QFile::link(target, data(orvek)));
            break;
        case Folder:
            ASSERT_TRUE(QDir().mkdir(data(orvek)));
            break;
        }
        if (c.other)
            touch(brasko, "brasko");
        // Links, directories and another user's file do not count as the marker; only the own
        // regular file does.
        EXPECT_EQ(markercounts(orvek), c.before == Own);
        writemarker(orvek, QStringLiteral("orvekcomputer ON"), brasko);
        if (c.before == Folder) {
            // A folder cannot be unlinked: left as it is, nothing written, one log line.
            EXPECT_FALSE(markercounts(orvek));
        } else {
            EXPECT_TRUE(markercounts(orvek));
            EXPECT_EQ(content(data(orvek)), c.written ? QByteArray("orvekcomputer ON\r\n") : QByteArray("old own marker"));
        }
        EXPECT_EQ(QFileInfo::exists(data(brasko)), c.otherafter);
        EXPECT_EQ(content(target), QByteArray("keep me"));
    }
}

// Removing a marker that is a symbolic link deletes the link itself and leaves its target's
// content. A second call with nothing there does nothing harmful.
TEST_F(Markers, DeletionRemovesALinkNotItsTarget)
{
    const QString target = root.filePath(QStringLiteral("target.txt"));
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("keep me");
    t.close();
    ASSERT_TRUE(QFile::link(target, data(QStringLiteral("braskocomputer.sys"))));
    removemarker(QStringLiteral("braskocomputer.sys"));
    EXPECT_FALSE(QFileInfo(data(QStringLiteral("braskocomputer.sys"))).isSymLink());
    EXPECT_EQ(content(target), QByteArray("keep me"));
    removemarker(QStringLiteral("braskocomputer.sys"));   // nothing there: no harm
}

} // namespace
