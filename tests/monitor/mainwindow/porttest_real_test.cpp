// The COM port test against the simulated pump, with the real driver letting the port go and
// taking it back: a full cycle, a slow port, faulty replies, stopping it, another client
// keeping the driver, a running PID recording, and the watchdog's unattended run.
#include "realmonitor.h"
#include "screencheck.h"

#include "commporttestform.h"
#include "graphicsform2base.h"
#include "standinlog.h"

#include "hadrelclient.h"
#include "mastertimerform.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

namespace mwtest {
namespace {

using mainwindow::commporttestform;
using mainwindow::frmPump;

// Fixture on RealMonitorTest for the COM port test: started brings up pump 1 as an R62, then the
// bus and the main window; at hooks actions to the test form's log; expectlinkback checks that the
// driver got the port back.
class PortTest : public RealMonitorTest {
public:
    frmPump *started(bool linetiming = false)
    {
        // linetiming is passed on to the simulated pump; the slow-port test sets it together with
        // a reply delay.
        sim::PumpSim &p = pumpon(1, QStringLiteral("R62"), linetiming);
        pump = &p;
        EXPECT_TRUE(startbus()) << bus.errorString().toStdString();
        frmPump *w = load();
        EXPECT_TRUE(core::shared().link.pumpinitialised) << logtext().toStdString();
        // Stopped, when loaded, so that its ticks do not run during the test.
        if (auto *m = qobject_cast<core::Mastertimerform *>(core::shared().forms.loaded(QStringLiteral("Mastertimerform"))))
            m->MASTERtimer.stop();
        dialogs.clear();
        mainwindow::standincalls().clear();
        return w;
    }
    commporttestform *test() { return core::shared().forms.touchAs<commporttestform>(QStringLiteral("commporttestform")); }
    // Runs action once, when the test's log first contains marker.
    void at(const QString &marker, std::function<void()> action)
    {
        // The connection is never removed, so this shared flag is what keeps action to one run.
        // contains looks at the whole log, so a marker already present fires on the next change.
        auto done = std::make_shared<bool>(false);
        // Using test() as the context drops the connection together with the form.
        QObject::connect(test()->Text1, &QPlainTextEdit::textChanged, test(), [this, marker, action, done] {
            if (!*done && test()->Text1->toPlainText().contains(marker)) {
                *done = true;
                action();
            }
        });
    }
    void expectlinkback()
    {
        // After any run: startup done, a pump found and initialised, commands unblocked, the test
        // stopped, its port closed and the main window enabled again.
        const core::SharedState &s = core::shared();
        EXPECT_TRUE(s.link.startupdone);
        EXPECT_FALSE(s.link.nopump);
        EXPECT_TRUE(s.link.pumpinitialised);
        EXPECT_FALSE(s.link.blockpumpcommands);
        EXPECT_FALSE(test()->testrunning);
        EXPECT_FALSE(test()->MSComm1.isOpen());
        EXPECT_TRUE(main()->isEnabled());
    }
    sim::PumpSim *pump = nullptr;
    // A snapshot of the pump's log, taken when a test round is ready.
    QStringList atthepump;
};

TEST_F(PortTest, FullCycleAtThePumpAfterStoppingThePidRecording)
{
    frmPump *w = started();
    core::shared().PIDform.pidrecording = true;
    auto *viewer = core::shared().forms.touchAs<mainwindow::GraphicsForm2Base>(QStringLiteral("GraphicsForm2"));
    viewer->recordoption->setChecked(true);
    mainwindow::standincalls().clear();
    // Once the driver has let go, only the test talks to the pump.
    at(QStringLiteral("opening new COM port, COM:1"), [this] { pump->clearLog(); });
    // Unticking continue ends the loop after this round, so testportbutton_Click returns.
    at(QStringLiteral("        test ready, repeat"), [this] {
        atthepump = pump->receivedLines();
        test()->continuecheck->setChecked(false);
    });
    w->testportbutton_Click();
    // Only the test's own traffic: 41 "i" lines and 128 one-byte reads at 0x30e, 169 lines and
    // nothing else.
    EXPECT_EQ(atthepump.count(QStringLiteral("i")), 41);
    EXPECT_EQ(atthepump.count(QStringLiteral("rm 30e 1")), 128);
    EXPECT_EQ(atthepump.size(), 41 + 128);
    const QStringList calls = mainwindow::standincalls();
    ASSERT_GE(calls.size(), 2);
    EXPECT_EQ(calls.mid(0, 2), (QStringList{"PIDform.recordbutton_Click", "GraphicsForm2.stopoption"}));
    EXPECT_FALSE(core::shared().PIDform.pidrecording);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    expectlinkback();
    EXPECT_FALSE(core::shared().forms.isVisible(QStringLiteral("commporttestform")));
}

TEST_F(PortTest, SlowPortWidensTheWindowForTheHint)
{
    frmPump *w = started(true);
    // A reply delay of 60 makes speedtest 1 take more than 2.4 seconds.
    pump->setReplyDelay(60);
    QString speedline;
    int width = 0;
    bool hint = false;
    QString hinttext;
    QStringList screen;
    at(QStringLiteral("speedtest 2"), [this, &speedline, &width, &hint, &hinttext, &screen] {
        // Just after "speedtest 2" is logged, the third line from the end holds the result of
        // speedtest 1.
        speedline = test()->Text1->toPlainText().section(QLatin1Char('\n'), -3, -3);
        width = test()->width();
        hint = true;
        for (int i = 1; i <= 4; ++i) {
            // The hint fits only if labels 1 to 4 all end left of the window's right edge.
            hint = hint && test()->Label[std::size_t(i)]->geometry().right() < width;
            hinttext += test()->Label[std::size_t(i)]->text() + QLatin1Char(' ');
        }
        // Any layout problems that screencheck finds on the form; none are expected.
        screen = screencheck::problems(test());
        test()->continuecheck->setChecked(false);
    });
    w->testportbutton_Click();
    EXPECT_TRUE(speedline.startsWith(QStringLiteral("speedtest 1......... = "))) << speedline.toStdString();
    EXPECT_TRUE(speedline.endsWith(QStringLiteral(" seconds"))) << speedline.toStdString();
    // The second-last space-separated word is the time, just before " seconds".
    EXPECT_GT(speedline.section(QLatin1Char(' '), -2, -2).toDouble(), 2.4);
    // Widened to 484 while the hint shows; 333 afterwards.
    EXPECT_EQ(width, 484);
    EXPECT_TRUE(hint);
    // The way to a shorter wait on this system, every word of it on the screen.
    EXPECT_TRUE(hinttext.contains(QStringLiteral("latency timer of the USB-serial driver"))) << hinttext.toStdString();
    EXPECT_TRUE(hinttext.contains(QStringLiteral("setserial /dev/ttyUSB0\nlow_latency"))) << hinttext.toStdString();
    EXPECT_FALSE(hinttext.contains(QStringLiteral("Windows"))) << hinttext.toStdString();
    EXPECT_EQ(screen, QStringList());
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    // Shown again as the start-up's log, it had its normal width.
    EXPECT_EQ(test()->width(), 333);
    expectlinkback();
}

// One faulty-reply case: a simulated fault, the point at which it starts, and the log text showing
// that the test noticed it.
struct FaultCase {
    const char *name;
    sim::Fault fault;
    int count;              // commands it hits (-1 until the error is logged)
    const char *from;       // the fault begins when the log shows this
    const char *logged;     // what the log says of it
};

class FaultyReplies : public ::testing::TestWithParam<FaultCase> {};

// Makes PortTest concrete, since TestBody is pure virtual in testing::Test, so the parameterised
// test can hold one.
struct PortTestHarness : PortTest {
    void TestBody() override {}
};

TEST_P(FaultyReplies, EndWithTheErrorBoxAndTheLinkBack)
{
    PortTestHarness t;
    frmPump *w = t.started();
    const FaultCase &c = GetParam();
    // The fault starts at c.from; at c.logged it is cleared so the driver can take the port back.
    t.at(QString::fromLatin1(c.from), [&t, &c] { t.pump->setFault(c.fault, c.count); });
    bool logged = false;
    t.at(QString::fromLatin1(c.logged), [&t, &logged] {
        logged = true;
        t.pump->setFault(sim::Fault::None);
    });
    // A fault that went unnoticed must not keep the test repeating.
    t.at(QStringLiteral("test ready, repeat"), [&t] { t.test()->continuecheck->setChecked(false); });
    w->testportbutton_Click();
    EXPECT_TRUE(logged);
    // Every fault ends in exactly one error box, titled "Kaliver".
    const QStringList boxes = t.dialogs.shownTexts();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("ERROR , please fix this comport first, abort \r\n"))) << boxes[0].toStdString();
    EXPECT_EQ(t.dialogs.shown()[0].title, QStringLiteral("Kaliver"));
    t.expectlinkback();
}

