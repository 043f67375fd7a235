#pragma once
// Values of the firmware and production windows that the core keeps for them.

#include <QString>

#include <functional>

namespace core {

// A window's log box as the routines write it: the text, CR LF and all, is kept here; the
// window that shows it hangs its display on shown (added: what was appended, or the whole text
// when whole), and lets go of it when it closes (owner says whose hook it is).
struct LogText {
    QString text;
    std::function<void(const QString &added, bool whole)> shown;
    const void *owner = nullptr;

    void textadd(const QString &t)
    {
        text += t;
        if (shown)
            shown(t, false);
    }
    void setText(const QString &t)
    {
        text = t;
        if (shown)
            shown(t, true);
    }
};

struct ProductionState {
    qint16 specialdewarcal = 0;       // entered in the production window
    qint16 specialdewarliters = 0;
    qint16 upgrademethod = 0;         // 0 none, 1 serial bootloader, 2 AVR programmer
    QString avrprogrammer;
    QString avrport;
    QString avrprogrammername;
    bool braskoformloading = false;
    bool specialdewarcmbusy = false;

    // The logs of the port test window (also the start-up's log), the AVR programmer window,
    // its avrdude log viewer and the bootload window, which the firmware routines write.
    LogText porttestlog, programmerlog, updatelog, bootloaderlog;
    // The folders the developer window (mapbox), the AVR programmer window and the bootload
    // window (padbox) show; the core's event firmwarefolders tells them of a change.
    QString mapbox, programmerpadbox, bootloaderpadbox;
    // The production window's identity texts as it composed them last: the serial number
    // line of the image (serialnrstringfilebox) and the line booked in SerialNr.inc
    // (serialstringbox).
    QString serialnrstringfilebox, serialstringbox;
};

} // namespace core
