// The remote-control page of the calibration window in the whole monitor, against the real
// driver on a private bus and the simulated pump, through its boxes and buttons: what each send
// puts on the line (the driver writes every "wm" twice), the refusals with nothing sent, the
// switches, and the read-back boxes the decoder fills.
#include "calibrateform.h"
#include "calibrationwindows.h"
#include "remotepage.h"

#include "monitoronpump.h"
#include "monitorstart.h"

#include "sharedstate.h"

#include "driverenums.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using decodertest::MonitorOnPump;

constexpr int Deadline = 15000;

class RemoteOnPump : public ::testing::Test {
protected:
    void start(char model, qint16 mode)
    {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = model;
        options.changes.mode = mode;
        options.changes.firmware = QStringLiteral("8.63");
        run = std::make_unique<MonitorOnPump>(options);
        run->windows = [](core::WindowRegistry &forms) { calibration::registerCalibrationWindows(forms); };
        testsupport::startmonitor({.load = [&](QString *why) { return run->start(why); },
                                   .log = [this] { return run->fetchlog(); },
                                   .dialogs = &run->dialogs});
        // The window open on its RS232 tab, clicked on the tab strip.
        w = run->state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
        ASSERT_TRUE(w);
        w->show();
        int tab = -1;
        for (int i = 0; i < w->TabStrip->count(); ++i)
            if (w->TabStrip->tabText(i) == QLatin1String("RS232"))
                tab = i;
        ASSERT_GE(tab, 0);
        QTest::mouseClick(w->TabStrip, Qt::LeftButton, {}, w->TabStrip->tabRect(tab).center());
        ASSERT_TRUE(w->SetFlow->isVisible());
        run->dialogs.clear();
    }

    QStringList lines() { return run->pump().receivedLines(); }
    qsizetype count(const QString &line) { return lines().count(line); }
    bool received(const QString &line, qsizetype n = 1)
    {
        return run->waitfor([&] { return count(line) >= n; }, Deadline);
    }
    // The read-back after the last write: a read of the register after that write's last copy.
    bool readback(const QString &write, const QString &read)
    {
        return run->waitfor([&] {
            const QStringList l = lines();
            const qsizetype written = l.lastIndexOf(write);
            return written >= 0 && l.lastIndexOf(read) > written;
        }, Deadline);
    }
    // A marker through the whole path; once it is on the line, everything sent before is too.
    void fence()
    {
        const QString marker = QStringLiteral("rm 3f0 1");
        const qsizetype before = count(marker);
        calibration::sendswitch(marker);
        ASSERT_TRUE(received(marker, before + 1));
    }
    QStringList setpointwrites() { return lines().filter(QRegularExpression(QStringLiteral("^wm 11[0-4] "))); }
    // The set point typed over the box's text, then its Send clicked; box: what the box shows.
    void send(qint32 reg, const char *text, QString *box = nullptr)
    {
        QLineEdit *edit = reg == rscTemprature ? w->TempSet : reg == rscFlow ? w->FlowSet : w->ContrSet;
        QPushButton *button = reg == rscTemprature ? w->SetTemp : reg == rscFlow ? w->SetFlow : w->SetContr;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromLatin1(text));
        QTest::mouseClick(button, Qt::LeftButton);
        if (box)
            *box = edit->text();
    }
    // "pon" or "pof" from its box's Send.
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    QStringList boxes() { return run->dialogs.shownTexts(); }

    std::unique_ptr<MonitorOnPump> run;
    calibration::calibrateform *w = nullptr;
};

