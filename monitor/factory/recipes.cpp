/*
 * Holds each pump model's factory-setup recipe as an ordered list of steps, each a kind and a text
 * value, built once and looked up by model flag or name. Before a run, checkrecipe walks the steps
 * against a RecipeContext, taken from the shared state by default. It reports the first value a
 * handler would refuse, so a bad recipe is stopped before any command goes out. runrecipe then
 * hands each step in order to the handler for its kind, advancing the progress bars and showing a
 * box on each failed step without stopping.
 */
#include "recipes.h"

#include "scales.h"
#include "timers.h"

#include "driverlink.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include <QRegularExpression>

#include <cmath>
#include <exception>
#include <optional>

namespace factory {

namespace {

using K = StepKind;
using F = core::FrmPumpState;

// Every step carries its value as text; steps without a value get an empty one, which checkstep
// requires of them.
RecipeStep s(K kind, const QString &value = QString())
{
    return {kind, value};
}

// Whole numbers become their decimal text: s(K::temp, 50) holds "50".
RecipeStep s(K kind, int value)
{
    return {kind, QString::number(value)};
}

// The PID settings of the M26: boost 4, steady 12, burst 15, P 16, I 8, D 0, after-boost 1.
QList<RecipeStep> pidsettings()
{
    // pidwrite is the list's last step, after all seven values.
    return {s(K::pidboost, 4), s(K::pidsteady, 12), s(K::pidburst, 15), s(K::pidP, 16), s(K::pidI, 8),
            s(K::pidD, 0), s(K::pidafterboost, 1), s(K::pidwrite)};
}

// Recipe order matters when several model flags are set: recipefor returns the first match, while
// the setup runs every recipe whose flag is set.
QList<Recipe> makerecipes()
{
    const QString h20 = QStringLiteral("20"), l2 = QStringLiteral("2");
    QList<Recipe> r;
    r.append({QStringLiteral("M20"), &F::ISM20,
              {s(K::maindouble), s(K::extra1), s(K::temp, 50), s(K::flow, 296), s(K::heighthold),
               s(K::heightbox, QStringLiteral("00")), s(K::wait), s(K::lengthhold), s(K::heightwrite),
               s(K::lengthbox, QStringLiteral("1")), s(K::lengthwrite), s(K::refill, QStringLiteral("0 - 00:00")),
               s(K::longpump, QStringLiteral("59")), s(K::longpump, QStringLiteral("59")), s(K::pressurezero)}});
    r.append({QStringLiteral("M21"), &F::ISM21,
              {s(K::main33), s(K::extra33), s(K::temp, 50), s(K::flow, 77), s(K::wait), s(K::height, h20),
               s(K::length, l2), s(K::refill, QStringLiteral("0 - 00:20")), s(K::wait), s(K::pressurezero)}});
    r.append({QStringLiteral("M22"), &F::ISM22,
              {s(K::main1), s(K::extra33), s(K::temp, 82), s(K::flow, 77), s(K::wait), s(K::height, h20),
               s(K::length, l2), s(K::pressurezero)}});
    r.append({QStringLiteral("M23"), &F::ISM23,
              {s(K::main33), s(K::extra33), s(K::temp, 50), s(K::flow, 77), s(K::wait), s(K::height, h20),
               s(K::lengthbox, l2), s(K::lengthhold), s(K::lengthwrite), s(K::refill, QStringLiteral("0 - 04:00")),
               s(K::longpump, QStringLiteral("30")), s(K::longpump, QStringLiteral("30")),
               s(K::safety, QStringLiteral("0d")), s(K::wait), s(K::autoflowoff), s(K::pressurezero),
               s(K::delay, 80)}});
    r.append({QStringLiteral("M24"), &F::ISM24,
              {s(K::main33), s(K::extra33), s(K::flow, 77), s(K::wait), s(K::height, h20), s(K::length, l2),
               s(K::refill, QStringLiteral("0 - 03:00")), s(K::repeat, QStringLiteral("10 - 00")), s(K::wait),
               s(K::powerupoff), s(K::pressurezero)}});
    r.append({QStringLiteral("M25"), &F::ISM25,
              {s(K::main33), s(K::extra33), s(K::standby0), s(K::temp, 50), s(K::flow, 149), s(K::wait),
               s(K::height, h20), s(K::length, l2), s(K::pressurezero)}});
    // Built apart so that the PID steps and the closing pressure zero can be appended after the
    // M26's own steps.
    QList<RecipeStep> m26{s(K::main33), s(K::temp, 50), s(K::flow, 77), s(K::queue), s(K::wait), s(K::extra33),
                          s(K::length, QStringLiteral("1.25")), s(K::height, QStringLiteral("30")),
                          s(K::refill, QStringLiteral("0 - 00:20")), s(K::longpump, QStringLiteral("0")), s(K::queue)};
    m26 << pidsettings() << s(K::pressurezero);
    r.append({QStringLiteral("M26"), &F::ISM26, m26});
    r.append({QStringLiteral("L30"), &F::ISL30,
              {s(K::height, h20), s(K::length, l2), s(K::pressurezero), s(K::queue), s(K::wait), s(K::argon)}});
    r.append({QStringLiteral("L31"), &F::ISL31,
              {s(K::height, h20), s(K::length, l2), s(K::pressurezero), s(K::queue), s(K::wait)}});
    return r;
}

// The names that describe puts into refusal messages.
QString kindname(K kind)
{
    switch (kind) {
    case K::main33: return QStringLiteral("main 33");
    case K::main1: return QStringLiteral("main 1");
    case K::maindouble: return QStringLiteral("main double");
    case K::extra33: return QStringLiteral("extra 33");
    case K::extra1: return QStringLiteral("extra 1");
    case K::temp: return QStringLiteral("temp");
    case K::flow: return QStringLiteral("flow");
    case K::standby0: return QStringLiteral("standby 0");
    case K::height: return QStringLiteral("height");
    case K::length: return QStringLiteral("length");
    case K::heighthold: return QStringLiteral("heighthold");
    case K::lengthhold: return QStringLiteral("lengthhold");
    case K::heightbox: return QStringLiteral("heightbox");
    case K::lengthbox: return QStringLiteral("lengthbox");
    case K::heightwrite: return QStringLiteral("heightwrite");
    case K::lengthwrite: return QStringLiteral("lengthwrite");
    case K::refill: return QStringLiteral("refill");
    case K::longpump: return QStringLiteral("long-pump");
    case K::repeat: return QStringLiteral("repeat");
    case K::safety: return QStringLiteral("safety");
    case K::autoflowoff: return QStringLiteral("autoflow off");
    case K::delay: return QStringLiteral("delay");
    case K::powerupoff: return QStringLiteral("power-up off");
    case K::pressurezero: return QStringLiteral("pressure zero");
    case K::argon: return QStringLiteral("argon");
    case K::wait: return QStringLiteral("wait");
    case K::queue: return QStringLiteral("queue");
    case K::pidboost: return QStringLiteral("PID boost");
    case K::pidsteady: return QStringLiteral("PID steady");
    case K::pidburst: return QStringLiteral("PID burst");
    case K::pidP: return QStringLiteral("PID P");
    case K::pidI: return QStringLiteral("PID I");
    case K::pidD: return QStringLiteral("PID D");
    case K::pidafterboost: return QStringLiteral("PID after-boost");
    case K::pidwrite: return QStringLiteral("PID write");
    }
    // Reached only for a value outside the enum's listed kinds.
    return QString();
}

// Steps whose value is a text put into a box (quoted when described).
bool textvalue(K kind)
{
    switch (kind) {
    case K::height:
    case K::length:
    case K::heightbox:
    case K::lengthbox:
    case K::refill:
    case K::longpump:
    case K::repeat:
    case K::safety:
        return true;
    default:
        return false;
    }
}

// A whole number as the step's value, nothing when it is not one.
std::optional<qint32> whole(const QString &value)
{
    // toInt fails on fractions or trailing text, so "1.25" or "20 cm" is no whole number.
    bool ok = false;
    const qint32 v = value.toInt(&ok);
    return ok ? std::optional<qint32>(v) : std::nullopt;
}

// The number a box's text starts with, as the writers read it; nothing when it starts with none.
std::optional<double> leadingnumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    // The pattern refuses texts without a leading number, so "abc" gives nothing, while "1.25 m"
    // passes.
    if (!number.match(text).hasMatch())
        return std::nullopt;
    return core::valoftext(text);
}

// Feeding height in cm: 0 to 410.
QString checkheight(const QString &text)
{
    const std::optional<double> v = leadingnumber(text);
    // An empty result means accepted; any other text is the reason for refusal.
    if (!v || *v < 0 || *v > 410)
        return QStringLiteral("a feeding height of 0 to 410 cm");
    return QString();
}

// Feeding length: whole metres 1 to 10, or quarter metres 1 to 2 m on the M26 from 8.53.
QString checklength(const QString &text, const RecipeContext &c)
{
    const std::optional<double> v = leadingnumber(text);
    // On an M26 with firmware above 852 the value is counted in quarters: "1.25" gives 5 and
    // passes, "2.5" gives 10 and is refused.
    if (c.ISM26 && c.firmware > 852) {
        if (!v || std::nearbyint(*v * 4) < 4 || std::nearbyint(*v * 4) > 8)
            return QStringLiteral("a feeding length of 1 to 2 m in quarter metres");
        return QString();
    }
    // Elsewhere the value is rounded to whole metres first, so 10.4 passes and 0.4 (rounded to 0)
    // is refused.
    if (!v || std::nearbyint(*v) < 1 || std::nearbyint(*v) > 10)
        return QStringLiteral("a feeding length of 1 to 10 m");
    return QString();
}

QString checkslider(const QString &value, const RecipeContext::Range &range, bool fromtop)
{
    const std::optional<qint32> v = whole(value);
    if (!v)
        return QStringLiteral("a whole number");
    // Sliders read from the top hold max minus the value: with a range of 0 to 31, 16 becomes
    // position 15.
    const qint32 position = fromtop ? range.max - *v : *v;
    if (!range.accepts(position))
        return QStringLiteral("a slider position of %1 to %2").arg(range.min).arg(range.max);
    return QString();
}

QString checkstep(const RecipeStep &step, const RecipeContext &c)
{
    static const QRegularExpression hexpair(QStringLiteral("^[0-9a-f]{2}$"));
    static const QRegularExpression repeattext(QStringLiteral("^\\s*\\d+\\s*-\\s*\\d+\\s*$"));
    switch (step.kind) {
    case K::temp: {
        const std::optional<qint32> v = whole(step.value);
        // A predicate in the context decides alone; the built-in range below applies only without
        // one.
        if (c.tempaccepted)
            return v && c.tempaccepted(*v) ? QString() : QStringLiteral("a temperature preset the pump takes");
        // Firmware above 860 takes presets up to 511, earlier firmware up to 255.
        const qint32 top = c.firmware > 860 ? 511 : 255;
        if (!v || *v < 0 || *v > top)
            return QStringLiteral("a temperature preset of 0 to %1").arg(top);
        return QString();
    }
    case K::flow: {
        const std::optional<qint32> v = whole(step.value);
        if (!v)
            return QStringLiteral("a flow preset count");
        // The whole-number check above runs first, so a predicate only sees numbers.
        if (c.flowaccepted)
            return c.flowaccepted(*v) ? QString() : QStringLiteral("a flow preset the pump takes");
        // The count is shifted by 72 around the height scaling and back after rounding. Without
        // scaling, 296 becomes 368 and returns as 296, within 0 to 511.
        const double scaled = c.schaalbarmin ? double(c.schaalbarmin(*v + 72)) : double(*v + 72);
        const double count = std::nearbyint(scaled) - 72;
        if (!(count >= 0 && count <= 511))
            return QStringLiteral("a flow preset of 0 to 511 after the height scaling");
        return QString();
    }
    case K::height:
    case K::heightbox:
        // The window's predicates, when given, replace the built-in height and length ranges.
        if (c.heightaccepted)
            return c.heightaccepted(step.value) ? QString() : QStringLiteral("a feeding height the window writes");
        return checkheight(step.value);
    case K::length:
    case K::lengthbox:
        if (c.lengthaccepted)
            return c.lengthaccepted(step.value) ? QString() : QStringLiteral("a feeding length the window writes");
        return checklength(step.value, c);
    case K::refill:
        // The text goes through panel::refillwrite with the M23 and M24 flags, and only a Refused
        // kind fails.
        return panel::refillwrite(step.value, c.ISM23, c.ISM24).kind == panel::RefillWrite::Refused
                   ? QStringLiteral("a refill time the pump takes")
                   : QString();
    case K::longpump: {
        const std::optional<double> v = leadingnumber(step.value);
        if (!v || *v < 0 || *v > 255)
            return QStringLiteral("long-pumping minutes of 0 to 255");
        return QString();
    }
    case K::repeat:
        // Hours and minutes are digits around a dash, with spaces allowed: "10 - 00" passes.
        if (!repeattext.match(step.value).hasMatch())
            return QStringLiteral("a repeat time \"hh - mm\"");
        return QString();
    case K::safety:
        // The value must be exactly two lower-case digits: "0d" passes, while "0D" or "d" does
        // not.
        return hexpair.match(step.value).hasMatch() ? QString() : QStringLiteral("a byte as two hexadecimal digits");
    case K::delay:
        // Delay and the first three PID sliders take the value as the position; P, I, D and
        // after-boost count from the top.
        return checkslider(step.value, c.delayslider, false);
    case K::pidboost:
        return checkslider(step.value, c.boostslider, false);
    case K::pidsteady:
        return checkslider(step.value, c.steadyslider, false);
    case K::pidburst:
        return checkslider(step.value, c.burstslider, false);
    case K::pidP:
        return checkslider(step.value, c.Pslider, true);
    case K::pidI:
        return checkslider(step.value, c.Islider, true);
    case K::pidD:
        return checkslider(step.value, c.Dslider, true);
    case K::pidafterboost:
        return checkslider(step.value, c.afterboostslider, true);
    default:
        // Steps without a value, such as wait or pidwrite, are refused if any text was given.
        return step.value.isEmpty() ? QString() : QStringLiteral("no value");
    }
}

} // namespace

