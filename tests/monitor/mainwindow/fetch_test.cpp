// The start-up parameter fetch: its items, its resends, its give-ups and Esc.
#include "mainwindowfixture.h"

#include "commporttestform.h"
#include "parameterfetch.h"

#include "driverenums.h"

#include "qtprint.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace mwtest {
namespace {

using mainwindow::fetchitemline;

// fetchitemline(stage, item, state, heighttext) yields a "name = value\r\n" line only once that
// item's value has been read, and nothing while it is still unknown.
TEST(FetchItems, EachItemWaitsForItsOwnValue)
{
    core::ScopedSharedState scope;
    core::SharedState &s = scope.state();
    // Nothing read yet: no item of either stage.
    for (int stage : {1, 2}) {
        // Items 0 to 30 of both stages are probed, including numbers past the real items, so an
        // item that answers before its value is read shows up here.
        for (int item = 0; item <= 30; ++item)
            EXPECT_FALSE(fetchitemline(stage, item, s, QStringLiteral("?"))) << stage << " " << item;
    }
    s.pump.firmwareversion = 863;
    // A subversion of 255 means the value was asked for but not answered. Stage 1 item 0 waits for
    // it, while stage 2 item 0 needs only the main version.
    s.pump.firmwaresubversion = 255;   // asked, no answer yet
    EXPECT_FALSE(fetchitemline(1, 0, s, QString()));
    EXPECT_EQ(fetchitemline(2, 0, s, QString()), QStringLiteral("version = 863\r\n"));
    // A subversion of 0 is a real answer, so the stage 1 version line now appears as "863.0".
    s.pump.firmwaresubversion = 0;
    EXPECT_EQ(fetchitemline(1, 0, s, QString()), QStringLiteral("version = 863.0\r\n"));

    // A pump that holds 0 for its height and pressure calibrations, and a height that cannot be
    // shown: reported once their replies were decoded.
    s.frmPump.pressensheightcalread = true;
    // Only these read flags, and not the values, decide when an item reports. Values of zero are
    // still reported once their flags are set.
    s.frmPump.pressensHcalibrationread = true;
    s.frmPump.feedingheightread = true;
    EXPECT_EQ(fetchitemline(1, 1, s, QString()), QStringLiteral("Dewarheigth = 0\r\n"));
    EXPECT_EQ(fetchitemline(2, 2, s, QString()), QStringLiteral("Presscalibrattion = 0\r\n"));
    EXPECT_EQ(fetchitemline(2, 1, s, QString()), QStringLiteral("Feedingheight = -10\r\n"));
    // The height text passed in is copied into the line as it is, here the placeholder that shows
    // no height can be computed.
    EXPECT_EQ(fetchitemline(2, 4, s, QStringLiteral("H=?? cm.")), QStringLiteral("Heightcm = H=?? cm.\r\n"));

    s.frmPump.PUMPINGMOODE = 22;
    s.pump.serialletter = QStringLiteral("G");
    s.pump.mediumtype = 1;
    EXPECT_EQ(fetchitemline(1, 2, s, QString()), QStringLiteral("Workmode = 22\r\n"));
    EXPECT_EQ(fetchitemline(1, 3, s, QString()), QStringLiteral("Pumpmodel = G\r\n"));
    EXPECT_EQ(fetchitemline(2, 3, s, QString()), QStringLiteral("Argonpump = 1\r\n"));
    // These are the items just past the last ones checked in each stage (0 to 3 in stage 1, 0 to 4
    // in stage 2). They yield nothing even when every value is set.
    EXPECT_FALSE(fetchitemline(1, 4, s, QString()));
    EXPECT_FALSE(fetchitemline(2, 5, s, QString()));
}

// Each test in this fixture starts the pump simulation and loads the window, which runs the whole
// fetch before load returns.
class Fetch : public MainWindowTest {
public:
    // The writes of command.
    int sent(const QString &command) const { return driver.writes().count(command); }
    // The main window loaded, the master timer stopped.
    mainwindow::frmPump *started()
    {
        // The pump has to answer before load, because load runs the fetch and would otherwise give
        // up.
        pump.start();
        return load();
    }
    const core::SharedState &s() const { return core::shared(); }
};

TEST_F(Fetch, MissedQuestionsGoOutAgainAtPass25)
{
    // The pump misses the first questions; the repeated ones are answered.
    pump.unanswered = QStringList{"i", "rm a2 1", "re 80 8"};
    // This hook runs on every driver call. When "rm a2 1" is written a second time, the pump
    // starts answering everything, so every question resent at pass 25 gets a reply.
    driver.oncall = [this](const QString &call) {
        if (call == QStringLiteral("PumpWrite rm a2 1") && sent(QStringLiteral("rm a2 1")) == 2)
            pump.unanswered.clear();
    };
    started();
    EXPECT_TRUE(s().link.pumpinitialised) << logtext().toStdString();
    // A count of 2 is the first question plus exactly one resend.
    EXPECT_EQ(sent("i"), 2);
    EXPECT_EQ(sent("re 80 8"), 2);
    // The build was answered the first time: it is not asked again.
    EXPECT_EQ(sent("rm 818 1"), 1);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
}

TEST_F(Fetch, MissingBuildIsAskedAgainToo)
{
    pump.unanswered = QStringList{"rm 818 1"};
    driver.oncall = [this](const QString &call) {
        if (call == QStringLiteral("PumpWrite rm 818 1") && sent(QStringLiteral("rm 818 1")) == 2)
            pump.unanswered.clear();
    };
    started();
    EXPECT_TRUE(s().link.pumpinitialised) << logtext().toStdString();
    EXPECT_EQ(sent("rm 818 1"), 2);
    // "863.12" holds the build reply, which arrived only after the resend.
    EXPECT_TRUE(logtext().contains(QStringLiteral("version = 863.12\n")));
}

TEST_F(Fetch, FirstStageGivesUpAfterFiftyPassesSilentlyInHouse)
{
    // Both passes share one fixture. The second pass reloads the window that is already open, so
    // its writes add to the first pass's: 2 + 2 = 4.
    for (const bool inhouse : {false, true}) {
        SCOPED_TRACE(inhouse);
        // The presence of this file makes the run count as in-house, which suppresses the give-up
        // box.
        if (inhouse)
            writedata("orvekcomputer.sys", "x");
        pump.unanswered = QStringList{"rm a2 1"};
        // Clearing here leaves the second pass checking only its own boxes.
        dialogs.clear();
        mainwindow::frmPump *w = core::shared().forms.loaded(QStringLiteral("frmPump")) ? main() : started();
        if (inhouse)
            w->Form_Load();
        EXPECT_FALSE(s().link.pumpinitialised);
        EXPECT_FALSE(s().refresh.refreshenabled);
        EXPECT_TRUE(s().link.startupdone);
        EXPECT_FALSE(w->editTDbutton->isHidden());
        // Resent once, at pass 25.
        EXPECT_EQ(sent("rm a2 1"), inhouse ? 4 : 2);
        if (inhouse) {
            EXPECT_EQ(dialogs.shownTexts(), QStringList());
        } else {
            EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("No data, Kaliver starts without pump")});
            EXPECT_TRUE(logtext().contains(QStringLiteral("NO data !")));
        }
    }
}

