// The main window in the whole monitor, against the real driver on a private bus and the
// simulated pump: what a user meets at the start-up and on the screen.
#include "monitoronpump.h"

#include "calibrationwindows.h"
#include "frmpump.h"
#include "panelmodel.h"
#include "panelview.h"
#include "pidregistration.h"
#include "pswform.h"
#include "recordingwindows.h"
#include "servicewindows.h"
#include "userpassword.h"

#include "sharedstate.h"

#include "memorymap.h"
#include "windowplace.h"

#include "qtprint.h"

#include <QAbstractButton>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using decodertest::MonitorOnPump;

constexpr int Deadline = 15000;

class MonitorWindow : public ::testing::Test {
protected:
    void start(char model, int mode, const QString &firmware = QStringLiteral("8.63"),
               const std::function<void(core::WindowRegistry &)> &windows = {})
    {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = model;
        options.changes.mode = mode;
        options.changes.firmware = firmware;
        run = std::make_unique<MonitorOnPump>(options);
        if (windows)
            run->windows = windows;
        QString error;
        ASSERT_TRUE(run->start(&error)) << error.toStdString();
        ASSERT_TRUE(run->state().link.pumpinitialised) << run->fetchlog().toStdString();
    }

    std::unique_ptr<MonitorOnPump> run;
};

TEST_F(MonitorWindow, OldFirmwareInModeTwentyTwoIsToldOnce)
{
    // An M26 dosing with firmware 8.59: the start-up ends, and the pump is told once, in the
    // gating's one box after the start-up, not again by the panel nor by the layouts that follow.
    start('G', 22, QStringLiteral("8.59"));
    ASSERT_TRUE(run->waitfor([&] { return run->state().link.startupdone && run->state().frmPump.PUMPINGMOODE == 22; }, Deadline));
    ASSERT_TRUE(run->waitfor([&] { return !run->dialogs.shownTexts().isEmpty(); }, Deadline));
    const QStringList told = {QStringLiteral("this software is NOT compatible with this pump, please abort\r\n"
                                             "you may ONLY use this software to upgrade pump firmware with the AVR programmer ")};
    EXPECT_EQ(run->dialogs.shownTexts(), told);
    // The pump's switch goes to another mode and back: laid out anew, told no more.
    run->pump().setRam(sim::mem::PumpMode, QByteArray(1, char(2)));
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 2; }, Deadline));
    run->pump().setRam(sim::mem::PumpMode, QByteArray(1, char(22)));
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 22; }, Deadline));
    EXPECT_EQ(run->dialogs.shownTexts(), told);
    EXPECT_TRUE(run->window()->isVisible());
}

TEST_F(MonitorWindow, GatedRowStaysHiddenThroughAnAlarm)
{
    // An R62 with firmware 7.50, which has no long-pumping alarm time: its row stays hidden
    // while the alarm and the warning come and go, and a click where its "Set" was reaches
    // nothing on the pump's line.
    start('C', 2, QStringLiteral("7.50"));
    mainwindow::frmPump *main = run->window();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 2 && run->state().pump.firmwareversion == 750; },
                             Deadline));
    const panel::PanelModel &m = main->panelmodel();
    QWidget *row = main->panelview()->widget(QStringLiteral("pumptoolongframe"));
    QWidget *set = main->panelview()->widget(QStringLiteral("setlongpumpbutton"));
    ASSERT_TRUE(row && set);
    const QPoint place = set->mapTo(main, set->rect().center());
    const auto clickwhereitwas = [&](const char *when) {
        EXPECT_FALSE(m.visible(QStringLiteral("pumptoolongframe"))) << when;
        EXPECT_FALSE(row->isVisible()) << when;
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, place);
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, set->mapTo(main, set->rect().center()));
    };
    clickwhereitwas("gated");
    // "pumping was too long" with the dewar nearly empty (status: standby, 0x40, 0x80).
    run->pump().setRam(0x119, QByteArray(1, char(0x80)));
    run->pump().setRam(0x116, QByteArray(1, char(0xd0)));
    ASSERT_TRUE(run->waitfor([&] { return m.visible(QStringLiteral("txtAlarm")) && m.visible(QStringLiteral("txtWarning(0)")); },
                             Deadline));
    clickwhereitwas("alarm and warning");
    run->pump().setRam(0x119, QByteArray(1, char(0)));
    run->pump().setRam(0x116, QByteArray(1, char(0x10)));
    ASSERT_TRUE(run->waitfor([&] { return !m.visible(QStringLiteral("txtAlarm")) && !m.visible(QStringLiteral("txtWarning(0)")); },
                             Deadline));
    clickwhereitwas("alarm over");
    run->waitticks(2);
    const QStringList line = run->pump().receivedLines();
    EXPECT_EQ(line.filter(QRegularExpression(QStringLiteral("^w[em] (1c5|13c) "))), QStringList());
}

