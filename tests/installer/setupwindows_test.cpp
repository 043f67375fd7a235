// setup.exe and st6unst in this process with their question and boxes (not unattended): real
// boxes over the blue window, answered as a user would. With BREVOK_SCREENSHOT_DIR set, each box
// is saved as a PNG standing over its window.

#include "installfixture.h"
#include "removallog.h"
#include "setupprograms.h"

#include "bluewindow.h"
#include "dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

const QString SetupProgram = "Program Files (x86)/BrevokKaliver";

// A box as it showed, with the blue window behind it as it stood then.
struct Seen {
    QString text, title;
    Buttons buttons;
    Icon icon;
    QString window;        // the visible blue window's name, empty when none showed
    QString windowTitle;   // its big title
    QString status;        // its step text
    bool fullScreen = false;
};

// The real boxes: each answered from the queue (its first button when the queue is empty) by
// a click once it shows.
class ClickedBoxes : public platform::DialogService {
public:
    // Records the screen as it stands when the box is asked for, then arms a poll timer and runs
    // the real box. The real box blocks in its own event loop until it is closed. The timer fires
    // inside that loop, finds the box and clicks it, so real.message returns the answer as if a
    // user had given it.
    Answer message(const QString &text, const QString &title, Buttons buttons, Icon icon) override
    {
        // The window fields start empty, so a box asked for while no blue window is visible
        // records window == QString(). The removal question's check depends on this.
        Seen s{text, title, buttons, icon, {}, {}, {}, false};
        installer::BlueWindow *window = shownWindow();
        if (window) {
            s.window = window->objectName();
            s.windowTitle = window->titleLabel->text();
            s.status = window->statusLabel->text();
            // Both tests are needed because a maximized window can still differ from the available
            // area. screen() is checked first so it is never dereferenced when null.
            s.fullScreen = window->isMaximized() && window->screen()
                           && window->frameGeometry() == window->screen()->availableGeometry();
        }
        seen << s;
        // Answers are consumed in order, one per box, and an empty queue yields Ok. Example: with
        // answers {No}, the first box gets No and a second box gets Ok.
        const Answer want = answers.isEmpty() ? Answer::Ok : answers.takeFirst();
        // The count includes this box, so for shotname "setup-ok" the first box is saved as
        // "setup-ok1". An empty shotname gives an empty name, and save then writes nothing.
        const QString shot = shotname.isEmpty() ? QString() : shotname + QString::number(seen.size());
        // The timer has no parent and removes itself with deleteLater once it finds the box. It
        // must be started before real.message, because that call does not return until the box has
        // closed.
        auto *poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, want, window, shot] {
            // Ticks that come before the box is shown simply return, so polling continues every 10
            // ms until a visible QMessageBox is the active modal widget.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            // The picture is taken before the click so it shows the box still open.
            save(box, window, shot);
            // Yes and No map to those buttons, and any other answer maps to Ok. If the box lacks
            // that button, for example Yes wanted but only Ok shown, reject() closes it instead.
            QAbstractButton *b = box->button(want == Answer::Yes  ? QMessageBox::Yes
                                             : want == Answer::No ? QMessageBox::No
                                                                  : QMessageBox::Ok);
            if (b)
                QTest::mouseClick(b, Qt::LeftButton);
            else
                box->reject();
        });
        poll->start();
        return real.message(text, title, buttons, icon);
    }
    std::optional<QString> input(const QString &, const QString &, const QString &) override
    {
        // None of these tests expects an input box; a request fails the running test and returns
        // no value.
        ADD_FAILURE() << "no input box expected";
        return std::nullopt;
    }

    // answers, seen and shotname are set and cleared by the tests between cases; seen keeps one
    // entry per box in the order shown.
    QList<Answer> answers;
    QList<Seen> seen;
    QString shotname;

private:
    static installer::BlueWindow *shownWindow()
    {
        // Hidden blue windows are skipped, so a window that has already been closed is not
        // reported as the one behind the box.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *b = qobject_cast<installer::BlueWindow *>(w); b && b->isVisible())
                return b;
        }
        return nullptr;
    }
    // The box centred on its window (or alone), as a PNG.
    static void save(QMessageBox *box, installer::BlueWindow *window, const QString &name)
    {
        const QString dir = qEnvironmentVariable("BREVOK_SCREENSHOT_DIR");
        if (dir.isEmpty() || name.isEmpty())
            return;
        const QPixmap front = box->grab();
        // When no window is visible, the box is drawn on a dark gray field 80 pixels wider and
        // taller than itself, which leaves a 40-pixel margin on each side.
        QPixmap picture = window && window->isVisible() ? window->grab() : QPixmap(front.size() + QSize(80, 80));
        if (!window || !window->isVisible())
            picture.fill(Qt::darkGray);
        QPainter p(&picture);
        // Centring example: a 1000x800 window and a 400x200 box put the box at (300, 300).
        p.drawPixmap((picture.width() - front.width()) / 2, (picture.height() - front.height()) / 2, front);
        p.end();
        picture.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    platform::QtDialogs real;
};

