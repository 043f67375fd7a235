#pragma once
// The PID window's main loop, strip chart and recording controls: the loop's state from tick to
// tick, the chart's rows, scale and notes, and the values of the controls the loop writes. Part
// of the PIDform state (PIDformState derives from it); the window shows these values.
//
// Times are seconds on the master scheduler's clock (the time of day at the monitor's start
// plus the monotonic time since): they do not fall back at midnight. -90000 marks a time that
// is not set.

#include "chartimage.h"
#include "controls.h"
#include "display.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <optional>

namespace core {

// A note on the PID chart; -200 columns mark an empty slot.
struct PidChartNote {
    QString notetext;                 // 20 characters, padded or cut
    qint32 startcolumn = -200;        // chart column from the recording's start
    qint16 noterow = 0;               // pixel row of the text's top
    qint32 endcolumn = -200;          // startcolumn + the text's width
};

struct PIDloopState {
    static constexpr qint32 NotSet = -90000;

    // The loop's own state.
    double NUtimer = 0;               // clock of the current tick
    double PumpingOnTime = NotSet;    // when the pump was last seen to wake up
    std::optional<qint16> OLDpumpactive;   // 1 awake, 0 asleep; none before the first tick
    std::optional<qint16> OLDpidnotreay;   // PIDnotready at the previous tick
    qint32 SetRecordOffTimeM26 = NotSet;   // a sleeping pump's recording stops after this
    qint32 RecordingOnStartTimeM26 = NotSet;
    qint32 txtinfileSaveMoment = 0;   // the next timed note is due after this; 0 none
    qint16 txtinfileSavegeweest = 0;  // stage 0..5 of the timed notes
    qint16 alarmopscherm = 0;         // alarm code last noted
    qint16 StartupTeller = 0;         // ticks since the chart (re)started, up to 30
    qint16 pidteller2 = 0;            // the PID counter as the progress bar shows it

    // An automatic start that failed shows its message once, until a start succeeds or
    // "datalog" is ticked again.
    bool autostartfailshown = false;
    bool lastdatalog = false;         // "datalog" as the previous tick saw it

    // The strip chart.
    qint16 xcoord = 0;                // column the newest segments end at
    qint32 chartscrolloffset = 0;     // columns scrolled away since the recording started
    float dezeschaal = 1;             // vertical scale of the flow and pressure traces
    qint16 scalewastelaag = 0;        // ticks in a row that asked for a larger scale
    float lockwitbij = 0;             // zero flow when the chart was locked
    qint16 lockwhiteoffset = 0;
    qint32 lastTEMP = 0, lastFLWANTLIN = 0, lastPRESSLIN = 0, lastTMBLIN = 0;
    qint32 lastPIDcopy = 0, lastnuPresWWnuLIN = 0, lastZEROFL = 0, lastHEATERLIN = 0;
    recording::ChartImage kopiepic{recording::ChartImage::pidWidth, recording::ChartImage::pidHeight,
                                   recording::ChartImage::pidBackground};

    // The chart's notes: slots 0..20.
    std::array<PidChartNote, 21> chartnotes{};
    qint16 chartnoteindex = 0;        // slot of the next note
    qint16 lastchartnote = 0;         // slot of the previous note
    qint16 chartnoterow = 5;          // row given to the previous note

    // Options and positions the chart reads (the window's controls).
    bool lockwitcheck = false;        // "lockwhite"
    qint16 displayscaleCombo = 1;     // entries "0.5" .. "3"
    bool autoscalecheck = true;       // "auto scale"
    bool TMBCheck = false;
    bool copycheck = true;
    bool heatershowcheck = false;     // "show heater/ PIDflwant"
    bool degreescheck = false;        // "degrees"
    QString degreescheckcaption = QStringLiteral("degrees");
    qint32 flowwantposition = 0;      // flowwantposslider's value
    qint32 pressposition = 0;         // pressposslider's value
    qint32 heatposition = 0;          // heatposslider's value

    // Recording controls.
    QString recordbutton = QStringLiteral("Record");
    quint32 recordbuttoncolour = rgb(220, 220, 220);
    QString recordingpic = QStringLiteral("Livedata");
    qint32 recordingpicleft = 1680, recordingpictop = 5640;   // twips
    bool notecontrolsvisible = false; // savetextbutton, zeeftekstlabel, textinfilebox
    QString recminlabel = QStringLiteral("999");

    // Labels and frames the loop keeps.
    QString pidcounterbox;
    qint32 PIDtellerbar = 0;
    QString mainlabel, txtTemp;
    QString displayscalebox = QStringLiteral("--");
    QString modelabel;
    QString pressintlabel, pressmbarlabel;
    QString pidflwantlabel = QStringLiteral("PIDFlwant");
    QString zeroPIDlabel = QStringLiteral("zero PIDlevel");
    quint32 zeroPIDlabelcolour = 0;   // 0: the button face
    bool pidflwantlabelvisible = false, pidflwant2labelvisible = false;
    bool PIDvaluesframe = false, PIDvaluesframe2 = false, PIDvaluesframe3 = false;
    bool primebusylabelvisible = false;
    bool dosingblockedlabelvisible = true, singlelabelvisible = true;
    bool PIDnotreadylabelvisible = false;
    bool flushforcetbuttonvisible = true;
    bool zerolabel2visible = true, zerolabelvisible = true, busylabel33visible = true;
    bool verschilstepslabelvisible = true;
    qint32 recordframeleft = 8280;
    qint32 displayframeleft = 10380, displayframetop = 3420;   // its place at design
    bool cursorlinevisible = true;
    QString injlevlmmlabel;
    bool dubblabelvisible = false;
    qint32 InjLN2levelshapeheight = 855, InjLN2levelshapetop = 1560;

    // What the window does beyond these values: its width follows "show values" and "extend"
    // (their Clicks), and it shows the state again after a tick or a recording control. Empty:
    // nothing.
    std::function<void()> onshowvalues;
    std::function<void()> onextend;
    std::function<void()> onrefresh;
};

} // namespace core