TEST_F(RemoteOnPump, R62InMode14)
{
    start('C', 14);
    const core::CalibrateformState &cal = run->state().calibrateform;

    run->pump().clearLog();
    send(rscFlow, "40");
    ASSERT_TRUE(received(QStringLiteral("wm 113 01"), 2));
    ASSERT_TRUE(readback(QStringLiteral("wm 113 01"), QStringLiteral("rm 112 2")));
    EXPECT_EQ(count(QStringLiteral("wm 112 99")), 2);
    EXPECT_EQ(count(QStringLiteral("wm 113 01")), 2);
    ASSERT_TRUE(run->waitfor([&] { return cal.rsFlowbox == QStringLiteral("40"); }, Deadline)) << qPrintable(cal.rsFlowbox);

    // Refused: the box, nothing on the line. 150 is beyond mode 14's percentage; the others
    // are no 16-bit number.
    for (const char *text : {"150", "abc", "40000", "1e6"}) {
        SCOPED_TRACE(text);
        run->dialogs.clear();
        run->pump().clearLog();
        QString box;
        send(rscFlow, text, &box);
        EXPECT_EQ(box, QString::fromLatin1(text));
        EXPECT_EQ(boxes(), QStringList{QStringLiteral("wrong value sent for flow set !!!")});
        fence();
        EXPECT_EQ(setpointwrites(), QStringList{});
    }

    // Temperature: the range's ends refused, 21.5 rounded to 22 (count 0x1ce on this pump).
    run->dialogs.clear();
    for (const char *text : {"-201", "101"}) {
        run->pump().clearLog();
        send(rscTemprature, text);
        fence();
        EXPECT_EQ(setpointwrites(), QStringList{}) << text;
    }
    EXPECT_EQ(boxes(), QStringList(2, QStringLiteral("wrong value sent for temperature set !!!")));
    run->dialogs.clear();
    run->pump().clearLog();
    send(rscTemprature, "21.5");
    ASSERT_TRUE(readback(QStringLiteral("wm 111 01"), QStringLiteral("rm 110 2")));
    EXPECT_EQ(count(QStringLiteral("wm 110 ce")), 2);
    EXPECT_EQ(count(QStringLiteral("wm 111 01")), 2);
    EXPECT_EQ(boxes(), QStringList{});

    // Control: an empty box sends sleep and shows "0"; 2 is refused.
    run->pump().clearLog();
    QString box;
    send(rscControl, "", &box);
    EXPECT_EQ(box, QStringLiteral("0"));
    ASSERT_TRUE(received(QStringLiteral("wm 114 0"), 2));
    ASSERT_TRUE(readback(QStringLiteral("wm 114 0"), QStringLiteral("rm 114")));
    EXPECT_EQ(count(QStringLiteral("wm 114 0")), 2);
    ASSERT_TRUE(run->waitfor([&] { return cal.rsControlbox == QStringLiteral("0"); }, Deadline)) << qPrintable(cal.rsControlbox);
    run->pump().clearLog();
    send(rscControl, "2");
    fence();
    EXPECT_EQ(setpointwrites(), QStringList{});
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("wrong value sent for pump control !!!")});
}

TEST_F(RemoteOnPump, R62InMode15TakesMillibar)
{
    start('C', 15);
    run->pump().clearLog();
    send(rscFlow, "150");
    ASSERT_TRUE(received(QStringLiteral("wm 113 02"), 2));
    EXPECT_EQ(count(QStringLiteral("wm 112 29")), 2);
    EXPECT_EQ(boxes(), QStringList{});
}

TEST_F(RemoteOnPump, R60RefusesSetPointsButSwitches)
{
    start('A', 14);
    run->pump().clearLog();
    send(rscTemprature, "20");
    send(rscFlow, "40");
    send(rscControl, "1");
    EXPECT_EQ(boxes(), (QStringList{QStringLiteral("wrong value sent for temperature set !!!"),
                                    QStringLiteral("wrong value sent for flow set !!!"),
                                    QStringLiteral("wrong value sent for pump control !!!")}));
    click(w->ponbutton);
    click(w->pofbutton);
    ASSERT_TRUE(received(QStringLiteral("pof")));
    EXPECT_EQ(count(QStringLiteral("pon")), 1);
    EXPECT_EQ(count(QStringLiteral("pof")), 1);
    EXPECT_EQ(setpointwrites(), QStringList{});

    // Blocked: dropped without a box.
    run->dialogs.clear();
    run->pump().clearLog();
    run->state().link.blockpumpcommands = true;
    click(w->ponbutton);
    click(w->pofbutton);
    run->state().link.blockpumpcommands = false;
    fence();
    EXPECT_EQ(count(QStringLiteral("pon")) + count(QStringLiteral("pof")), 0);
    EXPECT_EQ(boxes(), QStringList{});
}

} // namespace
