#pragma once
// What the factory window computes from values, without a window: page 2's frame, the supply
// voltage, the set-point commands, the checks of the tools' inputs and the strip chart's
// heights. The window wires these to its controls.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace factory {

// Page 2 ("setpoints"): which set-point frame the pump gets.
enum class SetpointFrame { Level, Temperature, None };
SetpointFrame page2frame(bool ism21, bool ism23, bool ism26, int workingmode, int firmwareversion);

// The in-house legend: the model codes and their pumps, one entry a line.
QStringList inhouselegend();

// The model-code list of the pump-type page, "-----" between the R and P groups.
QStringList pumptypeentries();

// Supply voltage from the driver's supply word (upper-case hexadecimal without leading zeros):
// three digits are one 10-bit reading (low box; the high box shows "0"), otherwise the last two
// and the first two digits are two 8-bit readings (low and high box). Nothing for a text that
// is not hexadecimal.
struct SupplyVoltage {
    QString low, high;
};
std::optional<SupplyVoltage> supplyvoltage(const QString &hexword);

// The set-point write commands (lower case): main and extra level set points, reduced by 22 on
// argon, and the temperature set point by model.
QString levelsetpointcommand(const QString &head, qint32 slidervalue, bool argon);
QString temperaturesetpointcommand(bool ism23, bool ism26, qint32 slidervalue, bool argon);

// The free RAM/EEPROM tool. An address is one to four hexadecimal digits naming a byte the pump
// has (RAM 1 to 85f, EEPROM 1 to 3ff): what passes is the text trimmed and in lower case. Data
// is one to four hexadecimal digits for 0 to ff: what passes is the byte as two lower-case
// digits. Anything else: nothing.
inline constexpr int LastRamAddress = 0x85f;
inline constexpr int LastEepromAddress = 0x3ff;
std::optional<QString> freeaddress(const QString &text, bool eeprom);
std::optional<QString> freedata(const QString &text);
// The per-second read of page 1 ("2be 3"): a RAM address as the free tool takes it, then
// optionally a count of one or two hexadecimal digits, 1 to 10, within the RAM. Gives the
// command ("rm 2be 3"), or nothing.
inline constexpr int MaxPerSecondBytes = 0x10;
std::optional<QString> persecondread(const QString &text);

// The model code of the pump-model box as the hexadecimal of its character code, for the codes
// of the model list only (A to J, 1 to 9).
std::optional<QString> modelcodehex(const QString &box);

// Number boxes: the value a write may send, or nothing (the caller beeps).
// Gas heater: a whole number 101 to 255 (halves to even).
std::optional<int> gasheatervalue(const QString &text);
// Zero flow: a whole number 0 to 255 (halves to even).
std::optional<int> zeroflowvalue(const QString &text);
// Pressure calibration: 1 to 255, and the prepressure plus the value at most 255.
struct PressureCalibration {
    QString value;        // the value's digits ("we 1c", "wm c8")
    QString prepressure;  // prepressure + value ("wm ca")
};
std::optional<PressureCalibration> pressurecalibration(const QString &text, int prepressure);

// "reset pressarr": the pump's pressure array back to its start.
QStringList pressarrayresetcommands();

// The strip chart's period: 1 - 0.1 x the speed slider, in seconds.
float chartinterval(int timer8slider);

// The strip chart's trace heights (y grows downwards; base line 169 shows Slider1's value).
inline constexpr int ChartBase = 169;
inline constexpr int ChartPidLine = 30;
int flowheight(int flowwanted, int slider1, int slider3);
int pressureheight(int pressure, int slider1);
int rawheight(int raw, int slider1, int slider3);
int pidheight(int maincount, int setpointinsteps);
// "pressfraclabel" and "part3label".
QString pressfractiontext(int fineheatcounter, int pressfraction);
QString part3text(int preswwnu, int pressfraction);

// The window's code of a key (Qt's key number): the code a key-down event of the window
// system the program comes from gives (arrow up 38, arrow down 40, Escape 27, letters and
// digits their upper-case character); 0 for a key without one.
int windowskeycode(int qtkey);
// What "keylabel" shows of a key: its code and its name ("27 Esc"), the name alone for a key
// without a code.
QString keylabeltext(int qtkey);

} // namespace factory
