#pragma once
// The factory setup: per pump model the fixed sequence of steps that puts the pump back to its
// factory defaults, each step a control of another window set to a fixed value and that
// window's write handler run, as a user would do it. The recipes are data; one runner does the
// steps through the handlers they name, and a check made before anything goes out tells
// whether every value is one its handler takes.

#include "coreerror.h"
#include "state/frmpump.h"

#include <QList>
#include <QString>
#include <functional>
#include <map>

namespace factory {

enum class StepKind {
    // Rough sensor calibrations of the calibration window ("main  33 mA", ...).
    main33,
    main1,
    maindouble,
    extra33,
    extra1,
    temp,           // temperature preset count (value)
    flow,           // nominal flow preset count (value)
    standby0,       // standby pressure " 0 mBar"
    height,         // feeding height: hold, box := value, write
    length,         // feeding length: hold, box := value, write
    heighthold,     // the feeding-height box's hold counter := 4
    lengthhold,     // the feeding-length box's hold counter := 4
    heightbox,      // the feeding-height box := value
    lengthbox,      // the feeding-length box := value
    heightwrite,    // the feeding-height write as the box stands
    lengthwrite,    // the feeding-length write as the box stands
    refill,         // main window's refill timer (value "d - hh:mm")
    longpump,       // main window's long-pumping alarm minutes
    repeat,         // main window's repeat timer (value "hh - mm")
    safety,         // main sensor's safety offset and hysteresis bytes (value: both, hex)
    autoflowoff,
    delay,          // sensor delay seconds
    powerupoff,
    pressurezero,
    argon,
    wait,           // 1 s, events running
    queue,          // until the driver's queue is empty
    // The PID window's settings: the values shown (the vertical sliders count from their top).
    pidboost,       // time constant during boost
    pidsteady,      // time constant when steady
    pidburst,       // burst value
    pidP,
    pidI,
    pidD,
    pidafterboost,
    pidwrite,
};

struct RecipeStep {
    StepKind kind;
    QString value;   // empty for the steps without one
};

struct Recipe {
    QString model;                             // "M20", ..., "L31"
    bool core::FrmPumpState::*flag;            // the main window's model flag
    QList<RecipeStep> steps;
};

// Every recipe, in the order the setup tests the model flags.
const QList<Recipe> &recipes();
// The recipe of the connected pump (the first whose flag is set), or nullptr (M27 and every
// other model have none).
const Recipe *recipefor(const core::FrmPumpState &f);
// A model's recipe by name ("M24"), or nullptr.
const Recipe *recipenamed(const QString &model);

// A step as a line of text: "main double", "temp 50", "height \"20\"", "heighthold", ...
QString describe(const RecipeStep &step);

// What the handlers accept depends on the pump and on the windows as they stand.
struct RecipeContext {
    qint16 firmware = 0;
    bool ISM23 = false, ISM24 = false, ISM26 = false;
    // The flow preset's inverse display scaling (frmPump.schaalbarmin); identity when empty.
    std::function<float(double)> schaalbarmin;
    // Ranges of the sliders that take a value.
    struct Range {
        qint32 min = 0, max = 0;
        bool accepts(qint32 v) const { return v >= min && v <= max; }
    };
    Range delayslider{2, 100};
    Range boostslider{0, 30}, steadyslider{4, 50}, burstslider{10, 30};
    // Vertical sliders: value set = max - shown.
    Range Pslider{0, 24}, Islider{0, 24}, Dslider{0, 24}, afterboostslider{1, 5};

    // The handlers' own rules, where their windows give them; the rules above otherwise.
    std::function<bool(qint32)> tempaccepted, flowaccepted;
    std::function<bool(const QString &)> heightaccepted, lengthaccepted;

    // From the shared state as it stands.
    static RecipeContext fromshared();
};

// The first step whose value its handler would refuse, with why; ok() when there is none.
struct RecipeCheck {
    qsizetype step = -1;
    QString why;
    bool ok() const { return step < 0; }
};
RecipeCheck checkrecipe(const Recipe &recipe, const RecipeContext &context);

// A step's handler: does what the step names in its window; a failure is returned.
using StepHandler = std::function<core::Status(const RecipeStep &)>;
using StepHandlers = std::map<StepKind, StepHandler>;

// The caption after bars: "|" and "|||||||" go on with "||", otherwise one bar more.
QString nextbars(const QString &bars);

// Runs the steps in order. Before each step the bars on the setup button advance (setcaption,
// may be empty). A step that fails, or has no handler, shows "error in calibrate" and the
// recipe goes on with the next step.
void runrecipe(const Recipe &recipe, const StepHandlers &handlers,
               const std::function<void(const QString &)> &setcaption);

} // namespace factory
