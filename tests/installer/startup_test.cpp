/*
 * Tests how the installer window chooses which frames to show at start-up, from the folder it
 * starts in and from what it finds installed. It also checks the window's captions, sizes, places
 * and timed dialogs. Each case prepares files under the fixture's root, queues the answers for the
 * message boxes and opens the window with start. It then compares visibleFrames with the expected
 * frame names and runs an optional Check on the window and the recorded boxes. StartUp adds
 * helpers that lay out an install medium, a driver, a setup version and a folder that marks the
 * maker's computer.
 */
#include "envriomentform.h"
#include "formfixture.h"
#include "installerdialogs.h"

namespace {

using Check = std::function<void(brevokinstallform &, platform::QueuedDialogs &)>;

// Returns the object names of the seven frames that are not hidden, in this fixed order. It uses
// isHidden rather than isVisible, so a frame counts as shown even while the window itself is not
// on screen.
QStringList visibleFrames(brevokinstallform &f)
{
    QStringList out;
    for (QWidget *w : std::initializer_list<QWidget *>{f.installpumpframe, f.installinjectorframe, f.uninstallpumpframe,
                                                       f.uninstallinjectframe, f.installfromusbframe,
                                                       f.afterinstallframe, f.usbstickframe})
        if (!w->isHidden())
            out << w->objectName();
    return out;
}

class StartUp : public InstallerWindow {
public:
    // Lays out a folder as an install medium, with BrevokInstall.exe written as a program and a
    // donotusethis folder, and returns the folder for use as the start folder.
    QString medium(const QString &folder)
    {
        write(folder + "/BrevokInstall.exe", "installer", true);
        QDir().mkpath(folder + "/donotusethis");
        return folder;
    }
    // Puts hadrel, written as a program, below Windows/<folder>; the cases use SysWOW64 or
    // System32.
    void driverIn(const QString &folder) { write(path("Windows/" + folder + "/hadrel"), "driver", true); }
    // A version is just an empty folder under BrevokSetup, named for example monitor8_63 or
    // J70controller8_63.
    void version(const QString &name) { QDir().mkpath(path("BrevokSetup/" + name)); }
    // The cases named "maker's computer" prepare only this file below ximbrel.
    void maker() { write(path("ximbrel/notes.txt"), "x"); }
};

TEST_F(StartUp, DecidesTheViewFromWhereItRunsAndWhatIsInstalled)
{
    // The "/tmp/" prefix plus six characters for the XXXXXX makes 11 characters.
    QTemporaryDir shortDir("/tmp/XXXXXX");   // 11 characters: the caption holds it whole
    struct Case {
        const char *name;
        // The folder prepare returns is the one start opens the window from. A Check left empty
        // skips the extra checks.
        std::function<QString(StartUp &)> prepare;   // returns the start folder
        QList<platform::Answer> answers;
        QStringList frames;
        Check check;
    };
    const Case cases[] = {
        {"from the root of a stick",
         [](StartUp &t) { return t.medium(t.stick()); }, {},
         {"installfromusbframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &) {
             EXPECT_EQ(f.installfromusbbutton->text(), QString("install from USB stick to this computer"));
             EXPECT_EQ(f.installfromusbframe->pos(), QPoint(176, 16));
             // USBdrive is the stick's root, even when the window is started from a folder below
             // it.
             EXPECT_TRUE(f.USBdrive.endsWith("/media/stick/"));
         }},
        {"from a stick's folder without packages",
         [](StartUp &t) { const QString s = t.stick(); QDir().mkpath(s + "/sub"); return s + "/sub"; }, {},
         {"installfromusbframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &) { EXPECT_TRUE(f.USBdrive.endsWith("/media/stick/")); }},
        {"from a short disk folder with both entries",
         [&shortDir](StartUp &t) { return t.medium(shortDir.path()); }, {},
         {"installfromusbframe"},
         [&shortDir](brevokinstallform &f, platform::QueuedDialogs &) {
             // A folder this short appears whole in the button's caption.
             EXPECT_EQ(f.USBdrive, shortDir.path() + "/");
             EXPECT_EQ(f.installfromusbbutton->text(), "install from " + shortDir.path() + "/ to this computer");
         }},
        {"from a long disk folder with both entries",
         [&shortDir](StartUp &t) { return t.medium(shortDir.path() + "/abcdefg"); }, {},
         {"installfromusbframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &) {
             // The long folder is 11 + 8 = 19 characters, plus a trailing "/" makes 20. The
             // caption then keeps "/tmp", puts "..." in the middle and keeps the last folder name.
             ASSERT_EQ(f.USBdrive.size(), 20);
             EXPECT_EQ(f.installfromusbbutton->text(),
                       QString("install from /tmp.../abcdefg/ to this computer"));
         }},
        {"from another disk folder",
         [](StartUp &t) { QDir().mkpath(t.path("elsewhere")); return t.path("elsewhere"); }, {},
         {"afterinstallframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &b) {
             // A folder that is neither a medium nor a setup folder ends the program after one
             // box.
             EXPECT_TRUE(f.ended);
             ASSERT_EQ(b.shown().size(), 1);
             EXPECT_EQ(b.shown()[0].text, QString("this program should run from the USB stick directly !!,  abort"));
             EXPECT_EQ(b.shown()[0].title, QString("BrevokInstall"));
         }},
        {"installed, driver in SysWOW64",
         [](StartUp &t) { t.driverIn("SysWOW64"); t.version("monitor8_63"); return t.path("BrevokSetup"); }, {},
         {"uninstallpumpframe", "afterinstallframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &) {
             EXPECT_EQ(f.uninstallpumpframe->pos(), QPoint(176, 16));
             EXPECT_TRUE(f.unregdriverbutton->isHidden());
             // WINDOWSsys64 follows the folder where the driver was found.
             EXPECT_TRUE(f.WINDOWSsys64.endsWith("/Windows/SysWOW64/"));
         }},
        {"installed, driver in System32",
         [](StartUp &t) { t.driverIn("System32"); return t.path("BrevokSetup"); }, {},
         {"uninstallpumpframe", "afterinstallframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &) { EXPECT_TRUE(f.WINDOWSsys64.endsWith("/Windows/DUMMM/")); }},
        {"a SysWOW64 without programs is not searched",
         [](StartUp &t) { write(t.path("Windows/SysWOW64/hadrel"), "not executable"); t.version("monitor8_63");
                          // hadrel is written here without the program flag, so it is not taken as
                          // an installed driver and the install frame shows.
                          return t.path("BrevokSetup"); }, {},
         {"installpumpframe", "afterinstallframe"}, {}},
        {"no driver, no version",
         [](StartUp &t) { QDir().mkpath(t.path("BrevokSetup")); return t.path("BrevokSetup"); }, {},
         {"afterinstallframe"}, {}},
        {"no driver, one version, started from the setup folder in other letters",
         [](StartUp &t) { t.version("monitor8_63"); QDir().mkpath(t.path("brevoksetup")); return t.path("brevoksetup"); },
         {}, {"installpumpframe", "afterinstallframe"}, {}},
        {"injector version only",
         [](StartUp &t) { t.version("J70controller8_63"); return t.path("BrevokSetup"); }, {},
         {"installinjectorframe", "afterinstallframe"}, {}},
        {"injector installed",
         [](StartUp &t) { write(t.path("Program Files (x86)/BrevokJ70monitor/J70monitor"), "x", true);
                          // An installed J70monitor program makes the window offer the injector's
                          // uninstall instead of its install.
                          t.version("J70controller8_63"); return t.path("BrevokSetup"); }, {},
         {"uninstallinjectframe", "afterinstallframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &) { EXPECT_EQ(f.uninstallinjectframe->pos(), QPoint(176, 128)); }},
        {"maker's computer, Yes",
         [](StartUp &t) { t.maker(); QDir().mkpath(t.path("BrevokSetup")); return t.path("BrevokSetup"); },
         {platform::Answer::Yes}, {"afterinstallframe", "usbstickframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &b) {
             // The Yes answer shows the stick-programming frame, with the window at builder size
             // and envriobutton widened.
             EXPECT_EQ(b.shownTexts(), QStringList{"this is a Brevok computer, do you want to program an USB stick?"});
             EXPECT_EQ(b.shown()[0].title, QString("BrevokInstall"));
             EXPECT_EQ(f.size(), brevokinstallform::builderSize());
             EXPECT_EQ(f.envriobutton->width(), 41);
             f.Form_Load();   // Yes is not remembered: the question comes again
             EXPECT_EQ(b.shown().size(), 2);
         }},
        {"maker's computer, No",
         [](StartUp &t) { t.maker(); QDir().mkpath(t.path("BrevokSetup")); return t.path("BrevokSetup"); },
         {platform::Answer::No}, {"afterinstallframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &b) {
             // No is remembered in IsAlGevraagd, so the Form_Load below shows no second box.
             EXPECT_TRUE(f.IsAlGevraagd);
             EXPECT_EQ(f.size(), brevokinstallform::customerSize());
             f.Form_Load();
             EXPECT_EQ(b.shown().size(), 1);
         }},
        {"maker's computer, started from a stick: no question",
         [](StartUp &t) { t.maker(); return t.medium(t.stick()); }, {}, {"installfromusbframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &b) {
             // Started from a stick, the maker's computer is not recognised as such and no
             // question is asked.
             EXPECT_TRUE(b.shown().isEmpty());
             EXPECT_FALSE(f.EIGENcomputer);
         }},
        {"maker's computer, switch to the development folder",
         [](StartUp &t) {
             // A project file and BrevokInstall.exe under ximbrel/installer make up a development
             // folder. With two Yes answers, currentFolder moves there while THISWORKDIR keeps the
             // start folder.
             t.write(t.path("ximbrel/installer/BrevokInstall.project"), "x");
             t.write(t.path("ximbrel/installer/BrevokInstall.exe"), "x", true);
             QDir().mkpath(t.path("build/bin"));
             return t.path("build/bin");
         },
         {platform::Answer::Yes, platform::Answer::Yes}, {"afterinstallframe", "usbstickframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &) {
             EXPECT_TRUE(f.currentFolder.endsWith("/ximbrel/installer"));
             EXPECT_TRUE(f.THISWORKDIR.endsWith("/build/bin"));
             EXPECT_TRUE(f.thisdirlabel->toolTip().endsWith("/ximbrel/installer"));
         }},
        {"a development folder without the program switches once",
         [](StartUp &t) {
             // Without BrevokInstall.exe the switch still happens once, and the start then aborts
             // as not run from a stick. That gives the two questions plus the abort box, three in
             // all.
             t.write(t.path("ximbrel/installer/BrevokInstall.project"), "x");
             QDir().mkpath(t.path("build/bin"));
             return t.path("build/bin");
         },
         {platform::Answer::Yes, platform::Answer::Yes}, {"afterinstallframe"},
         [](brevokinstallform &f, platform::QueuedDialogs &b) {
             EXPECT_TRUE(f.ended);
             EXPECT_EQ(b.shownTexts().last(), QString("this program should run from the USB stick directly !!,  abort"));
             EXPECT_EQ(b.shown().size(), 3);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty, recreated root and empty media and box records, so the
        // cases stay independent.
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        media.clear();
        boxes.clear();
        const QString folder = c.prepare(*this);
        // The answers are queued before start because the questions come during start-up.
        for (platform::Answer a : c.answers)
            boxes.queueAnswer(a);
        brevokinstallform &f = start(folder);
        EXPECT_EQ(visibleFrames(f), c.frames);
        if (c.check)
            c.check(f, boxes);
    }
}

// After heeftalgecopied is set and a version is added, Form_Load on the stick shows the installed
// view. On the maker's computer, customercheck switches between customer and builder size, and
// while it is set Form_Load hides the stick frame.
TEST_F(StartUp, AfterTheCopyTheStickShowsTheInstalledViewAndTheDoeAlsofKlantIsBoxHidesTheBuilder)
{
    brevokinstallform &f = start(medium(stick()));
    f.heeftalgecopied = true;
    version("monitor8_63");
    f.Form_Load();
    EXPECT_EQ(visibleFrames(f), QStringList({"installpumpframe", "afterinstallframe"}));

    maker();
    boxes.clear();
    brevokinstallform &g = start(path("BrevokSetup"));
    ASSERT_FALSE(g.usbstickframe->isHidden());
    g.customercheck->click();
    EXPECT_TRUE(g.ZetEigenComputerUit);
    EXPECT_EQ(g.size(), brevokinstallform::customerSize());
    g.Form_Load();
    EXPECT_TRUE(g.usbstickframe->isHidden());
    g.customercheck->click();
    EXPECT_EQ(g.size(), brevokinstallform::builderSize());
}

// Each missing variable gives its own box, in the order unset. Both variables are put back right
// after start, using root or "tester" when none was set, so later cases start from a full
// environment.
TEST_F(StartUp, AMissingUserOrHomeIsNamedInABox)
{
    const QList<QStringList> cases = {{"USER"}, {"HOME"}, {"HOME", "USER"}};
    const QByteArray home = qgetenv("HOME");
    const QByteArray user = qgetenv("USER");
    const QString folder = medium(stick());
    for (const QStringList &missing : cases) {
        SCOPED_TRACE(missing.join(' ').toStdString());
        boxes.clear();
        for (const QString &name : missing)
            qunsetenv(name.toLatin1().constData());
        start(folder);
        qputenv("HOME", home.isEmpty() ? root().toUtf8() : home);
        qputenv("USER", user.isEmpty() ? "tester" : user);
        QStringList said;
        for (const QString &name : missing)
            said << " Environment variable  '" + name + "'  not found";
        EXPECT_EQ(boxes.shownTexts(), said);
        for (const auto &box : boxes.shown())
            EXPECT_EQ(box.title, QString("Brevok Installer"));
        // The start-up goes on as it would with both.
        EXPECT_FALSE(form->installfromusbframe->isHidden());
        // The desktop path still comes out under the fixture's root with the variables missing.
        EXPECT_EQ(form->WINDOWSdesk, path("Desktop/"));
    }
}

TEST_F(StartUp, WindowsCaptionsSizesAndPlaces)
{
    brevokinstallform &f = start(medium(stick()));
    // The caption pads the name with 103 spaces before the version.
    EXPECT_EQ(f.windowTitle(), "BrevokInstaller" + QString(103, ' ') + "version 8.63   Jan 2023");
    EXPECT_EQ(f.size(), QSize(665, 338));
    EXPECT_EQ(brevokinstallform::builderSize(), QSize(786, 578));
    struct Place { QWidget *w; QRect r; };
    const Place places[] = {
        {f.installpumpframe, QRect(176, 16, 153, 73)},   {f.installinjectorframe, QRect(176, 128, 153, 73)},
        {f.uninstallinjectframe, QRect(176, 128, 153, 137)}, {f.afterinstallframe, QRect(424, 152, 137, 105)},
        {f.usbstickframe, QRect(8, 312, 761, 225)},       {f.errorlabel, QRect(16, 96, 121, 49)},
        {f.Image1, QRect(16, 8, 131, 48)},
    };
    for (const Place &p : places)
        EXPECT_EQ(p.w->geometry(), p.r) << p.w->objectName().toStdString();
    EXPECT_EQ(f.uninstallpumpframe->size(), QSize(385, 113));
    EXPECT_EQ(f.installfromusbframe->size(), QSize(465, 249));
    EXPECT_EQ(f.envriobutton->width(), 9);
    EXPECT_EQ(f.usbstickframe->title(), QString("only visible for Brevok itself"));
    // The setup folder's path, shortened in its middle when it does not fit, whole in the tool tip.
    const QString after = "After installing, this install and uninstall program is in   ";
    // The tool tip holds the setup folder's whole path, while the label's text may be shortened.
    EXPECT_EQ(f.Label14->toolTip(), after + path("BrevokSetup"));
    EXPECT_TRUE(f.Label14->text().startsWith(after));
    EXPECT_EQ(f.Label16->toolTip(), f.Label14->toolTip());
    EXPECT_EQ(f.Label15->text(), QString("It is 'BrevokInstaller.exe' Please only use this to reinstall or uninstall."));
    EXPECT_EQ(f.uninstallinjbutton->text(), QString("UNinstall  Injector  software"));
    // Command1 lies wholly outside the customer-size window, and Command2 outside even the builder
    // size.
    EXPECT_FALSE(f.Command1->geometry().intersects(f.rect()));
    EXPECT_FALSE(f.Command2->geometry().intersects(QRect(QPoint(0, 0), brevokinstallform::builderSize())));
    EXPECT_EQ(f.kiesmap->windowTitle(), QString("Choose version"));
    EXPECT_EQ(f.kiesmap->size(), QSize(556, 310));
    EXPECT_EQ(f.kiesmap->Filelisttt->size(), QSize(121, 108));
    EXPECT_EQ(f.pauseform->windowTitle(), QString("Pause"));
    EXPECT_EQ(f.pauseform->size(), QSize(129, 72));
    EXPECT_EQ(f.envrioment->windowTitle(), QString("envrioment"));
    EXPECT_EQ(f.envrioment->size(), QSize(862, 525));
}

TEST_F(StartUp, ShowerrorAndPauseRunOnTheClockAndThePauseDialogKeepsTheWindowOpen)
{
    brevokinstallform &f = start(medium(stick()));
    f.show();
    ticker.stop();
    bool shownDuring = false;
    qint64 startMs = clock.monotonicMs();
    QTimer step;
    // This runs while showerror blocks: it records whether the label was ever visible and moves
    // the clock on 500 ms per tick. The bounds below allow a wait of about four seconds, with less
    // than two ticks of overshoot.
    QObject::connect(&step, &QTimer::timeout, &step, [&] {
        shownDuring = shownDuring || f.errorlabel->isVisible();
        clock.advance(500);
    });
    step.start(1);
    f.showerror("error in file copy to C:");
    step.stop();
    EXPECT_TRUE(shownDuring);
    EXPECT_FALSE(f.errorlabel->isVisible());
    EXPECT_EQ(f.errorlabel->text(), QString("error in file copy to C:"));
    EXPECT_GE(clock.monotonicMs() - startMs, 4000);
    EXPECT_LT(clock.monotonicMs() - startMs, 4600);

    // While the pause dialog is open, the window refuses to close and ended stays false. Only
    // after OK does close succeed.
    f.pauseform->showcentred();
    EXPECT_FALSE(f.close());
    EXPECT_FALSE(f.ended);
    f.pauseform->OKbutton->click();   // enables the copy button and rebuilds the window
    EXPECT_FALSE(f.pauseform->isVisible());
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(f.ended);
}

// Two versions make doeselectmap wait for a choice. Clicking row 1 returns "monitor8_64", and
// hiding the dialog instead returns an empty string.
TEST_F(StartUp, ChoosingAVersionWaitsForAPickOrTheDialogClosing)
{
    version("monitor8_63");
    version("monitor8_64");
    brevokinstallform &f = start(path("BrevokSetup"));
    f.kiesmap->show();
    when([&] { return f.kiesmap->Filelisttt->count() == 2; },
         [&] { f.kiesmap->Filelisttt->setCurrentRow(1);
               emit f.kiesmap->Filelisttt->itemClicked(f.kiesmap->Filelisttt->item(1)); });
    EXPECT_EQ(f.kiesmap->doeselectmap(path("BrevokSetup/*monitor*.*")), QString("monitor8_64"));
    when([&] { return f.kiesmap->Filelisttt->count() == 2; }, [&] { f.kiesmap->hide(); });
    EXPECT_EQ(f.kiesmap->doeselectmap(path("BrevokSetup/*monitor*.*")), QString());
}

} // namespace
