// The pump identity ("re 80 8"): serial number and model code, the twelve model flags the whole
// monitor reads, the model texts, the dewar type, the factory window's model box and the main
// window's pump picture for the model.

#include "identity.h"

#include "branches.h"
#include "decoding.h"

#include "panelmodel.h"
#include "picture.h"
#include "scales.h"
#include "timers.h"

#include "energyform.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <algorithm>
#include <array>

namespace replydecoder {

namespace {

using F = core::FrmPumpState;

// The calibration window's "modes" texts, shared by several rows of the table; a row with nullptr
// here leaves that window's label as it stands.
const char *const ModesToF = "This pump can work in mode 0 to F";
const char *const ModesToC = "This pump can work in mode 0 to C";
const char *const ModesTo7 = "This pump can work in mode 0 to 7";

// In the order codes are compared.
const std::array<ModelRow, 19> Models = {{
    {QLatin1Char('F'), "#P42 20", " Model #P42 N2 pump", &F::GASPUMP, false, ModesToF, false, false},
    {QLatin1Char('E'), "#P41 20", " Model #P41 N2 pump", &F::GASPUMP, false, ModesToC, false, false},
    {QLatin1Char('D'), "#P40 20", " Model #P40 N2 pump", &F::GASPUMP, false, ModesTo7, false, false},
    {QLatin1Char('C'), "#R62 20", " Model #R62 LN2 pump", nullptr, false, ModesToF, false, false},
    {QLatin1Char('B'), "#R61 20", " Model #R61 LN2 pump", nullptr, false, ModesToC, false, false},
    {QLatin1Char('A'), "#R60 20", " Model #R60 LN2 pump", nullptr, false, ModesTo7, false, false},
    {QLatin1Char('7'), "#P50 20", " Model #P50 N2 pump", &F::GASPUMP, false, ModesToF, false, false},
    {QLatin1Char('8'), "#P51 20", " Model #P51 N2 pump", &F::GASPUMP, false, ModesToF, false, false},
    {QLatin1Char('9'), "#P52 20", " Model #P52 N2 pump", &F::GASPUMP, false, ModesToF, false, false},
    {QLatin1Char('1'), "#M20 20", " Model #M20 LN2 pump", &F::ISM20, true, nullptr, true, false},
    {QLatin1Char('2'), "#M21 20", " Model #M21 LN2 pump", &F::ISM21, true, nullptr, true, false},
    {QLatin1Char('3'), "#M22 20", " Model #M22 LN2 pump", &F::ISM22, true, nullptr, true, false},
    {QLatin1Char('4'), "#M23 20", " Model #M23 LN2 pump", &F::ISM23, true, nullptr, true, true},
    {QLatin1Char('5'), "#M24 20", " Model #M24 LN2 pump", &F::ISM24, true, nullptr, true, false},
    {QLatin1Char('6'), "#M25 20", " Model #M25 LN2 pump", &F::ISM25, true, nullptr, true, false},
    {QLatin1Char('G'), "#M26 20", " Model #M26 LN2 pump", &F::ISM26, true, nullptr, true, true},
    {QLatin1Char('H'), "#L30 20", " Model #L30 Ar/LN2 pump", &F::ISL30, false, nullptr, false, false},
    {QLatin1Char('I'), "#M27 20", " Model #M27 LN2 pump", &F::ISM27, false, nullptr, false, false},
    {QLatin1Char('J'), "#L31 20", " Model #L31 LN2 pump", &F::ISL31, false, nullptr, false, false},
}};

// Lowers all twelve model flags, ISM00 among them, so that decodePumpSerial can raise only the one
// for the present code; for a code outside the table every flag stays false.
void clearflags(F &f)
{
    for (bool F::*flag : {&F::GASPUMP, &F::ISM00, &F::ISM20, &F::ISM21, &F::ISM22, &F::ISM23, &F::ISM24, &F::ISM25,
                          &F::ISM26, &F::ISL30, &F::ISM27, &F::ISL31})
        f.*flag = false;
}

// The value of a hexadecimal digit, -1 for any other character.
int hexdigit(QChar c)
{
    // QString::toInt in base 16 takes either case, so 'b' and 'B' give 11, while 'G' or an empty
    // cell fails and gives -1.
    bool ok = false;
    const int d = QString(c).toInt(&ok, 16);
    return ok ? d : -1;
}

// Cup and line rules.
class Mimic {
public:
    // Collects the mimic's property writes without touching the panel; the vector is the caller's
    // and must outlive this object. Writes go in call order, and applymimic replays them in that
    // order, so a later write to the same property wins.
    explicit Mimic(std::vector<MimicWrite> &out) : writes(out) {}
    std::vector<MimicWrite> &writes;

