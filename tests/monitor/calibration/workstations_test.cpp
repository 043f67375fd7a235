// The workstation switches on the real PID, data viewer and factory windows: a table over the
// production computer, the box, the markers already there; windows, places, flags, the viewer's
// filters and in-house buttons, the marker files.
#include "servicewindow.h"
#include "workstations.h"

#include "corefixture.h"
#include "registration.h"

#include "calibrateformbase.h"
#include "calibrateform.h"
#include "calibrationwindows.h"
#include "modes.h"
#include "factorywindows.h"
#include "frmpump.h"
#include "graphicsform2base.h"
#include "mainwindowregistration.h"
#include "pidformbase.h"
#include "pidregistration.h"
#include "recordingwindows.h"

#include "paths.h"
#include "qtprint.h"
#include "windowplace.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QScreen>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using calibration::WorkstationWindow;
using mainwindow::twips;

// The main window as the switches see it: a window with its busy frame, which it shows when
// its state asks.
class MainStandIn : public core::Form {
public:
    MainStandIn()
    {
        auto *busy = new QWidget(this);
        busy->setObjectName(QStringLiteral("busyframe"));
        busy->hide();
        // The hook captures the raw frame pointer. It stays valid only while this window lives,
        // and the destructor clears the hook for that reason.
        core::shared().frmPump.onshowbusyframe = [busy] { busy->show(); };
    }
    // Clears the hook so that a later call cannot reach a frame that was deleted with this window.
    ~MainStandIn() override { core::shared().frmPump.onshowbusyframe = nullptr; }
};

// Fixture shared by the workstation tests. It gives each test its own temporary root, data folder
// and window registry, and it counts the tab layouts the switches ask for.
class Workstations : public coretest::CoreTest {
protected:
    Workstations()
    {
        // Points BREVOK_ROOT at this test's temporary directory before the data folder and its
        // PumpDataFiles subfolder are created. The destructor unsets it again.
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        QDir().mkpath(platform::dataFolder());
        QDir().mkpath(QDir(platform::dataFolder()).filePath(QStringLiteral("PumpDataFiles")));
        state().pump.firmwareversion = 863;
        // QChar(176) is the degree sign, as the calibration display expects it in state.
        state().display.degreesign = QString(QChar(176));
        link();
        core::WindowRegistry &forms = state().forms;
        core::registerCoreWindows(forms);
        mainwindow::registerStandIns(forms);
        calibration::registerServiceDisplay(forms);
        calibration::registerCalibrationWindows(forms);
        forms.registerWindow(QStringLiteral("frmPump"), [] { return new MainStandIn; });
        recording::registerRecordingWindows(forms);
        pid::registerPidWindows(forms);
        factory::registerFactoryWindows(forms);
    }
    ~Workstations() override { qunsetenv("BREVOK_ROOT"); }

