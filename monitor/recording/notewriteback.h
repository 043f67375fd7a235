#pragma once
// The note of one record of a recording on display, written back in place: only the note's 20
// bytes of that record change, and only while the file still has the layout it was shown with.

#include "recordingfile.h"

#include <QString>

namespace recording {

// Writes note (cut or blank-padded to 20 characters) into record `record` (from 1) of the file
// on display. False, with the file unchanged, when the file cannot be opened for writing, the
// record is not whole in it, the file's layout is no longer the one it was shown with, or the
// write fails.
bool writenote(const DisplayedFile &file, qint64 record, const QString &note);

} // namespace recording
