/*
 * Turns the timer boxes' texts into pump values and commands, and runs the three Set writers
 * together with the refresh holds around editing. Each writer reads its box and refuses or
 * converts the text through splitrefill and refillvalue, Calc_Minutes or repeatwrite. It then
 * sends the commands, shows the box's placeholder and releases the box's refresh item so that the
 * pump's value comes back. The refill and repeat boxes share refresh item 7, and the long-pump box
 * uses item 1. edithold holds these items while the user edits, and KeptEdits carries held texts
 * over a start-up.
 */
#include "timers.h"

#include "numbers.h"
#include "statusdisplay.h"
#include "vbnumbers.h"

#include "commands.h"
#include "driverenums.h"
#include "driverlink.h"
#include "pumpdriver.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include <QRegularExpression>

#include <cmath>

namespace panel {

namespace {

const QString TimPreBox = QStringLiteral("txtTimPre");
const QString RepeatBox = QStringLiteral("repeattimebox");
const QString LongPumpBox = QStringLiteral("longpumpbox");
const QString RefillPlaceholder = QStringLiteral("-----");
const QString RepeatPlaceholder = QStringLiteral("----");
const QString LongPumpPlaceholder = QStringLiteral("busy");
// Caps a refill text's value (minutes, or seconds on the M24) before conversion: a larger value is
// refused, not clamped.
constexpr double LargestRefill = 32000;

// The three parts of a refill text, as the user typed them (trimmed), and what is left of
// the text when no separator split it.
struct RefillParts {
    QString days, hours, minutes, rest;
};

// Returns s up to the first separator, or the whole of s when there is none.
QString between(const QString &s, QChar separator)
{
    const qsizetype i = s.indexOf(separator);
    return i < 0 ? s : s.left(i);
}

// Splits at the first ":" into a front and the minutes (up to a second ":"), then splits the front
// at "-" into days and hours; a second "-" also ends the hours and starts the minutes. Example "2
// - 05:20": minutes "20", front "2 - 05", days "2", hours "05". A text with neither separator
// stays unsplit and becomes the minutes when numeric accepts it, as with "90".
RefillParts splitrefill(const QString &text)
{
    RefillParts p;
    QString s = text.trimmed();
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    bool split = true;
    if (colon >= 0) {
        p.minutes = between(s.mid(colon + 1), QLatin1Char(':'));
        s = s.left(colon);
    } else if (!s.contains(QLatin1Char('-'))) {
        split = false;
    }
    if (split) {
        const qsizetype dash = s.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            // With ":" but no "-", as in "05:20", the front is the hours field, which on the M24's
            // mm:ss holds the minutes.
            p.hours = s;
        } else {
            p.days = s.left(dash);
            p.hours = s.mid(dash + 1);
            if (const qsizetype further = p.hours.indexOf(QLatin1Char('-')); further >= 0) {
                p.minutes = between(p.hours.mid(further + 1), QLatin1Char('-'));
                p.hours = p.hours.left(further);
            }
        }
    }
    p.days = p.days.trimmed();
    p.hours = p.hours.trimmed();
    p.minutes = p.minutes.trimmed();
    // rest keeps the front (the whole trimmed text when nothing split it), so refillwrite can
    // recognise "off".
    p.rest = s;
    if (p.days.isEmpty() && p.hours.isEmpty() && p.minutes.isEmpty() && numeric(s))
        p.minutes = s.trimmed();
    return p;
}

// In minutes mode a day counts 1440 and an hour 60. On the M24 the result is in seconds, so the
// days field counts 3600 and the hours field 60. Example "2 - 05:20" in minutes mode: 2*1440 +
// 5*60 + 20 = 3200.
double refillvalue(const RefillParts &p, bool ISM24)
{
    const double d = core::valoftext(p.days), h = core::valoftext(p.hours), mi = core::valoftext(p.minutes);
    return ISM24 ? d * 3600 + h * 60 + mi : d * 1440 + h * 60 + mi;
}

// Accepts only unsigned decimals such as "12", "1.5", "3." or ".5", so refillwrite refuses parts
// like "+5" or "1e3".
bool plainnumber(const QString &part)
{
    static const QRegularExpression number(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
    return number.match(part).hasMatch();
}

// Keeps only the low 8 bits, as two lower-case digits: 320 (0x140) gives "40", and 320 >> 8 gives
// "01".
QString hexbyte(qint32 v)
{
    return QStringLiteral("%1").arg(v & 0xff, 2, 16, QLatin1Char('0'));
}

// Has no padding: 90 gives "5a" and 0 gives "0".
QString hexnumber(double v)
{
    return QString::number(qint64(wholenumber(v)), 16);
}

} // namespace

// Values below the mode's floor are raised first: to 0 with ISM23, where 0 means off, otherwise to
// 1. The result has at least four zero-padded lower-case digits, so 3200 gives "0c80". When clng
// cannot convert the value, the fixed "00001" comes back.
QString Calc_Minutes(const QString &text, bool ISM23, bool ISM24)
{
    double value = refillvalue(splitrefill(text), ISM24);
    if (ISM23) {
        if (value < 0)
            value = 0;
    } else if (value < 1) {
        value = 1;
    }
    const core::Expected<qint32> whole = clng(value);
    if (!whole.ok())
        return QStringLiteral("00001");
    return QStringLiteral("%1").arg(quint32(*whole), 4, 16, QLatin1Char('0'));
}

// Reads by its separators when a "-" after the first character is followed by ":", taking two
// minute digits after the colon. Otherwise it reads fixed places: day at 0, hours at 4-5 and
// minutes at 7-8, which fits a one-digit day. "2 - 05:20" gives 2*1440 + 5*60 + 20 = 3200 either
// way.
qint32 getminuten(const QString &tijddd)
{
    if (tijddd.size() < 9)
        return 1;
    const qsizetype dash = tijddd.indexOf(QLatin1Char('-'));
    const qsizetype colon = tijddd.indexOf(QLatin1Char(':'), dash + 1);
    double minutes;
    if (dash > 0 && colon > dash) {
        minutes = core::valoftext(tijddd.left(dash)) * 1440 + core::valoftext(tijddd.mid(dash + 1, colon - dash - 1)) * 60
                + core::valoftext(tijddd.mid(colon + 1, 2));
    } else {
        minutes = core::valoftext(tijddd.left(1)) * 1440 + core::valoftext(tijddd.mid(4, 2)) * 60
                + core::valoftext(tijddd.mid(7, 2));
    }
    // A failed conversion, 0 and negative totals all become 1.
    const core::Expected<qint32> m = clng(minutes);
    if (!m.ok() || *m <= 0)
        return 1;
    return *m;
}

// Checks the text before anything is written, and a Refused result carries only the message. The
// range quoted to the user is picked by mode, with the M24 tested first.
RefillWrite refillwrite(const QString &text, bool ISM23, bool ISM24)
{
    RefillWrite w;
    const QString range = ISM24 ? QStringLiteral("from 00:30 to 59:00 (minutes:seconds, mm:ss)")
                        : ISM23 ? QStringLiteral("from 0 - 00:00 (off) to 22 - 05:20 (d - hh:mm), 32000 minutes at most")
                                : QStringLiteral("from 0 - 00:01 to 22 - 05:20 (d - hh:mm), 1 to 32000 minutes");
    const QString refused = QStringLiteral("refill time \"") + text.trimmed()
                          + QStringLiteral("\" not written: the pump takes ") + range;
    const RefillParts parts = splitrefill(text);
    // "off" counts only with ISM23, only as the whole unsplit text, and in any letter case.
    const bool off = ISM23 && parts.rest.trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) == 0;
    bool readable = !off;
    bool anynumber = false;
    // Every typed part must be a plain number and at least one part must be there, so an empty box
    // or letters are refused.
    for (const QString &part : {parts.days, parts.hours, parts.minutes}) {
        if (part.isEmpty())
            continue;
        anynumber = true;
        readable = readable && plainnumber(part);
    }
    // The 32000 test uses the unclamped value, which is in seconds on the M24. An M24 value that
    // passes here but lies outside 30 to 3540 seconds is clamped below, not refused.
    if (!off && (!readable || !anynumber || refillvalue(parts, ISM24) > LargestRefill)) {
        w.message = refused;
        return w;
    }

