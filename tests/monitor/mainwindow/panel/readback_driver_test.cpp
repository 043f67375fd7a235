// The panel following the simulated pump: the real driver on a private bus, every reply
// through the reply decoder onto the main window's panel.
#include "coreondriver.h"

#include "frmpump.h"
#include "replydecoder.h"

#include "commandline.h"
#include "registration.h"

#include "qtprint.h"

namespace {

using mainwindow::frmPump;

class Readback : public CoreOnDriver {
protected:
    void start(int mode, char model = 0, int dewar = -1)
    {
        options.changes.mode = mode;
        options.changes.model = model;
        options.changes.dewar = dewar;
        CoreOnDriver::SetUp();
        if (HasFatalFailure())
            return;
        // The decoder does the core's steps itself.
        QObject::disconnect(driver.get(), &core::PumpDriver::PumpReady, driver.get(), nullptr);
        core::SharedState &s = state.state();
        // The window stands alone: a registered main window would be loaded (its whole start-up)
        // by the feature gating.
        core::registerCoreWindows(s.forms);
        w = new frmPump;
        replydecoder::installReplyDecoder();
        replydecoder::setMainPanel([this] { return &w->panelmodel(); });
        // As after the start-up.
        s.pump.pumpinfostring = driver->PumpInfo().valueOr(QString());
        s.link.nopump = s.link.linknotready = s.link.blockpumpcommands = false;
        s.link.pumpinitialised = true;
        s.refresh.refreshenabled = true;
        QObject::connect(driver.get(), &core::PumpDriver::PumpReady, w,
                         [](qint32 kind, const QString &command, const QString &buffer) {
                             qint32 k = kind;
                             QString c = command, b = buffer;
                             core::shared().hooks.GetData(k, c, b);
                         });
    }
    void SetUp() override {}
    void TearDown() override
    {
        replydecoder::setMainPanel({});
        delete w;
        CoreOnDriver::TearDown();
    }
    QString text(const char *name) const { return w->panelmodel().text(QLatin1String(name)); }
    bool shows(const char *name, const QString &value, int ms = 8000)
    {
        return QTest::qWaitFor([&] { return text(name) == value; }, ms);
    }
    bool control(const QString &line) { return sim::runControlLine(*pump, line).understood; }

    frmPump *w = nullptr;
};

TEST_F(Readback, FillControl)
{
    start(2, 0, 3);
    ASSERT_TRUE(shows("PumpMode", QStringLiteral("Pump mode: (2) fill control"))) << text("PumpMode").toStdString();
    EXPECT_EQ(state.state().frmPump.PUMPINGMOODE, 2);
    EXPECT_EQ(state.state().pump.firmwareversion, 863);
    EXPECT_TRUE(text("sfversielabel").startsWith(QLatin1String("V  8.63.")));
    EXPECT_TRUE(w->panelmodel().visible(QStringLiteral("BarMain")));
    EXPECT_FALSE(w->panelmodel().visible(QStringLiteral("Timerframe")));
    EXPECT_TRUE(text("PumpStatus").startsWith(QLatin1String("Pump status: ")));
    // The preset rows: the pressure zero and prepressure, the level of 41.3 cm.
    EXPECT_TRUE(shows("levellabel", QStringLiteral("LN2 level   41.3cm"))) << text("levellabel").toStdString();
    EXPECT_EQ(state.state().frmPump.OmbarOffset, 50);
    EXPECT_EQ(state.state().frmPump.OpvoerhoogteOffset, 35);
    EXPECT_EQ(text("dewarlabel"), QStringLiteral("90 liter dewar"));
    EXPECT_EQ(text("vollabel(1)"), QStringLiteral("20 cm"));
}

TEST_F(Readback, LiquidColumnOfAGasPumpFollowsOnlyThePressure)
{
    // A gas pump has no level: its preset replies must not put the column back to full height
    // between the analog replies that put it at the pressure's height.
    options.profile = QStringLiteral("P42");
    start(5);
    ASSERT_TRUE(shows("levellabel", QStringLiteral("LN2level for gaspump not available")));
    QStringList replies;
    QList<double> tops;
    QObject::connect(driver.get(), &core::PumpDriver::PumpReady, w, [&](qint32, const QString &command, const QString &) {
        replies << command;
        tops << w->panelmodel().top(QStringLiteral("kolomshape"));
    });
    const auto seen = [&](const char *command) { return replies.count(QLatin1String(command)); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen("rm b0 10") >= 3 && seen("rm c0 10") >= 3; }, 20000)) << replies.join(QLatin1Char(' ')).toStdString();
    // From the first analog reply on, the column stands where the (smoothed) pressure puts it:
    // only analog replies move it, and never to the full height.
    const qsizetype first = replies.indexOf(QStringLiteral("rm 80 10"));
    ASSERT_GE(first, 0);
    ASSERT_LT(first, replies.indexOf(QStringLiteral("rm c0 10"), first));
    for (qsizetype i = first; i < tops.size(); ++i) {
        EXPECT_GT(tops[i], 2650 + 5) << "after " << replies[i].toStdString();
        if (i > first && replies[i] != QLatin1String("rm 80 10")) {
            EXPECT_EQ(tops[i], tops[i - 1]) << "after " << replies[i].toStdString();
        }
    }
}

