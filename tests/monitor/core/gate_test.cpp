// The password gate with its prompt offscreen: a decision table over the user password, the
// function code, the entry and the in-house workstation, the pre-fill, the hint, closing and
// unloading the prompt, codes in kaliver.ini, and no secret in anything shown or logged.
#include "accesscodes.h"
#include "corefixture.h"
#include "pswform.h"
#include "refreshscheduler.h"
#include "registration.h"
#include "secrethash.h"
#include "userpassword.h"

#include "paths.h"
#include "qtprint.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;

const QString UserPassword = QStringLiteral("AbC1");

// A window of a later part of the monitor that the gate shows, counting its activations.
class GateStandIn : public core::Form {
public:
    int activations = 0;

protected:
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::ActivationChange && isActiveWindow())
            ++activations;
        core::Form::changeEvent(e);
    }
};

QString factorycode(int code)
{
    if (code == 77)
        return QStringLiteral("3581");
    if (code == 79)
        return QStringLiteral("7752");
    if (code >= 88 && code <= 90)
        return QStringLiteral("5217");
    return QString();
}

// Collects every log line while it lives.
class AllLog {
public:
    AllLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) { s_lines << msg; });
    }
    ~AllLog() { qInstallMessageHandler(m_previous); }
    static inline QStringList s_lines;

private:
    QtMessageHandler m_previous;
};

class Gate : public CoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(platform::dataFolder()));
        core::registerCoreWindows(state().forms);
        for (const char *name : {"frmPump", "opvoerform", "calibrateform", "sensordelayform", "PIDform", "facsetform"})
            state().forms.registerWindow(QString::fromLatin1(name), [] { return new GateStandIn; });
        main = standin("frmPump");
        main->show();
        for (int code : {5, 6, 7, 79, 88, 89})
            core::setgatefunction(code, [this, code] { ran << code; });
        gate = state().forms.touchAs<core::pswform>(QStringLiteral("pswform"));
        state().forms.unload(QStringLiteral("pswform"));
        QObject::connect(gate->pswbox, &QLineEdit::textChanged, gate, [this](const QString &t) { boxtexts << t; });
        QObject::connect(&answer, &QTimer::timeout, gate, [this] { answerPrompt(); });
        answer.setInterval(1);
        time.run();
    }
    void TearDown() override { answer.stop(); }

    GateStandIn *standin(const char *name) { return static_cast<GateStandIn *>(state().forms.touch(QString::fromLatin1(name))); }

    // Calls the gate; when the prompt waits, types entry and presses Enter (Esc when nullopt).
    void call(int code, std::optional<QString> entry, bool enterOnly = false)
    {
        m_entry = std::move(entry);
        m_enterOnly = enterOnly;
        prompted = false;
        prefill.clear();
        answer.start();
        core::paswordcall(code);
        answer.stop();
    }
    void answerPrompt()
    {
        if (!gate->waiting())
            return;
        answer.stop();
        prompted = true;
        prefill = gate->pswbox->text();
        EXPECT_FALSE(main->isEnabled());
        if (!m_entry) {
            QTest::keyClick(gate->pswbox, Qt::Key_Escape);
            return;
        }
        if (!m_enterOnly)
            gate->pswbox->setText(*m_entry);
        QTest::keyClick(gate->pswbox, Qt::Key_Return);
    }
    QStringList shownWindows()
    {
        QStringList shown;
        for (const char *name : {"opvoerform", "calibrateform", "sensordelayform", "PIDform", "facsetform"}) {
            if (state().forms.isVisible(QString::fromLatin1(name)))
                shown << QString::fromLatin1(name);
        }
        return shown;
    }

    QTemporaryDir root;
    GateStandIn *main = nullptr;
    core::pswform *gate = nullptr;
    QList<int> ran;
    QStringList boxtexts;
    QTimer answer;
    bool prompted = false;
    QString prefill;

private:
    std::optional<QString> m_entry;
    bool m_enterOnly = false;
};

enum class Entry { Right, Wrong, OtherCase, Empty, Esc };

struct GateCase {
    bool userpassword;
    int code;
    Entry entry;
    bool inhouse;
};

void PrintTo(const GateCase &c, std::ostream *os)
{
    *os << "code " << c.code;
}

