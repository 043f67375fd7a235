#pragma once
// The recordings' shared state: the open recording files with their paths, flags and pending
// notes (the record writers, the PID window, the data viewer and the main window use them), and
// the data viewer's state that its painter, lists, live chart and readouts share.

#include "recordingfile.h"
#include "viewerpaint.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace core {

struct RecordingState {
    // The data viewer's recording options "Run-record", "Pause" and "STOP-save": the one
    // selected (the viewer keeps it). Other windows and the record writers use these, never the
    // viewer's buttons: select() does what a click on the option does, its handling run only
    // when it was not selected (the viewer is loaded for it).
    enum class Option { Run, Pause, Stop };
    Option option = Option::Stop;
    bool paused() const { return option == Option::Pause; }
    bool runselected() const { return option == Option::Run; }
    void select(Option o);
    std::function<void(Option)> onselect;   // the viewer's, while it exists
    // The sample interval options ("0.7 sec", "1 sec", "2 sec": 0, 1, 2), mirrored with the PID
    // window's: selectinterval() selects the viewer's as a click does when the viewer is loaded.
    void selectinterval(int index);
    std::function<void(int)> onselectinterval;

    // The main (type-4) recording of the data viewer.
    std::unique_ptr<recording::RecordWriter> mainfile;   // open while mainrecordingopen
    bool mainrecordingopen = false;
    QString mainrecordingpath;        // folder and name of the type-4 file
    QString mainrecordnote;           // note of the next type-4 record written, then emptied
    // A failing automatic start shows its message once: until a start succeeds or "datalog"
    // is ticked again, the messages of the start are held back (autostartquiet while it runs).
    bool autostartwarned = false;
    bool autostartquiet = false;

    // The PID window's (type-3) recording; its flag is PIDform.pidrecording.
    std::unique_ptr<recording::RecordWriter> pidfile;    // open while pidrecording
    QString pidrecordingpath;         // folder and name of the type-3 file
    QString pidrecordnote;            // note of the next type-3 record written, then emptied

    // Where the writers get a new file (tests put in a writer that refuses writes); empty:
    // recording::RecordWriter::create.
    std::function<std::unique_ptr<recording::RecordWriter>(
        const QString &folder, recording::RecordingKind kind, const QDateTime &start,
        const QByteArray &header, QString *error)>
        makewriter;

    // The data viewer.
    QString datarootdir;              // the recording folder, with a trailing "/"
    QString viewfolder;               // folder of the file list, with a trailing "/"
    QString selectedfilename;         // name of the file chosen in the list
    qint16 filelistindex = -1;        // its line in the list; -1 none
    qint16 loadedfileindex = 0;       // filelistindex at the last load
    bool filelistregrow = false;      // the enlarged list chooses its remembered line again
    qint16 viewfileformat = 0;        // layout of the file on display: 0 none, 1..4
    qint16 viewreclen = 0;            // its record length, as the last detection found it
    // The file on display as it was loaded or painted: every read of it goes through this,
    // never through the format state of a file only chosen in the list. The viewer keeps no
    // copy of its own.
    recording::DisplayedFile fileondisplay;
    recording::DisplayedFile lastdetected;   // the file the last detection recognised (unset: none)
    bool oldtype3layout = false;      // a type-3 file of 860-byte records
    qint32 filestartminutes = 0;      // start of the file in minutes after midnight
    qint32 viewfirstrecord = 0;       // record painted in column 0 (the live chart: columns shifted out)
    bool viewfileopen = false;        // the painter holds the file on display open
    bool skipnexttext = false;        // alternation of the "skip  texts" box, kept between paintings
    qint32 cursorrecord = 0;          // record of the last readout (0 none): the note button writes its note
    qint16 cursorcolumn = 0;          // its chart column
    recording::ChartNotes chartnotes; // the chart's note labels (chartnoteindex, -prev, -y)
};

} // namespace core
