#pragma once
// State of the core's small services: the settings scripts, the bootloader probe, the remote
// command files and the password gate, with the places where windows hook into them.

#include <QHash>
#include <QString>
#include <functional>

namespace core {

struct ServicesState {
    // Mirror of the main window's no-communication warning (nocommlabel(0) shown), kept in step
    // by its watchdog: the bootloader probe reads it while a pump is connected.
    bool nocommshown = false;
    // A settings script runs: a second click is ignored.
    bool settingsrunning = false;

    // The user password as last typed correctly; lives in memory only.
    QString rememberedpassword;
    // The password gate's functions by code, set by the windows that own them.
    QHash<qint32, std::function<void()>> gatefunctions;

    // Remote command files: a message for the main window's warning box (txtWarning(0)).
    std::function<void(const QString &text)> remotewarning;
    // A remote set point's text for the calibration window's box of that register.
    std::function<void(qint32 reg, const QString &text)> remotesetpointbox;
    // The status dump's writer: writes RM19.dat into the folder (the button's and each
    // request's), replacing the old dump only when the new one is complete; false when it was
    // not written (the writer has told the user).
    std::function<bool(const QString &folder)> rm19writer;
};

} // namespace core
