// The PID recording's controls: "Record"/"Stop", the notes and their table on the chart.

#include "pidloop.h"
#include "stripchart.h"
#include "endtest.h"

#include "chartimage.h"
#include "kv_savescreen.h"
#include "masterscheduler.h"
#include "sharedstate.h"

#include <cmath>

namespace pid {

namespace {

// Calls the window's refresh hook only when one is set. The hook is empty while no PIDform exists,
// so these controls also work without a window.
void refreshwindow()
{
    if (core::shared().PIDform.onrefresh)
        core::shared().PIDform.onrefresh();
}

// The idle look: "Livedata" as the caption, no recording start time, a "Record" button in light
// grey, and the note controls hidden.
void showidle(core::PIDformState &p)
{
    p.recordingpic = QStringLiteral("Livedata");
    p.RecordingOnStartTimeM26 = core::PIDloopState::NotSet;
    p.recordbutton = QStringLiteral("Record");
    p.recordbuttoncolour = core::rgb(220, 220, 220);
    p.notecontrolsvisible = false;
}

} // namespace

bool startrecording(bool reportfailure)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    p.recordingpic = QStringLiteral("Recording");
    setshowvaluesbutton(true);
    // Before the loop's first tick its time is not taken yet: the clock's now.
    if (p.NUtimer == 0)
        p.NUtimer = core::MasterScheduler::clock();
    // The start is rounded to whole seconds. The moment for the first note in the file is 20
    // seconds later, and none has been saved yet.
    p.RecordingOnStartTimeM26 = qint32(std::nearbyint(p.NUtimer));
    p.txtinfileSaveMoment = qint32(std::nearbyint(p.NUtimer + 20));
    p.txtinfileSavegeweest = 0;
    p.recordbutton = QStringLiteral("Stop");
    p.recordbuttoncolour = core::rgb(255, 64, 64);
    p.notecontrolsvisible = true;

    // The recording counts as started only if pidrecording is set after this call. When the file
    // could not be made, the flag stays false and the idle look comes back.
    recording::startrecordfile(reportfailure);
    if (!p.pidrecording) {
        // Nothing records: the controls say so, and the next click starts again.
        showidle(p);
        refreshwindow();
        return false;
    }

    if (s.paths.productioncomputer)
        showendtest();

    // Every note slot moves to column -200. Its end then lies left of every column, so drawcolumn
    // clears under none of them and printnotes prints none of them.
    for (core::PidChartNote &n : p.chartnotes) {
        n.startcolumn = -200;
        n.endcolumn = -200;
    }
    p.chartnoteindex = 0;
    p.chartnoterow = 5;
    p.chartscrolloffset = 0;

    p.xcoord = 0;
    p.PIXsaveplek = 0;
    p.Pic1.clear();
    p.StartupTeller = 0;

    // Index 1 gives dezeschaal = (1 + 1) / 2 = 1.
    setdisplayscaleCombo(1);
    p.lockwitcheck = false;
    p.lockwhiteoffset = 0;
    refreshwindow();
    return true;
}

void stoprecording()
{
    core::SharedState &s = core::shared();
    showidle(s.PIDform);
    if (s.recording.pidfile)
        s.recording.pidfile->close();
    s.recording.pidfile.reset();
    s.PIDform.pidrecording = false;
    refreshwindow();
}

void recordbutton_Click()
{
    if (core::shared().PIDform.pidrecording)
        stoprecording();
    else
        startrecording();
}

qint16 haallextlenght(const QString &testtext1)
{
    return qint16(recording::ChartImage::noteExtent(testtext1));
}

void settextinfilebox(const QString &text)
{
    core::shared().PIDform.textinfilebox = text.length() > 20 ? text.left(20) : text;
}

void savetextbutton_Click()
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    const QString note = p.textinfilebox.trimmed();
    s.recording.pidrecordnote = note;

    const qint16 slot = p.chartnoteindex;
    // The previous note's end, taken before this slot is filled (the first note of a recording
    // may take the previous note's slot).
    const qint32 previousend = p.chartnotes[size_t(p.lastchartnote)].endcolumn;
    core::PidChartNote &n = p.chartnotes[size_t(slot)];
    // The text is padded or cut to exactly 20 characters.
    n.notetext = note.leftJustified(20, QLatin1Char(' '), true);
    // The start column counts on the unscrolled axis: the newest column plus every column scrolled
    // off so far.
    n.startcolumn = p.PIXsaveplek + p.chartscrolloffset;
    n.endcolumn = n.startcolumn + haallextlenght(note);

    // A note that starts before the previous note's end goes 11 rows lower: 5, 16, 27, 38, 49, 60,
    // and then 71 > 66 wraps back to 5. A note with room to its left starts at row 5 again.
    if (n.startcolumn < previousend) {
        p.chartnoterow = qint16(p.chartnoterow + 11);
        if (p.chartnoterow > 66)
            p.chartnoterow = 5;
    } else {
        p.chartnoterow = 5;
    }
    n.noterow = p.chartnoterow;

    p.lastchartnote = slot;
    // Slots are used in turn, and after slot 20 the next one is 0.
    p.chartnoteindex = qint16(slot + 1 > 20 ? 0 : slot + 1);
}

void writenote(const QString &text)
{
    settextinfilebox(text);
    savetextbutton_Click();
}

void setlockwitcheck(bool ticked)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    const bool was = p.lockwitcheck;
    p.lockwitcheck = ticked;
    // Only a change from unticked to ticked does the work. Ticking while already ticked, or
    // unticking, only stores the flag.
    if (!ticked || was)
        return;
    p.lockwitbij = p.ZeroFlow;
    // The zero row is 198 - 2 * (offset + ZeroFlow), so at the moment of locking it sits at 198 -
    // 2 * 24 = 150, whatever ZeroFlow is. It moves from there as ZeroFlow changes.
    p.lockwhiteoffset = qint16(std::nearbyint(24.0 - double(p.ZeroFlow)));
    setdisplayscaleCombo(1);
    if (p.pidrecording) {
        writenote(QStringLiteral("scale 1"));
        writenote(QStringLiteral("lockwhite on"));
    }
}

void setdisplayscaleCombo(qint16 index)
{
    core::PIDformState &p = core::shared().PIDform;
    p.displayscaleCombo = index;
    // The indexes 0 to 5 give scales of 0.5, 1, 1.5, 2, 2.5 and 3.
    p.dezeschaal = float(index + 1) / 2;
}

void setshowvaluesbutton(bool ticked)
{
    core::shared().PIDform.setshowvalues(ticked);
}

} // namespace pid
