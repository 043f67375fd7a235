/*
 * Turns a run kind and its image files into an avrdude argument list, finds the executable, starts
 * it in the firmware folder and judges the run by polling its logfile.txt. run() clears stale
 * logs, records the arguments, resolves the program, arms the parent-death hook and hands the
 * started process to readlogfile(). That loop rereads the whole log every half second until the
 * closing "Thank" line, a failure word, a time-out or the process ending without that line. The
 * run's own file names are blanked before words are searched, so a name such as "error.hex" cannot
 * fail a run.
 */
#include "avrdude.h"

#include "clock.h"
#include "comports.h"
#include "dialogs.h"
#include "firmwaresettings.h"
#include "firmwaretexts.h"
#include "intelhex.h"
#include "textfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace firmware {

namespace {

const QString LogFile = QStringLiteral("logfile.txt");
// Polling times: first look after half a second, then a pass every half second; a log under 10
// bytes after 4 s, or no log after 6 s, fails the run; stop() allows 2 s after terminate and 2 s
// more after kill.
constexpr int FirstLookMs = 500;
constexpr int PassPauseMs = 500;
constexpr int ShortLogMs = 4000;
constexpr int NoLogMs = 6000;
constexpr int StopGraceMs = 2000;

// For example operation("flash", 'w', "fw.hex") gives "flash:w:fw.hex:i"; the trailing "i" is
// avrdude's Intel hex format.
QString operation(const QString &memory, char op, const QString &file)
{
    return memory + QLatin1Char(':') + QLatin1Char(op) + QLatin1Char(':') + file + QStringLiteral(":i");
}

// Read-backs go to fixed names in the working folder; writes take their names from the files
// given. An enum value with no case yields no -U operation at all.
QStringList operations(AvrdudeRun run, const AvrdudeFiles &f)
{
    switch (run) {
    case AvrdudeRun::SignatureRead: return {operation("signature", 'r', "signatureread.hex")};
    case AvrdudeRun::FlashRead: return {operation("flash", 'r', "flashread.hex")};
    case AvrdudeRun::EepromRead: return {operation("eeprom", 'r', "eepromread.hex")};
    case AvrdudeRun::FlashWrite: return {operation("flash", 'w', f.hex)};
    case AvrdudeRun::EepromWrite: return {operation("eeprom", 'w', f.eeprom)};
    case AvrdudeRun::FusesWrite: return {operation("hfuse", 'w', f.fuseH), operation("lfuse", 'w', f.fuseL)};
    case AvrdudeRun::LockWrite: return {operation("lock", 'w', f.lock)};
    case AvrdudeRun::Everything:
        return {operation("flash", 'w', f.hex), operation("eeprom", 'w', f.eeprom), operation("hfuse", 'w', f.fuseH),
                operation("lfuse", 'w', f.fuseL), operation("lock", 'w', f.lock)};
    }
    return {};
}

void message(const QString &text)
{
    platform::dialogs().message(text, Title);
}

} // namespace

// "COM3" and "com3" both become the device of port 3, but "Com3" fails the pattern and is passed
// on unchanged.
QString avrdudePort(const QString &avrport)
{
    static const QRegularExpression com(QStringLiteral("^(?:com|COM)([0-9]+)$"));
    const QRegularExpressionMatch m = com.match(avrport);
    if (m.hasMatch()) {
        const QString device = platform::comPortDevice(m.captured(1).toInt());
        if (!device.isEmpty())
            return device;
    }
    return avrport;
}

QStringList avrdudeArguments(AvrdudeRun run, const QString &avrprogrammer, const QString &avrport,
                             const AvrdudeFiles &files)
{
    // Example: programmer "stk500 -B 4", port "usb", FlashWrite of "fw.hex" gives -c stk500 -B 4
    // -p m32 -P usb -l logfile.txt -U flash:w:fw.hex:i; skipping empty parts keeps a double blank
    // from becoming an empty argument.
    QStringList args{QStringLiteral("-c")};
    args += avrprogrammer.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    args << QStringLiteral("-p") << QStringLiteral("m32") << QStringLiteral("-P") << avrdudePort(avrport)
         << QStringLiteral("-l") << LogFile;
    for (const QString &op : operations(run, files))
        args << QStringLiteral("-U") << op;
    return args;
}

QStringList avrdudeFileNames(AvrdudeRun run, const AvrdudeFiles &files)
{
    QStringList names;
    for (const QString &op : operations(run, files)) {
        // memory:op:file:i; the file may hold colons itself.
        const QString file = op.section(QLatin1Char(':'), 2, -2);
        names << file;
        const QString base = QFileInfo(file).fileName();
        // The bare name is listed as well, so the log is blanked whichever form of the name it
        // prints.
        if (base != file)
            names << base;
    }
    return names;
}