class SetupWindows : public ScratchRoot {
public:
    void SetUp() override
    {
        ScratchRoot::SetUp();
        // With the unattended variable removed, the programs show their boxes, which ClickedBoxes
        // then answers.
        qunsetenv("BREVOK_SETUP_UNATTENDED");
        // No session bus is told to reload: the test's own must not see these services.
        savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Every box the programs ask for goes through boxes until TearDown puts nullptr back.
        platform::setDialogs(&boxes);
    }
    void TearDown() override
    {
        platform::setDialogs(nullptr);
        // The bus address is put back only when it held something, so an address that was unset
        // stays unset.
        if (!savedBus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
        ScratchRoot::TearDown();
    }

    QString pkg() const { return path("BrevokSetup/monitor8_63"); }
    QString driver() const { return path("Windows/SysWOW64/hadrel"); }
    QString log() const { return path(SetupProgram + "/ST6UNST.LOG"); }

    // The package with a stand-in driver answering /regserver and /unregserver with these codes.
    void makePackage(int regserver, int unregserver)
    {
        installer::SetupList l;
        l.title = "BrevokKaliver";
        l.programFolder = SetupProgram;
        l.menuEntry = "BrevokKaliver";
        l.menuProgram = "kaliver";
        l.menuIcon = "brevok.svg";
        l.archive = "Kaliver.CAB";
        // The fixtures are tiny shell scripts and an empty SVG; only their presence and place are
        // checked after setup and removal.
        write(path("fixtures/kaliver"), "#!/bin/sh\necho kaliver\n", true);
        write(path("fixtures/st6unst"), "#!/bin/sh\nexit 0\n", true);
        write(path("fixtures/setup.exe"), "#!/bin/sh\nexit 0\n", true);
        write(path("fixtures/brevok.svg"), "<svg/>");
        // The driver is the only entry flagged true and is built by fakeServer from the two exit
        // codes; the other three files are copied from the fixtures.
        const QList<installer::PackageFile> files = {{fakeServer("hadrel", regserver, unregserver), "hadrel", "Windows/SysWOW64", true},
                                                     {path("fixtures/st6unst"), "st6unst", "Windows", false},
                                                     {path("fixtures/kaliver"), "kaliver", SetupProgram, false},
                                                     {path("fixtures/brevok.svg"), "brevok.svg", SetupProgram, false}};
        QString error;
        // A failing ASSERT here returns only from makePackage, so the calling test goes on with no
        // package.
        ASSERT_TRUE(installer::writePackage(pkg(), path("fixtures/setup.exe"), l, files, &error)) << error.toStdString();
    }
    void expectInstalled(bool installed)
    {
        // The driver, the program and the desktop entry must all exist or all be absent together.
        for (const QString &f : {driver(), path(SetupProgram + "/kaliver"), path("applications/BrevokKaliver/BrevokKaliver.desktop")})
            EXPECT_EQ(QFileInfo::exists(f), installed) << f.toStdString();
    }
    // No blue window stays once a program has ended.
    static void expectNoWindowLeft()
    {
        // Any BlueWindow still among the top-level widgets fails the test, even a hidden one, so
        // windows must be destroyed rather than merely hidden.
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<installer::BlueWindow *>(w)) << w->objectName().toStdString();
    }

    ClickedBoxes boxes;
    QByteArray savedBus;
};

TEST_F(SetupWindows, TheSetupEndsWithItsBoxOverTheBlueWindow)
{
    struct Case {
        const char *name;
        int regserver;
        int exit;
        Icon icon;
        QString text;   // the box's text begins with this
        bool installed;
    };
    const Case cases[] = {
        {"setup-ok", 0, 0, Icon::Information, "BrevokKaliver Setup was completed successfully.", true},
        {"setup-failed", 3, 1, Icon::Critical, "BrevokKaliver Setup failed: ", false},
    };
    // Each case starts from an empty root. A register code of 0 installs everything and exits 0; a
    // code of 3 leaves nothing installed and exits 1.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QDir(root()).removeRecursively();
        makePackage(k.regserver, 0);
        boxes.seen.clear();
        boxes.shotname = k.name;
        EXPECT_EQ(installer::setupProgram(pkg()), k.exit);
        // The only box is the final one, and the window's step text must show the same message as
        // the box.
        ASSERT_EQ(boxes.seen.size(), 1);
        const Seen &s = boxes.seen.first();
        EXPECT_TRUE(s.text.startsWith(k.text)) << s.text.toStdString();
        EXPECT_EQ(s.title, "BrevokKaliver Setup");
        EXPECT_EQ(s.buttons, Buttons::Ok);
        EXPECT_EQ(s.icon, k.icon);
        EXPECT_EQ(s.window, "setupwindow");
        EXPECT_EQ(s.windowTitle, "BrevokKaliver Setup");
        EXPECT_EQ(s.status, s.text);
        EXPECT_TRUE(s.fullScreen);
        if (!k.installed) {
            EXPECT_TRUE(s.text.endsWith("\nNothing of this setup stays installed.")) << s.text.toStdString();
        }
        expectInstalled(k.installed);
        expectNoWindowLeft();
    }
}