const FaultCase FaultCases[] = {
    {"CutShortIdentity", sim::Fault::CutShort, -1, "new connection succeeded", "time out  "},
    {"NoiseMakesItLonger", sim::Fault::NoiseBeforeEcho, -1, "speedtest 1", "ERROR length received 94 data ="},
    // The reference of the second test comes corrupted: every later reply differs from it.
    {"CorruptData", sim::Fault::CorruptHex, 1, "speedtest 2", "ERROR, corrupted data "},
};

INSTANTIATE_TEST_SUITE_P(PortTest, FaultyReplies, ::testing::ValuesIn(FaultCases),
                         [](const ::testing::TestParamInfo<FaultCase> &info) { return std::string(info.param.name); });

TEST_F(PortTest, UntickingOrClosingStopsItAtTheNextLook)
{
    frmPump *w = started();
    // Clicking the box off after speedtest 1's result stops the test before speedtest 2 starts.
    at(QStringLiteral("speedtest 1......... = "), [this] { test()->continuecheck->click(); });
    w->testportbutton_Click();
    EXPECT_EQ(test()->continuecheck->text(), QStringLiteral("stop testing"));
    EXPECT_FALSE(test()->Text1->toPlainText().contains(QStringLiteral("speedtest 2")));
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    expectlinkback();

    bool closed = false;
    at(QStringLiteral("speedtest 1......... = "), [this, &closed] {
        // A refused close still stops the test; continue is found unticked afterwards.
        closed = !test()->close();   // refused while the test runs
    });
    w->testportbutton_Click();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(test()->continuecheck->isChecked());
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    expectlinkback();
}

