#pragma once
// The end-of-line test of injector pumps (endtestform): its start, its per-tick step under the
// PID main loop, the nozzle writes, the zero-flow lock and the log, on the endtestform state of
// the monitor core. The window shows the state; the log is kept in a file as well.

#include <functional>
#include <QString>
#include <QtGlobal>

namespace pid {

// Shows the end-test window (not modal) and starts a test in it, as the password gate's code
// 79 and "Record" on a production computer do.
void showendtest();

// The test's start (the window's Form_Load and "restart").
void endtestload();
// The test's end: "wm 2fa 0" and the log file closed (removed when it holds only its header).
void endtestterminate();

// One main tick, while the window is visible (the PID main loop's first step).
void pidform1secrun();

// The log: append to the open line, a whole line, or a new open line.
void logappend(const QString &text);
void logline(const QString &text);
void lognewline(const QString &text);

// "+" and "-/-", "write", and the boxes' correction.
void verhoogbutton_Click();
void verlaagbutton_Click();
void writenozzvaluesbutton_Click();
void addtonozzboxes(qint16 delta);
// Writes the three nozzle values when each box holds a number that rounds to 0..255; else
// writes nothing, beeps and logs the refusal. True when the writes began. The pair of writes of
// each value goes 0.3 s after the one before, the read-back of the calibration 2 s after the
// last; then done runs. The pauses pass on the clock, not inside the caller (a tick): only the
// first pair goes out at once. Refused (false, logged) while an earlier write is under way.
bool writenozzvalues(std::function<void()> done = {});

// "lock zeroflow during run".
void setlockzerofowlcheck(bool ticked);
// The correction period slider, 40..120.
void setsampletimeSlider(qint32 value);

// The injector's serial file (first line), the injector number in it and the pump's serial
// number with its blanks as "-".
void readinjectorserial(QString &injectornr, QString &serialtext, QString &line);

// The path of the running test's log file; empty when it could not be made.
QString endtestlogpath();

} // namespace pid
