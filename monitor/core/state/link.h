#pragma once
// Link and block flags: whether a pump is reachable through the driver and whether the monitor
// may talk to it. Set together by the driver link (make, change, drop) and the start-up.

#include <QtGlobal>

namespace core {

struct LinkState {
    bool nopump = false;              // no pump through the driver (the reply handler decodes nothing)
    bool linknotready = false;        // driver events are not decoded yet
    bool blockpumpcommands = false;   // sendpumpcommand drops every command
    bool pumpinitialised = false;     // the start-up parameter fetch has succeeded
    bool startingup = false;          // from the main window's load until its start-up is done
    bool startupdone = false;         // end of the main window's start-up
    bool closingdown = false;         // the program ends or restarts: windows unload
    bool pingpending = false;         // factory ping: the decoder ignores replies meanwhile
    bool blocktickevent = false;      // the one-second event only shows "blocked"
    bool bootloadermode = false;      // the bootloader upgrade was opened from the start-up
    qint16 deferredaction = 0;        // what VerzetFocustimer finishes (1, 2, 99)
    qint16 replyeventcount = 0;       // replies decoded since the watchdog last looked
};

} // namespace core
