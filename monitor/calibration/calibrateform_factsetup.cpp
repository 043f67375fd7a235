// The factory setup of the calibration window's factory page: the button's click and the
// procedure the main window's deferred action runs. The recipes and the procedure's order are
// the factory library's; here each recipe step is bound to the handler it names, in this
// window or in the window it belongs to (loaded hidden when it is not yet).
#include "calibrateform.h"

#include "factorysetup.h"
#include "frmpump.h"
#include "maincontrols.h"
#include "opvoerform.h"
#include "pidform.h"
#include "sensordelayform.h"

#include "presets.h"

#include "commands.h"
#include "conversions.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QPushButton>

namespace calibration {

namespace {

using factory::RecipeStep;
using factory::StepKind;

qint16 number(const RecipeStep &step)
{
    return qint16(step.value.toInt());
}

template <class W>
W *window(const char *name)
{
    return core::shared().forms.touchAs<W>(QString::fromLatin1(name));
}

// A step whose window is not registered: the setup shows its failure box and goes on.
core::Status missing()
{
    return core::Error{core::Error::InvalidArgument, QStringLiteral("window not registered")};
}

// The fill-line window's boxes and writes, and the sensor delay. A box set fires its change
// handling as a user's edit would.
void bindfeeding(factory::StepHandlers &h)
{
    const auto heightbox = [](const QString &text) {
        opvoerform *o = window<opvoerform>("opvoerform");
        if (!o)
            return missing();
        core::shared().opvoerform.opvoerhoogtebox = text;
        o->opvoerhoogtebox_Change();
        o->showstate();
        return core::Status();
    };
    const auto lengthbox = [](const QString &text) {
        opvoerform *o = window<opvoerform>("opvoerform");
        if (!o)
            return missing();
        core::shared().opvoerform.afvoerlengtebox = text;
        o->afvoerlengtebox_Change();
        o->showstate();
        return core::Status();
    };
    const auto write = [](void (opvoerform::*handler)()) {
        opvoerform *o = window<opvoerform>("opvoerform");
        if (!o)
            return missing();
        (o->*handler)();
        return core::Status();
    };
    h[StepKind::heightbox] = [heightbox](const RecipeStep &step) { return heightbox(step.value); };
    h[StepKind::lengthbox] = [lengthbox](const RecipeStep &step) { return lengthbox(step.value); };
    h[StepKind::heightwrite] = [write](const RecipeStep &) { return write(&opvoerform::writeopvoerhoogte_Click); };
    h[StepKind::lengthwrite] = [write](const RecipeStep &) { return write(&opvoerform::writeafvoerlengte_Click); };
    h[StepKind::height] = [heightbox, write](const RecipeStep &step) {
        core::shared().tools.heightboxhold = 4;
        const core::Status set = heightbox(step.value);
        return set.ok() ? write(&opvoerform::writeopvoerhoogte_Click) : set;
    };
    h[StepKind::length] = [lengthbox, write](const RecipeStep &step) {
        core::shared().tools.lengthboxhold = 4;
        const core::Status set = lengthbox(step.value);
        return set.ok() ? write(&opvoerform::writeafvoerlengte_Click) : set;
    };
    h[StepKind::delay] = [](const RecipeStep &step) {
        sensordelayform *d = window<sensordelayform>("sensordelayform");
        if (!d)
            return missing();
        const core::Status set = core::shared().sensordelayform.settijd192slider(number(step));
        if (!set.ok())
            return set;
        d->showstate();
        d->writetijd192button_Click();
        return core::Status();
    };
}

class CalibrateSetup : public factory::SetupWindow {
public:
    explicit CalibrateSetup(calibrateform &w) : m_w(w) {}

