#pragma once
// The status displays of the main window: the pump status register (status texts, valve,
// nearly-empty warning, the pumping and sleeping flags), the alarm register (alarm text and
// the alarm code the recordings store), the port C outputs (LEDs and the service display's
// heater label), the heater output and the three timer texts. The reply decoder calls them in
// its status batch; none of them talks to the pump.

#include "coreerror.h"
#include "panelmodel.h"

#include <QString>
#include <QVariant>

namespace panel {

// The status register as decimal text; rewritten to its plain integer form. A text that is
// no number changes nothing.
core::Status PStatTxt(PanelModel &m, QString &text);
// The port C output byte as decimal text (outputs active low). A text that is no number
// changes nothing.
core::Status PortC(PanelModel &m, const QString &text);
// Rebuilds the alarm text and the alarm code from the alarm register, the injector flags and
// the level display's override (then with the caller's value). Reads the driver's timer preset
// for firmware 8.00 and older.
core::Status AlarmTxt(PanelModel &m, qint16 value);
// The heater output, 0 to 255; anything else changes nothing.
void Heater(PanelModel &m, const QVariant &value);
void PumpOnTime(PanelModel &m, const QString &text);
void TimCur(PanelModel &m, const QString &text);
void TimPre(PanelModel &m, const QString &text);
// Puts a number given as text on the bar whose number the second text gives.
core::Status ADGemText(PanelModel &m, const QString &text, const QString &bar);

// The nearly-empty count: one more report; past 16 the count restarts and the dewar filling
// goes back to its design place.
void steplevelresetcount(PanelModel &m);

} // namespace panel
