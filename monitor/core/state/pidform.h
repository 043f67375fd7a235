#pragma once
// Values of the PID window that the main window reads or sets.

#include <QString>
#include <QtGlobal>

namespace core {

struct PIDformState {
    bool pidrecording = false;        // the PID window's recording file is open
    QString textinfilebox = QStringLiteral("Text to save in file");   // note of the next record
    QString updatedelaylabel;         // shows tickphase
    // Shown once the pump reports working mode 22 (the dosing mode); hidden at design.
    bool injectorframe = false;
    bool speedframe = false;
    bool extendcheck = false;
    // Shown in working mode 22 with firmware 8.60 or later.
    bool flowwantposslider = false;
    bool Line23 = false;
    bool Label22 = false;

    qint16 setpointinsteps = 0;       // the pump's temperature set point in steps
    QString TDlabel;                  // PID time constant Td, as Str text
    QString sensormainlabel;          // the main sensor's count
};

} // namespace core
