#pragma once
// Values of the data viewer GraphicsForm2 that other windows and the record writers read.

#include <QtGlobal>

namespace core {

struct GraphicsForm2State {
    // Set point in degrees C of the live chart; -190 or -191 when none is known.
    qint16 graphsetpoint = -190;
    // The autoflow set point in degrees C; -500 when there is none.
    qint16 AutoFlsetpoint = -500;
    // The boost set point in degrees C; -500 when there is none.
    qint16 boostsetpoint = -500;
};

} // namespace core