    // The value as the pump's 16-bit word reads four hexadecimal digits.
    const QString hex = Calc_Minutes(text, ISM23, ISM24);
    qint32 n = hex.toInt(nullptr, 16);
    // A text of four digits is read as a signed 16-bit word, so "8000" and above turn negative and
    // are then raised to the floor. Longer texts keep their value.
    if (hex.size() <= 4)
        n = qint16(quint16(n));
    if (ISM23) {
        if (n < 0)
            n = 0;
    } else if (n < 1) {
        n = 1;
    }
    // The M24 gets four byte writes, low then high: 312/313 with wm and 122/123 with we. For 320
    // seconds they are "wm 312 40", "wm 313 01", "we 122 40" and "we 123 01". Other pumps get the
    // value through settimer.
    if (ISM24) {
        n = std::clamp(n, 30, 3540);
        w.kind = RefillWrite::Commands;
        const QString lo = hexbyte(n), hi = hexbyte(n >> 8);
        w.commands = {QStringLiteral("wm 312 ") + lo, QStringLiteral("wm 313 ") + hi, QStringLiteral("we 122 ") + lo,
                      QStringLiteral("we 123 ") + hi};
    } else {
        w.kind = RefillWrite::SetTimer;
    }
    w.value = qint16(n);
    return w;
}

