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
void decodeL31FlowPreset(Context &c);      // "rm 7a 3"
void decodePowerUp(Context &c);            // "rm 9f 1"
void decodeStandbyFlowPreset(Context &c);  // "rm 13b 4"
void decodeCoolDownBoost(Context &c);      // "rm 274 1"

// PID parameter sets and dosing settings (pidparameters.cpp).
void decodeTdSets(Context &c);             // "rm f8 6"
void decodeAfterBoostD(Context &c);        // "rm 137 4"
void decodeInjectionInfluence(Context &c); // "rm 292 3"
void decodeSensorLevels(Context &c);       // "rm 298 2"
void decodePIFactors(Context &c);          // "rm 2a0 5"
void decodeDosingMode(Context &c);         // "rm 2a5 1"
void decodeDosingSettings(Context &c);     // "rm 2a6 6"

// PID regulation state and the mode-22 dosing state (pidregulation.cpp).
void decodeFlowWanted(Context &c);         // "rm 0e2 3"
void decodePIDCounter(Context &c);         // "rm 104 4"
void decodePIDTerms(Context &c);           // "rm 220 7"
void decodePIDTotal(Context &c);           // "rm 22a 6"
void decodeInjectorBoost(Context &c);      // "rm 280 7"
void decodePIDState(Context &c);           // "rm 296 2"
void decodeZeroFlow(Context &c);           // "rm 2ac 3"
void decodeFlushCountdown(Context &c);     // "rm 32d 3"
void decodeBulkBlock(Context &c);          // "rm 700 b"

// Injector sensor, dose volumes and timing (injector.cpp).
void decodeInjectorSensor(Context &c);     // "rm 2c3 10"
void decodeDoseVolumes(Context &c);        // "rm 2e0 10"
void decodeInjectorTiming(Context &c);     // "rm 360 9"

// Factory readings, gas pump, autoflow and nozzle time tables (factorystatus.cpp).
void decodeAutoflow(Context &c);           // "rm 318 1"
void decodeZeroFlowStart(Context &c);      // "rm 38b 2"
void decodeValveCounts(Context &c);        // "rm 420 2"
void decodeStripChartValues(Context &c);   // "rm 433 4"
void decodeFrozenTest(Context &c);         // "rm 43d 1"
void decodeGasPump(Context &c);            // "rm 473 2"
void decodeInTimes(Context &c);            // "rm 720 10"
void decodeOutTimes(Context &c);           // "rm 730 10"
void decodePresentTimes(Context &c);       // "rm 740 8"

// M24 timers, the firmware build and the service tools (servicetools.cpp).
void decodeM24Timers(Context &c);          // "rm 310 8"
void decodeFirmwareBuild(Context &c);      // "rm 818 1"
void decodePIDDump(Context &c);            // piddumpcommand
void decodeFreeAccess(Context &c);         // ramromcommand
void decodePing(Context &c);               // "rm 64"
void decodeSendBox(Context &c);            // facsetform.Zend2string

// Dewar and nozzle calibration (dewarcalibration.cpp).
void decodeDewarMidpoint(Context &c);      // "rm 303 6"
void decodeSingleCorrection(Context &c);   // "rm 31a 5"
void decodeSpecialDewarVolume(Context &c); // "rm 341 1"
void decodeDewarEmptyFull(Context &c);     // "rm 36c 9"
void decodeFeedingHeightCorrection(Context &c); // "rm 445 1"
void decodeNozzleCalibration(Context &c);  // "rm 760 2"

} // namespace replydecoder
