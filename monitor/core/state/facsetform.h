#pragma once
// Values of the factory settings window that other windows set: the main window's timing
// labels (texts and backgrounds, 0x00BBGGRR; 0 = the window's own background), the
// driver-debug flag and the mode display.

#include <QString>
#include <QtGlobal>

namespace core {

struct FacsetformState {
    bool driverdebugmode = false;
    QString echtetijdlabel;           // ms since the previous main tick
    QString verschillabel;            // cumulative deviation, ms
    quint32 verschillabelcolour = 0;
    QString seceventlabel, maxeventlabel;      // one-second event
    quint32 seceventlabelcolour = 0;
    QString seceventlabel9, maxeventlabel9;    // recording tick
    quint32 seceventlabel9colour = 0;
    QString seceventlabelA, maxeventlabelA;    // factory tick
    quint32 seceventlabelAcolour = 0;
    QString updatedelaylabel2;        // tickphase and the refresh scheduler's state
    QString comherinitsbox;           // port re-initialisations
    QString modelabel;                // "mode = 22 hex:16", set by the main window's mode display
    // Selected entry of the mode-overrule list (entry n = mode n), -1 none. The main window sets
    // it directly: showing it must not run the list's click handling, which writes the mode.
    qint16 modelistbox = -1;
};

} // namespace core
