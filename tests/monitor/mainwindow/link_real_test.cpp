// The monitor's link to the real driver, which the session bus starts and which finds the
// simulated pump: start-up, no pump, a COM port without a pump, the restart after a pump reset
// and the end.
#include "realmonitor.h"

#include "commporttestform.h"
#include "standinlog.h"

#include "driverlink.h"
#include "pumpdriver.h"

#include "qtprint.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>

namespace mwtest {
namespace {

using mainwindow::frmPump;

class LinkOnDriver : public RealMonitorTest {
protected:
    // Every text the start-up log showed, in order.
    void recordlog()
    {
        auto *log = core::shared().forms.touchAs<mainwindow::commporttestform>(QStringLiteral("commporttestform"));
        QObject::connect(log->Text1, &QPlainTextEdit::textChanged, log,
                         [this, log] { logstates << log->Text1->toPlainText(); });
    }
    // The states of the log that hold text, each once.
    int firstindex(const QString &text) const
    {
        for (int i = 0; i < logstates.size(); ++i) {
            if (logstates[i].contains(text))
                return i;
        }
        return -1;
    }
    QStringList logstates;
};

TEST_F(LinkOnDriver, PumpOnCom3IsFoundFetchedAndLetGoAtTheEnd)
{
    sim::PumpSim &pump = pumpon(3);
    ASSERT_TRUE(startbus()) << bus.errorString().toStdString();
    recordlog();
    frmPump *w = load();
    ASSERT_TRUE(w);
    const core::SharedState &s = core::shared();
    EXPECT_TRUE(s.link.startupdone);
    EXPECT_FALSE(s.link.nopump);
    EXPECT_TRUE(s.link.pumpinitialised) << logtext().toStdString();
    EXPECT_TRUE(s.refresh.refreshenabled);
    EXPECT_EQ(w->comportbox->currentText(), QStringLiteral(" 3"));
    EXPECT_TRUE(s.pump.pumpinfostring.contains(QStringLiteral("pump")));
    EXPECT_EQ(dialogs.shownTexts(), QStringList());

    // The log of the link: loading, the attempt, the port.
    const int loading = firstindex(QStringLiteral("loading driverconnector ..."));
    const int attempt = firstindex(QStringLiteral("starting driver, loading driverconnector 1"));
    const int found = firstindex(QStringLiteral("driver loaded, on COM:  3,   init......."));
    EXPECT_GE(loading, 0);
    EXPECT_GT(attempt, loading);
    EXPECT_GT(found, attempt);
    // The fetch from the pump's own replies.
    const QString log = logtext();
    EXPECT_TRUE(log.contains(QStringLiteral("version = 863.12\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Pumpmodel = C\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("-----OK-------\nversion = 863\n"))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("     all OK...."))) << log.toStdString();
    for (const char *asked : {"i", "rm a2 1", "re 80 8", "rm 818 1", "rm 303 6", "rm 129 1", "rm 293 3", "rm 1f0 e", "rm c0 10"})
        EXPECT_TRUE(pump.receivedLines().contains(QString::fromLatin1(asked))) << asked;

    // Three seconds of ticks, each holding the driver's sending around its work and releasing
    // it: the refresh's own reads still reach the pump.
    pump.clearLog();
    QTest::qWait(3500);
    EXPECT_FALSE(core::shared().facsetform.seceventlabel.isEmpty());
    EXPECT_GT(pump.receivedLines().size(), 30);
    EXPECT_TRUE(pump.receivedLines().contains(QStringLiteral("rm 115 b")));

    // The end: the link dropped, the driver gone, exit 0.
    w->Form_Terminate();
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(drivergone());
}

TEST_F(LinkOnDriver, UncalibratedPumpIsFetchedToo)
{
    sim::PumpSim &pump = pumpon(1);
    pump.setRam(0xa2, QByteArray(1, '\0'));
    pump.setRam(0x306, QByteArray(1, '\0'));
    ASSERT_TRUE(startbus()) << bus.errorString().toStdString();
    load();
    const QString log = logtext();
    EXPECT_TRUE(core::shared().link.pumpinitialised) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Dewarheigth = 0\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Presscalibrattion = 0\n"))) << log.toStdString();
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
}

TEST_F(LinkOnDriver, WithoutAPumpTheDriverIsLetGo)
{
    ASSERT_TRUE(startbus()) << bus.errorString().toStdString();
    frmPump *w = load();
    const core::SharedState &s = core::shared();
    EXPECT_TRUE(s.link.startupdone);
    EXPECT_TRUE(s.link.nopump);
    EXPECT_EQ(s.pump.pumpinfostring, QStringLiteral("----"));
    EXPECT_TRUE(w->comportbox->isHidden());
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    EXPECT_TRUE(drivergone());
}

TEST_F(LinkOnDriver, Com5WithoutAPumpGoesBackToThePumpsPort)
{
    pumpon(1);
    ASSERT_TRUE(startbus()) << bus.errorString().toStdString();
    frmPump *w = load();
    ASSERT_TRUE(core::shared().link.pumpinitialised) << logtext().toStdString();
    core::shared().forms.touch(QStringLiteral("calibrateform"))->show();
    w->comportbox->setCurrentIndex(4);   // the user picks COM 5
    EXPECT_EQ(core::shared().link.deferredaction, 1);
    EXPECT_FALSE(core::shared().forms.isVisible(QStringLiteral("calibrateform")));
    ASSERT_TRUE(QTest::qWaitFor([] { return core::shared().link.deferredaction == 0; }, 15000));
    // The link runs again first; the box follows from the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.shownTexts().isEmpty(); }, 5000));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("COM: 5 is NO pump")});
    EXPECT_EQ(w->comportbox->currentText(), QStringLiteral(" 1"));
    EXPECT_TRUE(core::shared().forms.isVisible(QStringLiteral("calibrateform")));
    const core::LinkState &l = core::shared().link;
    EXPECT_FALSE(l.nopump || l.linknotready || l.blockpumpcommands);
}

TEST_F(LinkOnDriver, RestartAfterAPumpResetLoadsEverythingAgain)
{
    sim::PumpSim &pump = pumpon(1);
    ASSERT_TRUE(startbus()) << bus.errorString().toStdString();
    frmPump *w = load();
    ASSERT_TRUE(core::shared().link.pumpinitialised) << logtext().toStdString();
    mainwindow::standincalls().clear();
    pump.clearLog();
    ASSERT_TRUE(w->gDrv());
    w->gDrv()->DoPumpReset();
    core::shared().link.deferredaction = 99;
    w->startVerzetFocustimer(4000);
    ASSERT_TRUE(QTest::qWaitFor([] { return mainwindow::standincalls().contains(QStringLiteral("GraphicsForm2.Form_Load")); },
                                40000));
    EXPECT_TRUE(pump.receivedLines().contains(QStringLiteral("wm 6c 0")));
    EXPECT_EQ(core::shared().link.deferredaction, 0);
    EXPECT_TRUE(core::shared().link.startupdone);
    EXPECT_TRUE(core::shared().link.pumpinitialised) << logtext().toStdString();
    // Every window unloaded and the start-up run again.
    EXPECT_TRUE(mainwindow::standincalls().contains(QStringLiteral("PIDform.Option1sec_Click")));
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
}

} // namespace
} // namespace mwtest