// Each case first installs with an empty answer queue, so the setup box gets Ok, and with shotname
// cleared, so nothing is saved. The removal then runs with the case's answer.
TEST_F(SetupWindows, TheRemovalAsksOnceThenWorksInItsBlueWindow)
{
    const QString question = "Do you want to remove BrevokKaliver and all of its components?";
    const QString kept = "The driver could not be unregistered, so the driver and the removal log are kept.";
    struct Case {
        const char *name;
        int unregserver;
        Answer answer;
        int exit;
        QString end;   // the last box's text holds this; empty: no box after the question
        Icon icon;
        bool removed;  // the program is gone
        bool logKept;
        bool foreign = false;   // the log names a file outside the package's folders
    };
    const QString leftAlone = "BrevokKaliver was removed.\nLeft alone, as the removal log " + log()
                              + " names them (not below the program folders, or not a plain file):\n"
                              + path("outside/victim");
    const Case cases[] = {
        {"removal-yes", 0, Answer::Yes, 0, "BrevokKaliver was removed.", Icon::Information, true, false},
        {"removal-no", 0, Answer::No, 1, "", Icon::None, false, true},
        {"removal-unregistration-failed", 1, Answer::Yes, 1, kept, Icon::Warning, true, true},
        {"removal-left-alone", 0, Answer::Yes, 1, leftAlone, Icon::Warning, true, true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        QDir(root()).removeRecursively();
        makePackage(0, k.unregserver);
        boxes.shotname.clear();
        ASSERT_EQ(installer::setupProgram(pkg()), 0);
        expectInstalled(true);
        ASSERT_TRUE(QFileInfo::exists(log()));
        // The log gets an extra File line naming a file outside the package's folders. The removal
        // must leave that file alone and report it.
        if (k.foreign) {
            write(path("outside/victim"), "keep");
            write(log(), read(log()) + "File: \"" + path("outside/victim").toUtf8() + "\"\n");
        }

        boxes.seen.clear();
        // Only the question has a queued answer; a following end box falls back to Ok.
        boxes.answers = {k.answer};
        boxes.shotname = k.name;
        EXPECT_EQ(installer::removalProgram({"-n", log()}), k.exit);
        // Answering No ends the removal after the question, so one box; every other case shows a
        // second, final box.
        ASSERT_EQ(boxes.seen.size(), k.end.isEmpty() ? 1 : 2);
        const Seen &ask = boxes.seen.first();
        EXPECT_EQ(ask.text, question);
        EXPECT_EQ(ask.title, "BrevokKaliver Removal");
        EXPECT_EQ(ask.buttons, Buttons::YesNo);
        EXPECT_EQ(ask.icon, Icon::Question);
        // Nothing is shown before the user has said yes.
        EXPECT_EQ(ask.window, QString());
        if (!k.end.isEmpty()) {
            const Seen &end = boxes.seen.last();
            EXPECT_TRUE(end.text.contains(k.end)) << end.text.toStdString();
            EXPECT_EQ(end.title, "BrevokKaliver Removal");
            EXPECT_EQ(end.buttons, Buttons::Ok);
            EXPECT_EQ(end.icon, k.icon);
            EXPECT_EQ(end.window, "removalwindow");
            EXPECT_EQ(end.windowTitle, "BrevokKaliver Removal");
            EXPECT_EQ(end.status, end.text);
            EXPECT_TRUE(end.fullScreen);
        }
        EXPECT_EQ(QFileInfo::exists(path(SetupProgram + "/kaliver")), !k.removed);
        // When unregistration fails, the driver stays even though the program itself was removed.
        EXPECT_EQ(QFileInfo::exists(driver()), !k.removed || k.unregserver != 0);
        EXPECT_EQ(QFileInfo::exists(log()), k.logKept);
        expectNoWindowLeft();
    }
}

TEST_F(SetupWindows, ARemovalWithoutItsLogSaysSoAndAWrongCallShowsNothing)
{
    boxes.shotname = "removal-no-log";
    // A log path that does not exist gives exit 1 and a single warning box titled only "Removal".
    EXPECT_EQ(installer::removalProgram({"-n", path("Windows/ST6UNST.LOG")}), 1);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen.first().text.contains("ST6UNST.LOG")) << boxes.seen.first().text.toStdString();
    EXPECT_EQ(boxes.seen.first().icon, Icon::Warning);
    EXPECT_EQ(boxes.seen.first().title, "Removal");

    boxes.seen.clear();
    // Four malformed calls: no arguments, -n without a log, an unknown flag, and an extra
    // argument. Each must exit 2 without any box or window.
    for (const QStringList &args : {QStringList{}, QStringList{"-n"}, QStringList{"-x", "log"}, QStringList{"-n", "a", "b"}})
        EXPECT_EQ(installer::removalProgram(args), 2) << args.join(' ').toStdString();
    EXPECT_TRUE(boxes.seen.isEmpty());
    expectNoWindowLeft();
}

} // namespace
