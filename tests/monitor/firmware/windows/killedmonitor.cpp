// killedmonitor upgrade|unlocked|production|lastchance PROGRAMDIR: the monitor started from
// PROGRAMDIR on the session bus, every box answered with its first button, then one of:
// - upgrade: an upgrade through the bootloader started from the calibration window, every pass
//   with all its steps; the tests kill it in mid-flash;
// - unlocked: the same upgrade up to "select and START", the bootloader unlocked and nothing
//   changed yet: it prints "select and START" and stops there; the tests kill it then;
// - production: the production window opened with the last used identity, "+1" and the STK500
//   on COM2, then "put in file and in pump". When the run's judgement pauses after the
//   programmer wrote the pump ("pauses ON"), before the booking, it prints "paused" and stops
//   there; the tests kill it then.
// - lastchance: the same production run, which at its last chance to cancel prints "last
//   chance" and waits for a line on its input, then goes on to its end.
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
#include <memory>

namespace {

void stop(const char *where)
{
    std::fputs(where, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

void upgrade(core::WindowRegistry &forms, bool tillunlocked)
{
    std::unique_ptr<fwtest::PassScript> passes;
    if (tillunlocked)
        QObject::connect(firmware::bootloadwindow(), &firmware::bootloadform::passwaiting, [] { stop("select and START"); });
    else
        passes = std::make_unique<fwtest::PassScript>(firmware::bootloadwindow());
    forms.touch(QStringLiteral("frmPump"));
    forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"))->upgradefirmwarebutton_Click();
    firmware::bootloadwindow()->startbutton_Click();
}

int production(core::WindowRegistry &forms, fwtest::ScriptedDialogs &dialogs, bool lastchance)
{
    dialogs.onshow = [lastchance](const QString &text) {
        firmware::updatefirmwareform *w = firmware::programmerwindow();
        if (lastchance && text.contains(QStringLiteral("(last chance to cancel)"))) {
            std::fputs("last chance\n", stdout);
            std::fflush(stdout);
            char go[16];
            (void)!std::fgets(go, sizeof go, stdin);
            return;
        }
        if (!lastchance && text == QStringLiteral(" pause to read, click OK") && w
            && w->log().text().contains(QStringLiteral("programming ALL")))
            stop("paused");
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
    const QStringList modes = {QStringLiteral("upgrade"), QStringLiteral("unlocked"), QStringLiteral("production"),
                               QStringLiteral("lastchance")};
    if (!modes.contains(mode))
        return 2;
    core::ScopedSharedState state;
    core::WindowRegistry &forms = state.state().forms;
    fwtest::setupmonitor(state.state(), QString::fromLocal8Bit(argv[2]));
    fwtest::ScriptedDialogs dialogs;
    platform::setDialogs(&dialogs);
    if (mode == QLatin1String("production") || mode == QLatin1String("lastchance"))
        return production(forms, dialogs, mode == QLatin1String("lastchance"));
    upgrade(forms, mode == QLatin1String("unlocked"));
    return 0;
}
