// The pump picture: drips and cloud animations, the valve, and the layout groups.
#include "paneltest.h"
#include "picture.h"

#include <gtest/gtest.h>

namespace {

using paneltest::PanelTest;
using namespace panel;

// Adds a drop reader to the panel fixture; the drops are the indexed controls Shape7(0) to
// Shape7(18).
class Picture : public PanelTest {
protected:
    // Returns the indices of visible drops in ascending order, so one list comparison checks the
    // whole drip line.
    QList<int> visibledrops() const
    {
        QList<int> shown;
        for (int i = 0; i <= 18; ++i)
            if (m.visible(indexed("Shape7", i)))
                shown << i;
        return shown;
    }
};

// After hidedrips the first step shows drop 2, then each step moves a pair one place down. On step
// 18 the position returns to 0 and drops 0 and 1 appear beside 18, giving {0, 1, 18}.
TEST_F(Picture, DropsRunDownTheLineAndStartAgain)
{
    state().live.pumpingflag = 1;
    hidedrips(m);
    const QList<QList<int>> expected = {
        {2},      {2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},   {7, 8},   {8, 9},   {9, 10},
        {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}, {15, 16}, {16, 17}, {17, 18}, {0, 1, 18},
    };
    for (int step = 0; step < 18; ++step) {
        SCOPED_TRACE(step);
        animatedrips(m);
        EXPECT_EQ(visibledrops(), expected[step]);
    }
    // One full pass of 18 steps puts the drip position back to 0 and leaves the rising lines and
    // the cup level shown.
    EXPECT_EQ(state().live.dripposition, 0);
    EXPECT_TRUE(m.visible(QStringLiteral("risingln2(0)")));
    EXPECT_TRUE(m.visible(QStringLiteral("risingln3")));
    EXPECT_TRUE(m.visible(QStringLiteral("bakjelevel")));
    // The splash stays while the pump pumps.
    animatedrips(m);
    EXPECT_EQ(visibledrops(), (QList<int>{1, 2, 18}));
}

// Each case runs the drops for 17 steps and then stops pumping. Every drop and rising line must
// go, but the cup level stays except for a sleeping pump in mode 5 with neither M20 nor M21 set.
TEST_F(Picture, StoppingClearsTheDropsAndTheLine)
{
    struct Case {
        const char *name;
        bool m20, m21;
        qint16 mode;
        qint16 sleeping;
        bool cup;
    } cases[] = {
        {"asleep", false, false, 5, 1, false},
        {"standby", false, false, 5, 0, true},
        {"M20", true, false, 5, 1, true},
        {"M21", false, true, 5, 1, true},
        {"mode 3", false, false, 3, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state().frmPump.ISM20 = c.m20;
        state().frmPump.ISM21 = c.m21;
        state().frmPump.PUMPINGMOODE = c.mode;
        state().live.pumpingflag = 1;
        state().live.dripposition = 0;
        for (int i = 0; i < 17; ++i)
            animatedrips(m);
        // Guards the case: if the 17 steps show no drops, the later empty list would prove
        // nothing.
        ASSERT_FALSE(visibledrops().isEmpty());
        state().live.pumpingflag = 0;
        state().live.sleepingflag = c.sleeping;
        animatedrips(m);
        EXPECT_EQ(visibledrops(), QList<int>());
        EXPECT_FALSE(m.visible(QStringLiteral("risingln2(0)")));
        EXPECT_FALSE(m.visible(QStringLiteral("risingln3")));
        EXPECT_EQ(m.visible(QStringLiteral("bakjelevel")), c.cup);
    }
}

// With the valve open, one cloud cycle is 12 steps: cloud 4 for two steps, 3 for three, 2 for
// three, then none for four. The phase is back at 0 after each cycle, and two cycles are run to
// check that it wraps.
TEST_F(Picture, CloudPhases)
{
    state().live.valvestate = 1;
    // Visible clouds (2, 3, 4) after each step of one cycle.
    const QList<QList<int>> expected = {{4}, {4}, {3}, {3}, {3}, {2}, {2}, {2}, {}, {}, {}, {}};
    auto clouds = [&] {
        QList<int> shown;
        for (int i : {2, 3, 4})
            if (m.visible(indexed("risingln2", i)))
                shown << i;
        return shown;
    };
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int step = 0; step < 12; ++step) {
            SCOPED_TRACE(step);
            animaterisingln2(m);
            EXPECT_EQ(clouds(), expected[step]);
        }
        EXPECT_EQ(state().live.valvecloudphase, 0);
    }
    // A closed valve hides the cloud and keeps the phase.
    animaterisingln2(m);
    animaterisingln2(m);
    state().live.valvestate = 0;
    animaterisingln2(m);
    EXPECT_EQ(clouds(), QList<int>());
    EXPECT_EQ(state().live.valvecloudphase, 2);
}