std::string caseName(const testing::TestParamInfo<GateCase> &info)
{
    const GateCase &c = info.param;
    const char *entries[] = {"Right", "Wrong", "OtherCase", "Empty", "Esc"};
    return std::string(c.userpassword ? "Password" : "NoPassword") + "_Code" + std::to_string(c.code) + "_"
           + entries[int(c.entry)] + (c.inhouse ? "_InHouse" : "");
}

class GateTable : public Gate, public testing::WithParamInterface<GateCase> {};

TEST_P(GateTable, Decision)
{
    const GateCase c = GetParam();
    if (c.userpassword) {
        ASSERT_TRUE(core::setuserpassword(UserPassword));
    }
    state().paths.inhousecomputer = c.inhouse;
    const bool factory = !factorycode(c.code).isEmpty();
    const QString secret = factory ? factorycode(c.code) : (c.userpassword ? UserPassword : QString());
    std::optional<QString> entry;
    switch (c.entry) {
    case Entry::Right: entry = secret; break;
    case Entry::Wrong: entry = QStringLiteral("0000"); break;
    case Entry::OtherCase: {
        QString swapped;
        for (QChar ch : secret)
            swapped += ch.isUpper() ? ch.toLower() : ch.toUpper();
        entry = swapped;
        break;
    }
    case Entry::Empty: entry = QString(); break;
    case Entry::Esc: break;
    }
    state().services.rememberedpassword = QStringLiteral("old!");
    // Called from a window of its own, which has the focus.
    QWidget caller;
    caller.setWindowFlags(Qt::Tool);
    caller.resize(100, 50);
    caller.show();
    caller.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &caller; }, 2000));
    main->activations = 0;

    call(c.code, entry);
    QCoreApplication::processEvents();

    // What the gate should do, straight from its rules.
    const bool prompts = c.userpassword || c.code < 0 || c.code > 7;
    const QString typed = c.inhouse ? (c.code >= 50 ? QString() : QStringLiteral("old!")) : entry.value_or(QString());
    const bool match = typed == secret;
    const bool accepted = !prompts || c.inhouse || match;
    EXPECT_EQ(prompted, prompts && !c.inhouse);
    if (prompted) {
        EXPECT_EQ(prefill, c.code >= 50 ? QString() : QStringLiteral("old!"));
    }

    const QHash<int, QString> windows = {{1, QStringLiteral("opvoerform")}, {2, QStringLiteral("calibrateform")},
                                         {3, QStringLiteral("sensordelayform")}, {4, QStringLiteral("PIDform")},
                                         {77, QStringLiteral("facsetform")}};
    const QList<int> registered = {5, 6, 7, 79, 88, 89};
    EXPECT_EQ(ran, accepted && registered.contains(c.code) ? QList<int>{c.code} : QList<int>{});
    EXPECT_EQ(shownWindows(), accepted && windows.contains(c.code) ? QStringList{windows[c.code]} : QStringList{});
    EXPECT_EQ(state().password.passwordaccepted, prompts && (c.inhouse || (c.code == 90 && match)));
    QString remembered = QStringLiteral("old!");
    if (prompts && !factory)
        remembered = match ? typed : QString();
    EXPECT_EQ(state().services.rememberedpassword, remembered);

    // Afterwards: the prompt unloaded, the windows enabled again.
    EXPECT_FALSE(state().forms.isLoaded(QStringLiteral("pswform")));
    EXPECT_FALSE(state().password.passwordformopen);
    EXPECT_TRUE(main->isEnabled());
    // The main window gets the focus before the function runs, but not for the firmware codes;
    // a prompt turned down gives it back to the caller's window.
    EXPECT_EQ(main->activations > 0, prompts && accepted && c.code != 88 && c.code != 89 && c.code != 90);
    if (prompts && !accepted) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &caller; }, 2000));
    }
}

std::vector<GateCase> gateCases()
{
    std::vector<GateCase> cases;
    for (bool password : {false, true}) {
        for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 50, 77, 79, 88, 89, 90, 91}) {
            for (Entry entry : {Entry::Right, Entry::Wrong, Entry::OtherCase, Entry::Empty, Entry::Esc})
                cases.push_back({password, code, entry, false});
            // In house the entry is never asked for.
            cases.push_back({password, code, Entry::Esc, true});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Gate, GateTable, testing::ValuesIn(gateCases()), caseName);

