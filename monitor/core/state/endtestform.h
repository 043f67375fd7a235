#pragma once
// The end-of-line test of injector pumps (endtestform): the copies of the dewar and nozzle
// calibration that the reply decoder fills, and the test's own state: its counters and rings,
// its log and the values of the window's controls.

#include "display.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>

namespace core {

struct EndtestformState {
    // Filled by the reply decoder.
    QString dewarmidboxR, dewarmidboxS, Nozzmidbox;
    QString dewaremptyboxR, dewaremptyboxS, NozzEmptybox;
    QString dewarfullboxR, dewarfullboxS, NozzFullbox;
    QString singlcalnow, autocalnow, nowlabel;

    // The test's counters.
    qint16 boostindex = 0, tempdevindex = 0;
    float boostavaradge = 0, tempavarage = 0;
    qint32 progressec = 0;            // ticks of the present phase
    qint16 readyaftel = 0;            // countdown after the PID state became 0 or 1
    qint16 oldPIDnotready = 0;
    qint16 oudbusy = 0;               // injector sensor state last seen
    qint16 LocalRunmode = 0;          // 0 idle, 1 run started, 2 run past its 60th tick
    qint16 regelopen = 0;             // 1 while the log's last line has no line end yet
    bool IscalMode = false;           // the nozzle auto-adjust mode runs
    qint16 verhoog = 0;               // net correction since the last nozzle write
    qint16 nozveranderd = 0;          // 1 after a nozzle write until its "now" note
    float DeviationNU = 0;            // nothing assigns these two: the auto correction adds 0
    float BOOSTval = 0;
    float startzeroflow = 0;
    QString calbr;                    // the calibration line of the log's header
    std::array<float, 8> boostring{}; // the last eight injector boosts
    std::array<qint16, 8> tempdevring{};   // the last eight deviations, sensor steps
    QString injectorserial;

    // The controls.
    QString Text1;                    // the log, lines ended by CR LF
    bool lockzerofowlcheck = false;   // "lock zeroflow during run"
    bool enablecheck = false;         // "enable auto correction"
    qint32 sampletimeSlider = 100;    // 40..120
    QString sampletimelabel = QStringLiteral("correct every 100 sec");
    double progressShapewidth = 2055; // twips
    quint32 progressShapebordercolour = rgb(0, 0, 0);
    QString progseclabel = QStringLiteral("-");
    QString statuslabel;
    bool statuslabelvisible = false;
    QString startzeroflowlabel = QStringLiteral("--"), startfllabel = QStringLiteral("ZeroFlow now");
    QString runpreslabel = QStringLiteral("runpress = ");
    QString lastcorrlabel = QStringLiteral("lastcorr = 0");
    QString boostavarlabel = QStringLiteral("-"), tempavarlabel = QStringLiteral("-");
    QString verhooglabel = QStringLiteral("0");
    QString writenozzvaluesbutton = QStringLiteral("write");

    // The log's file (EndTestLogs in the data folder): its path, the characters of Text1 it
    // holds, and Text1's length once the header was written (-1 before).
    QString logfilepath;
    qint64 logfilewritten = 0;
    qint64 logheaderlength = -1;

    // Runs after the state changed (the window shows it).
    std::function<void()> onchange;
};

} // namespace core
