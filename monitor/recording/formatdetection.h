#pragma once
// Recognising a recording file's layout (bepaalformaat): the header record of types 3 and 4, or
// probes for the headerless older layouts. Reads never go past the end of the file, and a file
// is accepted only as a layout the viewer can read.

#include "recordingfile.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace recording {

inline constexpr const char *errorInGettingFileFormat = "error in getting file format";
inline constexpr const char *wrongFileFormat = "wrong file format";

// The viewer's format state that the detection sets (and, where a result leaves a value
// unchanged, keeps).
struct ViewerFormat {
    int viewfileformat = 0;        // 0 none, 1..4
    int viewreclen = 0;
    bool oldtype3layout = false;
    qint32 filestartminutes = 0;
    qint32 graphsetpoint = -190;
    QString curdirCaption;         // folder and file statistics
};

// Detects the layout of the file kijkFile (folder and name) read from source; source null
// stands for a file that could not be opened. viewfolder heads the statistics caption. Returns
// the message boxes to show afterwards, in order: "error in getting file format" at most once,
// then "wrong file format" when no layout fits (viewfileformat is then 0, the caption and the
// other state unchanged).
QStringList bepaalformaat(const RecordSource *source, const QString &kijkFile,
                          const QString &viewfolder, ViewerFormat &state,
                          const QLocale &locale = QLocale());

// The same on the file itself.
QStringList bepaalformaat(const QString &kijkFile, const QString &viewfolder, ViewerFormat &state,
                          const QLocale &locale = QLocale());

// The file on display after a detection of path left state as it is; nothing set when the
// format is 0.
DisplayedFile displayedFile(const QString &path, const ViewerFormat &state);

// The size shown in the statistics: round(length / 100000 + 1) / 10, in the locale's form.
QString megabytesText(qint64 fileLength, const QLocale &locale);

} // namespace recording
