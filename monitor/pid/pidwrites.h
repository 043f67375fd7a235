#pragma once
// The commands of the PID window's writes and forcing buttons, as plain functions of the values
// they send: a value goes out in lower-case hexadecimal without leading zeros.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace core {
struct PIDformState;
}

namespace pid {

// Set "6" serves working modes 6, 17 and 22, set "8" every other mode.
bool setsix(qint16 mode);

// The seven parameters of one PID set.
struct PidSet {
    qint16 tdboost = 0, tdsteady = 0, burst = 0, d = 0, afterboost = 0, p = 0, i = 0;
};

// Stores a set into the state's variables of set "6" or "8".
void storeset(core::PIDformState &st, bool six, const PidSet &set);

// The write of a PID set in its order; P and I only from firmware 7.65 on.
QStringList tdwritecommands(bool six, const PidSet &set, qint16 firmwareversion);
// Injection influence, sensor-1 minimum boost and the influence of a single dose.
QStringList injectorwritecommands(int influence, int minboost, int singledose);
// Base and block level: each box whose text is a whole number 51..149 is written, the other
// box is left out.
QStringList levelwritecommands(const QString &baselevel, const QString &blocklevel);
// The prime volume: the number the text starts with, clamped to 10..250.
QStringList primevolumecommands(const QString &primevolume);
QStringList flushcommands();
QStringList panicresetcommands();
QStringList forcedflowcommands(int flow);

// The reads of one main tick (the per-tick poll), without the hex dump.
struct TickReads {
    qint16 mode = 0;
    qint16 bulkreadmarker = 0;
    qint16 tickphase = 0;
};
QStringList pertickreads(const TickReads &t);

// The hex-dump address of a text: 1 to 3 hexadecimal digits (blanks around allowed) whose 16
// bytes lie in the pump's RAM (0 to 8f0); -1 for any other text.
int dumpaddressof(const QString &text);
constexpr int LastDumpAddress = 0x8f0;

} // namespace pid
