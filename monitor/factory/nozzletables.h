#pragma once
// The nozzle time tables of page 4 as plain functions: the adjustment of the selected row's out
// time from the PID I term, the row writes, the byte lines and the zero-flow set point.

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace factory {

// Table times stay within what a row holds.
inline constexpr int LongestTime = 32767;

// The edit register and the adjustment's values, as the page keeps them.
struct NozzleEdit {
    qint16 EditIndex = 0;        // row in bits 0..3, pause in bit 4
    qint16 LASTedit = 0;
    qint16 lastIfac = 0;
    float BoxWaarde = 0;         // the row's out time with the I term's share
    float BoxWaardeSchoon = 0;   // without it
    int row() const { return EditIndex & 0x0F; }
    bool paused() const { return EditIndex & 0x10; }
};

// One status reply's adjustment (I the pump's I term, F the edit factor, L the large step) on
// the out boxes' texts; greenbox gets the clean value. The row to write, if any.
std::optional<int> regelauto(NozzleEdit &e, std::array<QString, 8> &outbox, QString &greenbox, qint16 I, float F, qint16 L);

// A box's number as a table time: nothing when it is no number or outside 0 to 32767.
std::optional<int> tabletime(const QString &box);

// The row writes: in times to RAM and EEPROM (low then high byte), out times to RAM.
QStringList inrowcommands(int row, int value);
QStringList outrowcommands(int row, int value);
// "set in EEprom": every out time to EEPROM; nothing when a box is outside 0 to 32767.
std::optional<QStringList> outtimeseepromcommands(const std::array<QString, 8> &outbox);

// A table's byte line: each row's low and high byte, "," between them, ",    " between rows.
QString tablebyteline(const std::array<QString, 8> &boxes);

// The zero-flow set point (0 to 255.5 in halves): its five writes.
QStringList zeroflowcommands(float setzeroflow);

} // namespace factory
