#pragma once
// The record writers (KV_savescreen): the PID window's type-3 recording and the data viewer's
// type-4 recording. Each record takes its pixel column from the chart on screen and its values,
// at the moment of the call, from the driver's pump image, the shared state, the main window's
// panel and the windows' state objects. Flags, paths, open files and pending notes are in
// core::shared().recording (and PIDform.pidrecording).
//
// A new file is always created, never opened: when its minute's name is taken the next free
// minute is used, and the path variables then hold the name actually made.

#include "recordvalues.h"

#include <QString>
#include <QtGlobal>

namespace recording {

// Starts a new PID recording: closes the one before, names the new file from the clock (shown
// in PIDform.naamfilebox) and opens it. A file that cannot be made shows "error in fileopen"
// when reportfailure (after the tick's bracket); pidrecording then stays False.
void startrecordfile(bool reportfailure = true);

// -200: opens the file at pidrecordingpath (or the next free minute's) and writes its header
// record; pidrecording is set only when that worked. Any other column: while pidrecording,
// appends a record of column PIDform.PIXsaveplek of PIDform.Pic1 (stored back into column).
// Nothing while no pump is connected. False only when the file could not be made.
bool writerecordtype3(qint16 &column);

// -200: opens the main recording (named like mainrecordingpath, or the next free minute's) and
// writes its header record. Any other column: while mainrecordingopen and "Pause" is not
// selected, appends a record of that column of the viewer's graphbox1. A value that cannot be
// read or a write that fails stops the recording: the file is closed, "STOP-save" selected and
// "no pump?, can not save line, errline= " with the failing step shown, after the scheduler
// tick when one runs. The pump is never switched on here.
void writerecordtype4(qint16 &column);

// A message of the main recording (title "Kaliver"), after the scheduler tick when one runs;
// held back while a failing automatic start runs again (core::RecordingState::autostartquiet).
// A message about the pump (afterrelink) waits while the link is made again after a fault.
void recordingbox(const QString &text, bool afterrelink = false);

// The two shared helpers of the recordings (recordvalues.h): labelvalue and alarmtext, the
// latter in the form that fills a text.
inline void alarmtext(qint16 code, QString &text)
{
    text = alarmtext(int(code));
}

} // namespace recording