TEST_F(Gate, RememberedPasswordPrefillsTheNextUserPrompt)
{
    AllLog log;
    ASSERT_TRUE(core::setuserpassword(UserPassword));
    call(6, UserPassword);
    EXPECT_EQ(prefill, QString());
    EXPECT_EQ(ran, QList<int>{6});
    // The next user code needs only Enter; a factory code never gets the pre-fill.
    call(5, QString(), true);
    EXPECT_EQ(prefill, UserPassword);
    call(77, QStringLiteral("1111"));
    EXPECT_EQ(prefill, QString());
    call(7, QString(), true);
    EXPECT_EQ(prefill, UserPassword);
    EXPECT_EQ(ran, (QList<int>{6, 5, 7}));
    // A wrong entry empties the box for the next call again.
    call(7, QStringLiteral("abc1"));
    call(7, QStringLiteral("x"));
    EXPECT_EQ(prefill, QString());
    EXPECT_EQ(ran, (QList<int>{6, 5, 7}));
    // The box hides what it holds; the password is in no log line, box or file.
    EXPECT_EQ(gate->pswbox->echoMode(), QLineEdit::Password);
    for (const QString &t : AllLog::s_lines + dialogs.shownTexts())
        EXPECT_FALSE(t.contains(UserPassword)) << t.toStdString();
    for (const QString &name : QDir(platform::dataFolder()).entryList(QDir::Files)) {
        QFile f(QDir(platform::dataFolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(UserPassword.toUtf8())) << name.toStdString();
    }
}

TEST_F(Gate, InHouseHintShowsNoCodeAndLastsTwoPointFourSeconds)
{
    AllLog log;
    state().paths.inhousecomputer = true;
    QStringList hints;
    QStringList captions;
    qint64 ranAt = 0;
    const qint64 start = time.now();
    core::setgatefunction(88, [&] { ranAt = time.now(); });
    time.every(100, [&] {
        if (gate->eigenlabel->isVisible())
            hints << gate->eigenlabel->text();
        captions << gate->enterbutton->text();
    });
    call(88, std::nullopt);
    EXPECT_GE(ranAt - start, 2300);
    EXPECT_LE(ranAt - start, 2600);
    ASSERT_FALSE(hints.isEmpty());
    EXPECT_EQ(hints.first(), QStringLiteral("passsword here = ****\r\n(to delete user password = CNTL + ALT + P )"));
    EXPECT_TRUE(captions.contains(QString(12, QLatin1Char('|'))));
    EXPECT_TRUE(state().password.passwordaccepted);
    // Nowhere the code itself: not in the box, the labels, a box shown, the log or a file.
    QStringList seen = boxtexts + hints + dialogs.shownTexts() + AllLog::s_lines;
    for (const QString &t : seen)
        EXPECT_FALSE(t.contains(QStringLiteral("5217"))) << t.toStdString();
    EXPECT_EQ(boxtexts.filter(QStringLiteral("****")).size(), 1);
    // The texts fit the small window.
    for (QLabel *l : {gate->Label1, gate->Label2})
        EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
    gate->eigenlabel->setText(hints.first());
    EXPECT_LE(gate->eigenlabel->heightForWidth(gate->eigenlabel->width()), gate->eigenlabel->height());
    // The factory setup's tenths return at once: no 2.4 s then.
    state().replies.factsetuprunning = true;
    const qint64 fast = time.now();
    call(88, std::nullopt);
    EXPECT_LT(ranAt - fast, 100);
}

TEST_F(Gate, PromptClosedOrUnloadedCountsAsEsc)
{
    ASSERT_TRUE(core::setuserpassword(UserPassword));
    state().services.rememberedpassword = UserPassword;
    // Closed by the window manager while it waits.
    QTimer::singleShot(0, gate, [this] { QTimer::singleShot(5, gate, [this] { gate->close(); }); });
    core::paswordcall(6);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(state().services.rememberedpassword, QString());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(state().password.passwordformopen);

    // Unloaded by a restart of the monitor (unloadallforms).
    state().services.rememberedpassword = UserPassword;
    QTimer::singleShot(5, gate, [this] {
        EXPECT_TRUE(gate->waiting());
        state().forms.unload(QStringLiteral("pswform"));
    });
    core::paswordcall(77);
    EXPECT_TRUE(shownWindows().isEmpty());
    EXPECT_TRUE(main->isEnabled());
    EXPECT_FALSE(state().password.passwordformopen);

    // The gate works as before afterwards.
    call(6, UserPassword);
    EXPECT_EQ(ran, QList<int>{6});
}

TEST_F(Gate, FocusGoesBackToTheWindowThatCalled)
{
    // The calibration window, a tool window, asks for a factory code.
    GateStandIn *cal = standin("calibrateform");
    cal->setWindowFlags(Qt::Tool);
    cal->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cal));
    cal->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == cal; }, 2000));
    // Esc; as the prompt goes, the window manager gives the focus to the main window.
    QTimer esc;
    QObject::connect(&esc, &QTimer::timeout, gate, [&] {
        if (!gate->waiting())
            return;
        esc.stop();
        main->activateWindow();
        QTest::keyClick(gate->pswbox, Qt::Key_Escape);
    });
    esc.start(1);
    core::paswordcall(79);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == cal; }, 2000));
    // The window a code opens keeps the focus.
    call(77, factorycode(77));
    ASSERT_TRUE(shownWindows().contains(QStringLiteral("facsetform")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == standin("facsetform"); }, 2000));
}

