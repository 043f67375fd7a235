#pragma once
// The status dump RM19.dat: a 43-line text snapshot of the pump that other programs on the PC
// read. The calibration window's button writes it into the data folder, the request-file
// watcher next to each "RM19.txt"; both go through RM19create. It sends nothing to the pump.
//
// The text is a pure function of the values below (taken from the shared state, the driver's
// pump image and the clock at one moment) and the PC's number format. A value that cannot be
// formed leaves its place on its line empty; the file always has 43 lines.

#include "coreerror.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace calibration {

struct StatusDumpValues {
    qint16 status = 0;                          // pumpstatusregister
    qint16 pumpingflag = 0;
    qint16 sleepingflag = 0;
    qint16 mode = 255;                          // frmPump.PUMPINGMOODE
    // The driver's temperature texts ("-196", "< -200", "> 125").
    std::optional<QString> maintemp, extratemp, tempwant, tmbtemp, vesseltemp;
    std::optional<double> pressure;             // mbar, scaled as the main window shows it
    double heaterpercent = 0;
    qint16 prepressure = 0;
    double opvoerhoogteoffset = 0;              // frmPump.OpvoerhoogteOffset, counts
    double barpa6 = 0;                          // value of the main window's BarPA6
    double pressurescale = 0;
    double boostcounts = 0;
    QString flpercentlabel;                     // captions of the main window, as shown
    QString txtTimCur;
    QString feedingheightlabel;
    QString serialnumberlabel;
    qint16 tijdkleinerdan192 = 0;
    qint16 alarm = 0;                           // frmPump.alarmm
    double dewarlevel = 0;
    std::optional<double> lengthregister;       // PumpRegister(regTMBdiff)
    bool lengthinquarters = false;              // the register counts quarter metres
    qint16 graphsetpoint = -190;
    double flpidgewtotaal = 0;                  // PIDform.FLPIDgewTOTAAL
    std::optional<QString> power;               // ADC(snPower, rsHex)
    std::optional<double> presscal;             // Preset(rePressure, prEELN2)
    qint16 pressensHcalibration = 0;
    std::optional<double> presint;              // ADC(snPresINT, rsInt)
    qint16 firmwareversion = 0;
    QDateTime recorded;
};

// The values now.
StatusDumpValues statusdumpvalues();

// The file's bytes: 43 lines, each ended by CR LF, single-byte text (the degree sign is 176).
// The decimal sign of the length, the PID flow and the supply voltages is the locale's.
QByteArray statusdumptext(const StatusDumpValues &v, const QLocale &locale = QLocale());

// Writes folder/RM19.dat from the values now: into a new file of its own in that folder, which
// then replaces RM19.dat in one step (a link of that name is replaced, never followed). A reader
// sees the old dump or the new one, never part of one. A dump that cannot be written leaves the
// old file as it was, shows "RM19.dat not written" in the main window's warning box and logs
// why; false then.
bool RM19create(const QString &folder);

} // namespace calibration
