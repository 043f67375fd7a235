#pragma once
// What others read or write of the calibration window (calibrateform); the window shows it and
// keeps it across the reload that a change of working mode asks for.

#include <QString>
#include <QtGlobal>

namespace core {

struct CalibrateformState {
    // Pressure-sensor height calibration as this window holds it: from firmware 8.60 byte 4 of
    // "rm 303 6", before that a copy of pressensheightcal; 0 once the pump is forgotten.
    qint16 pressensHcalibration = 0;
    QString cooldownlabel = QStringLiteral(".........");   // cool-down boost in whole mbar
    QString pswbox;                   // the password tab's entry box
    bool fahrenheitbutton = false;
    bool braskocomputercheck = false;
    bool orvekcomputercheck = false;
    qint32 Left = 0, Top = 0;         // twips
};

} // namespace core