    // For fixed control names; the QString overload below serves names built by panel::indexed.
    void set(const char *control, MimicWrite::What what, double value)
    {
        writes.push_back({QLatin1String(control), what, value, QString()});
    }
    void set(const QString &control, MimicWrite::What what, double value)
    {
        writes.push_back({control, what, value, QString()});
    }
    // Visible is stored as 1 here; applymimic shows a control for any nonzero value, and ruleF
    // writes 0 to hide one.
    void show(const char *control) { set(control, MimicWrite::Visible, 1); }
    void caption(const char *control, const QString &text)
    {
        writes.push_back({QLatin1String(control), MimicWrite::Caption, 0, text});
    }
    // Writes Top before Height; the callers choose top so that top plus height ends at the cup's
    // bottom, 6375 in most rules and 6370 in ruleA.
    void cup(double top, double height)
    {
        set("bakjelevel", MimicWrite::Top, top);
        set("bakjelevel", MimicWrite::Height, height);
    }
};

// The callers pass constant bounds with low below high, as std::clamp requires.
double clamped(double v, double low, double high)
{
    return std::clamp(v, low, high);
}

// A: the M20's cup follows its refill timer.
void ruleA(Mimic &x, const QString &timpre, const QString &timcur, M20Memory &memory)
{
    // Moves the M20's shapes and lines to their fixed places before the cup is sized.
    x.set("Shape9", MimicWrite::Left, 6360);
    x.set("Shape21", MimicWrite::Left, 6360);
    x.show("Shape21");
    x.set(panel::indexed("line30", 4), MimicWrite::X1, 6360);
    x.set("Line24", MimicWrite::X1, 6360);
    x.set("Line24", MimicWrite::X2, 6360);
    x.show("Line24");
    x.set("Line40", MimicWrite::X1, 6660);
    x.set("Line40", MimicWrite::X2, 6660);
    x.set("Line41", MimicWrite::X1, 6780);
    x.set("Line41", MimicWrite::X2, 6660);
    x.set("Line39", MimicWrite::X2, 6660);
    x.set("bakjelevel", MimicWrite::Width, 1625);
    x.show("Shape22");
    x.show("levelcalclabel");
    // A drop in the timer's minutes below the last reply's means the timer started anew, so the
    // previous preset and current texts are captioned before memory is overwritten.
    const qint32 minutes = panel::getminuten(timcur);
    if (minutes < memory.lasttimcurminutes) {
        x.caption("vorigetijdlabel", QStringLiteral("previous  ") + memory.lasttimpretext + QStringLiteral("  ") + memory.lasttimcurtext);
        x.show("vorigetijdlabel");
    }
    // Stored on every call, so the next identity reply compares with this one.
    memory.lasttimpretext = timpre;
    memory.lasttimcurtext = timcur;
    memory.lasttimcurminutes = minutes;
    // Height falls from 780 at 0 minutes to 30 at 3300; at 1650 minutes it is 750 - 375 + 30 = 405
    // and the top 6370 - 405 = 5965. Past about 3410 minutes it would drop below 5 and is held
    // there.
    float h = 750 - float(minutes) / 3300 * 750 + 30;
    if (h < 5)
        h = 5;
    x.cup(6370 - double(h), double(h));
}

// B and E: the cup shows the main sensor's distance to a set point.
void setpointcup(Mimic &x, double difference)
{
    // Ten units per degree, clamped to -80..710: a difference of 20 gives top 5790 and height 585,
    // one of -10 clamps to top 5510, and one of 100 clamps to top 6300 with height 75.
    const double top = 5590 + clamped(difference * 10, -80, 710);
    x.cup(top, 6375 - top);
    x.show("bakjelevel");
}

// C: the M22's cup follows the extra sensor.
void ruleC(Mimic &x, double extra)
{
    x.set("Shape9", MimicWrite::Left, 6060);
    x.set(panel::indexed("line30", 4), MimicWrite::X1, 6060 + 200);
    // Readings of -48 and above leave the cup at top 6300; -100 gives 52 × 7.5 = 390 and top 5910;
    // below about -174.7 the 950 limit holds the top at 5350.
    const double top = 6300 - clamped((extra + 48) * -7.5, 0, 950);
    x.cup(top, 6375 - top);
}

// D: the cup shows the timer's progress.
void ruleD(Mimic &x, const QString &timpre, const QString &timcur)
{
    // Progress is current over preset minutes, plus 40, capped at 700: a preset of 60 with 30 gone
    // gives 390 and top 5910.
    const double preset = panel::getminuten(timpre);
    const double current = panel::getminuten(timcur);
    const double top = 6300 - std::min(700 * current / preset + 40, 700.0);
    x.cup(top, 6375 - top);
    x.show("levelcalclabel");
}

// E: from firmware 860 on, the set point is taken from the snTEMcomp sensor, before that from
// snTempSetpoint; the injection and auto-height labels are shown as well.
void ruleE(Mimic &x, qint16 firmware, const std::function<double(int)> &reading)
{
    setpointcup(x, reading(snMain) - reading(firmware >= 860 ? snTEMcomp : snTempSetpoint));
    x.show("injlevellabel");
    x.show("autoheightlabel");
}

// F: the feeding line ends at the dewar's top for a gas pump, in the liquid otherwise.
void ruleF(Mimic &x, const F &f)
{
    // Two of the indexed Line1 and Line54 controls get their end points here; the gas branch also
    // hides the feeding-height label.
    const QString line1 = panel::indexed("Line1", 0), line1b = panel::indexed("Line1", 1);
    const QString line54 = panel::indexed("Line54", 8), line54b = panel::indexed("Line54", 9);
    if (f.GASPUMP) {
        x.set(line1, MimicWrite::Y2, 3155);
        x.set(line1b, MimicWrite::Y2, 3155);
        x.set("Line14", MimicWrite::Y2, 3155);
        x.set(line54, MimicWrite::Y1, 4000);
        x.set(line54b, MimicWrite::Y2, 4000);
        x.set("feedingheightlabel", MimicWrite::Visible, 0);
    } else {
        x.set(line1, MimicWrite::Y2, 6675);
        x.set(line1b, MimicWrite::Y2, 6615);
        x.set("Line14", MimicWrite::Y2, 6615);
        x.set(line54, MimicWrite::Y1, 6615);
        x.set(line54b, MimicWrite::Y2, 6615);
    }
}

} // namespace

// A linear search in table order; the first row with the code is returned.
const ModelRow *modelrow(QChar code)
{
    for (const ModelRow &row : Models) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

// Characters 8–9 and 11–12 are joined and read as decimal up to the first non-digit: "12" and "34"
// give 1234, while "1A" and "34" give 1. A short identity yields fewer characters, and none gives
// 0; four digits always fit in qint16.
qint16 serialnumber(const QString &identity)
{
    const QString pairs = identity.mid(8, 2) + identity.mid(11, 2);
    qint16 n = 0;
    for (QChar c : pairs) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        n = qint16(n * 10 + (c.unicode() - '0'));
    }
    return n;
}

void mimiclayout(const F &f, qint16 firmware, const QString &timpre, const QString &timcur, M20Memory &memory,
                 const std::function<double(int)> &reading, std::vector<MimicWrite> &writes)
{
    Mimic x(writes);
    // Working mode 6 starts from the set-point cup, without the M20's timer cup; the M00
    // models' own rules follow in either case.
    const bool mode6 = f.PUMPINGMOODE == 6;
    // Only working mode 6 or an M00 pump gets a cup rule; every other pump gets just ruleF. M23
    // and M25 share ruleD, and M24 has no cup rule. For an M26 in mode 6 the set-point cup is
    // written twice, and ruleE's later writes win.
    if (mode6 || f.ISM00) {
        if (!mode6 && f.ISM20)
            ruleA(x, timpre, timcur, memory);
        if (mode6 || f.ISM21)
            setpointcup(x, reading(snMain) - reading(snTempSetpoint));
        if (f.ISM22)
            ruleC(x, reading(snextra));
        if (f.ISM23)
            ruleD(x, timpre, timcur);
        if (f.ISM25)
            ruleD(x, timpre, timcur);
        if (f.ISM26)
            ruleE(x, firmware, reading);
    }
    // Always last, whatever the mode, so the lines are laid out even when no cup rule applies.
    ruleF(x, f);
}

// Replays the writes in order. X1 and X2 read the line's present end points at each write and keep
// the other three, so an X1 write followed by an X2 write on the same line both take effect.
void applymimic(panel::PanelModel &m, const std::vector<MimicWrite> &writes)
{
    for (const MimicWrite &w : writes) {
        const panel::Control &c = m.at(w.control);
        switch (w.what) {
        case MimicWrite::Left:
            m.setLeft(w.control, w.value);
            break;
        case MimicWrite::Top:
            m.setTop(w.control, w.value);
            break;
        case MimicWrite::Width:
            m.setWidth(w.control, w.value);
            break;
        case MimicWrite::Height:
            m.setHeight(w.control, w.value);
            break;
        case MimicWrite::X1:
            m.setLine(w.control, w.value, c.y1, c.x2, c.y2);
            break;
        case MimicWrite::X2:
            m.setLine(w.control, c.x1, c.y1, w.value, c.y2);
            break;
        case MimicWrite::Y1:
            m.setY1(w.control, w.value);
            break;
        case MimicWrite::Y2:
            m.setY2(w.control, w.value);
            break;
        case MimicWrite::Visible:
            m.setVisible(w.control, w.value != 0);
            break;
        case MimicWrite::Caption:
            m.setText(w.control, w.text);
            break;
        }
    }
}

void decodePumpSerial(Context &c)
{
    core::SharedState &s = core::shared();
    core::FrmPumpState &f = s.frmPump;
    panel::PanelModel &m = c.main;

    // Fewer than 16 characters leaves everything unchanged, since the serial label takes
    // characters 2 through 15.
    const QString identity = totext(c.PumpSerialNumber());
    if (identity.size() < 16)
        return;
    s.pump.pumpserialnr = serialnumber(identity);
    const QString previous = s.pump.serialletter;
    s.pump.serialletter = identity.left(1);
    // The energy form's automatic setting runs only when the letter changes to G, not on every
    // reply of a G pump.
    if (s.pump.serialletter != previous && s.pump.serialletter == QLatin1String("G"))
        core::energyformautomatic();
    // The model the windows show, also after a link made anew (which forgets the letter read).
    const QString &shown = f.modelshown;
    // A model switch needs a model shown before, a different letter and a code found in the table.
    // The datalog box is read before the reset clears it, and that value is passed to the hook.
    if (!shown.isEmpty() && s.pump.serialletter != shown && modelrow(identity.at(0))) {
        // Another model on the line (a COM port change, another pump behind it): nothing the
        // last model laid out or started stays. A code outside the table changes nothing.
        const bool datalog = m.value(QStringLiteral("autorecordcheck")) != 0;
        panel::resetmodelcontrols(m);
        s.calibrateform.thispumpkanmodeslabel.clear();
        // While this is set, the pressure scale below is not taken from txtFlowP.
        f.pressurescaleawaited = true;
        if (s.hooks.lastmodelgone)
            s.hooks.lastmodelgone(datalog);
    }

    // The dewar type is the hexadecimal digit at position 21; a shorter identity or a non-hex
    // character gives 0.
    const int dewar = identity.size() >= 22 ? hexdigit(identity.at(21)) : -1;
    s.pump.dewartype = qint16(dewar < 0 ? 0 : dewar);
    need(panel::setdewartype(m));

    // Only a positive flow text sets the scale; zero or an unreadable text leaves it as it is.
    const double flow = leadingnumber(m.text(QStringLiteral("txtFlowP")));
    if (flow > 0 && !f.pressurescaleawaited) {
        qint16 scaleflow = toint16(flow);
        need(panel::setpressurescale(m, scaleflow));
    }

    // Flags are cleared on every reply, so an unknown code ends with no model flag set, while
    // modelshown and the texts keep the last known model.
    clearflags(f);
    if (const ModelRow *row = modelrow(identity.at(0))) {
        f.modelshown = s.pump.serialletter;
        if (row->flag)
            f.*(row->flag) = true;
        f.ISM00 = row->m00;
        // The row's prefix is followed by identity characters 2 through 15.
        m.setText(QStringLiteral("serialnumberlabel"), QLatin1String(row->prefix) + identity.mid(2, 14));
        m.setText(QStringLiteral("PumpInfoBox"), s.frmPump.manuf + QLatin1String(row->info));
        if (row->modecaption)
            s.calibrateform.thispumpkanmodeslabel = QLatin1String(row->modecaption);
        if (row->hideextinput)
            m.setVisible(QStringLiteral("extinputframe"), false);
        if (row->datalog)
            m.setValue(QStringLiteral("autorecordcheck"), 1);
    }

    // The factory window's model box and label follow the identity only while the box is not being
    // edited and held(14) is false; the mode override is set whenever the box is not being edited.
    if (!s.tools.pumpmodelboxedit) {
        if (!held(14)) {
            s.facsetform.pumpmodellabel = m.text(QStringLiteral("PumpInfoBox"));
            s.facsetform.pumpmodelbox = s.pump.serialletter;
        }
        core::setmodeoverrule();
    }

    // A reading that fails ends the layout; what the rules set before it is shown.
    M20Memory memory{f.lasttimpretext, f.lasttimcurtext, f.lasttimcurminutes};
    // Each call reads a sensor's temperature text and keeps its leading number; a failing reading
    // throws Failure.
    const auto reading = [&c](int sensor) { return leadingnumber(totext(c.ADC(sensor, rsTemprature))); };
    std::vector<MimicWrite> writes;
    try {
        mimiclayout(f, s.pump.firmwareversion, m.text(QStringLiteral("txtTimPre")), m.text(QStringLiteral("txtTimCur")),
                    memory, reading, writes);
    } catch (const Failure &) {
        // The partial writes are applied before the failure goes on to the caller, so the rules
        // already run stay visible.
        applymimic(m, writes);
        throw;
    }
    f.lasttimpretext = memory.lasttimpretext;
    f.lasttimcurtext = memory.lasttimcurtext;
    f.lasttimcurminutes = memory.lasttimcurminutes;
    applymimic(m, writes);
}

} // namespace replydecoder
