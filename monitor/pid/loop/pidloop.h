#pragma once
// The PID window's per-tick work and its recording controls, on the PIDform state of the
// monitor core (core::shared().PIDform): the main loop, the strip chart, the type-3 recording's
// start, stop and split, its notes and the sample interval. The window (PIDform) calls these
// from its handlers and shows the state; they work the same while the window is hidden.

#include <QString>
#include <QtGlobal>

namespace pid {

// One main tick (the main window's one-second event, inside the driver bracket).
void Mainloop();

// "Record"/"Stop": stops the running recording, or starts a new one.
void recordbutton_Click();
// Takes textinfilebox as the note of the next record and as a chart note.
void savetextbutton_Click();
// The note box: a text longer than 20 characters keeps its first 20.
void settextinfilebox(const QString &text);
// Width of a note as the chart prints it, plus 2.
qint16 haallextlenght(const QString &testtext1);

// Starts a recording as "Record" does; false when its file could not be made (the recording
// is then idle again). reportfailure: show "error in fileopen" (after the tick's bracket).
bool startrecording(bool reportfailure = true);
void stoprecording();

// "lockwhite" ticked: the chart's zero line locked at the present zero flow, scale 1, and two
// notes while recording. Unticking changes nothing.
void setlockwitcheck(bool ticked);
// The display scale list: dezeschaal = (index + 1) / 2.
void setdisplayscaleCombo(qint16 index);
// "show values": the state and the window's width.
void setshowvaluesbutton(bool ticked);

} // namespace pid