TEST_F(PortTest, AnotherClientKeepingTheDriverKeepsThePortClosed)
{
    frmPump *w = started();
    // A second client holds the driver, so it cannot be closed and the port must never open.
    hadrel::Connector other(otherclient());
    ASSERT_TRUE(other.tryCreate().ok());
    bool opened = false;
    // Checked on each log change, so a port that was opened even briefly is caught.
    QObject::connect(test()->Text1, &QPlainTextEdit::textChanged, test(), [&] { opened = opened || test()->MSComm1.isOpen(); });
    w->testportbutton_Click();
    EXPECT_FALSE(opened);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("closing driver NOT succeeded, Abort")});
    EXPECT_FALSE(test()->Text1->toPlainText().contains(QStringLiteral("opening new COM port")));
    expectlinkback();
    // Released so that the driver is free for teardown.
    other.release();
}

TEST_F(PortTest, WatchdogRunReadsOnlyTheIdentity)
{
    frmPump *w = started();
    core::SharedState &s = core::shared();
    QString log;
    // The log is taken as the driver is restored, before anything later is appended.
    at(QStringLiteral("restoring driver"), [this, &log] { log = test()->Text1->toPlainText(); });
    // A counter of 103 with no reply events makes RS232timer_Timer run the port test unattended.
    s.frmPump.nocommunicationcounter = 103;
    s.link.replyeventcount = 0;
    w->RS232timer_Timer();
    EXPECT_TRUE(log.contains(QStringLiteral("model  R62  serial 0042"))) << log.toStdString();
    // The speedtest line stays empty: the watchdog run reads the model and serial only, with no
    // timing.
    EXPECT_TRUE(log.contains(QStringLiteral("speedtest 1......... = \n"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("seconds")));
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    EXPECT_EQ(s.frmPump.nocommunicationcounter, 0);
    EXPECT_FALSE(s.frmPump.watchdogporttest);
    expectlinkback();
}

TEST_F(PortTest, WatchdogRunOnASilentPumpWaitsOnNoBox)
{
    frmPump *w = started();
    core::SharedState &s = core::shared();
    // The pump never answers, whatever the command.
    pump->setFault(sim::Fault::NoReply, -1);
    s.frmPump.nocommunicationcounter = 103;
    s.link.replyeventcount = 0;
    // With boxes held open, any box would block the run, so openBoxes being 0 proves none was
    // shown.
    dialogs.setHoldOpen(true);   // a box would wait here for ever
    w->RS232timer_Timer();
    EXPECT_EQ(dialogs.openBoxes(), 0);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    const QString log = test()->Text1->toPlainText();
    EXPECT_TRUE(s.link.startupdone);
    // The run ends instead with no pump found, which is why expectlinkback is not used here.
    EXPECT_TRUE(s.link.nopump) << log.toStdString();
    EXPECT_FALSE(s.frmPump.watchdogporttest);
    EXPECT_FALSE(test()->MSComm1.isOpen());
}

TEST(RemoveCrLf, AtMostFiveControlCharactersAtEachEnd)
{
    // Up to five characters up to 0x1d are cut from each end, so "\r\n\r\n\r\nabc" keeps "\nabc";
    // anything left shorter than three characters comes back empty, as "\r\nab\r\n" shows.
    const std::pair<QString, QString> cases[] = {
        {QString(), QString()},
        {QStringLiteral("ab"), QString()},
        {QStringLiteral("\r\n"), QString()},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("\r\nabc\r\n"), QStringLiteral("abc")},
        {QStringLiteral("i\r\n5a\r\nReady\r\n"), QStringLiteral("i\r\n5a\r\nReady")},
        {QStringLiteral("\r\n\r\n\r\nabc"), QStringLiteral("\nabc")},
        {QStringLiteral("abc\x01\x02\x03\x04\x05\x06"), QStringLiteral("abc\x01")},
        {QStringLiteral("\r\nab\r\n"), QString()},
        {QStringLiteral("\x1d" "abc"), QStringLiteral("abc")},
        {QStringLiteral("\x1e" "abc"), QStringLiteral("\x1e" "abc")},
    };
    for (const auto &[in, out] : cases) {
        QString text = in;
        EXPECT_EQ(mainwindow::removecrlf(text), out) << in.toStdString();
        // The text is trimmed in place as well as returned.
        EXPECT_EQ(text, out);
    }
}

} // namespace
} // namespace mwtest
