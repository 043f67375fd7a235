#pragma once
// The decoders of the parameter chain's entries, each named for what it decodes, with its
// command. They read the reply's bytes from replybytes (byte n from 1) and throw Failure at a
// step that fails (decoding.h).

#include "replydecoder.h"

namespace replydecoder {

// Pump-wide settings (pumpsettings.cpp).
void decodeHeaterValve(Context &c);        // "rm 92 2"
void decodePressureHeight(Context &c);     // "rm a2 1"
void decodeMedium(Context &c);             // "rm 129 1"
void decodeSpecialDewarHeight(Context &c); // "re 1df 1"
void decodeOptionBits(Context &c);         // "rm 214 6"
void decodeModeOffsets(Context &c);        // "rm 21a 2"
void decodeMode6Sensor(Context &c);        // "rm 21d 1"
void decodeLongPumpLabel(Context &c);      // "rm 251 1"
void decodeFeedingFormula(Context &c);     // "rm 293 3"

// Calibration window parameters (calibrationparameters.cpp).
void decodeStandbyFlowPreset(Context &c);  // "rm 13b 4"

// M24 timers and the firmware build (servicetools.cpp).
void decodeM24Timers(Context &c);          // "rm 310 8"
void decodeFirmwareBuild(Context &c);      // "rm 818 1"

// Dewar and nozzle calibration (dewarcalibration.cpp).
void decodeDewarMidpoint(Context &c);      // "rm 303 6"

} // namespace replydecoder
