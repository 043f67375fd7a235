/*
 * The numbers are used as array indices and table keys in the shared code. prCommand tags each
 * route in pumpreply's table. prPort and prDirection index the port image as port + 5 × direction.
 * regRequest, Sensor, prRequest and prResult index PumpImage's register, analog and preset arrays,
 * and RScon selects the cases of RS232Get.
 */
#pragma once
// The enumerations of the pump driver's client interface. Their values are part of the
// interface: clients pass and receive them as plain 32-bit numbers.

#include <cstdint>

// Kind of reply handed on with PumpReady.
enum prCommand : std::int32_t {
    prcPinA = 0,
    prcPinB = 1,
    prcPinD = 2,
    prcPoutA = 3,
    prcPoutB = 4,
    prcPoutC = 5,
    prcPoutD = 6,
    prcPresetMem1 = 7,
    prcPresetMem2 = 8,
    prcPresetEELN2 = 9,
    prcPresetEESaftyOffset = 10,
    prcPresetEEHysteresis = 11,
    prcAnalogValues = 12,
    prcTimePumpOnTime = 13,
    prcTimeTimerCurrent = 14,
    prcTimeTimerPresetMem = 15,
    prcTimeTimerPresetEE = 16,
    prcPumpInfo = 17,
    prcPumpSerial = 18,
    prcRS232 = 19,
    prcPresetEEcalSensorWarm = 20,
    prcREADregstL = 21,
    prcREADregstH = 22,
    prcOther = 23,
};

// Port index 0..2 in the port image, which has room for 5 ports.
enum prPort : std::int32_t {
    ppB = 0,
    ppC = 1,
    ppD = 2,
};

enum prDirection : std::int32_t {
    pdIn = 0,
    pdOut = 1,
};

// Indexes timertexts and also serves as the selector of the timer routes.
enum TimeRequest : std::int32_t {
    trOnTime = 0,
    trTimerCurrent = 1,
    trTimerPreset = 2,
    trEETimerPreset = 3,
};

// Block number handed to decoderegisters: 0 is the 11-byte "rm 115 b" read, 1 the 14-byte "rm 1f0
// e" read.
enum regBulkRequest : std::int32_t {
    regREADregstL = 0,
    regREADregstH = 1,
};

// Index into registerimage, which holds 23 elements although the highest value here is 14.
enum regRequest : std::int32_t {
    regPumpStatus = 0,
    regAlarm = 1,
    regPumpMode = 2,
    regHeaterValue = 3,
    regFlowDesired = 4,
    regFlpercent2 = 5,
    regTEMfloat = 6,
    regFlpercent = 7,
    regTEMpreset = 8,
    regTMBdiff = 9,
    regTEMcomp = 10,
    regEXTheatValue = 11,
    regFLgewenst = 12,
    regQpresMax = 13,
    regThumbwheel = 14,
};

// Index into analogcounts. Values 0..7 are also the word positions of the 8-word analog dump that
// decodeanalog walks.
enum Sensor : std::int32_t {
    snVessel = 0,
    snTMB = 1,
    snextra = 2,
    snMain = 3,
    snPressure = 4,
    snExternAnalog = 5,
    snFlowSetpoint = 6,
    snTempSetpoint = 7,
    snPower = 8,
    snExttempsetvalue = 9,
    snFlowgewenst = 10,
    snTEMcomp = 11,
    snPresINT = 12,
};

enum Result : std::int32_t {
    rsHex = 1,
    rsInt = 2,
    rsVolt = 3,
    rsPercent = 4,
    rsResistance = 5,
    rsTemprature = 6,
    rsMbar = 7,
    rskPa = 8,
    rsPsi = 9,
    rsTempratureF = 10,
};

// Row of the preset image.
enum prRequest : std::int32_t {
    reVesselWarning = 0,
    reTMBCold = 1,
    reextra = 2,
    reMain = 3,
    reVesselAlarm = 4,
    reTMBdefrost = 5,
    rePressure = 6,
    rePresCo2 = 7,
};

// Column of the preset image.
enum prResult : std::int32_t {
    prcold = 0,
    prWarm = 1,
    prEELN2 = 2,
    prEESAF = 3,
    prEEHYS = 4,
    prEEsensW = 5,
};

// Remote set-point register.
enum RScon : std::int32_t {
    // Case labels of RS232Get. rscTempratureINT has no case there, so it reads as an empty
    // variant.
    rscTemprature = 0,
    rscFlow = 1,
    rscControl = 2,
    rscTempInt = 3,
    rscTempratureINT = 4,
};
