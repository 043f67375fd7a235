#pragma once
// Public values of the main window frmPump that other parts of the monitor read or set.
// The main window issues add their fields here.

#include <QtGlobal>

namespace core {

struct FrmPumpState {
    qint16 PUMPINGMOODE = 255;        // working mode 0 to 25, 255 not read yet
    bool GASPUMP = false;             // model flags from the identity reply
    bool ISM20 = false, ISM21 = false, ISM22 = false, ISM23 = false, ISM24 = false, ISM26 = false;
    double RS232tijdverschil = 0;     // cumulative deviation of the main tick
};

} // namespace core
