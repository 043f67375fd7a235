#pragma once
// The simulated pump's memory as it leaves the factory, and what its firmware copies from
// EEPROM into RAM when it starts or is told to re-read its settings.

#include "pumpsim.h"

#include <QByteArray>

namespace sim {

// Little-endian words and bytes in a memory image.
int wordAt(const QByteArray &mem, int address);
void putWord(QByteArray &mem, int address, int value);
void putBytes(QByteArray &mem, int address, std::initializer_list<int> values);

QByteArray defaultEeprom(const PumpProfile &profile);
// The RAM of a freshly started pump before the EEPROM settings are copied in.
QByteArray defaultRam(const PumpProfile &profile);

// Copies the EEPROM settings into their RAM places. The model code decides the
// model-specific ones.
void copyEepromSettings(const QByteArray &eeprom, QByteArray &ram);

// Values the firmware keeps derived from others, each recomputed when its sources change.
void deriveTemperatureSetPoint(const QByteArray &eeprom, QByteArray &ram);
void deriveFlowPressures(const QByteArray &eeprom, QByteArray &ram);
void deriveNozzleStatus(QByteArray &ram);

// True for working modes that run on parameter set "6".
bool usesSet6(int mode);

} // namespace sim
