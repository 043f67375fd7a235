// The PID window runs its main loop and recording controls: a tick draws the chart on the
// window and shows the loop's labels, then queues the per-tick reads; "Record", "save text"
// and the interval options act through the window; the end-test window ticks with it.

#include "pidfixture.h"

#include "endtestform.h"
#include "recordingfile.h"

#include "pswform.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using pidtest::PidTest;

class PidLoopWindow : public PidTest {
protected:
    PidLoopWindow()
    {
        previousroot = qgetenv("BREVOK_ROOT");
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        QDir().mkpath(recording::recordingFolder());
        time.clock().setTimeOfDay(QTime(10, 0));
        driver.adc[{snMain, rsInt}] = 500;
        driver.adc[{snMain, rsTemprature}] = QStringLiteral("-190.0");
        driver.adc[{snTempSetpoint, rsTemprature}] = QStringLiteral("-190.0");
        driver.adc[{snTMB, rsInt}] = 100;
        driver.adc[{snPresINT, rsInt}] = 120;
        driver.adc[{snPressure, rsMbar}] = 40;
        driver.adc[{snFlowgewenst, rsMbar}] = 10;
        driver.registers[regHeaterValue] = 40;
        pidstate().setpointinsteps = 500;
        mode(5);
        w = window();
    }
    ~PidLoopWindow() override { qputenv("BREVOK_ROOT", previousroot); }

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            time.advance(1000);
            w->Mainloop();
        }
    }
    QStringList files() const { return QDir(recording::recordingFolder()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir root;
    QByteArray previousroot;
    pid::PIDform *w = nullptr;
};

TEST_F(PidLoopWindow, ATickRunsTheLoopThenTheReadsAndTheWindowShowsIt)
{
    pidstate().PIDteller = 50;
    state().link.pingpending = true;
    clearwrites();
    ticks(1);
    const QStringList sent = writes();
    // The pending ping first, the loop's own read, then the per-tick reads.
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first(), QStringLiteral("rm 64"));
    EXPECT_FALSE(state().link.pingpending);
    EXPECT_LT(sent.indexOf(QStringLiteral("rm c0 10")), sent.indexOf(QStringLiteral("rm 280 7")));
    EXPECT_GE(sent.indexOf(QStringLiteral("rm c0 10")), 1);
    EXPECT_EQ(w->pidcounterbox->text(), QStringLiteral("50"));
    EXPECT_EQ(w->PIDtellerbar->value(), 60);
    EXPECT_EQ(w->mainlabel->text(), QStringLiteral("-190.0") + degree() + QStringLiteral("C"));

    // The chart advances one column a tick on the window's picture (restarted at the fourth).
    ticks(9);
    EXPECT_EQ(pidstate().xcoord, 7);
    const QImage shown = w->Pic1->grab().toImage();
    // The temperature on its set point: black up to the newest column, white beyond.
    EXPECT_EQ(QColor(shown.pixel(4, 132)), QColor(0, 0, 0)) << "temperature";
    EXPECT_EQ(QColor(shown.pixel(20, 132)), QColor(255, 255, 255)) << "set-point line";
    EXPECT_EQ(QColor(shown.pixel(20, 60)), QColor(224, 224, 224)) << "background";
    // The recording mark follows the newest column.
    EXPECT_EQ(w->recordingpic->x(), 10 * pidstate().PIXsaveplek / 15);

    // A failing driver call shows "error" and the tick goes on to its reads.
    driver.failing[QStringLiteral("ADC")] = core::Error{91, QStringLiteral("driver gone")};
    clearwrites();
    ticks(1);
    EXPECT_EQ(w->pidcounterbox->text(), QStringLiteral("error"));
    EXPECT_TRUE(writes().contains(QStringLiteral("rm 280 7")));
}

TEST_F(PidLoopWindow, RecordSaveTextAndTheIntervalOptionsWorkOnTheWindow)
{
    ticks(5);
    w->recordbutton->click();
    ASSERT_TRUE(pidstate().pidrecording);
    ASSERT_EQ(files().size(), 1);
    EXPECT_EQ(w->recordbutton->text(), QStringLiteral("Stop"));
    EXPECT_EQ(w->recordbutton->palette().color(QPalette::Button), QColor(255, 64, 64));
    EXPECT_FALSE(w->savetextbutton->isHidden());
    EXPECT_FALSE(w->textinfilebox->isHidden());
    EXPECT_EQ(w->naamfilebox->text(), files().first());

    // A typed note keeps 20 characters and goes onto the chart and into the next record.
    w->textinfilebox->clear();
    QTest::keyClicks(w->textinfilebox, QStringLiteral("sample 1 of batch 4711"));
    EXPECT_EQ(pidstate().textinfilebox, QStringLiteral("sample 1 of batch 47"));
    w->savetextbutton->click();
    EXPECT_EQ(pidstate().chartnotes[0].notetext, QStringLiteral("sample 1 of batch 47"));
    EXPECT_EQ(state().recording.pidrecordnote, QStringLiteral("sample 1 of batch 47"));
    ticks(2);
    EXPECT_TRUE(state().recording.pidrecordnote.isEmpty());
    const QString first = QDir(recording::recordingFolder()).filePath(files().first());
    EXPECT_EQ(QFileInfo(first).size(), 3 * 868);   // header and two ticks

    // 0.7 s while recording: the tick's interval and a note.
    w->Option07sec->setChecked(true);
    EXPECT_FLOAT_EQ(state().scheduler.maintickinterval, 0.7f);
    EXPECT_EQ(pidstate().chartnotes[1].notetext.trimmed(), QStringLiteral("rec=0.7sec"));

    // Stop, and a third click starts a new file.
    w->recordbutton->click();
    EXPECT_FALSE(pidstate().pidrecording);
    EXPECT_EQ(w->recordbutton->text(), QStringLiteral("Record"));
    EXPECT_EQ(w->recordbutton->palette().color(QPalette::Button), QColor(220, 220, 220));
    EXPECT_TRUE(w->savetextbutton->isHidden());
    w->Option1sec->setChecked(true);
    EXPECT_EQ(pidstate().chartnoteindex, 2) << "no note while not recording";
    time.advance(60000);
    w->recordbutton->click();
    EXPECT_TRUE(pidstate().pidrecording);
    EXPECT_EQ(files().size(), 2);
    EXPECT_EQ(QFileInfo(first).size(), 3 * 868) << "the first file stays whole";
}

TEST_F(PidLoopWindow, TheEndTestWindowTicksWithTheWindowWhileItShows)
{
    pid::registerEndtestWindow(state().forms);
    core::rungatefunction(79);
    auto *end = state().forms.touchAs<pid::endtestform>(QStringLiteral("endtestform"));
    ASSERT_NE(end, nullptr);
    ASSERT_TRUE(end->isVisible());
    pidstate().sens1busylabel = QStringLiteral("100");
    ticks(1);
    EXPECT_EQ(state().endtestform.LocalRunmode, 1);
    EXPECT_TRUE(end->Text1->toPlainText().contains(QStringLiteral(" run ")));
    clearwrites();
    end->close();
    EXPECT_EQ(writes(), QStringList{QStringLiteral("wm 2fa 0")});
}

} // namespace
