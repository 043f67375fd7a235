// Entries of the parameter chain for the calibration window's settings.

#include "chainentries.h"
#include "decoding.h"

#include "panelmodel.h"

#include "sharedstate.h"

namespace replydecoder {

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