TEST_F(Picture, ValveToggles)
{
    state().live.valvestate = 1;
    // Each call flips valvestate between 1 and 0. Closed shows blokklep alone; open shows openklep
    // together with its arrow, kleppijl.
    togglevalve(m);
    EXPECT_EQ(state().live.valvestate, 0);
    EXPECT_TRUE(m.visible(QStringLiteral("blokklep")));
    EXPECT_FALSE(m.visible(QStringLiteral("openklep")));
    EXPECT_FALSE(m.visible(QStringLiteral("kleppijl")));
    togglevalve(m);
    EXPECT_EQ(state().live.valvestate, 1);
    EXPECT_FALSE(m.visible(QStringLiteral("blokklep")));
    EXPECT_TRUE(m.visible(QStringLiteral("openklep")));
    EXPECT_TRUE(m.visible(QStringLiteral("kleppijl")));

    showlowlevelred(m);
    EXPECT_EQ(m.at(QStringLiteral("lowlevelsensorshape")).fillcolour, core::rgb(255, 0, 0));
    showlowlevelgreen(m);
    EXPECT_EQ(m.at(QStringLiteral("lowlevelsensorshape")).fillcolour, core::rgb(0, 255, 0));
}

// Markers sit at offsets from the bar's left edge. Argument 0 puts the cold marker 120 to the left
// and the warm marker 60 to the right; argument 1 moves both 120 further out, to -240 and +180.
TEST_F(Picture, MainSensorMarkersBesideTheBar)
{
    const double bar = m.left(QStringLiteral("BarMain"));
    showmainsensor(m, 0);
    EXPECT_EQ(m.left(QStringLiteral("lblSens2PresC")), bar - 120);
    EXPECT_EQ(m.left(QStringLiteral("lblSens2PresW")), bar + 60);
    showmainsensor(m, 1);
    EXPECT_EQ(m.left(QStringLiteral("lblSens2PresC")), bar - 240);
    EXPECT_EQ(m.left(QStringLiteral("lblSens2PresW")), bar + 180);
    hidemainsensor(m);
    for (const char *c : {"BarMain", "txtSens2", "lblSens2PresC", "line30(4)", "Shape9", "MainSensTypelabel"})
        EXPECT_FALSE(m.visible(QLatin1String(c))) << c;
}