QString firstErrorLine(const QByteArray &log)
{
    for (const QString &line : splitLines(log)) {
        // Each line is tested against the words in this order; file names are not blanked here.
        for (const char *word : {"nexpec", "fail", "err", "time"}) {
            if (line.contains(QLatin1String(word)))
                return line;
        }
    }
    return QString();
}

std::optional<QByteArray> readbackIdentity(const QString &path, QString *why)
{
    constexpr int Address = 0x80;
    constexpr int Size = 8;
    HexImage image;
    QString error;
    if (!readIntelHexFile(path, HexMemory::Eeprom, &image, &error)) {
        if (why)
            *why = error;
        return std::nullopt;
    }
    // The identity is the 8 bytes from offset 0x80 of the EEPROM image read from the file.
    return image.bytes.mid(Address, Size);
}

QString avrdudeExecutable(QString *why)
{
    const QString program = settings::avrdudeProgram();
    // A setting with a slash must be absolute and executable: "./avrdude" is refused,
    // "/usr/bin/avrdude" is taken as it stands, a bare "avrdude" is looked up in PATH.
    if (program.contains(QLatin1Char('/'))) {
        if (!QDir::isAbsolutePath(program)) {
            if (why)
                *why = QStringLiteral("avrdude/program must be a name or an absolute path: %1").arg(program);
            return QString();
        }
        if (!QFileInfo(program).isExecutable()) {
            if (why)
                *why = QStringLiteral("%1 cannot be run").arg(program);
            return QString();
        }
        return program;
    }
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty() && why)
        *why = QStringLiteral("%1 is not installed (not found in PATH)").arg(program);
    return found;
}

int AvrdudeRunner::run(AvrdudeRun run, const QString &avrprogrammer, const QString &avrport,
                       const AvrdudeFiles &files)
{
    const QDir folder(m_folder);
    // A log left from an earlier run must never be judged as this one's.
    QFile::remove(folder.filePath(LogFile));
    if (run == AvrdudeRun::SignatureRead)
        QFile::remove(folder.filePath(QStringLiteral("signatureread.hex")));
    // Recorded before the executable is checked, so lastArguments() shows the intended command
    // even when nothing was started.
    m_lastArguments = avrdudeArguments(run, avrprogrammer, avrport, files);
    // Stays false until the judgement has finished, so started() never reports a previous run.
    m_started = false;

    QString why;
    const QString program = avrdudeExecutable(&why);
    // No executable: the reason goes to the progress log and to say(), and the run fails without
    // any process.
    if (program.isEmpty()) {
        if (m_ui.progress)
            m_ui.progress->textadd(why + CrLf);
        say(why);
        return 1;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(m_lastArguments);
    process.setWorkingDirectory(m_folder);
    // avrdude's own output is discarded; the verdict rests only on its log file.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The hook must be set before start() so that it runs in the child.
    endwithmonitor(process);
    process.start();
    const int verdict = readlogfile(process, avrdudeFileNames(run, files));
    // Taken after the judgement, because only then is the outcome of start() known.
    m_started = process.error() != QProcess::FailedToStart;
    return verdict;
}

void AvrdudeRunner::say(const QString &text)
{
    if (m_ui.tell)
        m_ui.tell(text);
    else
        message(text);
}

void AvrdudeRunner::endwithmonitor(QProcess &process)
{
    // A monitor that dies (killed, crashed) takes its avrdude with it: the folder's lock is free
    // then, and a second run on the same programmer must not meet this one still writing.
    const pid_t monitor = ::getpid();
    // The monitor's pid is captured here, in the parent; comparing it with getppid() in the child
    // detects a monitor that died before prctl took effect.
    process.setChildProcessModifier([monitor] {
        // In the child, before the program runs: only async-signal-safe calls.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != monitor)
            ::_exit(127);   // the monitor is gone already (or cannot be followed): nothing runs
    });
}

void AvrdudeRunner::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // On Unix terminate sends SIGTERM; kill follows only when the process is still running after
    // the grace time.
    process.terminate();
    if (!process.waitForFinished(StopGraceMs)) {
        process.kill();
        process.waitForFinished(StopGraceMs);
    }
}

