#pragma once
// The dewar and nozzle calibration of page 1 as plain functions: the writes of the nine point
// boxes, the feeding-height correction and the nozzle calibration, and the main sensor's -196
// count. Every box is checked before anything is sent.

#include <QString>
#include <QStringList>
#include <optional>

namespace factory {

// The boxes as the window shows them.
struct DewarBoxes {
    QString emptyR, emptyS, nozzleEmpty;
    QString fullR, fullS, nozzleFull;
    QString midR, midS, nozzleMid;
    QString correction;     // "-3cm"
    QString nozzleCalibration;
};

// What a write sends: the commands in order (each RAM write before its EEPROM write, the
// automatic-height byte and 0x397 last), and whether it ends with the "error" box. Older
// firmware lacks fields: below 8.62 a correction of "--", below 8.63 a nozzle calibration of
// "--" end the write there, after the values before them. Any other box that fails sends
// nothing at all.
struct DewarWrite {
    QStringList commands;
    bool error = false;
};
DewarWrite dewarwrite(const DewarBoxes &boxes, int firmwareversion);

// Nozzle calibration: box value (ms per gram, 150 to 8000) to the pump's byte and back; "--"
// for the byte 0. Halves to even both ways.
std::optional<int> nozzlebyte(double msPerGram);
QString nozzletext(int byte);

// The -196 count: "we 16", "wm f4" with a count of 120 to 255; nothing otherwise.
std::optional<QStringList> cal196commands(const QString &box);

} // namespace factory
