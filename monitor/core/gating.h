#pragma once
// Firmware feature gating: which controls of the main, calibration, PID, sensor-delay and
// factory windows a pump's firmware version and model letter call for, and the warnings for
// firmware the monitor does not serve. firmwarefeatures() is the rule as a pure function;
// applyfirmwarefeatures() applies it to the registered windows.

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace core {

struct ControlAction {
    enum Kind { Visible, X1, Max };
    QString window;
    QString control;
    Kind kind = Visible;
    int value = 0;      // Visible: 1 shown, 0 hidden

    bool operator==(const ControlAction &) const = default;
};

struct GateBox {
    QString text;
    QString title;

    bool operator==(const GateBox &) const = default;
};

using GateStep = std::variant<ControlAction, GateBox>;

struct FeatureGate {
    std::vector<GateStep> steps;              // in order; rows without a change give none
    std::optional<bool> firmwareabove762;     // nothing for version 0
    bool incompatiblewarned = false;          // the pump was warned after this call
};

// The oldest firmware the monitor serves.
inline constexpr qint16 OldestFirmware = 736;
// The temperature preset slider's limit up to 8.60: the preset is one byte there.
inline constexpr int TempPresetByteMax = 255;

// Version 0 (not read, or the pump on the line may have changed since) hides what the oldest
// firmware hides, without its warnings.
FeatureGate firmwarefeatures(qint16 version, const QString &serialletter, qint16 workingmode,
                             bool incompatiblewarned);

// Applies the gate of the shared state's version, letter and working mode: the boxes, then
// the controls of the registered windows (loaded when they are not, hidden), set without
// running their change handling; the main window's through its panel (hooks.gatemaincontrol).
// A window or control that does not exist is skipped with a log line. A control hidden while
// the version was not known, or for an earlier pump, comes back to what it showed before when
// the known version does not hide it; what one pump's known version hid stays hidden.
void applyfirmwarefeatures();
// The pump on the line may be another one: its version counts as not read until its
// information text is taken again, and the gate hides meanwhile what the oldest firmware hides.
void forgetfirmware();
// The connected pump as the mode-22 warning is given once to each: model letter and serial.
QString incompatiblekey();
// One action on the registered windows; false when the window or control does not exist.
bool applycontrolaction(const ControlAction &action);

} // namespace core