TEST_F(Readback, TimerControl)
{
    start(3);
    ASSERT_TRUE(shows("PumpMode", QStringLiteral("Pump mode: (3) timer control")));
    EXPECT_TRUE(w->panelmodel().visible(QStringLiteral("Timerframe")));
    EXPECT_EQ(text("lblTimer"), QStringLiteral("Repeat time (d - hh : mm)"));
    EXPECT_EQ(w->panelmodel().height(QStringLiteral("Frame5")), 268);
    // The timer preset comes from the pump (driver's timer text without its seconds).
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("txtTimPre").contains(QLatin1String(" - ")); }, 8000))
        << text("txtTimPre").toStdString();
}

TEST_F(Readback, TimerControlledInjectorOfTheM24)
{
    start(20, '5');
    ASSERT_TRUE(shows("PumpMode", QStringLiteral("Pump mode: (20) timer controlled injector")));
    EXPECT_TRUE(state.state().frmPump.ISM24);
    EXPECT_TRUE(w->panelmodel().visible(QStringLiteral("Timerframe")));
    EXPECT_EQ(text("lblTimer"), QStringLiteral("Pump ON time(mm : ss)"));
    EXPECT_FALSE(w->panelmodel().visible(QStringLiteral("longpumpbox")));
    EXPECT_TRUE(text("Text3").startsWith(QLatin1String(" filling controlled by 2 timers ")));
}

TEST_F(Readback, WrittenSettingsComeBackFromThePump)
{
    start(3);
    ASSERT_TRUE(shows("PumpMode", QStringLiteral("Pump mode: (3) timer control")));
    w->panelmodel().setText(QStringLiteral("longpumpbox"), QStringLiteral("40"));
    w->setlongpumpbutton_Click();
    EXPECT_TRUE(shows("longpumpbox", QStringLiteral("40")));
    EXPECT_EQ(state.state().frmPump.pumpttolongval, 40);

    w->panelmodel().setText(QStringLiteral("txtTimPre"), QStringLiteral("0 - 01:30"));
    w->refilltimebutton_Click();
    EXPECT_TRUE(shows("txtTimPre", QStringLiteral("0 - 01:30"))) << text("txtTimPre").toStdString();
    EXPECT_EQ(pump->eeprom(0x50, 2), QByteArray("\x5a\x00", 2));
}

TEST_F(Readback, AlarmWithItsDetail)
{
    start(2);
    ASSERT_TRUE(shows("PumpMode", QStringLiteral("Pump mode: (2) fill control")));
    ASSERT_TRUE(control(QStringLiteral("ram 219 10")));   // detail: injector blocked
    ASSERT_TRUE(control(QStringLiteral("ram 119 20")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->panelmodel().visible(QStringLiteral("txtAlarm")); }, 8000));
    EXPECT_TRUE(text("txtAlarm").startsWith(QLatin1String("!!!!!!!!!!!!!!!! ALARM !!!!!!!!!!!!!!!!")));
    // From the report after the detail register was read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("txtAlarm").contains(QLatin1String("'Injector is blocked (frozen?)'")); },
                                10000))
        << text("txtAlarm").toStdString();
    EXPECT_EQ(state.state().frmPump.alarmm, 8);
    ASSERT_TRUE(control(QStringLiteral("ram 119 0")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->panelmodel().visible(QStringLiteral("txtAlarm")); }, 8000));
}

} // namespace