int AvrdudeRunner::readlogfile(QProcess &process, const QStringList &fileNames)
{
    TextLog noProgress;
    TextLog noView;
    // Local sinks stand in for absent windows, so the loop below writes without checking for null
    // each time.
    LogSink &progress = m_ui.progress ? *m_ui.progress : noProgress;
    LogSink &view = m_ui.logView ? *m_ui.logView : noView;
    platform::Clock &clock = platform::clock();
    const QString logPath = QDir(m_folder).filePath(LogFile);
    const qint64 limitMs = qint64(settings::avrdudeTimeoutSeconds()) * 1000;

    // The run's own file names may hold any word; they are no verdict.
    auto blanked = [&fileNames](QString text) {
        for (const QString &name : fileNames) {
            if (!name.isEmpty())
                text.replace(name, QString(name.size(), QLatin1Char(' ')));
        }
        return text;
    };
    auto failed = [&] {
        stop(process);
        return 1;
    };

    // Stars are appended to the text the progress window already held.
    QString progressLine = progress.text();
    clock.wait(FirstLookMs, true);
    if (m_ui.showLog && m_ui.showLog() && m_ui.showLogView)
        m_ui.showLogView();
    const qint64 start = clock.monotonicMs();
    bool closed = false;
    while (!closed) {
        // Sampled before the log is read: if the process had ended by then, the text read is its
        // final log, and no "Thank" line in it means failure.
        const bool over = process.state() == QProcess::NotRunning;   // then its log is complete
        const qint64 elapsed = clock.monotonicMs() - start;
        // The viewer is refilled from the whole file on every pass.
        view.setText(QString());
        QFile log(logPath);
        if (log.open(QIODevice::ReadOnly)) {
            const QByteArray data = log.readAll();
            log.close();
            int avrdudeLines = 0;
            for (const QString &line : splitLines(data)) {
                view.textadd(line + CrLf);
                const QString words = blanked(line);
                // During the run only "nexpec", "fail" and "error" end it; the broader "err" and
                // "time" are checked once the run has closed.
                if (words.contains(QLatin1String("nexpec")) || words.contains(QLatin1String("fail"))
                    || words.contains(QLatin1String("error")))
                    return failed();
                // Only the third line naming avrdude adds a star; later ones add nothing.
                if (line.contains(QLatin1String("avrdude")) && ++avrdudeLines == 3) {
                    progressLine += QLatin1Char('*');
                    progress.setText(progressLine);
                }
                if (line.contains(QLatin1String("Thank"))) {
                    closed = true;
                    break;
                }
            }
            if (closed)
                break;
            if (data.size() < 10 && elapsed > ShortLogMs)
                return failed();
            if (over)
                return failed();   // it ended without its closing line
        } else {
            if (elapsed > NoLogMs) {
                progress.setText(progressLine + QStringLiteral("time out, no logfile.txt found "));
                say(QStringLiteral("time out, no logfile.txt found "));
                return failed();
            }
            progressLine += QLatin1Char('*');
            progress.setText(progressLine);
        }
        // The overall limit comes from the settings in seconds, for example 60 becomes 60000 ms.
        if (elapsed > limitMs) {
            const QString text = QStringLiteral("time out, avrdude stopped after %1 s ").arg(limitMs / 1000);
            progress.setText(progressLine + text);
            say(text);
            return failed();
        }
        clock.wait(PassPauseMs, true);
    }

    progressLine += QStringLiteral("*READY") + CrLf;
    progress.setText(progressLine);
    // avrdude ends right after its closing line; its exit code has the last word.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(StopGraceMs))
        stop(process);
    const bool exitedWell = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
                         && process.error() != QProcess::FailedToStart;
    const QString all = view.text();
    const QString words = blanked(all);
    // A nonzero exit, a crash or any failure word in the blanked log fails the run, even though
    // the "Thank" line was seen.
    if (!exitedWell || words.contains(QLatin1String("fail")) || words.contains(QLatin1String("time"))
        || words.contains(QLatin1String("err"))) {
        for (int i = 0; i < 4; ++i) {
            if (m_ui.beep)
                m_ui.beep();
        }
        // A failed run keeps the last 2000 characters; a good run over 1800 keeps its last 1600.
        if (all.size() > 2000)
            view.setText(all.right(2000));
        say(QStringLiteral("!!!!!!!!! ERROR  !!!!!!!!"));
        return 1;
    }
    if (all.size() > 1800)
        view.setText(all.right(1600));
    // With tell set, a good run returns at once without the reading pause.
    if (m_ui.tell)
        return 0;
    if (m_ui.pauses && m_ui.pauses()) {
        clock.wait(1000, true);
        message(QStringLiteral(" pause to read, click OK"));
    } else {
        clock.wait(4000, true);
    }
    return 0;
}

} // namespace firmware