const QList<Recipe> &recipes()
{
    // Built on first call, with thread-safe initialisation by the language's rules, and kept for
    // the program's life, so the pointers from recipefor and recipenamed stay valid.
    static const QList<Recipe> all = makerecipes();
    return all;
}

const Recipe *recipefor(const core::FrmPumpState &f)
{
    // Gives the first recipe in list order whose model flag is set. When none is set it gives
    // nullptr, and the click then checks nothing.
    for (const Recipe &r : recipes()) {
        if (f.*(r.flag))
            return &r;
    }
    return nullptr;
}

const Recipe *recipenamed(const QString &model)
{
    // An exact, case-sensitive match on a model code such as "M26".
    for (const Recipe &r : recipes()) {
        if (r.model == model)
            return &r;
    }
    return nullptr;
}

QString describe(const RecipeStep &step)
{
    const QString name = kindname(step.kind);
    // Example results are wait, temp 50 and refill "0 - 00:20". A text kind with an empty value
    // still shows empty quotes.
    if (step.value.isEmpty() && !textvalue(step.kind))
        return name;
    if (textvalue(step.kind))
        return name + QStringLiteral(" \"") + step.value + QLatin1Char('"');
    return name + QLatin1Char(' ') + step.value;
}

RecipeContext RecipeContext::fromshared()
{
    const core::SharedState &st = core::shared();
    RecipeContext c;
    c.firmware = st.pump.firmwareversion;
    c.ISM23 = st.frmPump.ISM23;
    c.ISM24 = st.frmPump.ISM24;
    c.ISM26 = st.frmPump.ISM26;
    // The predicates stay empty, so checkstep uses its built-in ranges; only the flow scaling and
    // the slider ranges come from the shared state.
    c.schaalbarmin = [](double p) { return panel::schaalbarmin(p); };
    const auto range = [](const core::SliderState &slider) { return Range{slider.min, slider.max}; };
    c.delayslider = range(st.sensordelayform.tijd192slider);
    c.boostslider = range(st.PIDform.TB_Bslider);
    c.steadyslider = range(st.PIDform.TB_S_Lslider);
    c.burstslider = range(st.PIDform.TB_Burstslider);
    c.Pslider = range(st.PIDform.Pfacslider);
    c.Islider = range(st.PIDform.Ifacslider);
    c.Dslider = range(st.PIDform.Coldcapslider);
    c.afterboostslider = range(st.PIDform.afterboostslider);
    return c;
}