TEST_F(Fetch, SecondStageGivesUpWithTheBoxEverywhere)
{
    // Even with this marker file present, the second stage's give-up still shows the box.
    writedata("braskocomputer.sys", "x");
    pump.unanswered = QStringList{"rm 303 6"};
    const qint64 start = time.now();
    started();
    EXPECT_FALSE(s().link.pumpinitialised);
    EXPECT_FALSE(s().refresh.refreshenabled);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("No data, Kaliver starts without pump")});
    EXPECT_EQ(sent("rm 303 6"), 2);
    // "rm c0 10" is not in the unanswered list, yet it is expected twice.
    EXPECT_EQ(sent("rm c0 10"), 2);
    // 51 passes of 0.3 s after a quick first stage.
    EXPECT_GT(time.now() - start, 15000);
}

TEST_F(Fetch, EscInTheSecondStageGivesUpAtTheNextPass)
{
    pump.unanswered = QStringList{"rm 129 1"};
    qint64 pressed = 0;
    // This polls every 50 ms of virtual time. It presses Esc once, in the log window, after the
    // first stage's "-----OK-------" marker appears and 2 s have passed.
    time.every(50, [&] {
        auto *log = qobject_cast<mainwindow::commporttestform *>(core::shared().forms.loaded(QStringLiteral("commporttestform")));
        if (pressed == 0 && log && log->Text1->toPlainText().contains(QStringLiteral("-----OK-------")) && time.now() > 2000) {
            pressed = time.now();
            QTest::keyClick(log, Qt::Key_Escape);
        }
    });
    started();
    ASSERT_GT(pressed, 0);
    EXPECT_FALSE(s().link.pumpinitialised);
    EXPECT_FALSE(s().refresh.refreshenabled);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("No data, Kaliver starts without pump")});
    // Only one write is expected, because Esc ends the fetch before the pass-25 resend.
    EXPECT_EQ(sent("rm 129 1"), 1);
}

TEST_F(Fetch, UncalibratedPumpCompletes)
{
    pump.data[QStringLiteral("rm a2 1")] = QStringLiteral("00");
    pump.data[QStringLiteral("rm 303 6")] = QStringLiteral("78 76 69 00 00 00");
    driver.presets[{7, prcold}] = 40;   // below the zero: no height
    started();
    EXPECT_TRUE(s().link.pumpinitialised) << logtext().toStdString();
    const QString log = logtext();
    EXPECT_TRUE(log.contains(QStringLiteral("Dewarheigth = 0\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("Presscalibrattion = 0\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("Feedingheight = -10\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("Heightcm = H=?? cm.\n")));
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
}

TEST_F(Fetch, ControlEventsAreGuardedWhileItRuns)
{
    bool guarded = false;
    driver.oncall = [&](const QString &call) {
        // The flag records whether both event blocks are set at the moment the second-stage
        // question "rm 303 6" is written.
        if (call == QStringLiteral("PumpWrite rm 303 6"))
            guarded = core::shared().paths.argoneventsblocked && core::shared().paths.dosingeventsblocked;
    };
    started();
    EXPECT_TRUE(guarded);
    // Both blocks must be lifted again once the fetch is over.
    EXPECT_FALSE(core::shared().paths.argoneventsblocked);
    EXPECT_FALSE(core::shared().paths.dosingeventsblocked);
    // After the fetch: every refresh item's reads once.
    EXPECT_GE(sent("rm 13b 4"), 2);
    EXPECT_GE(sent("rm 274 1"), 1);
}

} // namespace
} // namespace mwtest
