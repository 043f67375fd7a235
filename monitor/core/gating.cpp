#include "gating.h"

#include "corelog.h"
#include "driverlink.h"
#include "sharedstate.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QSet>
#include <QSignalBlocker>

namespace core {

namespace {

class GateBuilder {
public:
    explicit GateBuilder(FeatureGate &gate) : m_gate(gate) {}

    void visible(const QString &window, std::initializer_list<const char *> controls, bool shown)
    {
        for (const char *c : controls)
            m_gate.steps.push_back(ControlAction{window, QString::fromLatin1(c), ControlAction::Visible, shown ? 1 : 0});
    }
    void set(const QString &window, const char *control, ControlAction::Kind kind, int value)
    {
        m_gate.steps.push_back(ControlAction{window, QString::fromLatin1(control), kind, value});
    }
    void box(const QString &text, const QString &title) { m_gate.steps.push_back(GateBox{text, title}); }

private:
    FeatureGate &m_gate;
};

const QString frmPump = QStringLiteral("frmPump");
const QString calibrateform = QStringLiteral("calibrateform");
const QString PIDform = QStringLiteral("PIDform");
const QString sensordelayform = QStringLiteral("sensordelayform");
const QString facsetform = QStringLiteral("facsetform");

} // namespace

FeatureGate firmwarefeatures(qint16 v, const QString &letter, qint16 mode, bool incompatiblewarned)
{
    if (v == 0) {
        // Not known yet (the pump on the line may be another one since it was read): what the
        // oldest firmware served hides stays hidden, without its warnings.
        FeatureGate gate = firmwarefeatures(OldestFirmware, letter, mode, true);
        std::erase_if(gate.steps, [](const GateStep &s) { return std::holds_alternative<GateBox>(s); });
        gate.incompatiblewarned = incompatiblewarned;
        return gate;
    }
    FeatureGate gate;
    gate.incompatiblewarned = incompatiblewarned;
    GateBuilder g(gate);
    const QString kaliver = QStringLiteral("Kaliver");
    if (v < 736) {
        g.box(QStringLiteral("Do NOT use this sofwareversion to write settings into the pump, only read. This pump is "
                             "not compatible with this version of the software. This version is for 7.36 and higher "),
              kaliver + QStringLiteral("  WARNING"));
    }
    if (v < 755)
        g.visible(sensordelayform, {"Label3", "decrateLabel", "DecRateSlider"}, false);
    g.visible(frmPump, {"pumptoolongframe"}, v > 756);
    gate.firmwareabove762 = v > 762;
    const std::initializer_list<const char *> factors = {"Label15", "Label16", "Pfacslider", "Ifacslider",
                                                         "Pfaclabel", "Ifaclabel", "PfacInPumpLabel", "IfacInPumpLabel"};
    g.visible(PIDform, factors, v >= 765);
    g.set(PIDform, "niveau8line", ControlAction::X1, v < 765 ? 4080 : 3240);
    if (v >= 801) {
        g.visible(PIDform, {"Label11", "afterboostslider", "AfterboostInPumpLabel", "afterboostlabel",
                            "TB_Burstslider", "Label4", "TB_BurstsliderLabel", "TD_Burstinpumplabel"},
                  false);
    }
    if (v < 860 && mode == 22 && !incompatiblewarned) {
        // One box for both sentences: it comes after the start-up, which must not wait twice.
        g.box(QStringLiteral("this software is NOT compatible with this pump, please abort\r\n"
                             "you may ONLY use this software to upgrade pump firmware with the AVR programmer "),
              kaliver);
        gate.incompatiblewarned = true;
    }
    if (v < 860) {
        g.visible(frmPump, {"regulationlabel1", "regulationlabel2"}, false);
        g.visible(calibrateform, {"pressenscalbox", "writepresscalbutton", "pressensLabel", "pressensLabel2"}, false);
        g.visible(facsetform, {"argonpumpcheck"}, false);
    }
    // Both ways: a pump up to 8.60 (or one whose version is not known) after one above it
    // takes no more than a byte.
    g.set(calibrateform, "temppresetslider", ControlAction::Max, v > 860 ? 340 : TempPresetByteMax);
    static const QStringList recordModels = {QStringLiteral("C"), QStringLiteral("F"), QStringLiteral("9"),
                                             QStringLiteral("G")};
    static const QStringList gasModels = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")};
    g.visible(PIDform, {"recordframe"}, recordModels.contains(letter));
    g.visible(facsetform, {"gaspompframe"}, gasModels.contains(letter));
    g.visible(calibrateform, {"SleepmodesSETbutton"}, false);
    return gate;
}

namespace {

QString gatekey(const ControlAction &a)
{
    return a.window + QLatin1Char('.') + a.control;
}

// Whether the control shows now (its own setting, whatever its window's); nothing when there is
// no such control.
std::optional<bool> controlshown(const ControlAction &a)
{
    const Form *window = shared().forms.loaded(a.window);
    if (!window)
        return std::nullopt;
    if (a.window == frmPump) {
        if (const auto &shown = shared().hooks.gatemainshown)
            return shown(a.control);
    }
    const QObject *control = window->findChild<QObject *>(a.control);
    if (!control)
        return std::nullopt;
    if (const auto *w = qobject_cast<const QWidget *>(control))
        return !w->isHidden();
    const QVariant v = control->property("Visible");
    return v.isValid() ? v.toBool() : true;
}

int loadsof(const QString &window)
{
    const Form *f = shared().forms.loaded(window);
    return f ? f->loadcount() : 0;
}

// Remembers what a control showed before the gate hid it, once per hiding.
void rememberhide(const ControlAction &a, qint16 version)
{
    PumpIdentity &p = shared().pump;
    const QString key = gatekey(a);
    // Loaded first, as the hiding does: what it showed is its loaded state.
    shared().forms.touch(a.window);
    const int loads = loadsof(a.window);
    auto it = p.gatehidden.find(key);
    if (it == p.gatehidden.end() || it->loads != loads) {
        const std::optional<bool> shown = controlshown(a);
        it = p.gatehidden.insert(key, GateHide{shown.value_or(true), version, p.gatelink, loads});
    }
    it->version = version;
    it->link = p.gatelink;
}

// Gives back what the gate hid while the version was not known, or for another pump, where
// this version does not hide it. What this pump's known version hid stays hidden.
void giveback(const std::vector<GateStep> &steps, qint16 version)
{
    if (version == 0)
        return;
    PumpIdentity &p = shared().pump;
    QSet<QString> hiddennow;
    for (const GateStep &step : steps) {
        if (const auto *a = std::get_if<ControlAction>(&step); a && a->kind == ControlAction::Visible && a->value == 0)
            hiddennow.insert(gatekey(*a));
    }
    for (auto it = p.gatehidden.begin(); it != p.gatehidden.end();) {
        if (hiddennow.contains(it.key()) || (it->version != 0 && it->link == p.gatelink)) {
            ++it;
            continue;
        }
        const qsizetype dot = it.key().indexOf(QLatin1Char('.'));
        const ControlAction a{it.key().left(dot), it.key().mid(dot + 1), ControlAction::Visible, it->shownbefore ? 1 : 0};
        // A window loaded since shows its design: nothing to give back.
        if (loadsof(a.window) == it->loads && shared().forms.isLoaded(a.window))
            applycontrolaction(a);
        it = p.gatehidden.erase(it);
    }
}

} // namespace

bool applycontrolaction(const ControlAction &a)
{
    Form *window = shared().forms.touch(a.window);
    if (!window)
        return false;
    // The main window shows its panel's model: a control hidden on the widget alone would come
    // back at the panel's next layout.
    if (a.window == frmPump && a.kind == ControlAction::Visible) {
        if (const auto &gate = shared().hooks.gatemaincontrol)
            return gate(a.control, a.value != 0);
    }
    QObject *control = window->findChild<QObject *>(a.control);
    if (!control)
        return false;
    const QSignalBlocker quiet(control);
    switch (a.kind) {
    case ControlAction::Visible:
        if (auto *w = qobject_cast<QWidget *>(control)) {
            // A control that has the keys takes them with it to its window itself, not to the
            // next control (a button a blank would click).
            const QWidget *focus = QApplication::focusWidget();
            if (a.value == 0 && focus && (focus == w || w->isAncestorOf(focus)))
                w->window()->setFocus(Qt::OtherFocusReason);
            w->setVisible(a.value != 0);
        } else
            control->setProperty("Visible", a.value != 0);
        break;
    case ControlAction::X1:
        control->setProperty("X1", a.value);
        break;
    case ControlAction::Max:
        if (auto *slider = qobject_cast<QAbstractSlider *>(control))
            slider->setMaximum(a.value);
        else
            control->setProperty("Max", a.value);
        break;
    }
    return true;
}

QString incompatiblekey()
{
    const PumpIdentity &p = shared().pump;
    return p.serialletter + QLatin1Char(':') + QString::number(p.pumpserialnr);
}

void applyfirmwarefeatures()
{
    SharedState &s = shared();
    const QString pump = incompatiblekey();
    const FeatureGate gate = firmwarefeatures(s.pump.firmwareversion, s.pump.serialletter, s.frmPump.PUMPINGMOODE,
                                              s.pump.incompatiblewarnedfor == pump);
    // The flags first: a box lets events run, and a call from inside must not warn again.
    if (gate.firmwareabove762)
        s.pump.firmwareabove762 = *gate.firmwareabove762;
    if (gate.incompatiblewarned)
        s.pump.incompatiblewarnedfor = pump;
    for (const GateStep &step : gate.steps) {
        if (const auto *box = std::get_if<GateBox>(&step)) {
            // After the layout that runs the gate, never inside it: its loop would lay out the
            // next replies under a layout that ends on top of them.
            queuebox(box->text, box->title);
            continue;
        }
        const ControlAction &a = std::get<ControlAction>(step);
        if (a.kind == ControlAction::Visible && a.value == 0)
            rememberhide(a, s.pump.firmwareversion);
        else if (a.kind == ControlAction::Visible)
            s.pump.gatehidden.remove(gatekey(a));
        if (!applycontrolaction(a)) {
            qCWarning(lcCore).noquote() << "feature gate:" << (s.forms.isRegistered(a.window) ? "no control" : "no window for")
                                        << a.window + QLatin1Char('.') + a.control;
        }
    }
    giveback(gate.steps, s.pump.firmwareversion);
}

void forgetfirmware()
{
    PumpIdentity &p = shared().pump;
    p.firmwareversion = 0;
    ++p.gatelink;
    applyfirmwarefeatures();
}

} // namespace core