// A text without "-" is taken as minutes and rewritten as hours and minutes for the box, so 90
// gives hours 1 and minutes 30. The total 60*hours + minutes is clamped to 3..5940 and split into
// bytes: 90 gives lo "5a" and hi "0".
RepeatWrite repeatwrite(const QString &text)
{
    RepeatWrite w;
    QString box = text;
    if (!box.contains(QLatin1Char('-'))) {
        const double v = core::valoftext(box);
        // !(v > 0) also catches NaN, besides 0 and negatives.
        if (!(v > 0)) {
            box = QStringLiteral("00 - 01");
        } else {
            const double hours = std::trunc(wholenumber(v) / 60);
            const double minutes = v - 60 * hours;
            auto str = [](double x) { return (x >= 0 ? QStringLiteral(" ") : QString()) + plain(x); };
            box = str(hours) + QStringLiteral(" - ") + str(minutes);
        }
        w.boxtext = box;
    }
    // When the text already held a "-", boxtext stays empty and the box is not rewritten.
    const qsizetype p = box.indexOf(QLatin1Char('-'));
    double total = 60 * core::valoftext(box.left(p)) + core::valoftext(box.mid(p + 1));
    total = std::clamp(total, 3.0, 5940.0);
    const double hi = std::trunc(wholenumber(total) / 256);
    const double lo = total - 256 * hi;
    w.minutes = qint32(wholenumber(total));
    w.commands = {QStringLiteral("wm 310 ") + hexnumber(lo), QStringLiteral("wm 311 ") + hexnumber(hi),
                  QStringLiteral("we 120 ") + hexnumber(lo), QStringLiteral("we 121 ") + hexnumber(hi)};
    return w;
}

QStringList longpumpwrite(const QString &text)
{
    const QString x = hexnumber(core::valoftext(text));
    return {QStringLiteral("we 1c5 ") + x, QStringLiteral("wm 13c ") + x};
}

// Only the three timer boxes are handled. A held item keeps refresh from overwriting the box
// during editing, and losing focus asks for a refresh soon.
void edithold(PanelModel &m, const QString &box, EditEvent event)
{
    if (box == LongPumpBox) {
        // Above 255 becomes "255" and below 1 becomes " off". keepbusy is set only on a change
        // event, so the "busy" placeholder survives changes but not losing focus.
        auto limits = [&](bool keepbusy) {
            const QString text = m.text(box);
            const double v = core::valoftext(text);
            if (v > 255)
                m.setText(box, QStringLiteral("255"));
            else if (v < 1 && !(keepbusy && text == LongPumpPlaceholder))
                m.setText(box, QStringLiteral(" off"));
        };
        switch (event) {
        case EditEvent::GotFocus:
            core::holdrefresh(1);
            break;
        case EditEvent::KeyPress:
            // A keystroke alone does not hold item 1; the change it makes does.
            break;
        case EditEvent::Change:
            core::holdrefresh(1);
            limits(true);
            break;
        case EditEvent::LostFocus:
            limits(false);
            core::refreshsoon(1);
            break;
        }
        return;
    }
    if (box != TimPreBox && box != RepeatBox)
        return;
    switch (event) {
    case EditEvent::GotFocus:
    case EditEvent::KeyPress:
        core::holdrefresh(7);
        break;
    case EditEvent::Change:
        // Both placeholders contain "---", so writing one into the box does not hold item 7; only
        // text the user makes does.
        if (!m.text(box).contains(QLatin1String("---")))
            core::holdrefresh(7);
        break;
    case EditEvent::LostFocus:
        core::refreshsoon(7);
        break;
    }
}

// Shows ten frames, from one to ten bars, with nine waits of a tenth of a second between them.
void buttonanimation(PanelModel &m, const QString &button)
{
    const QString saved = m.text(button);
    QString caption = QStringLiteral("|");
    m.setText(button, caption);
    while (caption.size() < 10) {
        core::waittenth();
        caption.prepend(QLatin1Char('|'));
        m.setText(button, caption);
    }
    m.setText(button, saved);
}