TEST_F(Gate, RefreshCountersStandStillWhileThePromptIsOpen)
{
    state().refresh.refreshenabled = true;
    core::holdrefresh(8);
    QList<qint16> during;
    QTimer::singleShot(5, gate, [&] {
        for (int i = 0; i < 3; ++i)
            core::refreshtick();
        during << state().refresh.refreshcounters[8];
        QTest::keyClick(gate->pswbox, Qt::Key_Escape);
    });
    core::paswordcall(90);
    EXPECT_EQ(during, QList<qint16>{5});
    core::refreshtick();
    EXPECT_EQ(state().refresh.refreshcounters[8], 4);
}

TEST_F(Gate, CodesComeFromKaliverIni)
{
    AllLog log;
    {
        QSettings ini(core::kaliverinipath(), QSettings::IniFormat);
        ini.setValue(core::accesscodekey(77), core::hashsecret(QStringLiteral("9x7Q")));
        ini.setValue(core::accesscodekey(90), QStringLiteral("5217"));   // a clear code is refused
    }
    EXPECT_TRUE(core::checkaccesscode(77, QStringLiteral("9x7Q")));
    EXPECT_FALSE(core::checkaccesscode(77, QStringLiteral("9X7Q")));
    EXPECT_FALSE(core::checkaccesscode(77, QStringLiteral("3581")));
    EXPECT_TRUE(core::checkaccesscode(79, QStringLiteral("7752")));        // still the default
    EXPECT_FALSE(core::checkaccesscode(89, QStringLiteral("5217")));
    EXPECT_FALSE(core::checkaccesscode(5, QString()));
    EXPECT_EQ(AllLog::s_lines.filter(QStringLiteral("AccessCodes/code88")).size(), 1);
    for (const QString &l : AllLog::s_lines)
        EXPECT_FALSE(l.contains(QStringLiteral("5217")) || l.contains(QStringLiteral("9x7Q"))) << l.toStdString();

    call(77, QStringLiteral("9x7Q"));
    EXPECT_EQ(shownWindows(), QStringList{QStringLiteral("facsetform")});
    // A value written by hand (not through QSettings) is read as well.
    QFile f(core::kaliverinipath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[AccessCodes]\ncode79=" + core::hashsecret(QStringLiteral("2468")).toUtf8() + "\n");
    f.close();
    EXPECT_TRUE(core::checkaccesscode(79, QStringLiteral("2468")));
    EXPECT_TRUE(core::checkaccesscode(77, QStringLiteral("3581")));
    // A value made with the README's recipe (Python's PBKDF2) for the code 4711.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[AccessCodes]\ncode88=pbkdf2-sha256$20000$HOTKfaWOv8ZxyJTUlF+o9w==$gB1M6638d7TRqofsnxx2kJMSSmNx/l8pLtqHQkrLwj4=\n");
    f.close();
    EXPECT_TRUE(core::checkaccesscode(90, QStringLiteral("4711")));
    EXPECT_FALSE(core::checkaccesscode(90, QStringLiteral("5217")));
}

TEST_F(Gate, NestedCallWhileThePromptWaitsIsIgnored)
{
    QTimer::singleShot(5, gate, [&] {
        core::paswordcall(6);   // no user password: would run at once, but the prompt is open
        gate->pswbox->setText(QStringLiteral("7752"));
        QTest::keyClick(gate->pswbox, Qt::Key_Return);
    });
    core::paswordcall(79);
    EXPECT_EQ(ran, QList<int>{79});
}

} // namespace

