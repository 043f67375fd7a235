#pragma once
// Values of the factory settings window that other windows set: the main window's timing
// labels (texts and backgrounds, 0x00BBGGRR; 0 = the window's own background), the
// driver-debug flag and the mode display.

#include "controls.h"
#include "display.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <array>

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

    // Dewar and nozzle calibration, middle point. A changed box holds item 13.
    QString dewarmidboxR = QStringLiteral("---"), dewarmidboxS = QStringLiteral("---"), Nozzmidbox = QStringLiteral("---");
    void setdewarmidboxR(const QString &text);
    void setdewarmidboxS(const QString &text);
    void setNozzmidbox(const QString &text);

    // "block autoheight": its click writes the tick to the pump and reads it back, except while
    // BlockHoogverzetClick is raised.
    bool blockhoogverzetCheck = false;
    bool BlockHoogverzetClick = false;
    void setblockhoogverzetCheck(bool ticked);

    // Dewar and nozzle calibration, empty and full points; the feeding-height correction
    // ("-3cm"), the nozzle calibration (ms per gram) and the multi-head setting. A changed box
    // holds item 13.
    QString dewaremptyboxR = QStringLiteral("---"), dewaremptyboxS = QStringLiteral("---"), NozzEmptybox = QStringLiteral("---");
    QString dewarfullboxR = QStringLiteral("---"), dewarfullboxS = QStringLiteral("---"), NozzFullbox = QStringLiteral("---");
    QString feedingheihtCorrbox = QStringLiteral("---");
    QString nozzCalbox = QStringLiteral("--");
    QString multiheadbox;
    void setdewaremptyboxR(const QString &text);
    void setdewaremptyboxS(const QString &text);
    void setNozzEmptybox(const QString &text);
    void setdewarfullboxR(const QString &text);
    void setdewarfullboxS(const QString &text);
    void setNozzFullbox(const QString &text);
    void setfeedingheihtCorrbox(const QString &text);
    void setnozzCalbox(const QString &text);
    void setmultiheadbox(const QString &text);
    // Single-dose correction (background 0x00BBGGRR) and the pump's "now" values.
    QString singlcorrbox;
    quint32 singlcorrboxcolour = rgb(255, 255, 255);
    QString singlcalnow, autocalnow, nozzfactornow;

    // Copies of PID window figures and the injector's timing.
    QString flwanttotallabel, pidflwantlabel;    // flow wanted
    QString PIDIlabel;                // PID I term
    qint16 IfacNU = 0;                // the same, for the nozzle table's adjustment
    QString volumenastopbox;          // volume after stop, x 2
    QString mslabel;                  // open time in ms
    QString boostminseclabel, pipewarmlabel, rawvolumelabel, VolumeNaStoplabel, runpresslabel;
    QString zeroflowlabel, flushminutbox;
    QString onseclabel;               // ON seconds, ">125" from 125
    quint32 onseclabelcolour = rgb(255, 255, 255);
    QString offminlabel;              // OFF minutes, ">200" from 200
    QString bverschillabel2, Offseclabel;
    QString OnMinlabel;               // ON minutes, ">240" from 240
    quint32 OnMinlabelcolour = rgb(255, 255, 255);

    // Page readings: zero flow at start, frozen test, strip-chart bytes.
    QString ZflowStartlabel;
    QString frozenseclabel = QStringLiteral("frozensec");
    QVariant fineheatcounter = 0, PressFraction = 0;
    qint16 PresWWnu = 0, rawpress = 0;

    // Gas pump: heater value and the valve supply ("12V" unticked, "24V" ticked). A change of
    // the box writes the valve setting unless blockvalve12vcheck is raised (the decoder raises
    // it, so only a user's click writes); the caption follows the tick in either case.
    QString gasheaterbox;
    bool valve12vcheck = false;
    QString valve12vcheckcaption = QStringLiteral("12V");
    bool valve12vcheckvisible = true, valve12vlabelvisible = true;
    bool blockvalve12vcheck = false;
    void setvalve12vcheck(bool ticked);
    // The valve bytes: 12 V is written as 0x8c (what pumps hold today); pumps report 12 V as
    // 125 or as that 140. 24 V is 253 both ways.
    static constexpr int Valve12V = 0x8c;
    static constexpr int Valve12Vold = 125;
    static constexpr int Valve24V = 253;

    // Free RAM/EEPROM access, ping and the free send box.
    QString databox = QStringLiteral("0f");
    QString Decdatalabel = QStringLiteral("15");
    bool ramoption = true, eepromoption = false;
    QString pingbox;
    double PingTime = 0;              // seconds since midnight when "rm 64" was sent
    QString dat35dbox, dat35dlabel;

    // Nozzle time tables: the "in" and "out" time of each of the eight rows, their byte lines,
    // and the present times with the status poll's counter. Where the boxes and lines stand
    // follows from the values on the window.
    std::array<QString, 8> Ibox{}, Outbox{};
    QString Istbox, Ostbox;
    QString Intijdbox, outtijdbox;
    qint32 testteller = 0;
    QString testlabel;
    bool Zsavelabelvisible = true;
    qint16 EditIndex = 0;             // edit register copy: row in bits 0..3, pause bit 4
    quint32 PIDIlabelcolour = rgb(255, 255, 255), greenboxcolour = rgb(255, 255, 255);
    // Fill the tables and the present times from the reply bytes ("rm 720 10", "rm 730 10",
    // "rm 740 8"). readtijden ends with the table's adjustment, hooks.regelauto.
    void readintijden();
    void readouttijden();
    void readtijden();

    // Set-point page. The sliders are vertical scroll bars with Min at the top above Max at the
    // bottom; a value is a sensor count relative to the sensor's LN2 calibration count. A change
    // sets BlokSendrmTeller to 0 (the page refresh then leaves the sliders alone for five ticks);
    // on an argon pump a value below 25 becomes 25. A value outside Max..Min: error 380.
    struct SetpointSlider {
        qint32 value;
        qint32 Min;
        qint32 Max;
        bool accepts(qint32 v) const { return v >= Max && v <= Min; }
    };
    SetpointSlider MainSlider{11, 80, 11}, ExtraSlider{11, 80, 11}, tempslider{8, 80, 8};
    Status setMainSlider(qint32 v);
    Status setExtraSlider(qint32 v);
    Status settempslider(qint32 v);
    qint16 BlokSendrmTeller = 0;      // page refresh runs since the page was last touched
    // The three write buttons' commands and the M23 offset, prepared by the page refresh.
    QString mainstring, extrastring, temperatstring;
    qint32 modeM23offset = 0;

    // Used by the PID main loop: "start graph2" (start the viewer's recording with the PID's),
    // the strip chart's "ON", and the loop's own duration in seconds.
    bool graph2check = false;
    bool timer8ONcheck = false;
    QString tijdtestlabel;

    // "ArgonPump = -186 C": its click stores the medium, writes it to the pump unless
    // argoneventsblocked is raised, sends the round robin to items 101 to 106 and switches the
    // LN2 or LAr texts.
    bool argonpumpcheck = false;
    void setargonpumpcheck(bool ticked);
    // "autoflow on" as the window shows it (the calibration window's autoflow page reads it).
    bool autoflowcheck = false;
    // Zero-flow set point of the nozzle time-table page and the caption of its button; the PID
    // window's per-tick reads take the zero flow over while the injector reports 120.
    float SetZeroflow = 24;
    QString zset24button;

};

// Switches the liquid-dependent texts of the monitor to mediumtype (LAr for 1, LN2 otherwise):
// the calibration window's buttons and instructions, then the main window's through the hook
// mediumtexts.
void setARofLNteksten();
// Shows the mode-overrule list for the model code in pumpmodelbox (firmware above 8.60 only).
void setmodeoverrule();

} // namespace core
