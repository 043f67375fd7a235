/*
 * Turns the pump's status replies into the main window's display and into shared state. Each entry
 * point parses its reply text itself and returns early, changing nothing, when the text is not a
 * number; rounding or driver errors come back as a status. PStatTxt and AlarmTxt both write
 * frmPump.alarmm, so whichever runs later wins. Both call steplevelresetcount, whose count lives
 * in the shared live values, so reports from either add up.
 */
#include "statusdisplay.h"

#include "bars.h"
#include "numbers.h"
#include "picture.h"
#include "vbnumbers.h"

#include "driverenums.h"
#include "driverlink.h"
#include "pumpdriver.h"
#include "sharedstate.h"

namespace panel {

namespace {

const QString crlf = QStringLiteral("\r\n");

// The whole-number value of a numeric text, as a 16-bit integer.
core::Expected<std::optional<qint16>> integer16(const QString &text)
{
    const std::optional<double> v = numeric(text);
    if (!v)
        return std::optional<qint16>();
    const core::Expected<qint16> i = core::roundtoint16(*v);
    if (!i.ok())
        return i.error();
    return std::optional<qint16>(*i);
}

// A timer text without its last three characters (":ss").
bool withoutseconds(const QString &text, QString *shown)
{
    if (text.size() < 3)
        return false;
    *shown = text.left(text.size() - 3);
    return true;
}

} // namespace

void steplevelresetcount(PanelModel &m)
{
    core::LiveValues &live = core::shared().live;
    ++live.levelresetcount;
    // Reports 1 to 16 change nothing; the 17th resets the count to 0 and restores the filling's
    // top and height.
    if (live.levelresetcount > 16) {
        live.levelresetcount = 0;
        m.setTop(QStringLiteral("ln2levelok"), 6555);
        m.setHeight(QStringLiteral("ln2levelok"), 180);
    }
}

core::Status PStatTxt(PanelModel &m, QString &text)
{
    const auto parsed = integer16(text);
    if (!parsed.ok())
        return parsed.error();
    if (!*parsed)
        return {};
    // For example, a text that rounds to 18 (0x12) shows standby with the LED on pumping, and 0x20
    // alone shows sleep.
    const qint16 s = **parsed;
    text = QString::number(s);

    core::SharedState &st = core::shared();
    core::LiveValues &live = st.live;
    live.pumpstatusregister = s;

    // With bit 0x04 set the valve counts as blocked and only the blocked symbol shows; with it
    // clear, the open valve and its arrow show.
    live.valvestate = (s & 0x04) ? 0 : 1;
    m.setVisible(QStringLiteral("openklep"), live.valvestate == 1);
    m.setVisible(QStringLiteral("kleppijl"), live.valvestate == 1);
    m.setVisible(QStringLiteral("blokklep"), live.valvestate == 0);

    // With bit 0x80 off, the alarm code is cleared here, before the warning below can set it to 1.
    if (!(s & 0x80))
        st.frmPump.alarmm = 0;

    const QString warning = indexed("txtWarning", 0);
    if (s & 0x40) {
        // When the alarm bit is also set, the warning goes below the alarm text, the frame gets
        // height 150 and the alarm code is left alone. Otherwise the warning takes the top place
        // and code 1.
        if (s & 0x80) {
            m.setTop(warning, m.height(QStringLiteral("txtAlarm")) + 180);
            m.setHeight(QStringLiteral("Alarmframe"), 150);
        } else {
            m.setTop(warning, 180);
            st.frmPump.alarmm = 1;
        }
        m.setVisible(warning, true);
        m.setText(warning, QStringLiteral("!!!!! WARNING !!!!!") + crlf + QStringLiteral("Dewar nearly empty."));
        showlowlevelred(m);
        steplevelresetcount(m);
    } else {
        m.setTop(warning, 180);
        m.setVisible(warning, false);
        showlowlevelgreen(m);
    }

    const QString status = QStringLiteral("PumpStatus");
    const QString led = QStringLiteral("lblStatusLED");
    // Bit 0x10 selects standby, and within it bit 0x02 means pumping. Without 0x10 the pump is
    // never marked pumping; bit 0x20 then selects sleep, which also greys the low-level sensor.
    if (s & 0x10) {
        live.sleepingflag = 0;
        m.setText(status, QStringLiteral("Pump status: ") + QStringLiteral("Standby"));
        if (s & 0x02) {
            m.setText(led, QStringLiteral("Status:Pumping"));
            live.pumpingflag = 1;
        } else {
            m.setText(led, QStringLiteral("Status: Standby"));
            live.pumpingflag = 0;
        }
    } else {
        live.pumpingflag = 0;
        if (s & 0x20) {
            m.setText(status, QStringLiteral("Pump status: ") + QStringLiteral("Sleep"));
            m.setText(led, QStringLiteral("Status: Sleep"));
            m.setFillColour(QStringLiteral("lowlevelsensorshape"), st.display.colourgrey);
            live.sleepingflag = 1;
        } else {
            m.setText(status, QStringLiteral("Pump status: ") + QStringLiteral("Standby"));
            m.setText(led, QStringLiteral("Status: Standby"));
            live.sleepingflag = 0;
        }
    }
    return {};
}

core::Status PortC(PanelModel &m, const QString &text)
{
    const std::optional<double> v = numeric(text);
    if (!v)
        return {};
    const core::Expected<qint16> n = core::roundtoint16(*v);
    if (!n.ok())
        return n.error();
    // The outputs are active low, so the byte is inverted: 253 gives x = 2, which lights only
    // Led2, in green.
    const qint32 x = 255 - *n;
    const core::DisplayState &d = core::shared().display;

    m.setFillColour(QStringLiteral("Led1"), (x & 0x01) ? d.colouryellow : d.colourgrey);
    // A two-colour LED is grey when neither of its bits is set; with both set, the red and green
    // colour values are added together.
    auto pair = [&](const char *led, int green, int red) {
        quint32 fill = d.colourgrey;
        if (x & (green | red)) {
            fill = 0;
            if (x & red)
                fill += d.colourred;
            if (x & green)
                fill += d.colourgreen;
        }
        m.setFillColour(QLatin1String(led), fill);
    };
    pair("Led2", 0x02, 0x04);
    pair("Led3", 0x08, 0x10);
    m.setFillColour(QStringLiteral("Led4"), (x & 0x20) ? d.colourred : d.colourgrey);

    core::ServiceState &service = core::shared().service;
    // Bit 0x80 means heating is off and gets the form's background colour; heating on gets green.
    if (x & 0x80) {
        service.TMBonLabel = QStringLiteral("heat OFF");
        service.TMBonLabelback = d.formbackcolour;
    } else {
        service.TMBonLabel = QStringLiteral("heat ON");
        service.TMBonLabelback = 0x00FF00;
    }
    return {};
}

core::Status AlarmTxt(PanelModel &m, qint16 value)
{
    core::SharedState &st = core::shared();
    core::FrmPumpState &f = st.frmPump;
    core::LiveValues &live = st.live;
    const qint16 fw = st.pump.firmwareversion;
    const QString alarm = QStringLiteral("txtAlarm");
    const QString frame = QStringLiteral("Alarmframe");

    QString text;
    m.setTop(alarm, 180);
    // An override keeps the caller's value and skips both the header line and the empty-register
    // exit. Otherwise value is replaced by the shared alarm register.
    const bool overrule = f.OverRuleAlarm == 1;
    if (overrule) {
        f.alarmm = 7;
        text += QStringLiteral("'Pressure measuring tube is frozen         or dewar is overfilled '") + crlf;
    } else {
        value = live.alarmregister;
        // With no alarm and no injector flags, the alarm text is hidden and emptied and both
        // alarm-history flags are reset, so the next alarm starts a fresh detail cycle.
        if (value <= 0 && !(live.injectorflags & 0x03)) {
            m.setBackColour(alarm, NoColour);
            m.setHeight(alarm, 100);
            m.setHeight(frame, 57);
            m.setVisible(alarm, false);
            live.alarmwaspresent = false;
            live.alarmdetailread = false;
            m.setText(alarm, QString());
            return {};
        }
        if (m.height(frame) < 100)
            m.setHeight(frame, 100);
        text = QStringLiteral("!!!!!!!!!!!!!!!! ALARM !!!!!!!!!!!!!!!!") + crlf;
        // Bits are tested in a fixed order and each match overwrites the code, so the last match
        // decides: 0x03 shows two lines and ends on code 3. Since 0x08 is tested after 0x10, both
        // set end on 5.
        auto line = [&](int bit, const char *t, qint16 code) {
            if (value & bit) {
                text += QLatin1String(t) + crlf;
                f.alarmm = code;
            }
        };
        if (value & 0x01) {
            text += QStringLiteral("'Dewar is empty '") + crlf;
            f.alarmm = 2;
            steplevelresetcount(m);
        }
        line(0x02, "'Dewar sensor is broken or shortened'", 3);
        line(0x04, "'TMB sensor is broken or shortened'", 4);
        line(0x10, "'Main sensor is broken or shortened'", 6);
        line(0x08, "'Extra sensor is broken or shortened'", 5);
        if (value & 0x20) {
            // Firmware 8.00 and older get a general text. Newer firmware shows a cause only once
            // the alarm was already present and alarmdetailread is true, choosing the cause from
            // alarmreg2.
            if (fw <= 800) {
                text += QStringLiteral("'Exaust is blocked (frozen) or pressure measuring tube is frozen'") + crlf;
                f.alarmm = 9;
            } else if (live.alarmwaspresent && live.alarmdetailread) {
                if (f.alarmreg2 & 0x03) {
                    f.alarmm = 7;
                    text += QStringLiteral("'Pressure measuring tube is frozen'") + crlf;
                } else if (f.alarmreg2 & 0x10) {
                    f.alarmm = 8;
                    text += QStringLiteral("'Injector is blocked (frozen?)'") + crlf;
                } else {
                    f.alarmm = 9;
                    text += QStringLiteral("'Exaust is blocked (frozen?)'") + crlf;
                }
            }
        }
    }

    const QString toolong = QStringLiteral("'pumping was too long (>") + plain(f.pumpttolongval) + QStringLiteral("min)'");
    if (value & 0x40) {
        text += QStringLiteral("'Containertemp > -140 , too warm'") + crlf;
        f.alarmm = 10;
    }
    if (value & 0x80) {
        if (fw <= 800) {
            QString preset;
            // Without a driver the preset stays empty and no text is added; a driver error is
            // returned before the alarm text is set.
            if (core::PumpDriver *d = core::driver()) {
                const core::Expected<QVariant> t = d->PumpTimer(trTimerPreset);
                if (!t.ok())
                    return t.error();
                preset = t->toString();
            }
            if (preset.size() > 2) {
                text += toolong + crlf;
                f.alarmm = 12;
            }
        } else if (live.alarmwaspresent && live.alarmdetailread) {
            // Any bit in alarmreg2 counts as no pressure building; otherwise the pumping-time
            // limit is reported.
            if (f.alarmreg2 != 0) {
                text += QStringLiteral("'NO pressure building, leak ?" "?'") + crlf;
                f.alarmm = 11;
            } else {
                text += toolong + crlf;
                f.alarmm = 12;
            }
        }
    }
    // Injector flags are checked last, so when they are set they decide the code.
    if (live.injectorflags & 0x01) {
        text += QStringLiteral("'High fog level under injector'") + crlf;
        f.alarmm = 20;
    }
    if (live.injectorflags & 0x02) {
        text += QStringLiteral("'Poor IR detection at injector, not dark enough'") + crlf;
        f.alarmm = 21;
    }
    m.setBackColour(alarm, st.display.colourred);
    m.setHeight(alarm, 1200);
    m.setVisible(alarm, true);
    // The first call of a new alarm clears the detail flag, so details read for an earlier alarm
    // are not reused.
    if (!live.alarmwaspresent)
        live.alarmdetailread = false;
    live.alarmwaspresent = true;
    m.setText(alarm, text);
    return {};
}

void Heater(PanelModel &m, const QVariant &value)
{
    const std::optional<double> v = numeric(value.toString());
    // Only values from 0 to 255 are shown. For example, 51 puts 56 on the bar (clamped to its
    // range) and shows 20%, because 51 / 255 * 1000 = 200 becomes 20.0.
    if (!v || *v > 255 || *v < 0)
        return;
    const QString bar = QStringLiteral("barHeater");
    m.setValue(bar, std::clamp(*v + 5, m.min(bar), m.max(bar)));
    const double p = wholenumber(*v / 255 * 100 * 10) / 10;
    m.setText(QStringLiteral("txtHeater"), plain(p) + QStringLiteral("%"));
    core::shared().live.heaterpercent = float(p);
}

void PumpOnTime(PanelModel &m, const QString &text)
{
    m.setText(QStringLiteral("TxtPumpOnTime"), text);
}

void TimCur(PanelModel &m, const QString &text)
{
    // With ISM24 set, the timer texts are left as they are.
    if (core::shared().frmPump.ISM24)
        return;
    QString shown;
    if (withoutseconds(text, &shown))
        m.setText(QStringLiteral("txtTimCur"), shown);
}

void TimPre(PanelModel &m, const QString &text)
{
    const core::SharedState &st = core::shared();
    // The preset is also left alone while refresh counter 7 is nonzero.
    if (text.isEmpty() || st.refresh.refreshcounters[7] != 0 || st.frmPump.ISM24)
        return;
    // With ISM23 set, a zero preset shows as off rather than as a time.
    if (st.frmPump.ISM23 && text == QLatin1String("0 - 00:00:00")) {
        m.setText(QStringLiteral("txtTimPre"), QStringLiteral(" off"));
        return;
    }
    QString shown;
    if (withoutseconds(text, &shown))
        m.setText(QStringLiteral("txtTimPre"), shown);
}

core::Status ADGemText(PanelModel &m, const QString &text, const QString &bar)
{
    // The bar number is rounded to 16 bits and the value converted with clng; a failure in either
    // returns before the bar changes.
    const core::Expected<qint16> b = core::roundtoint16(core::valoftext(bar));
    if (!b.ok())
        return b.error();
    const core::Expected<qint32> v = clng(core::valoftext(text));
    if (!v.ok())
        return v.error();
    return Esetbarvalues(m, *b, *v);
}

} // namespace panel
