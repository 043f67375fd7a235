/*
 * Fills the window registry with factories for three windows and points the shared hooks at the
 * main window, so that code elsewhere can reach frmPump without holding a pointer to it. Every
 * hook looks the window up through frmPump::instance() each time it runs. When no main window
 * exists, a hook does nothing, returns false or returns nullopt, so hooks can safely be called
 * before the window is built or after it is gone.
 */
#include "mainwindowregistration.h"

#include "commporttestform.h"
#include "errorform.h"
#include "frmpump.h"
#include "maincontrols.h"

#include "sharedstate.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>

namespace mainwindow {

void registerMainWindows(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("frmPump"), [] { return new frmPump; });
    forms.registerWindow(QStringLiteral("commporttestform"), [] { return new commporttestform; });
    forms.registerWindow(QStringLiteral("Errorform"), [] { return new Errorform; });

    core::Hooks &hooks = core::shared().hooks;
    // Wraps a no-argument frmPump member into a hook that looks the instance up at call time
    // instead of capturing it, so no window pointer is kept between calls.
    const auto onmain = [](void (frmPump::*task)()) {
        return [task] {
            if (frmPump *main = frmPump::instance())
                (main->*task)();
        };
    };
    hooks.RS232timer_Timer = onmain(&frmPump::RS232timer_Timer);
    hooks.RS239timer_Timer = onmain(&frmPump::RS239timer_Timer);
    hooks.RS23Atimer_Timer = onmain(&frmPump::RS23Atimer_Timer);
    hooks.animatedrips = onmain(&frmPump::animatedrips);
    hooks.animaterisingln2 = onmain(&frmPump::animaterisingln2);
    hooks.hidedrips = onmain(&frmPump::hidedrips);
    hooks.lastmodelgone = [](bool datalog) {
        if (frmPump *main = frmPump::instance())
            main->lastmodelgone(datalog);
    };
    hooks.gatemaincontrol = [](const QString &control, bool shown) {
        frmPump *main = frmPump::instance();
        panel::MainControl c;
        // An unknown control name and a missing main window both give false, which tells the
        // caller that nothing was changed.
        if (!main || !panel::maincontrol(control, c))
            return false;
        panel::MainControls(main->panelmodel()).setVisible(c, shown);
        return true;
    };
    hooks.gatemainshown = [](const QString &control) -> std::optional<bool> {
        frmPump *main = frmPump::instance();
        panel::MainControl c;
        if (!main || !panel::maincontrol(control, c))
            return std::nullopt;
        // A known name is answered from the panel model by its text name; nullopt means "cannot
        // say", which is different from false (hidden).
        return main->panelmodel().visible(control);
    };
    hooks.refreshdiagnosis = [](const QString &text) {
        core::SharedState &s = core::shared();
        // The factory values are written before the main-window check, so they stay current even
        // without a main window.
        s.facsetform.updatedelaylabel2 = text;
        s.facsetform.comherinitsbox = QString::number(s.frmPump.portinitcount);
        frmPump *main = frmPump::instance();
        if (!main)
            return;
        // The scheduler's diagnosis on the main window of the first workstation.
        if (s.forms.loaded(QStringLiteral("calibrateform")) && s.calibrateform.orvekcomputercheck) {
            main->panelmodel().setText(QStringLiteral("updatedelaylabel22"), text);
            main->panelmodel().setText(QStringLiteral("portinitslabel"), QString::number(s.frmPump.portinitcount));
            main->panelmodel().setVisible(QStringLiteral("busyframe"), true);
        } else {
            main->panelmodel().setVisible(QStringLiteral("busyframe"), false);
        }
    };
}

} // namespace mainwindow