// Keeps a box's text only while its item is held (counter above 0) and the box shows more than its
// placeholder. The items match edithold: 7 for refill and repeat, 1 for long pump.
KeptEdits::KeptEdits(PanelModel &m) : m_panel(m)
{
    const core::SharedState &s = core::shared();
    const auto keep = [&](const QString &box, int item, const QString &placeholder) {
        const QString text = m.text(box);
        if (s.refresh.refreshcounters[item] > 0 && text != placeholder)
            m_kept.append({box, text});
    };
    keep(TimPreBox, 7, RefillPlaceholder);
    keep(RepeatBox, 7, RepeatPlaceholder);
    keep(LongPumpBox, 1, LongPumpPlaceholder);
}

KeptEdits::~KeptEdits()
{
    // Set as typed: the change holds the box's item again, as a keystroke does.
    for (const auto &[box, text] : m_kept) {
        // Writes back only a box whose text changed meanwhile.
        if (m_panel.text(box) != text)
            m_panel.setText(box, text);
    }
}

// The placeholder goes in before item 7 is released, and the preset is then read straight from the
// driver and handed to TimPre. A refused text leaves the box as typed and releases the hold.
void doeschrijfrefilltime(PanelModel &m)
{
    const core::FrmPumpState &f = core::shared().frmPump;
    const QString text = m.text(TimPreBox);
    if (text == RefillPlaceholder) {
        // Nothing will come back to replace it without a link: "Set" says why it does nothing.
        if (!core::driver())
            core::tellnolink(f.ISM24 ? QStringLiteral("wm 312") : QStringLiteral("we 50"));
        return;
    }
    const RefillWrite w = refillwrite(text, f.ISM23, f.ISM24);
    if (w.kind == RefillWrite::Refused) {
        core::corebox(w.message, QStringLiteral("Kaliver"));
        core::releaserefresh(7);
        return;
    }
    // Without a link nothing goes and nothing comes back: told, the text stays as typed.
    const bool linked = core::driver() != nullptr;
    if (w.kind == RefillWrite::Commands) {
        for (const QString &c : w.commands)
            core::sendpumpcommand(c);
    } else {
        core::settimer(w.value);
    }
    if (!linked)
        return;
    m.setText(TimPreBox, RefillPlaceholder);
    buttonanimation(m, QStringLiteral("refilltimebutton"));
    core::releaserefresh(7);
    if (core::PumpDriver *d = core::driver()) {
        const core::Expected<QVariant> preset = d->PumpTimer(trTimerPreset);
        if (preset.ok())
            TimPre(m, preset->toString());
    }
}

// Unlike the refill writer, the box may be rewritten in hours and minutes before sending, and the
// animation runs before the placeholder goes in. On the M24 the value is read back with "rm 310
// 8".
void doeschrijfrepeattime(PanelModel &m)
{
    if (m.text(RepeatBox) == RepeatPlaceholder) {
        if (!core::driver())
            core::tellnolink(QStringLiteral("wm 310"));
        return;
    }
    const RepeatWrite w = repeatwrite(m.text(RepeatBox));
    if (w.boxtext)
        m.setText(RepeatBox, *w.boxtext);
    const bool linked = core::driver() != nullptr;
    for (const QString &c : w.commands)
        core::sendpumpcommand(c);
    if (!linked)
        return;
    buttonanimation(m, QStringLiteral("setrepeattimebutton"));
    m.setText(RepeatBox, RepeatPlaceholder);
    core::releaserefresh(7);
    if (core::shared().frmPump.ISM24)
        core::sendpumpcommand(QStringLiteral("rm 310 8"));
}

// After writing, item 1 is released and read once through readpumpitem so the box gets the pump's
// value.
void doelongpump(PanelModel &m)
{
    if (m.text(LongPumpBox) == LongPumpPlaceholder) {
        if (!core::driver())
            core::tellnolink(QStringLiteral("we 1c5"));
        return;
    }
    const bool linked = core::driver() != nullptr;
    for (const QString &c : longpumpwrite(m.text(LongPumpBox)))
        core::sendpumpcommand(c);
    if (!linked)
        return;
    m.setText(LongPumpBox, LongPumpPlaceholder);
    buttonanimation(m, QStringLiteral("setlongpumpbutton"));
    core::releaserefresh(1);
    qint16 item = 1;
    core::readpumpitem(item);
}

} // namespace panel
