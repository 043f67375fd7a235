#pragma once
// A stand-in for the reply decoder in the main window's tests: after the entry steps it fills
// the values the start-up fetch waits for from real replies (the working mode and the
// firmware version from a register reply, the model letter from the identity, the firmware
// build, the pressure-sensor height and calibration, the medium, the feeding height from the
// second preset block), through the driver's image as the decoder does.

namespace mwtest {

// Installs it as the GetData hook of the current shared state.
void installFixtureDecoder();

} // namespace mwtest
