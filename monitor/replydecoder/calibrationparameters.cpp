// Entries of the parameter chain for the calibration window's settings.

#include "chainentries.h"
#include "decoding.h"

#include "panelmodel.h"

#include "sharedstate.h"

namespace replydecoder {

// "rm 7a 3": the L31's flow preset and scale (RAM 0x7a, 0x7c) and its pressure byte. The two
// settings are the L31's own: on another pump these bytes are no flow preset, so only the
// pressure byte is taken there.
void decodeL31FlowPreset(Context &c)
{
    Q_UNUSED(c);
    core::SharedState &s = core::shared();
    core::CalibrateformState &cal = s.calibrateform;
    if (s.frmPump.ISL31 && !held(1)) {
        need(cal.setflowpresetslider(byte(1)));
        cal.readflowbutton = QStringLiteral("read");
        cal.setlogaritmcheck(byte(3) == 1);
    }
    s.live.ram7bvalue = byte(2);
}

// "rm 9f 1": the power-up setting, 1 on; left alone while item 3 is held.
void decodePowerUp(Context &c)
{
    Q_UNUSED(c);
    if (held(3))
        return;
    core::CalibrateformState &cal = core::shared().calibrateform;
    cal.CheckM20on = byte(1) == 1;
    cal.CheckM20off = !cal.CheckM20on;
}

// "rm 274 1": the cool-down boost in pressure counts, shown in mbar; left alone while item 6 is
// held.
void decodeCoolDownBoost(Context &c)
{
    Q_UNUSED(c);
    if (held(6))
        return;
    core::CalibrateformState &cal = core::shared().calibrateform;
    const qint16 mbar = toint16(byte(1) * 0.542888);
    cal.readcooldownbutton = QStringLiteral("read");
    cal.cooldownlabel = QString::number(mbar);
    need(cal.setcooldownslider(mbar));
}

// "rm 13b 4": standby pressure choice, long-pump alarm time and the flow preset (a ninth bit and
// a byte), all left alone while item 1 is held. The bytes come from the reply text.
void decodeStandbyFlowPreset(Context &c)
{
    if (held(1))
        return;
    core::SharedState &s = core::shared();
    core::CalibrateformState &cal = s.calibrateform;
    const auto b = [&c](int n) { return textbyte(c.buffer, n); };

    cal.setOptionActive0(b(1) != 0);
    s.frmPump.pumpttolongval = b(2);
    c.main.setText(QStringLiteral("longpumpbox"), b(2) != 0 ? QString::number(b(2)) : QStringLiteral(" off"));
    // The L31 keeps its flow preset at RAM 0x7a.
    if (s.frmPump.ISL31)
        return;
    const qint32 preset = (b(3) > 0 ? 256 : 0) + b(4);
    if (preset > 0)
        need(cal.setflowpresetslider(preset));
    cal.readflowbutton = QStringLiteral("read");
}

} // namespace replydecoder