    QString setupcaption() const override { return m_w.CalM00button->text(); }
    void setsetupcaption(const QString &caption) override
    {
        m_w.CalM00button->setText(caption);
        m_w.CalM00button->repaint();
    }
    void setsetupenabled(bool enabled) override { m_w.CalM00button->setEnabled(enabled); }
    void armdeferred(int ms) override
    {
        if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
            main->startVerzetFocustimer(ms);
    }
    void temppresetzero() override
    {
        // The slider's change handling runs as it does for a user's move.
        m_w.temppresetslider->setValue(0);
        (void)core::shared().calibrateform.settemppresetslider(0);
        m_w.showstate();
    }
    void readflow() override { m_w.readflowbutton_Click(); }
    void setsliders() override
    {
        if (pid::PIDform *p = window<pid::PIDform>("PIDform"))
            p->setsliders();
    }
    factory::StepHandlers stephandlers() override;
    factory::RecipeContext recipecontext() const override;

private:
    calibrateform &m_w;
};

// The main window's timer writers, run as the password gate runs them once it has let the user
// through: whoever runs the setup has passed the gate to open this window.
core::Status mainwriter(panel::MainControl box, const QString &text, void (mainwindow::frmPump::*writer)())
{
    mainwindow::frmPump *main = mainwindow::frmPump::instance();
    if (!main)
        return missing();
    panel::MainControls(main->panelmodel()).setText(box, text);
    (main->*writer)();
    return {};
}

// A PID slider set to a value and its click handler run.
core::Status pidslider(core::SliderState core::PIDformState::*slider, qint32 value, bool fromtop,
                       void (pid::PIDform::*click)())
{
    pid::PIDform *p = window<pid::PIDform>("PIDform");
    if (!p)
        return missing();
    core::SliderState &s = core::shared().PIDform.*slider;
    const qint32 position = fromtop ? s.max - value : value;
    if (!s.accepts(position))
        return core::invalidPropertyValue();
    s.value = position;
    (p->*click)();
    return {};
}

// The rules of the handlers themselves, for the values the recipes put in.
factory::RecipeContext CalibrateSetup::recipecontext() const
{
    factory::RecipeContext c = factory::RecipeContext::fromshared();
    const qint16 firmware = c.firmware;
    c.tempaccepted = [firmware](qint32 v) { return temppresetwrite(v, firmware).has_value(); };
    c.flowaccepted = [firmware, inverse = c.schaalbarmin](qint32 v) {
        return flowpresetwrite(scaledflowcount(v, inverse), firmware).has_value();
    };
    c.heightaccepted = [](const QString &text) {
        const std::optional<double> cm = leadingnumber(text);
        return cm && *cm >= 0 && *cm <= 410;
    };
    c.lengthaccepted = [](const QString &text) { return lengthentry(text, core::lengthinquarters()).value.has_value(); };
    return c;
}

factory::StepHandlers CalibrateSetup::stephandlers()
{
    calibrateform *w = &m_w;
    core::SharedState *s = &core::shared();
    const auto own = [w](void (calibrateform::*handler)()) {
        return [w, handler](const RecipeStep &) {
            (w->*handler)();
            return core::Status();
        };
    };
    factory::StepHandlers h;
    h[StepKind::main33] = own(&calibrateform::main33_Click);
    h[StepKind::main1] = own(&calibrateform::main1_Click);
    h[StepKind::maindouble] = own(&calibrateform::maindouble_Click);
    h[StepKind::extra33] = own(&calibrateform::extra33_Click);
    h[StepKind::extra1] = own(&calibrateform::extra1_Click);
    h[StepKind::powerupoff] = own(&calibrateform::ContM20OFFbutton_Click);
    h[StepKind::pressurezero] = own(&calibrateform::calibratepressurebutton_Click);
    h[StepKind::temp] = [w](const RecipeStep &step) {
        qint16 v = number(step);
        w->writetemppreset(v);
        return core::Status();
    };
    h[StepKind::flow] = [w](const RecipeStep &step) {
        qint16 v = number(step);
        w->writeflowpreset(v);
        return core::Status();
    };
    h[StepKind::standby0] = [w, s](const RecipeStep &) {
        s->calibrateform.setOptionActive0(true);
        w->showstate();
        w->activepressbutton_Click();
        return core::Status();
    };
    h[StepKind::safety] = [w](const RecipeStep &step) {
        w->writemainsafetyhysteresis(step.value, step.value);
        return core::Status();
    };
    h[StepKind::autoflowoff] = [w, s](const RecipeStep &) {
        s->calibrateform.blockautoflowcheck = false;
        // The box's handling runs only when its value changes.
        if (w->autoflowcheck->isChecked()) {
            w->autoflowcheck->setChecked(false);
            w->autoflowcheck_Click();
        }
        return core::Status();
    };

    // The feeding-height window.
    h[StepKind::heighthold] = [s](const RecipeStep &) {
        s->tools.heightboxhold = 4;
        return core::Status();
    };
    h[StepKind::lengthhold] = [s](const RecipeStep &) {
        s->tools.lengthboxhold = 4;
        return core::Status();
    };
    bindfeeding(h);

    // The main window's timer writers.
    h[StepKind::refill] = [](const RecipeStep &step) {
        return mainwriter(panel::MainControl::txtTimPre, step.value, &mainwindow::frmPump::doeschrijfrefilltime);
    };
    h[StepKind::longpump] = [](const RecipeStep &step) {
        return mainwriter(panel::MainControl::longpumpbox, step.value, &mainwindow::frmPump::doelongpump);
    };
    h[StepKind::repeat] = [](const RecipeStep &step) {
        return mainwriter(panel::MainControl::repeattimebox, step.value, &mainwindow::frmPump::doeschrijfrepeattime);
    };

    // The factory window's liquid box, through its state: ticked, its handling writes argon
    // once, whether the box was ticked before or not; the window shows the tick.
    h[StepKind::argon] = [s](const RecipeStep &) {
        s->facsetform.argonpumpcheck = false;
        s->facsetform.setargonpumpcheck(true);
        emit s->events.replydecoded();
        return core::Status();
    };

    h[StepKind::wait] = [](const RecipeStep &) {
        core::waitseconds(1);
        return core::Status();
    };
    h[StepKind::queue] = [](const RecipeStep &) {
        core::waitdriverqueue();
        return core::Status();
    };

    // The PID window.
    using P = core::PIDformState;
    using F = pid::PIDform;
    h[StepKind::pidboost] = [](const RecipeStep &st) { return pidslider(&P::TB_Bslider, number(st), false, &F::TB_Bslider_Click); };
    h[StepKind::pidsteady] = [](const RecipeStep &st) { return pidslider(&P::TB_S_Lslider, number(st), false, &F::TB_S_Lslider_Click); };
    h[StepKind::pidburst] = [](const RecipeStep &st) { return pidslider(&P::TB_Burstslider, number(st), false, &F::TB_Burstslider_Click); };
    h[StepKind::pidP] = [](const RecipeStep &st) { return pidslider(&P::Pfacslider, number(st), true, &F::Pfacslider_Click); };
    h[StepKind::pidI] = [](const RecipeStep &st) { return pidslider(&P::Ifacslider, number(st), true, &F::Ifacslider_Click); };
    h[StepKind::pidD] = [](const RecipeStep &st) { return pidslider(&P::Coldcapslider, number(st), true, &F::Coldcapslider_Click); };
    h[StepKind::pidafterboost] = [](const RecipeStep &st) {
        return pidslider(&P::afterboostslider, number(st), true, &F::afterboostslider_Click);
    };
    h[StepKind::pidwrite] = [](const RecipeStep &) {
        pid::PIDform *p = window<pid::PIDform>("PIDform");
        if (!p)
            return missing();
        p->writeTDbutton_Click();
        return core::Status();
    };
    return h;
}

} // namespace

void calibrateform::CalM00button_Click()
{
    CalibrateSetup setup(*this);
    factory::CalM00button_Click(setup);
}

void calibrateform::doeM00factsetup()
{
    CalibrateSetup setup(*this);
    factory::doeM00factsetup(setup);
}

} // namespace calibration
