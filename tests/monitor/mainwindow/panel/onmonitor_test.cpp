// The main window in the whole monitor, against the real driver on a private bus and the
// simulated pump: what a user meets at the start-up and on the screen.
#include "monitoronpump.h"

#include "frmpump.h"

#include "sharedstate.h"

#include "memorymap.h"

#include "qtprint.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using decodertest::MonitorOnPump;

constexpr int Deadline = 15000;

class MonitorWindow : public ::testing::Test {
protected:
    void start(char model, int mode, const QString &firmware = QStringLiteral("8.63"))
    {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = model;
        options.changes.mode = mode;
        options.changes.firmware = firmware;
        run = std::make_unique<MonitorOnPump>(options);
        QString error;
        ASSERT_TRUE(run->start(&error)) << error.toStdString();
        ASSERT_TRUE(run->state().link.pumpinitialised) << run->fetchlog().toStdString();
    }

    std::unique_ptr<MonitorOnPump> run;
};

TEST_F(MonitorWindow, OldFirmwareInModeTwentyTwoIsToldOnce)
{
    // An M26 dosing with firmware 8.59: the start-up ends, and the pump is told once, in the
    // gating's two boxes, not again by the panel nor by the layouts that follow.
    start('G', 22, QStringLiteral("8.59"));
    ASSERT_TRUE(run->waitfor([&] { return run->state().link.startupdone && run->state().frmPump.PUMPINGMOODE == 22; }, Deadline));
    const QStringList told = {QStringLiteral("this software is NOT compatible with this pump, please abort"),
                              QStringLiteral("you may ONLY use this software to upgrade pump firmware with the AVR programmer ")};
    EXPECT_EQ(run->dialogs.shownTexts(), told);
    // The pump's switch goes to another mode and back: laid out anew, told no more.
    run->pump().setRam(sim::mem::PumpMode, QByteArray(1, char(2)));
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 2; }, Deadline));
    run->pump().setRam(sim::mem::PumpMode, QByteArray(1, char(22)));
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 22; }, Deadline));
    EXPECT_EQ(run->dialogs.shownTexts(), told);
    EXPECT_TRUE(run->window()->isVisible());
}

} // namespace
