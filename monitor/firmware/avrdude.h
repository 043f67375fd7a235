#pragma once
// Runs of avrdude, the external AVR programmer's driver, and the judgement of each run by
// its log. avrdude is the system's program (avrdude/program in kaliver.ini), started with an
// argument list, never through a shell, in the firmware folder; nothing is run from that
// folder. A run is judged good only when avrdude exited with 0, its log holds the closing
// "Thank" line, and no failure word stands in the log once the run's own file names are
// blanked out. The judgement never returns while its avrdude still runs, so runs never overlap,
// and avrdude ends with the monitor that started it.

#include "firmwarelog.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace firmware {

enum class AvrdudeRun {
    SignatureRead,
    FlashRead,
    EepromRead,
    FlashWrite,
    EepromWrite,
    FusesWrite,
    LockWrite,
    Everything,   // production: flash, EEPROM, fuses and lock in one run
};

// The images a run writes: names in the firmware folder or full paths.
struct AvrdudeFiles {
    QString hex;
    QString eeprom;
    QString fuseH;
    QString fuseL;
    QString lock;
};

// What follows "-P": the device of COMn for "comN"/"COMN" (the text as it stands when COMn
// maps to no device), anything else as it stands ("usb").
QString avrdudePort(const QString &avrport);

// The arguments: -c and the programmer part split at blanks ("stk500 -B 4"), -p m32, -P and
// the port, -l logfile.txt, then each -U with its whole "mem:op:file:i" as one argument.
QStringList avrdudeArguments(AvrdudeRun run, const QString &avrprogrammer, const QString &avrport,
                             const AvrdudeFiles &files);

// The file names a run's arguments carry (read-backs and images), for blanking out of its log.
QStringList avrdudeFileNames(AvrdudeRun run, const AvrdudeFiles &files);

// The first line of a log that holds a word the judgement fails a run on ("nexpec", "fail",
// "err", "time"); empty when none does.
QString firstErrorLine(const QByteArray &log);

// The pump's identity record (EEPROM 0x80 to 0x87) in an EEPROM read-back (eepromread.hex);
// bytes avrdude left out of the file (an erased tail) read 0xff. None, with the reason, when the
// file cannot be read.
std::optional<QByteArray> readbackIdentity(const QString &path, QString *why = nullptr);

// The avrdude to start: the setting's absolute path, or its name looked up in PATH. Empty, with
// the reason, when there is none (a relative path is refused: it would run from the folder).
QString avrdudeExecutable(QString *why = nullptr);

class AvrdudeRunner {
public:
    // The windows the judgement writes: the AVR programmer window's log (marks and "*READY"),
    // the log viewer's text, and its check boxes.
    struct Ui {
        LogSink *progress = nullptr;          // updatefirmwareform.Text1
        LogSink *logView = nullptr;           // updatelogform.logtext
        std::function<void()> showLogView;
        std::function<bool()> showLog;        // "show logform" ticked
        std::function<bool()> pauses;         // "pauses ON" ticked
        std::function<void()> beep;
        // Set: the judgement's messages go here instead of into a box, and a good run is not
        // followed by a pause (a run no operator watches, such as a check of the chip).
        std::function<void(const QString &text)> tell;
    };

    AvrdudeRunner(const QString &folder, Ui ui) : m_folder(folder), m_ui(std::move(ui)) {}

    // Starts the run in the firmware folder (its logfile.txt deleted first, and for the
    // signature read signatureread.hex too) and judges it: 0 good, 1 failed.
    int run(AvrdudeRun run, const QString &avrprogrammer, const QString &avrport, const AvrdudeFiles &files);

    // The judgement of a started process, by the log in the folder.
    int readlogfile(QProcess &process, const QStringList &fileNames);

    QStringList lastArguments() const { return m_lastArguments; }
    // The last run's avrdude was started (it may have written the chip, whatever its verdict).
    bool started() const { return m_started; }
    // The process ends when the monitor ends, however it ends.
    static void endwithmonitor(QProcess &process);

private:
    void stop(QProcess &process);
    // A judgement's message: a box, or the Ui's tell.
    void say(const QString &text);

    QString m_folder;
    Ui m_ui;
    QStringList m_lastArguments;
    bool m_started = false;
};

} // namespace firmware
