#pragma once
// The branches of the dispatch, one per reply class that the decoder acts on. Each throws
// Failure at the step that fails (see decoding.h); tests call them through dispatch or
// guarded().

#include "replydecoder.h"

namespace replydecoder {

// Small branches (entry.cpp).
void decodePinB(Context &c);
void decodePumpOnTime(Context &c);
void decodeTimerCurrent(Context &c);
void decodeTimerPresetMem(Context &c);
void decodePumpInfo(Context &c);

// Presets and sensor calibration (presets.cpp).
void decodePresetMem1(Context &c);
void decodePresetMem2(Context &c);
void decodePresetEELN2(Context &c);

// The two register blocks (registers.cpp).
void decodeRegistersLow(Context &c);
void decodeRegistersHigh(Context &c);

// The remote set-point registers (remotesetpoints.cpp).
void decodeRS232(Context &c);

// The analog inputs (analog.cpp).
void decodeAnalogValues(Context &c);

// The pump identity (identity.cpp).
void decodePumpSerial(Context &c);

// prcOther: the parameter chain (parameterchain.cpp).
void decodeOther(Context &c);

} // namespace replydecoder