    template <class T = QWidget>
    T *window(const char *name)
    {
        // touchAs fetches the named window as type T from the registry.
        return state().forms.touchAs<T>(QString::fromLatin1(name));
    }
    mainwindow::CalibrateformBase *calibration() { return window<mainwindow::CalibrateformBase>("calibrateform"); }
    // The handle the switches receive: the calibration window plus a callback. Each call of the
    // callback adds one to tablayouts, so a test can count how often a switch asked for the tab
    // layout.
    WorkstationWindow self()
    {
        return {calibration(), [this] { ++tablayouts; }};
    }
    // Marker files live directly in the data folder, so marker(Orvek) is that folder joined with
    // "orvekcomputer.sys".
    QString marker(const QString &name) const { return QDir(platform::dataFolder()).filePath(name); }
    QByteArray content(const QString &name) const
    {
        QFile f(marker(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    template <class T = QWidget>
    T *child(const char *form, const char *name)
    {
        return window(form)->findChild<T *>(QString::fromLatin1(name));
    }
    // Positions in the tables are given in twips and converted here to the pixel coordinates that
    // pos() reports.
    QPoint at(int left, int top) const { return {twips(left), twips(top)}; }
    // Where a window placed at (left, top) stands: there, or moved back onto the screen.
    static QPoint onscreen(const QWidget *w, QPoint place)
    {
        // Applies the same keep-inside rule to the window's frame size and its screen's available
        // area. A position expected off-screen, such as (-2500, 0) for frmPump, compares equal to
        // where the window really lands.
        return platform::keptinside(QRect(place, w->frameGeometry().size()), w->screen()->availableGeometry());
    }

    // Owned per fixture, so every test starts with an empty root that is removed afterwards.
    QTemporaryDir root;
    int tablayouts = 0;
};

// Marker file names. Each workstation box owns one, and the other box's marker is the "other" in
// the cases below.
const QString Orvek = QStringLiteral("orvekcomputer.sys");
const QString Brasko = QStringLiteral("braskocomputer.sys");

// What lies under the marker names before the switch runs. Own and Other are one plain file each,
// Both is two files, OthersUser is the own file chowned to another user, and Link is the own name
// as a symlink to an outside file plus a plain other marker.
enum class Markers { None, Own, Other, OthersUser, Link, Both };

TEST_F(Workstations, TickedOnAProductionComputerOrNot)
{
    // 65534 is used as the foreign owner for OthersUser.
    constexpr uid_t Nobody = 65534;
    const QString target = root.filePath(QStringLiteral("elsewhere.txt"));
    struct Case {
        bool production;
        bool orvek;              // the box: orvek, else brasko
        bool ticked;
        Markers markers;
    };
    QList<Case> cases;
    // Every production/box/marker combination with the box ticked: 2 × 2 × 6 = 24 cases.
    for (bool production : {true, false})
        for (bool orvek : {true, false})
            for (Markers m : {Markers::None, Markers::Own, Markers::Other, Markers::OthersUser, Markers::Link, Markers::Both})
                cases.append({production, orvek, true, m});
    // Plus unticking on a production computer with an own marker, or with both markers present: 4
    // more cases, 28 in all.
    for (bool orvek : {true, false})
        for (Markers m : {Markers::Own, Markers::Both})
            cases.append({true, orvek, false, m});

    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "production " << c.production << (c.orvek ? " orvek" : " brasko") << " ticked "
                                        << c.ticked << " markers " << int(c.markers));
        // A fresh run: every window unloaded, flags, files and records cleared.
        for (const QString &n : state().forms.loadedNames())
            state().forms.unload(n);
        // Resetting PathsState clears both workstation flags and the saved window visibilities
        // left by the previous case.
        state().paths = core::PathsState{};
        state().paths.productioncomputer = c.production;
        // The calibration window's load restores remembered ticks: none.
        state().calibrateform.orvekcomputercheck = false;
        state().calibrateform.braskocomputercheck = false;
        // Reset so that each case's expected count of 0, 1 or 2 tab layouts is its own.
        tablayouts = 0;
        QFile::remove(marker(Orvek));
        QFile::remove(marker(Brasko));
        // The outside file that the Link case points the own marker at. Its 7 bytes "keep me" must
        // survive every case, whatever happens to the link.
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
        t.write("keep me");
        t.close();
        // own is the marker of the box under test, other the marker of the opposite box.
        const QString own = c.orvek ? Orvek : Brasko, other = c.orvek ? Brasko : Orvek;
        const auto write = [&](const QString &n) {
            QFile f(marker(n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("there before");
        };
        switch (c.markers) {
        case Markers::None:
            break;
        case Markers::Own:
            write(own);
            break;
        case Markers::Other:
            write(other);
            break;
        case Markers::OthersUser:
            // chown to another uid needs root. Without it the OthersUser case is skipped rather
            // than failed.
            if (::geteuid() != 0)
                continue;
            write(own);
            ASSERT_EQ(::chown(QFile::encodeName(marker(own)).constData(), Nobody, Nobody), 0);
            break;
        case Markers::Link:
            // The own name becomes a symlink to target, so the switch must deal with the link
            // itself and leave target's content alone.
            ASSERT_TRUE(QFile::link(target, marker(own)));
            write(other);
            break;
        case Markers::Both:
            write(own);
            write(other);
            break;
        }
        // Both flags are set true before the call, so the checks can see which flag the switch
        // clears and which it leaves.
        state().paths.orvekcomputer = true;
        state().paths.braskocomputer = true;

        mainwindow::CalibrateformBase *cal = calibration();
        QCheckBox *box = c.orvek ? cal->orvekcomputercheck : cal->braskocomputercheck;
        box->setChecked(c.ticked);
        // The box is set first and the switch is then called directly with the same tick, as a
        // click would do.
        if (c.orvek)
            calibration::orvekworkstation(c.ticked, self());
        else
            calibration::braskoworkstation(c.ticked, self());

        auto *viewer = window<mainwindow::GraphicsForm2Base>("GraphicsForm2");
        auto *pid = window<mainwindow::PIDformBase>("PIDform");
        // Windows are arranged only on a production computer with the box ticked. Every other case
        // must leave things as they were, apart from the own flag and marker.
        const bool arranged = c.production && c.ticked;
        const core::PathsState &p = state().paths;
        // Not arranged: the own flag goes false while the other stays true, the in-house buttons
        // and every window stay hidden, and no tab layout is asked for.
        if (!arranged) {
            EXPECT_FALSE(c.orvek ? p.orvekcomputer : p.braskocomputer);
            EXPECT_EQ(c.orvek ? p.braskocomputer : p.orvekcomputer, true);
            EXPECT_TRUE(child("GraphicsForm2", "copytoimportantbutton")->isHidden());
            EXPECT_TRUE(child("GraphicsForm2", "mapbutton")->isHidden());
            for (const char *w : {"calibrateform", "GraphicsForm2", "PIDform", "facsetform", "service", "Mastertimerform"})
                EXPECT_TRUE(window(w)->isHidden()) << w;
            EXPECT_EQ(tablayouts, 0);
            // The own marker is gone in every form, including a dangling symlink. exists() alone
            // would miss that, because it follows the link.
            EXPECT_FALSE(QFileInfo::exists(marker(own)) || QFileInfo(marker(own)).isSymLink());
            // The other box's marker is left exactly as the case put it. It exists for Other, Link
            // and Both.
            EXPECT_EQ(QFileInfo::exists(marker(other)), c.markers == Markers::Other || c.markers == Markers::Link
                                                             || c.markers == Markers::Both);
            // 7 is the length of "keep me": removing or replacing the link never writes through
            // it.
            EXPECT_EQ(QFile(target).size(), 7);
            continue;
        }

        // Arranged: exactly one workstation flag remains, the one of the box ticked.
        EXPECT_EQ(p.orvekcomputer, c.orvek);
        EXPECT_EQ(p.braskocomputer, !c.orvek);
        // The viewer: both filters shown, the workstation's filter ticked, in-house buttons.
        EXPECT_FALSE(viewer->isHidden());
        EXPECT_FALSE(viewer->isM26check->isHidden());
        EXPECT_FALSE(viewer->filesM00R00lCheck->isHidden());
        EXPECT_EQ(viewer->isM26check->isChecked(), c.orvek);
        EXPECT_EQ(viewer->filesM00R00lCheck->isChecked(), !c.orvek);
        for (const char *b : {"deletebutton", "copytoimportantbutton", "mapbutton"})
            EXPECT_FALSE(child("GraphicsForm2", b)->isHidden()) << b;
        // The viewer's place depends on the box: (11500, 0) twips for orvek and (13500, 0) for
        // brasko, each kept on screen.
        EXPECT_EQ(viewer->pos(), onscreen(viewer, c.orvek ? at(11500, 0) : at(13500, 0)));
        for (QRadioButton *o : {pid->Option07sec, pid->Option1sec, pid->Option2sec})
            EXPECT_FALSE(o->isHidden());
        EXPECT_FALSE(cal->isHidden());
        EXPECT_FALSE(child("calibrateform", "newpumpbutton")->isHidden());
        EXPECT_FALSE(window("service")->isHidden());
        // Slots 1, 3 and 5 are saved visible for both boxes, while slots 2 and 4 only for orvek.
        const auto &saved = p.savedformvisible;
        EXPECT_TRUE(saved[1] && saved[3] && saved[5]);
        EXPECT_EQ(saved[2], c.orvek);
        EXPECT_EQ(saved[4], c.orvek);
        // The orvek arrangement also moves frmPump and shows its busy frame, shows the timer,
        // factory-settings and PID windows, ticks the PID window's value and extend boxes, and
        // asks for two tab layouts.
        if (c.orvek) {
            EXPECT_EQ(cal->pos(), onscreen(cal, at(2100, 7600)));
            EXPECT_FALSE(cal->AVRCheck->isHidden());
            EXPECT_FALSE(window("Mastertimerform")->isHidden());
            EXPECT_EQ(window("frmPump")->pos(), onscreen(window("frmPump"), at(-2500, 0)));
            EXPECT_FALSE(child("frmPump", "busyframe")->isHidden());
            EXPECT_EQ(window("service")->pos(), onscreen(window("service"), at(100, 6500)));
            EXPECT_FALSE(window("facsetform")->isHidden());
            EXPECT_EQ(window("facsetform")->pos(), onscreen(window("facsetform"), at(11700, 7600)));
            EXPECT_FALSE(pid->isHidden());
            EXPECT_EQ(pid->pos(), onscreen(pid, at(8800, 400)));
            EXPECT_TRUE(child<QCheckBox>("PIDform", "showvaluesbutton")->isChecked());
            EXPECT_TRUE(state().PIDform.showvaluesbutton);
            EXPECT_TRUE(child<QCheckBox>("PIDform", "extendcheck")->isChecked());
            EXPECT_EQ(tablayouts, 2);
        } else {
            // The brasko arrangement places the calibration window at (12000, 8000), leaves the
            // timer, PID and factory-settings windows hidden, and asks for one tab layout.
            EXPECT_EQ(cal->pos(), onscreen(cal, at(12000, 8000)));
            EXPECT_TRUE(window("Mastertimerform")->isHidden());
            EXPECT_EQ(window("frmPump")->pos(), onscreen(window("frmPump"), at(0, 0)));
            EXPECT_EQ(window("service")->pos(), onscreen(window("service"), at(11350, 0)));
            EXPECT_TRUE(pid->isHidden());
            EXPECT_TRUE(window("facsetform")->isHidden());
            EXPECT_EQ(tablayouts, 1);
        }
        // Markers: an own one that counts stays as it was (and so does the other's); anything
        // else under its name is replaced by the marker, and the other's goes.
        const bool kept = c.markers == Markers::Own || c.markers == Markers::Both;
        // Whatever was there before, the own marker counts afterwards: either the earlier plain
        // file was kept or a fresh one was written.
        EXPECT_TRUE(calibration::markercounts(own));
        // Only Own and Both keep "there before". Every other case, the symlink and the
        // foreign-owned file included, ends with the written text "<name> ON" followed by CR LF.
        EXPECT_EQ(content(own), kept ? QByteArray("there before")
                                     : (c.orvek ? QByteArray("orvekcomputer ON\r\n") : QByteArray("braskocomputer ON\r\n")));
        // The other box's marker survives only in Both, where an own marker that counts was
        // already present.
        EXPECT_EQ(QFileInfo::exists(marker(other)), c.markers == Markers::Both);
        // Replacing the Link case's symlink leaves target at its 7 bytes.
        EXPECT_EQ(QFile(target).size(), 7);
    }
}

// Repeated ticks must not touch the files: the own marker keeps its time and the other box's
// marker stays.
TEST_F(Workstations, TickingAgainLeavesTheFiles)
{
    state().paths.productioncomputer = true;
    calibration()->orvekcomputercheck->setChecked(true);
    calibration::orvekworkstation(true, self());
    ASSERT_TRUE(QFile::exists(marker(Orvek)));
    QFile f(marker(Brasko));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The modification time taken after the first tick serves as proof that the second tick did
    // not rewrite the own marker.
    const QDateTime written = QFileInfo(marker(Orvek)).lastModified();
    // The brasko marker written in between survives the second tick, because an own marker that
    // counts is already present.
    calibration::orvekworkstation(true, self());
    EXPECT_TRUE(QFile::exists(marker(Brasko)));
    EXPECT_EQ(QFileInfo(marker(Orvek)).lastModified(), written);
    // Unticking one box takes only its own marker away.
    calibration()->orvekcomputercheck->setChecked(false);
    // Unticking removes the own marker and clears the orvek flag, but it leaves the brasko marker
    // in place.
    calibration::orvekworkstation(false, self());
    EXPECT_FALSE(QFile::exists(marker(Orvek)));
    EXPECT_TRUE(QFile::exists(marker(Brasko)));
    EXPECT_FALSE(state().paths.orvekcomputer);
}

// The production window as "program new pump" opens it: its loads and unloads in order.
class ProductionWindow : public core::Form {
public:
    // Records each load and unload into the test's list, so the test sees their order. The list
    // must outlive the window.
    explicit ProductionWindow(QStringList *events) : m_events(events) {}
    void Form_Load() override { *m_events << QStringLiteral("load"); }
    void Form_Unload() override { *m_events << QStringLiteral("unload"); }

private:
    QStringList *m_events;
};

// Clicking "program new pump" must leave the production window visible and freshly loaded, even
// when it is already open.
TEST_F(Workstations, ProgramNewPumpOpensTheProductionWindowFreshlyLoaded)
{
    QStringList events;
    // Registered under "braskoform", so the button opens this recorder instead of the real
    // production window.
    state().forms.registerWindow(QStringLiteral("braskoform"), [&events] { return new ProductionWindow(&events); });
    state().paths.productioncomputer = true;
    auto *cal = qobject_cast<calibration::calibrateform *>(calibration());
    ASSERT_TRUE(cal);
    EXPECT_TRUE(cal->newpumpbutton->isHidden());
    // The new-pump button is hidden until a workstation box is ticked on a production computer.
    cal->orvekcomputercheck->click();
    ASSERT_FALSE(cal->newpumpbutton->isHidden());
    // Each click shows the window loaded anew: an open one is unloaded and loaded again.
    cal->newpumpbutton->click();
    // The first click records load, unload, load, so the visible window is the one loaded last.
    EXPECT_EQ(events, (QStringList{"load", "unload", "load"}));
    auto *production = state().forms.loaded(QStringLiteral("braskoform"));
    ASSERT_TRUE(production);
    EXPECT_TRUE(production->isVisible());
    events.clear();
    // A second click unloads the open window and loads it again.
    cal->newpumpbutton->click();
    EXPECT_EQ(events, (QStringList{"unload", "load"}));
    EXPECT_TRUE(state().forms.loaded(QStringLiteral("braskoform"))->isVisible());
}

// A click arranges the windows. A working-mode change then rebuilds the calibration window, whose
// restored tick arranges them again, and a later untick only removes the marker.
TEST_F(Workstations, TheWindowsBoxAndAModeRebuild)
{
    state().paths.productioncomputer = true;
    auto *cal = qobject_cast<calibration::calibrateform *>(calibration());
    ASSERT_TRUE(cal);
    // The user's click runs the handler with the window's own factory page.
    cal->orvekcomputercheck->click();
    EXPECT_TRUE(state().calibrateform.orvekcomputercheck);
    EXPECT_TRUE(state().paths.orvekcomputer);
    EXPECT_EQ(content(Orvek), QByteArray("orvekcomputer ON\r\n"));
    EXPECT_FALSE(cal->isHidden());
    EXPECT_FALSE(cal->factoryframe->isHidden());
    EXPECT_FALSE(cal->newpumpbutton->isHidden());
    EXPECT_FALSE(window("PIDform")->isHidden());

    // The user closes the arranged windows; a change of working mode rebuilds this window,
    // whose restored tick arranges them again.
    for (const char *w : {"PIDform", "GraphicsForm2", "facsetform", "service"})
        window(w)->hide();
    // 14 is simply the working mode set before the rebuild.
    state().frmPump.PUMPINGMOODE = 14;
    panel::rebuildcalibrateform();
    // Fetched again because the rebuild replaces the calibration window; the earlier pointer is
    // not reused.
    cal = qobject_cast<calibration::calibrateform *>(calibration());
    EXPECT_TRUE(cal->orvekcomputercheck->isChecked());
    for (const char *w : {"PIDform", "GraphicsForm2", "facsetform", "service"})
        EXPECT_FALSE(window(w)->isHidden()) << w;
    EXPECT_EQ(cal->pos(), onscreen(cal, at(2100, 7600)));

    // Unticked by the user: the marker goes, the windows stay where they are.
    cal->orvekcomputercheck->click();
    EXPECT_FALSE(state().paths.orvekcomputer);
    EXPECT_FALSE(QFile::exists(marker(Orvek)));
    EXPECT_TRUE(child("GraphicsForm2", "mapbutton")->isHidden());
}

// On a production computer, a Pelmarproject folder under the root shows only the orvek box and its
// absence shows only the brasko box. Off production, neither box is shown.
TEST_F(Workstations, PelmarprojectChoosesTheBoxTheUserTicks)
{
    const QString pelmar = root.filePath(QStringLiteral("Pelmarproject"));
    for (bool production : {true, false})
        for (bool project : {true, false}) {
            SCOPED_TRACE(testing::Message() << "production " << production << " Pelmarproject " << project);
            state().paths = core::PathsState{};
            state().paths.productioncomputer = production;
            state().calibrateform.orvekcomputercheck = false;
            state().calibrateform.braskocomputercheck = false;
            QFile::remove(marker(Orvek));
            QFile::remove(marker(Brasko));
            // The folder is removed and optionally created again before the calibration window
            // loads, so each load sees only this case's state.
            QDir(pelmar).removeRecursively();
            if (project) {
                ASSERT_TRUE(QDir().mkpath(pelmar));
            }
            // Unloading forces the next fetch to load the window again, and that load is where box
            // visibility is decided.
            state().forms.unload(QStringLiteral("calibrateform"));
            auto *cal = qobject_cast<calibration::calibrateform *>(calibration());
            ASSERT_TRUE(cal);
            EXPECT_EQ(!cal->orvekcomputercheck->isHidden(), production && project);
            EXPECT_EQ(!cal->braskocomputercheck->isHidden(), production && !project);
            if (!production)
                continue;
            QCheckBox *box = project ? cal->orvekcomputercheck : cal->braskocomputercheck;
            // Ticking sets only that box's flag and marker. The marker of the box not shown must
            // not exist.
            box->click();
            EXPECT_EQ(state().paths.orvekcomputer, project);
            EXPECT_EQ(state().paths.braskocomputer, !project);
            EXPECT_TRUE(QFile::exists(marker(project ? Orvek : Brasko)));
            EXPECT_FALSE(QFile::exists(marker(project ? Brasko : Orvek)));
            // A second click unticks the box again.
            box->click();
        }
}

} // namespace

// The start-up and the mode rebuild set the boxes through the window's state: a changed box
// runs its handling once, as a click does; a box already as asked runs nothing.
TEST_F(Workstations, BoxesSetThroughTheStateRunTheirHandlingOnAChange)
{
    using Workstation = core::CalibrateformState::Workstation;
    // setworkstation updates the box and the state together. The handling runs only when the box
    // actually changes, so repeating a value is a no-op.
    state().paths.productioncomputer = true;
    mainwindow::CalibrateformBase *cal = calibration();
    core::CalibrateformState &c = state().calibrateform;

    // Ticking brasko through the state sets the check box, the state field, the paths flag and a
    // fresh marker, just like a click.
    c.setworkstation(Workstation::Brasko, true);
    EXPECT_TRUE(cal->braskocomputercheck->isChecked());
    EXPECT_TRUE(c.braskocomputercheck);
    EXPECT_TRUE(state().paths.braskocomputer);
    EXPECT_EQ(content(Brasko), QByteArray("braskocomputer ON\r\n"));
    // The viewer, rebuilt by the layout, got its filters and buttons through its own state.
    auto *viewer = window<mainwindow::GraphicsForm2Base>("GraphicsForm2");
    EXPECT_FALSE(viewer->isM26check->isHidden());
    EXPECT_TRUE(viewer->filesM00R00lCheck->isChecked());
    EXPECT_FALSE(child("GraphicsForm2", "mapbutton")->isHidden());

    // Already ticked: the handling does not run again (the marker taken away stays away).
    ASSERT_TRUE(QFile::remove(marker(Brasko)));
    // Brasko is already ticked, so nothing runs. The marker deleted just above stays deleted,
    // which proves the handling was skipped.
    c.setworkstation(Workstation::Brasko, true);
    EXPECT_FALSE(QFile::exists(marker(Brasko)));
    // Orvek was never ticked, so clearing it changes nothing and its flag stays false.
    c.setworkstation(Workstation::Orvek, false);
    EXPECT_FALSE(cal->orvekcomputercheck->isChecked());
    EXPECT_FALSE(state().paths.orvekcomputer);

    // Cleared: the handling leaves the workstation and hides the in-house buttons.
    c.setworkstation(Workstation::Brasko, false);
    // Clearing brasko is a real change: its handling clears the flag and hides the viewer's map
    // button.
    EXPECT_FALSE(cal->braskocomputercheck->isChecked());
    EXPECT_FALSE(state().paths.braskocomputer);
    EXPECT_TRUE(child("GraphicsForm2", "mapbutton")->isHidden());
}
