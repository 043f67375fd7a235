// The workstation boxes in the whole monitor against the real driver and the simulated pump:
// a marker found at the start ticks its box at the end of the start-up, which arranges the
// windows; a change of working mode rebuilds the calibration window and arranges them again.
#include "calibrateform.h"
#include "calibrationwindows.h"

#include "monitoronpump.h"
#include "monitorstart.h"

#include "frmpump.h"

#include "sharedstate.h"

#include "paths.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QTabBar>
#include <gtest/gtest.h>

namespace {

using decodertest::MonitorOnPump;
using mainwindow::twips;

constexpr int Deadline = 15000;

TEST(WorkstationOnPump, MarkerAtTheStartThenAModeChange)
{
    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.lineTiming = false;
    options.liveValues = false;
    options.changes.mode = 5;
    options.changes.firmware = QStringLiteral("8.63");
    MonitorOnPump run(options);
    run.windows = [](core::WindowRegistry &forms) { calibration::registerCalibrationWindows(forms); };
    // A production computer whose marker makes it the first workstation.
    const auto production = [](sim::PumpSim &) {
        QDir().mkpath(platform::fromWindowsPath(QStringLiteral("C:\\ximbrel\\")));
        QDir().mkpath(platform::dataFolder());
        QFile f(QDir(platform::dataFolder()).filePath(QStringLiteral("orvekcomputer.sys")));
        if (f.open(QIODevice::WriteOnly))
            f.write("orvekcomputer ON\r\n");
    };
    testsupport::startmonitor({.load = [&](QString *why) { return run.start(why, production); },
                               .log = [&] { return run.fetchlog(); },
                               .dialogs = &run.dialogs});
    core::SharedState &s = run.state();
    const QString marker = QDir(platform::dataFolder()).filePath(QStringLiteral("orvekcomputer.sys"));
    ASSERT_TRUE(QFile::exists(marker));
    EXPECT_TRUE(s.paths.productioncomputer);
    EXPECT_TRUE(s.paths.orvekcomputer);

    auto *cal = s.forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    ASSERT_TRUE(cal);
    EXPECT_TRUE(cal->orvekcomputercheck->isChecked());
    EXPECT_FALSE(cal->isHidden());
    EXPECT_EQ(cal->pos(), QPoint(twips(2100), twips(7600)));
    EXPECT_FALSE(s.forms.touch(QStringLiteral("Mastertimerform"))->isHidden());
    EXPECT_TRUE(s.paths.savedformvisible[1]);
    const QDateTime written = QFileInfo(marker).lastModified();
    // The layout put the factory page on the screen: the strip stands on its tab, not on the
    // tab of the page the window had before.
    const auto onfactorytab = [](calibration::calibrateform *w) {
        EXPECT_EQ(w->TabStrip->currentIndex(), 9) << w->TabStrip->tabText(w->TabStrip->currentIndex()).toStdString();
        EXPECT_TRUE(w->factoryframe->isVisibleTo(w));
        EXPECT_FALSE(w->modeframe->isVisibleTo(w));
    };
    onfactorytab(cal);

    // The pump's working mode changes: the window is rebuilt and the layout applied anew.
    cal->move(0, 0);
    run.pump().setRam(0x11a, QByteArray(1, char(14)));
    ASSERT_TRUE(run.waitfor([&] { return s.frmPump.PUMPINGMOODE == 14; }, Deadline));
    cal = s.forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    EXPECT_TRUE(cal->orvekcomputercheck->isChecked());
    EXPECT_EQ(cal->pos(), QPoint(twips(2100), twips(7600)));
    EXPECT_EQ(QFileInfo(marker).lastModified(), written);
    EXPECT_TRUE(QFile::exists(marker));
    onfactorytab(cal);
}

} // namespace
