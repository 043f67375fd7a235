#pragma once
// Public values of the main window frmPump that other parts of the monitor read or set.
// The main window issues add their fields here.

#include <QString>
#include <QtGlobal>

namespace core {

struct FrmPumpState {
    qint16 PUMPINGMOODE = 255;        // working mode 0 to 25, 255 not read yet
    bool GASPUMP = false;             // model flags from the identity reply
    bool ISM20 = false, ISM21 = false, ISM22 = false, ISM23 = false, ISM24 = false, ISM26 = false;
    double RS232tijdverschil = 0;     // cumulative deviation of the main tick

    // Start-up and driver link.
    qint16 OpvoerhoogteOffset = -10;  // feeding-height offset in sensor counts, -10 not read yet
    QString manuf;                    // the maker's word and a blank, "Brevok "
    bool BlokComportClick = false;    // the COM port list's click does nothing (set by the code)
    bool testdriverwasfalse = false;  // a step of making the driver link failed
    qint16 selectedcomport = 0;       // COM port the user picked
    // The start-up fetch waits for these replies themselves: 0 is a real value of each.
    bool pressensheightcalread = false;    // RAM 0xa2 decoded
    bool pressensHcalibrationread = false; // byte 4 of "rm 303 6" decoded
    bool feedingheightread = false;        // the feeding height (preset row 7) decoded
    bool windowcheckreloaded = false; // the window check reloaded since the last good fetch

    // Periodic tasks and the no-communication watchdog.
    double RStimerStart = 0;          // scheduler clock (s) at the previous main tick
    qint16 RSresetteler = 0;          // ticks until the deviation counts again after a gap
    double Controletimer = 0, EindControletimer = 0;
    double Controletimer9 = 0, EindControletimer9 = 0;
    double ControletimerA = 0, EindControletimerA = 0;
    qint32 maxmSeeconds = 0, maxmSeeconds9 = 0, maxmSeecondsA = 0;   // ms
    qint32 nocommunicationcounter = 0;
    qint16 replywindowticks = 0;      // 0..5, the window check of a pump not yet initialised
    qint32 portinitcount = 0;         // times the watchdog reached its port re-initialisation
    bool watchdogporttest = false;    // the watchdog runs the COM port test
    qint16 risingln2phase = 0;        // phase counter of the rising-LN2 animation

    // The reply decoder's error log, shown in Errorform.
    qint32 decodererrorcount = 0;
    QString decodererrorlog;
};

} // namespace core