RecipeCheck checkrecipe(const Recipe &recipe, const RecipeContext &context)
{
    // Stops at the first refused step and gives its index and a message, such as: flow 600: the
    // handler takes a flow preset of 0 to 511 after the height scaling. A recipe with no refusal
    // gives the default result.
    for (qsizetype i = 0; i < recipe.steps.size(); ++i) {
        const QString why = checkstep(recipe.steps.at(i), context);
        if (!why.isEmpty())
            return {i, describe(recipe.steps.at(i)) + QStringLiteral(": the handler takes ") + why};
    }
    return {};
}

QString nextbars(const QString &bars)
{
    // Cycles the caption from two to seven bars. Starting from "|", the first step shows "||", the
    // sixth "|||||||", and the seventh starts again at "||".
    if (bars.size() < 2 || bars.size() >= 7)
        return QStringLiteral("||");
    return bars + QLatin1Char('|');
}

void runrecipe(const Recipe &recipe, const StepHandlers &handlers,
               const std::function<void(const QString &)> &setcaption)
{
    QString bars = QStringLiteral("|");
    for (const RecipeStep &step : recipe.steps) {
        bars = nextbars(bars);
        // The caption changes before the step runs, so the bars show the step in progress.
        if (setcaption)
            setcaption(bars);
        // Without a handler for the kind, or with an empty one, the step counts as failed.
        core::Status done = core::Error::invalidArgument();
        const auto it = handlers.find(step.kind);
        if (it != handlers.end() && it->second) {
            try {
                done = it->second(step);
            } catch (const std::exception &e) {
                // A thrown exception becomes a failed step with its message, so one step cannot
                // end the loop.
                done = core::Error{0, QString::fromLocal8Bit(e.what())};
            }
        }
        // Each failure shows the box, but the remaining steps still run.
        if (!done.ok())
            core::corebox(QStringLiteral("error in calibrate"), QStringLiteral("Kaliver"));
    }
}

} // namespace factory
