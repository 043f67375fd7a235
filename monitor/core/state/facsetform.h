#pragma once
// Values of the factory settings window that other windows set: the main window's timing
// labels (texts and backgrounds, 0x00BBGGRR; 0 = the window's own background), the
// driver-debug flag and the mode display.

#include "controls.h"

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

    // Fields the reply decoder fills.
    QString cal_196box, main_196text;            // the main sensor's LN2 calibration count
    QString pumpmodellabel = QStringLiteral("pumpmodel =");   // the pump's information text
    QString pumpmodelbox;             // the pump's model code
    QString heatlabel, valvelabel;
    qint32 mode6offset = 0, mode22offset = 0;    // set-point offsets of working modes 6 and 22
    bool modelistboxvisible = false;  // the mode-overrule list and its label
    bool overrulelabelvisible = false;
    QString Zend2string;              // the free send box's last command
    // Injector ON seconds (">125" above 124) and ON minutes (">240" above 239), as shown.
    QString onseclabel, OnMinlabel;
    QString nozzCalbox, singlcorrbox; // nozzle calibration number, single-dose correction

    // Dewar and nozzle calibration, middle point. A changed box holds item 13.
    QString dewarmidboxR, dewarmidboxS, Nozzmidbox;
    void setdewarmidboxR(const QString &text);
    void setdewarmidboxS(const QString &text);
    void setNozzmidbox(const QString &text);

    // "block autoheight": its click writes the tick to the pump and reads it back, except while
    // BlockHoogverzetClick is raised.
    bool blockhoogverzetCheck = false;
    bool BlockHoogverzetClick = false;
    void setblockhoogverzetCheck(bool ticked);

    // "ArgonPump = -186 C": its click stores the medium, writes it to the pump unless
    // argoneventsblocked is raised, sends the round robin to items 101 to 106 and switches the
    // LN2 or LAr texts.
    bool argonpumpcheck = false;
    void setargonpumpcheck(bool ticked);
};

// Switches the liquid-dependent texts of the monitor to mediumtype (LAr for 1, LN2 otherwise):
// the calibration window's buttons and instructions, then the main window's through the hook
// mediumtexts.
void setARofLNteksten();
// Shows the mode-overrule list for the model code in pumpmodelbox (firmware above 8.60 only).
void setmodeoverrule();

} // namespace core
