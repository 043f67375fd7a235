// killedmonitor upgrade|production PROGRAMDIR: the monitor started from PROGRAMDIR on the
// session bus, every box answered with its first button, then one of:
// - upgrade: an upgrade through the bootloader started from the calibration window, every pass
//   with all its steps; the tests kill it in mid-flash;
// - production: the production window opened with the last used identity, "+1" and the STK500
//   on COM2, then "put in file and in pump". When the run's judgement pauses after the
//   programmer wrote the pump ("pauses ON"), before the booking, it prints "paused" and stops
//   there; the tests kill it then.
#include "monitorwindows.h"
#include "upgraderig.h"

#include "braskoform.h"
#include "firmwarewindows.h"
#include "updatefirmwareform.h"

#include "calibrateformbase.h"
#include "firmwareframe.h"

#include "sharedstate.h"

#include <QApplication>
#include <QComboBox>
#include <QThread>
#include <cstdio>

namespace {

void upgrade(core::WindowRegistry &forms)
{
    fwtest::PassScript passes(firmware::bootloadwindow());
    forms.touch(QStringLiteral("frmPump"));
    forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"))->upgradefirmwarebutton_Click();
    firmware::bootloadwindow()->startbutton_Click();
}

int production(core::WindowRegistry &forms, fwtest::ScriptedDialogs &dialogs)
{
    dialogs.onshow = [](const QString &text) {
        firmware::updatefirmwareform *w = firmware::programmerwindow();
        if (text == QStringLiteral(" pause to read, click OK") && w && w->log().text().contains(QStringLiteral("programming ALL"))) {
            std::fputs("paused\n", stdout);
            std::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        }
    };
    forms.touch(QStringLiteral("frmPump"));
    forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
    mainwindow::firmwareframe::opennewpumpwindow();
    auto *w = qobject_cast<firmware::braskoform *>(forms.loaded(QStringLiteral("braskoform")));
    if (!w)
        return 3;
    w->getlastusedbutton_Click();
    w->plus1serinr_Click();
    w->portcombo->setCurrentText(QStringLiteral("COM2"));
    w->progpumpbutton_Click();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = argc == 3 ? QString::fromLatin1(argv[1]) : QString();
    if (mode != QLatin1String("upgrade") && mode != QLatin1String("production"))
        return 2;
    core::ScopedSharedState state;
    core::WindowRegistry &forms = state.state().forms;
    fwtest::setupmonitor(state.state(), QString::fromLocal8Bit(argv[2]));
    fwtest::ScriptedDialogs dialogs;
    platform::setDialogs(&dialogs);
    if (mode == QLatin1String("production"))
        return production(forms, dialogs);
    upgrade(forms);
    return 0;
}
