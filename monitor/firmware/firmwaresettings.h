#pragma once
// The firmware subsystem's settings in the monitor's kaliver.ini (data folder, INI format).
// The bootloader's entry value and unlock text are agreed with the pump's firmware: they act
// as keys, so they are never shown or logged, not even when they are unusable (the warning
// names the key only).
//
//   [bootloader]
//   entryValue=5b        two hexadecimal digits, not 00 (writing 0 to 0x6c resets the pump)
//   unlock=...           three characters
//   [avrdude]
//   program=avrdude      the avrdude to run: a name looked up in PATH, or an absolute path
//   timeout=180          seconds a run may take before it is stopped and judged failed

#include <QByteArray>
#include <QString>

namespace firmware::settings {

QString settingsFile();          // <data folder>/kaliver.ini

int bootloaderEntryValue();      // 1 to 255
QByteArray bootloaderUnlock();   // three characters
QString avrdudeProgram();
int avrdudeTimeoutSeconds();

} // namespace firmware::settings
