#include "pumpdefaults.h"

#include "memorymap.h"
#include "pumpmodel.h"

#include <cmath>

namespace sim {

using namespace mem;

int wordAt(const QByteArray &mem, int address)
{
    return quint8(mem[address]) | (quint8(mem[address + 1]) << 8);
}

void putWord(QByteArray &mem, int address, int value)
{
    mem[address] = char(value & 0xff);
    mem[address + 1] = char((value >> 8) & 0xff);
}

void putBytes(QByteArray &mem, int address, std::initializer_list<int> values)
{
    for (int v : values)
        mem[address++] = char(v);
}

namespace {

void putWords(QByteArray &mem, int address, std::initializer_list<int> values)
{
    for (int v : values) {
        putWord(mem, address, v);
        address += 2;
    }
}

int byteAt(const QByteArray &mem, int address)
{
    return quint8(mem[address]);
}

// Set points and factors that a pump regulating with the injector (mode 22) is set up with.
bool injectorPump(const PumpProfile &profile)
{
    return profile.workingMode == 22;
}

struct Copy {
    int eeprom;
    int ram;
    int count;
};

// EEPROM settings and their working copies in RAM.
const Copy copies[] = {
    {EeTimerPreset, TimerPreset, 2},
    {EeTimerPreset, TimerCurrent, 2},
    {EePressureZero, PressureZero, 2},
    {EeFeedingHeight, FeedingHeight, 2},
    {EeMainLn2, MainLn2Copy, 1},
    {EePowerUp, PowerUp, 1},
    {EePowerUpCopy, PowerUpCopy, 1},
    {EePidTimes8, PidTimes8, 3},
    {EePidTimes6, PidTimes6, 3},
    {EeThumbwheelRange, ThumbwheelRange, 1},
    {EeMedium, Medium, 1},
    {EeFeedingLength, FeedingLength, 2},
    {EeCoolDownBoost, CoolDownBoost, 1},
    {EeInjectionInfluence, InjectionInfluence, 1},
    {EeSens1MinBoost, Sens1MinBoost, 1},
    {EePrimeVolume, PrimeVolume, 1},
    {EeBaseLevel, BaseLevel, 2},
    {EePidFactors, PFactor6, 5},
    {EeDosingSpeed, DosingSpeed, 2},
    {EeBlockDoseSignal, BlockDoseSignal, 1},
    {EeDewarMid, DewarMidR, 3},
    {EePressureHeight, PressureHeight, 1},
    {EeBlockAutoHeight, BlockAutoHeight, 1},
    {EeAutoflow, Autoflow, 1},
    {EeDewarEmptyFull, DewarEmptyR, 6},
    {EeFeedingHeightCorrection, FeedingHeightCorrection, 1},
    {EeNozzleIn, NozzleIn, 32},
    {EeNozzleCalibration, NozzleCalibration, 1},
    {EeAfterBoost, AfterBoost6, 4},
    {EeStandbyPressure, StandbyPressure, 5},
    {EeTempPresetHigh, TempPresetHigh, 1},
    {EeSpecialDewarLitres, SpecialDewarLitres, 1},
    {EeGasHeater, GasHeater, 2},
};

// Model L31 keeps its flow preset and scale in other places.
const Copy l31Copies[] = {
    {EeL31FlowPreset, L31FlowPreset, 1},
    {EeL31Scale, L31Scale, 1},
};

bool isL31(const QByteArray &eeprom)
{
    return eeprom[EeModelCode] == 'J';
}

} // namespace

bool usesSet6(int mode)
{
    return mode == 6 || mode == 17 || mode == 22;
}

QByteArray defaultEeprom(const PumpProfile &profile)
{
    const bool injector = injectorPump(profile);
    QByteArray ee(PumpModel::EepromSize, char(0xff));   // erased cells read 0xff
    // LN2 calibration counts per sensor row: vessel, TMB, extra, main, vessel alarm, TMB
    // defrost, pressure zero, feeding height.
    putWords(ee, EeCalibrationLN2, {140, 136, 150, injector ? 150 : 138, 100, 0, 50, 35});
    putBytes(ee, EeSafetyOffsets, {10, 10, 8, 8, 5, 5, 5, 5});
    putBytes(ee, EeHysteresis, {4, 4, 3, 3, 2, 2, 0, 0});
    putWord(ee, EeTimerPreset, 720);
    ee[EeL31Scale] = 0;
    putBytes(ee, EePowerUp, {1, 1});
    // Td during boost, Td steady, burst value: set "8", then set "6".
    putBytes(ee, EePidTimes8, {5, 14, 20, 4, injector ? 12 : 11, 20});
    putBytes(ee, EeMainConstants, {0x0d, 0x23});
    ee[EeThumbwheelRange] = 1;
    ee[EeL31FlowPreset] = char(150);
    ee.replace(EeIdentity, 8, profile.identity.leftJustified(8, '\0', true));
    putWords(ee, EeCalibrationWarm, {470, 300, 475, injector ? 470 : 468});
    ee[EeMedium] = 0;                                   // liquid: nitrogen
    putWord(ee, EeFeedingLength, 150);
    ee[EeCoolDownBoost] = 55;                           // 30 mbar
    ee[EeInjectionInfluence] = 16;
    ee[EeSens1MinBoost] = 16;
    ee[EePrimeVolume] = 20;
    putBytes(ee, EeBaseLevel, {20, 60});
    // P and I factors of set "6" and set "8", influence of a single dose.
    putBytes(ee, EePidFactors, {injector ? 16 : 8, 8, 8, 8, 10});
    putBytes(ee, EeDosingSpeed, {14, 0});               // "<8.0 sec.", prime function off
    ee[EeBlockDoseSignal] = 0;
    putBytes(ee, EeDewarMid, {120, 118, 105});
    ee[EePressureHeight] = 50;
    ee[EeBlockAutoHeight] = 0;
    ee[EeAutoflow] = 0;
    putBytes(ee, EeDewarEmptyFull, {40, 42, 96, 200, 204, 112});
    ee[EeFeedingHeightCorrection] = 0;
    for (int r = 0; r < 8; ++r) {
        putWord(ee, EeNozzleIn + 2 * r, 300 + 450 * r);
        putWord(ee, EeNozzleOut + 2 * r, 500 + 450 * r);
    }
    ee[EeNozzleCalibration] = 100;                      // 309 ms per gram
    // After-boost corrections and D factors of set "6" and set "8".
    putBytes(ee, EeAfterBoost, {2, 2, injector ? 0 : 8, 10});
    // Standby pressure, long-pump alarm minutes, flow preset (ninth bit, low byte: 60 mbar),
    // temperature preset low byte and ninth bit (set point count 210, or 195 on injector pumps).
    putBytes(ee, EeStandbyPressure, {0, 30, 0, 149, injector ? 40 : 67, 0});
    ee[EeSpecialDewarLitres] = 36;
    ee[EeSpecialDewarHeight] = 55;                      // 58 cm
    putWord(ee, EeWritableLimit, 0x7000);               // the bootloader may write 224 pages
    putBytes(ee, EeGasHeater, {180, 253});              // 24 V valve
    return ee;
}

QByteArray defaultRam(const PumpProfile &profile)
{
    const bool injector = injectorPump(profile);
    const char code = profile.identity.isEmpty() ? 0 : profile.identity.at(0);
    const PumpModelInfo *model = findPumpModel(code);
    const bool gas = model && model->gas;
    QByteArray ram(PumpModel::RamSize, '\0');
    ram[PinD] = char(0x7c);
    ram[PortD] = char(0x60);
    ram[PinB] = char(0x52);
    ram[PortB] = char(0x08);
    if (code == 'J')
        ram[L31Pressure] = 40;
    // vessel, TMB, extra, main, pressure, external analog, unused, set point (derived)
    putWords(ram, Analog, {140, injector ? 150 : 310, 152, injector ? 198 : 298, 140, 0, 0, 0});
    putBytes(ram, FactoryHeater, {128, 1});
    ram[PressureHeightOld] = 50;
    // (cold, warm) pairs: vessel, TMB, extra, main / vessel alarm, TMB defrost, pressure
    // (zero, prepressure), feeding height and stored level pressure (41.3 cm of LN2).
    putWords(ram, ThresholdsLow, {180, 220, 300, 340, 170, 200, 165, 190});
    putWords(ram, ThresholdsHigh, {100, 400, 120, 150, 0, 90, 0, 110});
    putBytes(ram, FlowWanted, {24, 0, 0});
    ram[BoostCounts] = 20;
    putWord(ram, TempSetPoint, 200);
    putWord(ram, FlowSetPoint, 0);
    ram[Control] = 0;
    putBytes(ram, Status, {0, StatusActive | StatusPumping, 0, 0xf6, 0, profile.workingMode, 128,
                           31, 0, 0, 12});
    putWords(ram, Power, {791, 90, 0, 420});            // supply 24 V, prepressure, ...
    putBytes(ram, OptionBits, {gas ? 0 : 0x08, 0, 0, 10, 2, 0});
    putBytes(ram, Mode6Offset, {5, 3});
    ram[Mode6Sensor] = 0;
    ram[BulkReadMarker] = char(profile.bulkRead ? BulkReadOffered : 0);
    ram[VolumeAfterStop] = 20;
    putBytes(ram, Ram293, {23, 0, 15});                 // 0x294 comes from EEPROM
    ram[PidState] = char(injector ? 2 : 0);
    ram[DosingMode] = 1;
    putBytes(ram, ZeroFlow, {0, 24, 0});
    putWords(ram, Injector, {0, 0, 600, 120, 300});
    putBytes(ram, BoostMinTime, {8, 0, 0, 0, 30});
    putBytes(ram, Dose, {12, 0, 8, 0, 12, 0, 0, 0, 0, 6, 0, 8, 0, 2, 0, 24});
    ram[AutoHeightControl] = char(150);
    ram[CommTest] = char(0x5a);
    putWords(ram, M24Timers, {720, 125, 0, 35});
    putBytes(ram, SingleCorrection, {0, 0, 100, 102, 98});
    putBytes(ram, InjectorTiming, {0, 0, 0, 0, 0, 6, 0, 6, 0});
    putBytes(ram, ZeroFlowStart, {0, 24});
    ram[CalibrationWritten] = 3;
    putBytes(ram, ValveCounts, {12, 40});
    putBytes(ram, FactoryChart, {10, 128, 26, 140});
    ram[FrozenTestSeconds] = 12;
    ram[ModeOverrule] = char(NoOverrule);
    ram[CycleCounter] = 35;
    ram[MultiHead] = 1;
    ram[FirmwareBuild] = char(12);
    return ram;
}

void copyEepromSettings(const QByteArray &eeprom, QByteArray &ram)
{
    for (const Copy &c : copies)
        ram.replace(c.ram, c.count, eeprom.mid(c.eeprom, c.count));
    if (isL31(eeprom)) {
        for (const Copy &c : l31Copies)
            ram.replace(c.ram, c.count, eeprom.mid(c.eeprom, c.count));
    }
    // The parameter set in use, and what depends on it.
    const int set = usesSet6(byteAt(ram, PumpMode)) ? PidTimes6 : PidTimes8;
    ram[TdBoostInUse] = ram[set];
    ram[TdInUse] = ram[set + 1];
    ram[TEMfloat] = ram[TdInUse];
    const char speedCopy = char(byteAt(ram, DosingSpeed) + 2);
    ram[DosingSpeedCopyA] = speedCopy;
    ram[DosingSpeedCopyB] = speedCopy;
    ram[DosingSpeedCopyC] = speedCopy;
    ram[Thumbwheel] = ram[ThumbwheelRange];
    deriveTemperatureSetPoint(eeprom, ram);
    deriveFlowPressures(eeprom, ram);
    deriveNozzleStatus(ram);
}

// Set point count = the main sensor's LN2 count + the preset + 5.
void deriveTemperatureSetPoint(const QByteArray &eeprom, QByteArray &ram)
{
    const int preset = (byteAt(ram, TempPresetHigh) ? 256 : 0) + byteAt(ram, TempPresetLow);
    const int setPoint = wordAt(eeprom, EeMainLn2) + preset + 5;
    putWord(ram, TemPreset, setPoint);
    const int offset = byteAt(ram, PumpMode) == 22 ? byteAt(ram, Mode22Offset) : 0;
    putWord(ram, TemComp, setPoint + offset);
    putWord(ram, AnalogSetPoint, setPoint);
}

// The flow preset count c stands for (c + 72) x 0.27174 mbar (model L31: its own byte at
// 270 / 255 mbar a step); the wanted pressure is that many pressure counts (0.542888 mbar
// each) above the pressure zero.
void deriveFlowPressures(const QByteArray &eeprom, QByteArray &ram)
{
    double mbar;
    if (isL31(eeprom)) {
        mbar = byteAt(ram, L31FlowPreset) * 270.0 / 255.0;
    } else {
        const int preset = (byteAt(ram, FlowPresetHigh) ? 256 : 0) + byteAt(ram, FlowPresetLow);
        mbar = (preset + 72) * 0.27174;
    }
    putWord(ram, FlowDesired, int(std::lround(mbar / 0.27174)));
    putWord(ram, FlowWantedPressure, wordAt(ram, PressureZero) + int(std::lround(mbar / 0.542888)));
}

void deriveNozzleStatus(QByteArray &ram)
{
    const int row = byteAt(ram, NozzleEditRegister) & 0x0f;
    if (row > 7)
        return;
    putWord(ram, NozzleStatusIn, wordAt(ram, NozzleIn + 2 * row));
    putWord(ram, NozzleStatusOut, wordAt(ram, NozzleOut + 2 * row));
}

} // namespace sim
