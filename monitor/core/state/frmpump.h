#pragma once
// Public values of the main window frmPump that other parts of the monitor read or set.
// The main window issues add their fields here.

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <functional>

namespace core {

struct FrmPumpState {
    qint16 PUMPINGMOODE = 255;        // working mode 0 to 25, 255 not read yet
    bool GASPUMP = false;             // model flags from the identity reply
    bool ISM00 = false;               // the M00 series (M20 to M26)
    bool ISM20 = false, ISM21 = false, ISM22 = false, ISM23 = false, ISM24 = false, ISM25 = false;
    bool ISM26 = false, ISM27 = false, ISL30 = false, ISL31 = false;
    double RS232tijdverschil = 0;     // cumulative deviation of the main tick

    // Start-up and driver link.
    double OpvoerhoogteOffset = -10;  // feeding-height offset in sensor counts, -10 not read yet
    QString manuf;                    // the maker's word and a blank, "Brevok "
    bool BlokComportClick = false;    // the COM port list's click does nothing (set by the code)
    // The monitor went to the port the user chose by itself, in the driver's link ownportlink:
    // the other pump that link shows tells (after "COM: " and this port) what was typed for the
    // last one and is cleared.
    qint16 ownportchange = 0;
    quint32 ownportlink = 0;
    bool testdriverwasfalse = false;  // a step of making the driver link failed
    qint16 selectedcomport = 0;       // COM port the user picked
    qint16 comportbox = 0;            // COM port the main window's list shows (1 to 16), 0 none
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

    // The reply decoder's error log, shown in Errorform.
    qint32 decodererrorcount = 0;
    QString decodererrorlog;

    // Alarm display.
    qint16 alarmm = 0;                // current alarm code: 0 none, 1 nearly empty, 2 to 12, 20, 21
    qint16 OverRuleAlarm = 0;         // 1 while the level display holds the overfill alarm
    qint16 alarmreg2 = 0;             // detail alarm register ("rm 214 6")
    qint16 pumpttolongval = 0;        // long-pumping alarm time in minutes

    // Working mode display.
    qint16 mode6sensor = 0;           // the sensor working mode 6 regulates on (1 = extra sensor)
    // Another model's identity was read before its flow set pressure: the pressure scale waits
    // for the flow of this pump (the one shown is the last pump's).
    bool pressurescaleawaited = false;
    // The model whose parts the panel shows (its letter), kept over a link made anew, which
    // forgets the letter read: a pump of another model read after it lays out its own.
    QString modelshown;

    // Level, set point and pressure display (sensor counts unless named otherwise).
    double OmbarOffset = 0;           // pressure zero
    qint16 VoorDruk = 0;              // prepressure above the zero, never below 0
    double vdrukmbar = 0;             // prepressure in mbar, unscaled, may be negative
    double levelcounts = 0;           // level pressure above the zero, at least 0
    float tussendruk = 0;             // smoothed dewar pressure in mbar (reply decoder)
    double lastextrasenswaarde = 0;   // value last shown on the extra-sensor bar (M20 slew)
    qint16 FlushMinutes = 0;
    qint16 tijdkleinerdan192 = 0;     // seconds below the cold set point

    // Kept by the reply decoder.
    // Preset values of the main and extra sensors, as the driver gave them.
    QVariant maincold, extracold, MAINsetpoint, EXTRAsetpoint;
    QVariant mainoffset, extraoffset, mainhyster, extrahyster;
    QVariant FLpercent2val;           // the last flow limit by the extra sensor
    qint16 DelayDisplTijd = 0;        // replies in a row with the timed sensor below its set point, 0..5
    float druktussengetal = 0;        // pressure count smoothed over the analog replies
    double lastextrsensval = 0;       // extra-sensor temperature as shown on an M20 (slewed)
    // The M20 cup: the timer texts and minutes at the previous identity reply.
    QString lasttimpretext, lasttimcurtext;
    qint32 lasttimcurminutes = 0;

    // Shows the scheduler's diagnosis frame (the first workstation's layout); the window,
    // while it exists, shows it.
    void showbusyframe()
    {
        if (onshowbusyframe)
            onshowbusyframe();
    }
    std::function<void()> onshowbusyframe;
};

} // namespace core