// Every case expects the same places except mode 6 with sensor 1. There the bar is 900 higher and
// 600 further left (2580 to 1680, 6360 to 5760), and both lines move by the same amounts. The PID
// frame is shown in every case but mode 8.
TEST_F(Picture, TemperaturePresetPlaces)
{
    struct Case {
        const char *name;
        qint16 mode;
        qint16 sensor;
        double top, left;
        QList<double> line1, line2;
        bool pidframe;
    } cases[] = {
        {"mode 1", 1, 0, 2580, 6360, {6490, 5040, 6490, 2580}, {6900, 5055, 6480, 5055}, true},
        {"mode 8", 8, 0, 2580, 6360, {6490, 5040, 6490, 2580}, {6900, 5055, 6480, 5055}, false},
        {"mode 6 sensor 1", 6, 1, 1680, 5760, {5890, 4140, 5890, 1680}, {6300, 4155, 5880, 4155}, true},
        {"mode 6 sensor 3", 6, 3, 2580, 6360, {6490, 5040, 6490, 2580}, {6900, 5055, 6480, 5055}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state().frmPump.mode6sensor = c.sensor;
        // The sensor markers are placed first, so the check below sees how showtemppreset changes
        // them.
        showmainsensor(m, 1);
        showtemppreset(m, c.mode);
        EXPECT_EQ(m.top(QStringLiteral("BarPOTm")), c.top);
        EXPECT_EQ(m.left(QStringLiteral("BarPOTm")), c.left);
        const Control &l1 = m.at(QStringLiteral("pa7Line1")), &l2 = m.at(QStringLiteral("pa7line2"));
        EXPECT_EQ((QList<double>{l1.x1, l1.y1, l1.x2, l1.y2}), c.line1);
        EXPECT_EQ((QList<double>{l2.x1, l2.y1, l2.x2, l2.y2}), c.line2);
        EXPECT_EQ(m.visible(QStringLiteral("PIDframe")), c.pidframe);
        EXPECT_TRUE(m.visible(QStringLiteral("BarPOTm")));
        EXPECT_TRUE(m.visible(QStringLiteral("editTDbutton")));
        // The set-point bar takes the cold marker's place; mode 6 keeps it.
        EXPECT_EQ(m.visible(QStringLiteral("lblSens2PresC")), c.mode == 6);
        EXPECT_FALSE(m.visible(QStringLiteral("lblSens2PresW")));
    }
    hidetemppreset(m);
    for (const char *c : {"BarPOTm", "temppotmframe", "pa7Line1", "txtTemp", "PIDframe", "FLpercent2bar"})
        EXPECT_FALSE(m.visible(QLatin1String(c))) << c;
}

// On M22 the second flow-percent bar and its label appear even after hideextraflowallowed. On M23
// the PID frame shows but the edit button and float label do not.
TEST_F(Picture, TemperaturePresetOnM22AndM23)
{
    state().frmPump.ISM22 = true;
    hideextraflowallowed(m);
    showtemppreset(m, 1);
    EXPECT_TRUE(m.visible(QStringLiteral("FLpercent2bar")));
    EXPECT_TRUE(m.visible(QStringLiteral("flp2label")));
    state().frmPump.ISM22 = false;

    state().frmPump.ISM23 = true;
    hidetemppreset(m);
    showtemppreset(m, 1);
    EXPECT_TRUE(m.visible(QStringLiteral("PIDframe")));
    EXPECT_FALSE(m.visible(QStringLiteral("editTDbutton")));
    EXPECT_FALSE(m.visible(QStringLiteral("tempfloatlabel")));
    EXPECT_FALSE(m.visible(QStringLiteral("BarPOTm")));   // the group stays as it was
}

// Frame5's height and the alarm frame's top change with the case, but the alarm height is always
// ext - 257 + 4, set from the external input frame's top. The timer is 816 high with the long-pump
// controls, or 1275 in mode 20 without them.
TEST_F(Picture, TimerFrameRestacksTheLeftFrames)
{
    const double ext = m.top(QStringLiteral("extinputframe"));
    struct Case {
        const char *name;
        qint16 mode;
        bool m23;
        double frame5, alarmtop, alarmheight, timer;
        bool longpump;
    } cases[] = {
        {"mode 16", 16, false, 257, 254, ext - 257 + 4, 816, true},
        {"mode 3", 3, false, 268, 264, ext - 257 + 4, 816, true},
        {"M23", 19, true, 268, 264, ext - 257 + 4, 816, true},
        {"mode 20", 20, false, 293, 296, ext - 257 + 4, 1275, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh design panel for each case, so heights changed by one case are not the start of
        // the next.
        m = designpanel();
        state().frmPump.PUMPINGMOODE = c.mode;
        state().frmPump.ISM23 = c.m23;
        showtimerframe(m);
        EXPECT_TRUE(m.visible(QStringLiteral("Timerframe")));
        EXPECT_EQ(m.height(QStringLiteral("Frame5")), c.frame5);
        EXPECT_EQ(m.top(QStringLiteral("Alarmframe")), c.alarmtop);
        EXPECT_EQ(m.height(QStringLiteral("Alarmframe")), c.alarmheight);
        EXPECT_EQ(m.height(QStringLiteral("Timerframe")), c.timer);
        for (const char *l : {"pumptoolonglabel", "longpumpbox", "setlongpumpbutton", "longpumplabel"})
            EXPECT_EQ(m.visible(QLatin1String(l)), c.longpump) << l;
    }
    hidetimerframe(m);
    EXPECT_FALSE(m.visible(QStringLiteral("Timerframe")));
    // Hiding restores Frame5 to 213 and the alarm top to 208, and the alarm height then follows
    // the same rule with 213 in place of 257.
    EXPECT_EQ(m.height(QStringLiteral("Frame5")), 213);
    EXPECT_EQ(m.top(QStringLiteral("Alarmframe")), 208);
    EXPECT_EQ(m.height(QStringLiteral("Alarmframe")), ext - 213 + 4);
}

TEST_F(Picture, Groups)
{
    // The feeding group leaves the height hidden on gas pumps; hiding the max-flow label
    // takes the height and its button along.
    state().frmPump.GASPUMP = true;
    showfeedinggroup(m);
    EXPECT_FALSE(m.visible(QStringLiteral("feedingheightlabel")));
    EXPECT_TRUE(m.visible(QStringLiteral("prepressurelabel")));
    state().frmPump.GASPUMP = false;
    showfeedinggroup(m);
    EXPECT_TRUE(m.visible(QStringLiteral("feedingheightlabel")));
    hidemaxflowlabel(m);
    EXPECT_FALSE(m.visible(QStringLiteral("feedingheightlabel")));
    EXPECT_FALSE(m.visible(QStringLiteral("setopvoerhoogte")));

    // The external flow input's second frame belongs to model "X" only; hiding takes the
    // frame alone.
    state().pump.serialletter = QStringLiteral("X");
    showextflowinput(m);
    EXPECT_TRUE(m.visible(QStringLiteral("extflw2frame")));
    hideextflowinput(m);
    EXPECT_FALSE(m.visible(QStringLiteral("extflowinpframe")));
    EXPECT_TRUE(m.visible(QStringLiteral("extflw2frame")));
    state().pump.serialletter = QStringLiteral("C");
    showextflowinput(m);
    EXPECT_FALSE(m.visible(QStringLiteral("extflw2frame")));

    // Flow allowed shows the required-pressure line; hiding it leaves the line.
    hidereqflowline(m);
    showflowallowed(m);
    EXPECT_TRUE(m.visible(QStringLiteral("reqflowline")));
    hideflowallowed(m);
    EXPECT_TRUE(m.visible(QStringLiteral("reqflowline")));

    // Besides hiding its controls, hidetime192 sets the counter back to 0.
    state().frmPump.tijdkleinerdan192 = 30;
    hidetime192(m);
    EXPECT_EQ(state().frmPump.tijdkleinerdan192, 0);
    EXPECT_FALSE(m.visible(QStringLiteral("line30(7)")));
}

} // namespace
