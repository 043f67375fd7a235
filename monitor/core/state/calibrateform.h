#pragma once
// What others read or write of the calibration window (calibrateform); the window shows it and
// keeps it across the reload that a change of working mode asks for.

#include "controls.h"
#include "shownpump.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace core {

struct CalibrateformState {
    // Pressure-sensor height calibration as this window holds it: from firmware 8.60 byte 4 of
    // "rm 303 6", before that a copy of pressensheightcal; 0 once the pump is forgotten.
    qint16 pressensHcalibration = 0;
    QString cooldownlabel = QStringLiteral(".........");   // cool-down boost in whole mbar
    QString pswbox;                   // the password tab's entry box
    bool fahrenheitbutton = false;
    bool braskocomputercheck = false;
    bool orvekcomputercheck = false;
    qint32 Left = 0, Top = 0;         // twips
    // The pump and working mode the window's last load laid its pages out for: it is built
    // again only for another (not for the same pump linked anew).
    ShownPump builtfor;
    // The page laid out last (1 to 10, 0 none), and the page the window's next load opens on
    // (0: the tab strip's first): a rebuild keeps the page the user has open.
    qint16 pageshown = 0;
    qint16 pageatload = 0;

    // The factory setup button, and with reset "RESET" too, usable again when the main
    // window's deferred action ends; the window, while it exists, enables them.
    void enablesetupbuttons(bool reset)
    {
        if (onenablesetupbuttons)
            onenablesetupbuttons(reset);
    }
    std::function<void(bool reset)> onenablesetupbuttons;

    // Ticks or clears a workstation box of the window ("orvek computer", "brasko computer")
    // as a click does: when its value changes, its handling runs (the window's, while it exists).
    enum class Workstation { Orvek, Brasko };
    void setworkstation(Workstation w, bool ticked)
    {
        if (onsetworkstation)
            onsetworkstation(w, ticked);
    }
    std::function<void(Workstation, bool ticked)> onsetworkstation;

    // "upgrade firmware" usable again when a firmware window ends (the window enables it).
    void enableupgradebutton()
    {
        if (onenableupgradebutton)
            onenableupgradebutton();
    }
    std::function<void()> onenableupgradebutton;

    // Read-back fields the reply decoder fills: texts as the window shows them.
    QString presschoonbox;            // pressure count above its zero
    QString currflowsetlabel;         // flow set pressure and " mBar"
    QString flowpresetlabel;          // flow set pressure (the L31's slider handling writes it)
    QString vesseltempboxcal, maintempboxcal, extratempboxcal;   // temperatures with unit
    QString maintempboxcal2, extratempboxcal2;                   // Celsius, degree sign and " C"
    QString pressureombarboxcal;      // pressure and " mBar"
    QString Mainsensval, extrasensval, MainsensU, extrasensU, extrasensval16, extrasensU16;
    QString thispumpkanmodeslabel;    // the model's range of working modes
    // Sensor calibration counts and the default pair of each sensor's type.
    QString vesseloffsetLN2box, pressureoffset0mbarbox, mainoffsetLN2box, extraoffsetLN2box;
    QString vesseloffset30box, mainoffset30box, extraoffset30box;
    QString maindefaultlabel, extradefaultlabel;
    // Remote-control page.
    QString rsTemprbox, rsFlowbox, rsControlbox;
    // Pressure calibration: the height calibration and the dewar it belongs to.
    QString pressenscalbox, pressensLabel2;

    // Flow preset page. The slider holds every count the pump keeps (a ninth bit and a byte);
    // the page layout narrows it for the M24 and L31 layouts.
    SliderState flowpresetslider{0, 0, 511};
    QString flowslidervaluelabel;     // the slider position in mbar
    QString flowpresetsliderlabel;    // "(" hexadecimal count ")"; its tool tip repeats the mbar text
    QString flowpresetslidertip;
    QString readflowbutton = QStringLiteral("read");
    // Value labels, then holdrefresh(1).
    Status setflowpresetslider(qint32 v);

    // Thumbwheel range list: entries 0 to 4, -1 none chosen.
    qint16 thumbwheelcombo = -1;
    bool thumbwheelcombovisible = true;

    // Temperature preset page. The design range holds every low byte the pump reports; the
    // firmware features raise the maximum to 340 from firmware 8.61.
    SliderState temppresetslider{0, 0, 255};
    QString temppresetsliderlabel;    // the slider position in hexadecimal
    QString tempslidervaluelabel;     // the set point it stands for, in degrees
    QString temppresetlabel;          // the pump's set point ("busy" while a write is confirmed)
    QString readtempbutton = QStringLiteral("read");
    QString hextemplabel;             // the pump's set point in steps, hexadecimal
    bool hextemplabelvisible = true;
    // Value labels and the read button's caption, then holdrefresh(2).
    Status settemppresetslider(qint32 v);

    // Standby pressure: " 0 mBar" or "prepressure   value" (an option pair).
    bool OptionActive0 = false;
    bool OptionActivePrepress = true;
    // Selecting " 0 mBar" holds item 1; clearing it runs nothing.
    void setOptionActive0(bool selected);

    // Flow scale of the L31 (RAM 0x7c): ticked is logarithmic. A change sets the caption
    // ("logarithmic" or "linear") and holds item 1.
    bool logaritmcheck = false;
    QString logaritmcheckcaption = QStringLiteral("linear");
    void setlogaritmcheck(bool ticked);

    // Power-up setting (RAM 0x9f): indicator boxes without handling.
    bool CheckM20on = false;
    bool CheckM20off = false;

    // Cool-down boost page, in whole mbar. The slider holds every value the pump's byte gives
    // (255 counts are 138 mbar); a change shows the value in newpresserbijllabel and holds item 6.
    SliderState cooldownslider{0, 0, 138};
    QString newpresserbijllabel;
    QString readcooldownbutton = QStringLiteral("read");
    Status setcooldownslider(qint32 v);

    // "autoadjust pumpflow ON" (RAM 0x318). A change writes the tick to the pump from firmware
    // 8.60 unless blockautoflowcheck is raised, and always reads it back with "rm 318 1".
    bool autoflowcheck = false;
    bool blockautoflowcheck = false;
    void setautoflowcheck(bool ticked);

    // LN2 or LAr texts (facsetform.setARofLNteksten).
    QString calmain196button = QStringLiteral("calibrate -196");
    QString calextra196button = QStringLiteral("calibrate -196");
    QString calibratevesselbutton = QStringLiteral("calibrate -196");
    QString Label13 = QStringLiteral("click correspondingbutton when sensor is exactly -196 or +20 or +30");
    QString Label23 = QStringLiteral("click correspondingbutton when sensor is exactly -196 or +20 or +30");

    // The live chart's set point at every sample: in degrees with the degree sign and "C"
    // (twice), and the count it comes from in upper-case hexadecimal and in decimal.
    QString currtemplabel, setptempdegree, setptempval, setptemp;
};

} // namespace core
