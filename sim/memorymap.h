#pragma once
// Where the simulated firmware keeps what the driver and the monitor read. Words are
// little-endian; "8.8" is a fixed-point value with its fraction byte (1/256) first unless a
// name says otherwise. Anything not named here is plain memory that reads back what was
// written.

namespace sim::mem {

// ---- RAM -----------------------------------------------------------------------------------

// The controller's I/O ports.
inline constexpr int PinD = 0x30;
inline constexpr int PortD = 0x32;
inline constexpr int PinB = 0x36;
inline constexpr int PortB = 0x38;

inline constexpr int Reset = 0x6c;            // writing 0 restarts the firmware
inline constexpr int ThumbwheelRange = 0x74;  // flow thumbwheel range code 1..5 (EEPROM copy)
inline constexpr int L31FlowPreset = 0x7a;    // model L31: flow preset 0..255
inline constexpr int L31Pressure = 0x7b;      // model L31: pressure byte shown on its bar
inline constexpr int L31Scale = 0x7c;         // model L31: 1 = linear flow scale

inline constexpr int Analog = 0x80;           // 8 words of 0..1023 counts:
inline constexpr int AnalogWords = 8;
inline constexpr int AnalogVessel = 0x80;
inline constexpr int AnalogTMB = 0x82;
inline constexpr int AnalogExtra = 0x84;
inline constexpr int AnalogMain = 0x86;
inline constexpr int AnalogPressure = 0x88;   // the pump's own pressure count (zero included)
inline constexpr int AnalogExternal = 0x8a;
inline constexpr int AnalogUnused = 0x8c;
inline constexpr int AnalogSetPoint = 0x8e;   // temperature set point count
inline constexpr int FactoryHeater = 0x92;    // heater output as the factory page shows it
inline constexpr int FactoryValve = 0x93;     // valve state as the factory page shows it
inline constexpr int OnTime = 0x95;           // days, hours, minutes, seconds
inline constexpr int TimerCurrent = 0x9b;     // word, minutes left of the repeat timer
inline constexpr int TimerPreset = 0x9d;      // word, minutes
inline constexpr int PowerUp = 0x9f;          // 1 = the pump comes up switched on
inline constexpr int PressureHeightOld = 0xa2;// pressure-sensor height calibration (older place)
inline constexpr int ThresholdsLow = 0xb0;    // rows 0..3, (cold, warm) word pairs
inline constexpr int Reload = 0xbd;           // writing ff re-reads the EEPROM settings
inline constexpr int ThresholdsHigh = 0xc0;   // rows 4..7
inline constexpr int PressureZero = 0xc8;     // word, row 6 cold: pressure count at 0 mbar
inline constexpr int Prepressure = 0xca;      // word, row 6 warm
inline constexpr int FeedingHeight = 0xcc;    // word, row 7 cold
inline constexpr int LevelPressure = 0xce;    // word, row 7 warm: stored level pressure
inline constexpr int FlowWanted = 0xe2;       // signed 16.8, fraction LAST: PID flow wanted
inline constexpr int MainLn2Copy = 0xf4;      // low byte of the main sensor's LN2 count
inline constexpr int PidTimes8 = 0xf8;        // set "8": Td during boost, Td steady, burst
inline constexpr int PidTimes6 = 0xfb;        // set "6": the same three
inline constexpr int TdBoostInUse = 0x103;    // Td during boost of the set in use
inline constexpr int PidCounter = 0x104;
inline constexpr int TdInUse = 0x106;         // Td steady of the set in use (seconds)
inline constexpr int BoostCounts = 0x107;     // boost pressure in pressure counts
inline constexpr int TempSetPoint = 0x110;    // word, remote temperature set-point count
inline constexpr int FlowSetPoint = 0x112;    // word, remote flow set-point count
inline constexpr int Control = 0x114;         // remote control byte
inline constexpr int Status = 0x115;          // 11 bytes:
inline constexpr int Thumbwheel = 0x115;      //   thumbwheel range as the status shows it
inline constexpr int PumpStatus = 0x116;      //   status bits (below)
inline constexpr int Flpercent2 = 0x117;
inline constexpr int PortCOut = 0x118;        //   LED outputs, active low
inline constexpr int Alarm = 0x119;           //   alarm bits
inline constexpr int PumpMode = 0x11a;        //   working mode in use
inline constexpr int Heater = 0x11b;
inline constexpr int Flpercent = 0x11c;
inline constexpr int TEMfloat = 0x11d;
inline constexpr int EXTheat = 0x11e;
inline constexpr int TMBdiff = 0x11f;         //   fill-line length
inline constexpr int Medium = 0x129;          // 0 nitrogen, 1 argon
inline constexpr int FeedingLength = 0x12e;   // word
inline constexpr int TempPresetHigh = 0x136;  // ninth bit of the temperature preset
inline constexpr int AfterBoost6 = 0x137;
inline constexpr int AfterBoost8 = 0x138;
inline constexpr int DFactor6 = 0x139;
inline constexpr int DFactor8 = 0x13a;
inline constexpr int StandbyPressure = 0x13b; // 1 = 0 mbar in standby, 0 = the prepressure
inline constexpr int LongPumpMinutes = 0x13c; // long-pumping alarm, 0 = off
inline constexpr int FlowPresetHigh = 0x13d;  // ninth bit
inline constexpr int FlowPresetLow = 0x13e;
inline constexpr int TempPresetLow = 0x13f;
inline constexpr int Bulk = 0x1f0;            // 7 words:
inline constexpr int TemComp = 0x1f0;         //   compensated temperature set point
inline constexpr int TemPreset = 0x1f2;       //   temperature set point count
inline constexpr int FlowDesired = 0x1f4;     //   flow set pressure (count + 72 of the preset)
inline constexpr int Power = 0x1f6;           //   supply voltage reading
inline constexpr int PrepressureCopy = 0x1f8; //   the prepressure again
inline constexpr int FlowWantedPressure = 0x1fa; // wanted pressure count (zero included)
inline constexpr int MaxPressure = 0x1fc;
inline constexpr int OptionBits = 0x214;      // 0x40 autoflow, 0x08/0x10 cool-down boost shown
inline constexpr int TimeBelowSetPoint = 0x215;
inline constexpr int AutoflowOffset = 0x216;
inline constexpr int SensorDelay = 0x217;     // 2..100 s
inline constexpr int DecreaseRate = 0x218;    // 1..5 (x 1.5 %/s), 0 = none
inline constexpr int DetailAlarm = 0x219;     // 1/2 tube frozen, 0x10 injector blocked
inline constexpr int Mode6Offset = 0x21a;
inline constexpr int Mode22Offset = 0x21b;
inline constexpr int Mode6Sensor = 0x21d;     // 1 = working mode 6 regulates on the extra sensor
inline constexpr int PidTermP = 0x220;        // signed words
inline constexpr int PidTermI = 0x222;
inline constexpr int PidTermD = 0x224;
inline constexpr int BulkReadMarker = 0x226;  // 199: the bulk block at 0x700 is offered
inline constexpr int PidTotal = 0x22a;        // signed word
inline constexpr int PidFlowAdd = 0x22c;      // 3 bytes: fraction, whole, 1/65536
inline constexpr int VolumeAfterStop = 0x22f; // in units of 2
inline constexpr int PowerUpCopy = 0x231;     // second power-up flag (model M24)
inline constexpr int LongPumpLabel = 0x251;
inline constexpr int CoolDownBoost = 0x274;   // pressure counts
inline constexpr int InjectorBoost = 0x280;   // signed 16.8, 3 bytes
inline constexpr int PidIncrease = 0x283;     // signed 16.8, 3 bytes
inline constexpr int HeatRegulation = 0x286;  // 0 fine, other rough
inline constexpr int InjectionInfluence = 0x292;
inline constexpr int Ram293 = 0x293;          // feeding-height factor of model M26
inline constexpr int Sens1MinBoost = 0x294;
inline constexpr int LengthFactor = 0x295;
inline constexpr int PidState = 0x296;        // 0 ready, 1 adjusting the zero flow, 2 busy
inline constexpr int PrimeVolume = 0x297;
inline constexpr int BaseLevel = 0x298;
inline constexpr int BlockLevel = 0x299;
inline constexpr int DosingSpeedCopyA = 0x29e;// dosing speed code + 2
inline constexpr int DosingSpeedCopyB = 0x29f;
inline constexpr int PFactor6 = 0x2a0;
inline constexpr int IFactor6 = 0x2a1;
inline constexpr int PFactor8 = 0x2a2;
inline constexpr int IFactor8 = 0x2a3;
inline constexpr int SingleDoseInfluence = 0x2a4;
inline constexpr int DosingMode = 0x2a5;      // 0 single, other auto
inline constexpr int DosingSpeed = 0x2a7;     // 4 x list position + 6
inline constexpr int PrimeFunction = 0x2a8;
inline constexpr int BlockDoseSignal = 0x2ab;
inline constexpr int ZeroFlow = 0x2ac;        // 8.8
inline constexpr int DosingBlock = 0x2ae;
inline constexpr int Injector = 0x2c3;        // injector sensor block, 16 bytes:
inline constexpr int OpenCounts = 0x2c3;      //   word
inline constexpr int ClosedCounts = 0x2c5;    //   word
inline constexpr int SensorHighCount = 0x2c7; //   word
inline constexpr int SensorLowCount = 0x2c9;  //   word
inline constexpr int AdcPin2 = 0x2cb;         //   word
inline constexpr int SensorBusy = 0x2cd;      //   0 idle, 1..99 starting, 100 run, 115+ after
inline constexpr int BoostMinTime = 0x2ce;    //   seconds
inline constexpr int DoseCounter = 0x2cf;
inline constexpr int PipeWarm = 0x2d2;
inline constexpr int Dose = 0x2e0;            // dose volume block, 16 bytes:
inline constexpr int DoseAdd = 0x2e0;         //   eighths
inline constexpr int VolumeCountFraction = 0x2e1;
inline constexpr int DoseDecrease = 0x2e2;    //   eighths
inline constexpr int VolumeWanted = 0x2e3;    //   signed 16.8
inline constexpr int VolumeCount = 0x2e6;     //   word; its fraction at 0x2e1
inline constexpr int StartPressure = 0x2e8;   //   8.8
inline constexpr int BoostMinCountdown = 0x2ea; // 8.8
inline constexpr int StopVolume = 0x2ec;      //   8.8
inline constexpr int RunPressure = 0x2ee;     //   8.8
inline constexpr int AutoHeightControl = 0x2f9;
inline constexpr int ZeroFlowLock = 0x2fa;    // not 0: the zero flow holds
inline constexpr int DewarMidR = 0x303;
inline constexpr int DewarMidS = 0x304;
inline constexpr int NozzleMid = 0x305;
inline constexpr int PressureHeight = 0x306;  // pressure-sensor height calibration
inline constexpr int BlockAutoHeight = 0x308;
inline constexpr int CommTest = 0x30e;        // fixed byte the port test reads back
inline constexpr int M24Timers = 0x310;       // 4 words:
inline constexpr int RepeatTime = 0x310;      //   minutes
inline constexpr int RefillPreset = 0x312;    //   seconds
inline constexpr int PumpingRemaining = 0x314;//   seconds
inline constexpr int SinceFilling = 0x316;    //   minutes
inline constexpr int Autoflow = 0x318;
inline constexpr int SingleCorrection = 0x31a;// 8.8
inline constexpr int SingleCalNow = 0x31c;
inline constexpr int AutoCalNow = 0x31d;
inline constexpr int NozzleFactorNow = 0x31e;
inline constexpr int FlushMinutes = 0x32d;
inline constexpr int AutoHeightCountdown = 0x32f;
inline constexpr int SpecialDewarLitres = 0x341;
inline constexpr int InjectorTiming = 0x360;  // 9 bytes:
inline constexpr int OnSeconds = 0x360;
inline constexpr int OffMinutes = 0x361;
inline constexpr int PressureDifference = 0x362; // signed
inline constexpr int OffSeconds = 0x363;
inline constexpr int PressureNow = 0x364;     //   signed 8.8
inline constexpr int PresentPressure = 0x366; //   signed 8.8
inline constexpr int OnMinutes = 0x368;
inline constexpr int DewarEmptyR = 0x36c;     // dewar and nozzle empty and full points:
inline constexpr int DewarEmptyS = 0x36d;
inline constexpr int NozzleEmpty = 0x36e;
inline constexpr int DewarFullR = 0x36f;
inline constexpr int DewarFullS = 0x370;
inline constexpr int NozzleFull = 0x371;
inline constexpr int ZeroFlowStart = 0x38b;   // signed 8.8
inline constexpr int DosingSpeedCopyC = 0x390;
inline constexpr int CalibrationWritten = 0x397;
inline constexpr int ExtraInit = 0x411;
inline constexpr int ValveCounts = 0x420;     // 2 bytes
inline constexpr int FactoryChart = 0x433;    // fine heat counter, press fraction,
                                              // pressure wanted now, raw pressure
inline constexpr int FrozenTestSeconds = 0x43d;
inline constexpr int FeedingHeightCorrection = 0x445; // signed cm
inline constexpr int ModeOverrule = 0x472;    // 0..15 overrules the working mode, else none
inline constexpr int GasHeater = 0x473;
inline constexpr int ValveVoltage = 0x474;    // 125 = 12 V, 253 = 24 V
inline constexpr int Dosing = 0x700;          // bulk block, 11 bytes; its first eight bytes
inline constexpr int BulkZeroFlow = 0x700;    // are the same memory as single places:
inline constexpr int BulkDosingBlock = 0x702;
inline constexpr int BulkDosingMode = 0x703;
inline constexpr int BulkPidState = 0x704;
inline constexpr int BulkPrimeVolume = 0x705;
inline constexpr int BulkFlushMinutes = 0x706;
inline constexpr int BulkCountdown = 0x707;
inline constexpr int InjectorFlags = 0x708;   // 1 high fog, 2 poor IR detection
inline constexpr int CycleCounter = 0x70a;
inline constexpr int NozzleIn = 0x720;        // 8 words
inline constexpr int NozzleOut = 0x730;       // 8 words
inline constexpr int NozzleStatusIn = 0x740;  // word: in time of the selected row
inline constexpr int NozzleStatusOut = 0x742; // word: out time of the selected row
inline constexpr int NozzleEditRegister = 0x74a; // bits 0..3 row, 0x10 pause
inline constexpr int NozzleCalibration = 0x760;
inline constexpr int MultiHead = 0x761;
inline constexpr int FirmwareBuild = 0x818;

// Pump status bits.
inline constexpr int StatusPumping = 0x02;
inline constexpr int StatusValveClosed = 0x04;
inline constexpr int StatusActive = 0x10;
inline constexpr int StatusSleep = 0x20;
inline constexpr int StatusNearlyEmpty = 0x40;
inline constexpr int StatusAlarm = 0x80;

// Values the pump reads as requests.
inline constexpr int ReloadRequest = 0xff;
inline constexpr int BulkReadOffered = 199;
inline constexpr int NoOverrule = 0xff;

// ---- EEPROM --------------------------------------------------------------------------------

inline constexpr int EeCalibrationLN2 = 0x10; // 8 words:
inline constexpr int EeVesselLn2 = 0x10;
inline constexpr int EeExtraLn2 = 0x14;
inline constexpr int EeMainLn2 = 0x16;
inline constexpr int EePressureZero = 0x1c;   //   row 6: pressure count at 0 mbar
inline constexpr int EeFeedingHeight = 0x1e;  //   row 7
inline constexpr int EeSafetyOffsets = 0x20;  // 8 bytes
inline constexpr int EeHysteresis = 0x30;     // 8 bytes
inline constexpr int EeTimerPreset = 0x50;    // word, minutes
inline constexpr int EeL31Scale = 0x55;
inline constexpr int EePowerUp = 0x61;
inline constexpr int EePowerUpCopy = 0x62;
inline constexpr int EePidTimes8 = 0x70;      // 3 bytes, as RAM 0xf8
inline constexpr int EePidTimes6 = 0x73;      // 3 bytes, as RAM 0xfb
inline constexpr int EeMainConstants = 0x76;  // 2 bytes of the rough calibration
inline constexpr int EeThumbwheelRange = 0x7a;
inline constexpr int EeL31FlowPreset = 0x7b;
inline constexpr int EeIdentity = 0x80;       // 8 bytes: model code, year, month, serial
                                              // high, serial low, day, pressure sensor, dewar
inline constexpr int EeModelCode = 0x80;
inline constexpr int EeDewarCode = 0x87;
inline constexpr int EeCalibrationWarm = 0x90;// 4 words
inline constexpr int EeMedium = 0xa1;
inline constexpr int EeFeedingLength = 0xa6;  // word
inline constexpr int EeCoolDownBoost = 0xc4;
inline constexpr int EeInjectionInfluence = 0xd0;
inline constexpr int EeSens1MinBoost = 0xd2;
inline constexpr int EePrimeVolume = 0xd5;
inline constexpr int EeBaseLevel = 0xd6;      // and block level at 0xd7
inline constexpr int EePidFactors = 0xe0;     // P6, I6, P8, I8, single-dose influence
inline constexpr int EeDosingSpeed = 0xe7;    // and prime function at 0xe8
inline constexpr int EeBlockDoseSignal = 0xeb;
inline constexpr int EeDewarMid = 0x113;      // R, S, nozzle
inline constexpr int EePressureHeight = 0x116;
inline constexpr int EeBlockAutoHeight = 0x118;
inline constexpr int EeAutoflow = 0x128;
inline constexpr int EeDewarEmptyFull = 0x154;// 6 bytes, as RAM 0x36c
inline constexpr int EeFeedingHeightCorrection = 0x165;
inline constexpr int EeNozzleIn = 0x180;      // 8 words
inline constexpr int EeNozzleOut = 0x190;     // 8 words
inline constexpr int EeNozzleCalibration = 0x1a0;
inline constexpr int EeAfterBoost = 0x1c0;    // after-boost 6, 8; D factor 6, 8
inline constexpr int EeStandbyPressure = 0x1c4; // then long-pump minutes, flow preset
                                              // ninth bit and low byte, temperature preset
inline constexpr int EeTempPresetHigh = 0x1c9;
inline constexpr int EeSpecialDewarLitres = 0x1ce;
inline constexpr int EeSpecialDewarHeight = 0x1df;
inline constexpr int EeWritableLimit = 0x1f0; // word: flash bytes the bootloader may write
inline constexpr int EeGasHeater = 0x1f2;     // and valve voltage at 0x1f3

} // namespace sim::mem
