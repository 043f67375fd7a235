#pragma once
// The one-click factory setup of the calibration window: the click lets the driver drain its
// queue and hands over to the main window's deferred action, which runs the procedure: the
// monitor's periodic work held, the connected model's recipe replayed, the windows brought
// back to the pump's values and the calibration backup removed. The pump reset and the monitor
// restart that follow are the main window's.

#include "recipes.h"

#include <QString>
#include <functional>

namespace factory {

// What the procedure uses of the calibration window and its neighbours.
class SetupWindow {
public:
    virtual ~SetupWindow() = default;
    // The setup button's caption (its bars show the progress).
    virtual QString setupcaption() const = 0;
    virtual void setsetupcaption(const QString &caption) = 0;
    virtual void setsetupenabled(bool enabled) = 0;
    // Arms the main window's deferred-action timer at ms.
    virtual void armdeferred(int ms) = 0;
    // After the recipe: the temperature preset slider to 0 (its change handling runs), the flow
    // preset read and the PID window's sliders from the pump.
    virtual void temppresetzero() = 0;
    virtual void readflow() = 0;
    virtual void setsliders() = 0;
    // The handlers the recipe steps name, and what they take.
    virtual StepHandlers stephandlers() = 0;
    virtual RecipeContext recipecontext() const { return RecipeContext::fromshared(); }
};

// The click: checks the connected model's recipe against what its handlers take (a refusal
// shows "error in calibrate" and nothing else happens: false), then blocks pump commands,
// disables the button, asks the driver to drain its queue and arms deferred action 2.
bool CalM00button_Click(SetupWindow &w);

// The procedure run by deferred action 2. Whatever happens inside, the periodic work comes back
// and the button's caption is restored.
void doeM00factsetup(SetupWindow &w);

// The calibration backup that the setup removes, so that the restart backs up the new values.
QString calibrationbackup();
// Removes it, and the set-up pump's own backup (unless an upgrade of it did not end); a backup
// of another pump in it is kept as that pump's own.
void forgetbackup();

} // namespace factory
