// The calibration window's frame "Firmware update": the button that starts an upgrade and the
// choice of the upgrade method the password gate runs for function 88.
#include "calibrateformbase.h"
#include "firmwareframe.h"
#include "frmpump.h"
#include "mainwindowtexts.h"
#include "neighbours.h"

#include "bootprobe.h"
#include "pswform.h"
#include "sharedstate.h"
#include "startpaths.h"
#include "vbnumbers.h"

#include "dialogs.h"
#include "windowplace.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace mainwindow {

namespace firmwareframe {

QString programmerprompt()
{
    return QStringLiteral("what AVR programmer are you using") + CrLf
         + QStringLiteral("   type in  1  for AVR-STK500 on COM port") + CrLf
         + QStringLiteral("   type in  2  for AVR-Dragon on USB port") + CrLf
         + QStringLiteral("   type in  3  for AVR-ICE on USB port") + CrLf
         + QStringLiteral("   type in  4  for AVR-STK600 on USB port") + CrLf;
}

int programmerinanswer(const QString &answer)
{
    // Digit 2 is tested before 1 and contains() searches the whole answer, so "12" and "21" both
    // give programmer 2, and "31" gives 1.
    for (int digit : {2, 1, 3, 4}) {
        if (answer.contains(QChar(u'0' + digit)))
            return digit;
    }
    return 0;
}

Programmer programmer(int number)
{
    switch (number) {
    case 2: return {QStringLiteral("dragon_isp"), QStringLiteral("usb"), QStringLiteral("AVR-Dragon")};
    case 3: return {QStringLiteral("atmelice_isp -B 4"), QStringLiteral("usb"), QStringLiteral("Atmel-ICE")};
    case 4: return {QStringLiteral("stk600 -B 4"), QStringLiteral("usb"), QStringLiteral("AVR-STK600")};
    // Number 1 also lands here as an empty Programmer; the caller sends 1 to stk500 instead.
    default: return {};
    }
}

std::optional<Programmer> stk500(const QString &answer)
{
    const double port = core::valoftext(answer);
    // Only values strictly between 0 and 9 pass: "3" gives port "com3", while "0" or "9" give
    // none, and the caller then chooses nothing.
    if (!(port > 0 && port < 9))
        return std::nullopt;
    return Programmer{QStringLiteral("stk500 -B 4"), QStringLiteral("com") + QString::number(port),
                      QStringLiteral("AVR-STK500")};
}

QString upgradewindowtext(const QString &startdir)
{
    // A start directory containing "J70" gets the controller wording; any other gets the pump
    // wording.
    return (startdir.contains(QLatin1String("J70")) ? QStringLiteral("click START to prepare upgrading of this controller ")
                                                     : QStringLiteral("click START to prepare upgrading of this pump "))
         + CrLf;
}

void opennewpumpwindow()
{
    core::WindowRegistry &forms = core::shared().forms;
    const QString name = QStringLiteral("braskoform");
    if (core::Form *w = forms.touch(name))
        w->show();
    forms.unload(name);
    // Only the window from the second touch, after the unload, is brought to the front.
    if (core::Form *w = forms.touch(name)) {
        w->show();
        platform::bringtofront(w);
    }
}

} // namespace firmwareframe

namespace {

// Shows, enables and focuses a firmware window after the other windows were disabled.
void openupgradewindow(core::Form *window)
{
    // The window is enabled after disableforms, so it stays usable while the others are disabled.
    core::disableforms();
    if (!window)
        return;
    window->setEnabled(true);
    window->show();
    platform::bringtofront(window);
}

} // namespace

void CalibrateformBase::upgradefirmwarebutton_Click()
{
    core::SharedState &s = core::shared();
    // A sleepingflag of 0 is taken as the pump still running, so the button only warns and leaves
    // its state as it is.
    if (s.live.sleepingflag == 0) {
        platform::dialogs().message(QStringLiteral("first switch off pump"), Kaliver);
        return;
    }
    // Cleared before the gate, so a refused or cancelled gate leaves 0 and the default case below
    // enables the button again.
    s.production.upgrademethod = 0;
    // Stays disabled while a firmware window is open; those windows enable it again through the
    // shared state when they end.
    upgradefirmwarebutton->setEnabled(false);
    qint32 code = 88;
    if (frmPump *main = frmPump::instance())
        main->paswordcall(code);
    else
        core::paswordcall(code);
    // startupgradefirmware, run by the gate, sets the method: 1 opens the bootloader window and 2
    // opens the external programmer window.
    switch (s.production.upgrademethod) {
    case 1:
        openupgradewindow(bootloadform());
        break;
    case 2:
        openupgradewindow(updatefirmwareform());
        break;
    default:
        upgradefirmwarebutton->setEnabled(true);
        break;
    }
}

