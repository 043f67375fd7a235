#pragma once
// Where the simulated firmware keeps what the driver and the monitor read. Words are
// little-endian. Anything not named here is plain memory that reads back what was written.

namespace sim::mem {

// RAM: the controller's I/O ports.
inline constexpr int PinD = 0x30;
inline constexpr int PortD = 0x32;
inline constexpr int PinB = 0x36;
inline constexpr int PortB = 0x38;

inline constexpr int Reset = 0x6c;            // writing 0 restarts the firmware

inline constexpr int Analog = 0x80;           // 8 words of 0..1023 counts
inline constexpr int AnalogWords = 8;         // vessel, TMB, extra, main, pressure,
                                              // external analog, (unused), temperature set point
inline constexpr int OnTime = 0x95;           // days, hours, minutes, seconds
inline constexpr int TimerCurrent = 0x9b;     // word, minutes left of the repeat timer
inline constexpr int TimerPreset = 0x9d;      // word, minutes
inline constexpr int ThresholdsLow = 0xb0;    // rows 0..3, (cold, warm) word pairs
inline constexpr int ThresholdsHigh = 0xc0;   // rows 4..7
inline constexpr int FeedingHeight = 0xcc;    // word (row 7 cold)
inline constexpr int TempSetPoint = 0x110;    // word, remote temperature set-point count
inline constexpr int FlowSetPoint = 0x112;    // word, remote flow set-point count
inline constexpr int Control = 0x114;         // remote control byte
inline constexpr int Status = 0x115;          // 11 bytes:
inline constexpr int Thumbwheel = 0x115;
inline constexpr int PumpStatus = 0x116;
inline constexpr int Flpercent2 = 0x117;
inline constexpr int PortCOut = 0x118;
inline constexpr int Alarm = 0x119;
inline constexpr int PumpMode = 0x11a;
inline constexpr int Heater = 0x11b;
inline constexpr int Flpercent = 0x11c;
inline constexpr int TEMfloat = 0x11d;
inline constexpr int EXTheat = 0x11e;
inline constexpr int TMBdiff = 0x11f;
inline constexpr int FeedingLength = 0x12e;   // word
inline constexpr int Bulk = 0x1f0;            // 7 words: TEMcomp, TEMpreset, flow desired,
                                              // power, pressure warm, FL desired, Qpres max
inline constexpr int CommTest = 0x30e;        // fixed byte the port test reads back
inline constexpr int Dosing = 0x700;          // 11 bytes, the last one the cycle counter
inline constexpr int CycleCounter = 0x70a;
inline constexpr int FirmwareBuild = 0x818;

// Pump status bits.
inline constexpr int StatusPumping = 0x02;
inline constexpr int StatusActive = 0x10;
inline constexpr int StatusSleep = 0x20;

// EEPROM.
inline constexpr int EeCalibrationLN2 = 0x10; // 8 words
inline constexpr int EeFeedingHeight = 0x1e;  // word
inline constexpr int EeSafetyOffsets = 0x20;  // 8 bytes
inline constexpr int EeHysteresis = 0x30;     // 8 bytes
inline constexpr int EeTimerPreset = 0x50;    // word, minutes
inline constexpr int EeIdentity = 0x80;       // 8 bytes
inline constexpr int EeCalibrationWarm = 0x90;// 4 words
inline constexpr int EeFeedingLength = 0xa6;  // word
inline constexpr int EeWritableLimit = 0x1f0; // word: flash bytes the bootloader may write

} // namespace sim::mem
