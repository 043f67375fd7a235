#pragma once
// Values of the PID window that the main window reads or sets.

#include <QString>

namespace core {

struct PIDformState {
    bool pidrecording = false;        // the PID window's recording file is open
    QString textinfilebox = QStringLiteral("Text to save in file");   // note of the next record
    QString updatedelaylabel;         // shows tickphase
};

} // namespace core