void CalibrateformBase::startupgradefirmware()
{
    namespace ff = firmwareframe;
    core::SharedState &s = core::shared();
    core::ProductionState &p = s.production;
    const auto choose = [&p](const ff::Programmer &chosen) {
        p.avrprogrammer = chosen.avrprogrammer;
        p.avrport = chosen.avrport;
        p.avrprogrammername = chosen.avrprogrammername;
        p.upgrademethod = 2;
    };

    core::shared().recording.select(core::RecordingState::Option::Stop);
    if (s.PIDform.pidrecording) {
        if (PIDformBase *pid = PIDform())
            pid->recordbutton_Click();
    }
    const QString text = ff::upgradewindowtext(s.paths.startdir);
    if (BootloadformBase *loader = bootloadform())
        loader->setlog(text);
    UpdatefirmwareformBase *programmerwindow = updatefirmwareform();
    if (programmerwindow)
        programmerwindow->setlog(text);
    // Version 0 (no pump answered) makes the programmer window skip calibration, and it also skips
    // the line test below.
    s.pump.firmwareversioncopy = s.pump.firmwareversion;
    const qint16 version = s.pump.firmwareversioncopy;
    if (version == 0 && programmerwindow)
        programmerwindow->setskipcalibration(true);

    // Worked cases: with AVR ticked, always ask; unticked at 850 (or 0), ask; unticked at exactly
    // 860, the Yes/No/Cancel box decides; unticked at 870, method 1 is used directly.
    bool askprogrammer = AVRCheck->isChecked() || version < 860;
    if (!AVRCheck->isChecked() && version == 860) {
        switch (platform::dialogs().message(QStringLiteral(" Use AVR programmerboard Dragon or STK500 or ICE ? "), Kaliver,
                                            platform::Buttons::YesNoCancel)) {
        case platform::Answer::Yes:
            askprogrammer = true;
            break;
        case platform::Answer::No:
            p.upgrademethod = 1;
            break;
        default:
            return;   // no method and no line test
        }
    } else if (!askprogrammer) {
        p.upgrademethod = 1;
    }
    if (askprogrammer) {
        const std::optional<QString> answer =
            platform::dialogs().input(ff::programmerprompt(), QStringLiteral("select programmer"));
        // A cancelled input becomes an empty answer and number 0, so nothing is chosen and the
        // method keeps its earlier value.
        const int number = ff::programmerinanswer(answer.value_or(QString()));
        if (number == 1) {
            const std::optional<QString> port = platform::dialogs().input(
                QStringLiteral(" type in on which COM port (1 to 8) is the STK-500") + QStringLiteral("\r\n"),
                QStringLiteral("select COM port"));
            if (const std::optional<ff::Programmer> chosen = ff::stk500(port.value_or(QString())))
                choose(*chosen);
        } else if (number != 0) {
            choose(ff::programmer(number));
        }
    }

    // The line test, whatever was chosen, while a pump answered.
    if (version == 0)
        return;
    // The notice on the password window, through its state.
    const auto notice = [&s](const QString &text, bool visible) {
        // The text and visibility are stored first, and the event then tells the password window
        // to read them.
        s.password.eigenlabel = text;
        s.password.eigenlabelvisible = visible;
        emit s.events.passwordnotice();
    };
    if (core::Form *gate = s.forms.loaded(QStringLiteral("pswform"))) {
        platform::bringtofront(gate);
        notice(QStringLiteral("  TESTING communication..."), true);
    }
    qint16 tries = 0;
    BootloadformBase *loader = bootloadform();
    // When tries comes back as 3, the method is reset to 0, so the gate's caller opens no upgrade
    // window and enables the button again, and this window is raised.
    core::probebootloader(tries, loader ? &loader->MSComm1 : nullptr);
    if (tries == 3) {
        platform::bringtofront(this);
        p.upgrademethod = 0;
    }
    // Hides the notice and keeps its current text.
    if (s.forms.loaded(QStringLiteral("pswform")))
        notice(s.password.eigenlabel, false);
}

} // namespace mainwindow