TEST_F(MonitorWindow, WindowsOpenInsideTheScreen)
{
    // As the program does: every window shown stays on the screen (1600 x 1200 here).
    platform::keepwindowsonscreen();
    // The dosing pump, whose PID window is the widest.
    start('G', 22, QStringLiteral("8.63"), [](core::WindowRegistry &forms) {
        recording::registerRecordingWindows(forms);
        pid::registerPidWindows(forms);
        calibration::registerCalibrationWindows(forms);
        calibration::registerServiceWindows(forms);
    });
    mainwindow::frmPump *main = run->window();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    ASSERT_TRUE(run->waitfor([&] { return run->state().frmPump.PUMPINGMOODE == 22; }, Deadline));
    const QRect screen = main->screen()->availableGeometry();
    ASSERT_GE(screen.width(), 1600);
    // Clear of the driver's status window at the screen's top left (its bottom at 1300 twips).
    EXPECT_EQ(main->pos(), QPoint(20, 1400 / 15));
    core::WindowRegistry &forms = run->state().forms;
    const auto opened = [&](const char *button, const char *window) -> QWidget * {
        QTest::mouseClick(main->panelview()->widget(QLatin1String(button)), Qt::LeftButton);
        QWidget *w = forms.loaded(QLatin1String(window));
        if (!w || !QTest::qWaitForWindowExposed(w))
            return nullptr;
        QTest::qWait(0);   // the second look, once it stands with its frame
        return w;
    };
    for (const auto &[button, window] : {std::pair{"showdatabutton", "GraphicsForm2"}, std::pair{"editTDbutton", "PIDform"},
                                         std::pair{"Servicebutton", "calibrateform"}}) {
        QWidget *w = opened(button, window);
        ASSERT_TRUE(w) << window;
        EXPECT_TRUE(screen.contains(w->frameGeometry())) << window << " at " << w->frameGeometry().x() << ","
                                                         << w->frameGeometry().y() << " " << w->width() << "x" << w->height();
    }
    // The PID window widened by its boxes stays on the screen as well.
    QWidget *pidwindow = forms.loaded(QStringLiteral("PIDform"));
    for (const auto &[box, width] : {std::pair{"showvaluesbutton", 10520 / 15}, std::pair{"extendcheck", 17230 / 15}}) {
        auto *b = pidwindow->findChild<QAbstractButton *>(QLatin1String(box));
        ASSERT_TRUE(b && b->isVisible()) << box;
        if (!b->isChecked())
            QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(b->isChecked()) << box;
        EXPECT_EQ(pidwindow->width(), width) << box;
        EXPECT_TRUE(screen.contains(pidwindow->frameGeometry())) << box << ": " << pidwindow->frameGeometry().x();
    }
    QWidget *service = forms.loaded(QStringLiteral("service"));
    ASSERT_TRUE(service && service->isVisible());
    EXPECT_TRUE(screen.contains(service->frameGeometry()));

    // The password prompt of a caller that gave no place opens beside the pointer.
    forms.loaded(QStringLiteral("calibrateform"))->hide();
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("ab12")));
    run->state().password.pswformleft = run->state().password.pswformtop = 0;
    QCursor::setPos(700, 500);
    QPoint prompt;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *gate = qobject_cast<core::pswform *>(forms.loaded(QStringLiteral("pswform")));
        if (!gate || !gate->waiting())
            return;
        watch.stop();
        prompt = gate->pos();
        QTest::keyClick(gate->pswbox, Qt::Key_Escape);
    });
    watch.start(1);
    QTest::mouseClick(main->Servicebutton, Qt::LeftButton);
    EXPECT_EQ(prompt, QPoint(700 + 67, 500 - 70));   // 1000 twips right, 1050 above
}

} // namespace