namespace {

int modeBits(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST_F(Gate, UserPasswordFileHoldsASaltedHash)
{
    const QString path = core::userpasswordpath();
    // No file: nothing changes.
    core::loaduserpassword();
    EXPECT_FALSE(core::userpasswordset());

    // Set: the first four characters, hashed, readable by the user only.
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("AbC12")));
    const QByteArray stored = fileBytes(path);
    EXPECT_TRUE(stored.endsWith("\r\n"));
    EXPECT_FALSE(stored.contains("AbC1"));
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$"));
    EXPECT_EQ(modeBits(path), 0600);
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("AbC1")));
    EXPECT_FALSE(core::checkuserpassword(QStringLiteral("AbC12")));
    EXPECT_FALSE(core::checkuserpassword(QStringLiteral("abc1")));
    EXPECT_FALSE(core::checkuserpassword(QString()));
    // The same password twice gives two different lines (salted).
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("AbC1")));
    EXPECT_NE(fileBytes(path), stored);

    // A fresh start reads it back.
    state().password.userpassword.clear();
    core::loaduserpassword();
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("AbC1")));

    // Cleared: an empty line, no password.
    ASSERT_TRUE(core::setuserpassword(QString()));
    EXPECT_EQ(fileBytes(path), QByteArray("\r\n"));
    EXPECT_FALSE(core::userpasswordset());
    EXPECT_TRUE(core::checkuserpassword(QString()));

    // Ctrl+Alt+P: gone for the run, the file too when asked.
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("1234")));
    core::clearuserpassword(false);
    EXPECT_FALSE(core::userpasswordset());
    EXPECT_TRUE(QFile::exists(path));
    core::clearuserpassword(true);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Gate, ClearPasswordOfAnOlderFileIsRewrittenAsHash)
{
    const QString path = core::userpasswordpath();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("q7Z9\r\nsecond line\r\n");
    }
    core::loaduserpassword();
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("q7Z9")));
    EXPECT_FALSE(fileBytes(path).contains("q7Z9"));
    EXPECT_EQ(modeBits(path), 0600);
    state().password.userpassword.clear();
    core::loaduserpassword();
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("q7Z9")));
    // And the gate takes it.
    call(2, QStringLiteral("q7Z9"));
    EXPECT_EQ(shownWindows(), QStringList{QStringLiteral("calibrateform")});
}

TEST_F(Gate, PasswordFileReplacesALinkPlantedUnderItsName)
{
    const QString path = core::userpasswordpath();
    const QString target = QDir(platform::dataFolder()).filePath(QStringLiteral("elsewhere.txt"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me\n");
    }
    ASSERT_TRUE(QFile::link(target, path));
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("4321")));
    EXPECT_EQ(fileBytes(target), QByteArray("keep me\n"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(fileBytes(path).startsWith("pbkdf2-sha256$"));
    EXPECT_EQ(modeBits(path), 0600);
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("4321")));
}

TEST_F(Gate, UnwritablePasswordFileKeepsThePasswordInForce)
{
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("1234")));
    // The data folder gone: the write fails and the password in force stays.
    ASSERT_TRUE(QDir(platform::dataFolder()).removeRecursively());
    EXPECT_FALSE(core::setuserpassword(QStringLiteral("9999")));
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("1234")));
    EXPECT_FALSE(QFile::exists(core::userpasswordpath()));
}

} // namespace
