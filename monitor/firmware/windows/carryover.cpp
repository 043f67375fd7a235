// The calibration carry-over through the driver: the upgrades' read-out and patch and the
// start-up's daily backup, with the logs of the windows they report to.
#include "firmwarewindows.h"

#include "bootloadform.h"
#include "boxlog.h"
#include "calibrationlist.h"
#include "firmwarestate.h"
#include "firmwaretexts.h"
#include "firmwareupdateform.h"
#include "imagepatch.h"
#include "intelhex.h"
#include "pumpbackups.h"
#include "identitytext.h"
#include "textfiles.h"
#include "upgrademarkers.h"
#include "updatefirmwareform.h"

#include "commporttestform.h"
#include "frmpump.h"
#include "firmwareframe.h"
#include "neighbours.h"

#include "bootprobe.h"
#include "busyform.h"
#include "commands.h"
#include "corelog.h"
#include "driverlink.h"
#include "pumpdriver.h"
#include "sharedstate.h"

#include "clock.h"

#include "replacefile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <optional>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace firmware {

namespace {

constexpr int FailedBackupPauseMs = 5000;
constexpr int MaxReadCount = 100;

// The port test window's log, as the daily backup writes it: each line passes the events once,
// as the window's own textadd does, so that it shows at once.
class PortTestLog : public LogSink {
public:
    void textadd(const QString &text) override
    {
        log().textadd(text);
        core::passevents();
    }
    QString text() const override { return log().text; }
    void setText(const QString &text) override { log().setText(text); }

private:
    static core::LogText &log() { return core::shared().production.porttestlog; }
};

PortTestLog &porttestlog()
{
    static PortTestLog log;
    return log;
}

void beep()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

CalibrationReadout::Pump runningpump()
{
    const core::SharedState &s = core::shared();
    return {s.pump.firmwareversion, s.frmPump.PUMPINGMOODE};
}

CalibrationReadout readout()
{
    return CalibrationReadout(readpumpeeprom, {&porttestlog(), firmwarelog(3), firmwarelog(4)});
}

// The backup just read becomes the pump's own, named by the identity it holds (or, without an
// identity line, by the driver's); why it does not, in the log. A pump whose identity names none
// has no backup of its own: thispumpcalibr.sys alone holds what was read. A pump that a marker
// line names gets no backup from the read: it is moved apart, and the file it went to returned.
QString keepasown(LogSink *log)
{
    const QString folder = firmwarefolder();
    const QString backup = firmwarefile(Backup);
    std::optional<QByteArray> identity = pumpbackups::identityOf(backup);
    if (!identity)
        identity = driverpumpidentity();
    QString why;
    QString apart;
    if (!identity)
        why = QStringLiteral("no calibration backup of its own: the pump's identity is not known");
    else if (pumpbackups::keepread(folder, core::upgrademarker(), *identity, backup, &why, &apart))
        why.clear();
    if (!why.isEmpty() && log)
        log->textadd(why + CrLf);
    return apart;
}

// Why this account cannot write the folder; empty when it can.
QString unwritable(const QString &folder)
{
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The version's list made ThisVerEEcal.sys; the reason when it cannot be.
QString copylist(const QString &list)
{
    QFile in(list);
    if (!in.open(QIODevice::ReadOnly))
        return QFileInfo(list).fileName() + QStringLiteral(" cannot be read: ") + in.errorString();
    const QByteArray bytes = in.readAll();
    const QFileInfo to(firmwarefile(QString::fromLatin1(ThisVerEEcal)));
    const core::Status written = core::replacefile(to.absolutePath(), to.fileName(), bytes);
    return written.ok() ? QString() : to.fileName() + QStringLiteral(" cannot be written: ") + written.error().description;
}


// The marker line that names the pump, as the boxes quote it; empty when none does.
QString markerof(const QByteArray &pump)
{
    const std::optional<markers::Marker> m = markers::naming(core::upgrademarker(), pump);
    return m ? m->line : QString();
}

bool madehere(const QByteArray &pump)
{
    const std::optional<markers::Marker> m = markers::naming(core::upgrademarker(), pump);
    return m && markers::production(*m);
}

// At most six lines of a list, "..." for the rest.
QString firstlines(const QStringList &lines)
{
    return lines.mid(0, 6).join(CrLf) + (lines.size() > 6 ? CrLf + QStringLiteral("...") : QString());
}

} // namespace

// At most this many characters a line of an input box's prompt (see wrapped).
constexpr int InputLine = 96;

QString wrapped(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(CrLf)) {
        QString rest = line;
        while (rest.size() > InputLine) {
            qsizetype at = rest.lastIndexOf(QLatin1Char(' '), InputLine);
            // A line that opens with blanks ("   type in ...") is broken after them only.
            if (at <= 0 || rest.left(at).trimmed().isEmpty())
                at = rest.indexOf(QLatin1Char(' '), InputLine);
            if (at <= 0)
                break;
            out << rest.left(at);
            rest = QStringLiteral("    ") + rest.mid(at + 1);
        }
        out << rest;
    }
    return out.join(CrLf);
}

std::optional<QByteArray> driverpumpidentity()
{
    if (core::PumpDriver *d = core::driver()) {
        if (const auto serial = d->PumpSerialNumber(); serial.ok())
            return pumpbackups::fromSerialText(serial.value().toString());
    }
    return std::nullopt;
}

bootloadform *bootloadwindow()
{
    return core::shared().forms.touchAs<bootloadform>(QStringLiteral("bootloadform"));
}

updatefirmwareform *programmerwindow()
{
    return core::shared().forms.touchAs<updatefirmwareform>(QStringLiteral("updatefirmwareform"));
}

LogSink *firmwarelog(int scherm)
{
    switch (scherm) {
    case 1:
        return &porttestlog();
    case 3: {
        static StateLog log([]() -> core::LogText & { return core::shared().production.programmerlog; });
        return &log;
    }
    case 4: {
        static StateLog log([]() -> core::LogText & { return core::shared().production.bootloaderlog; });
        return &log;
    }
    default:
        return nullptr;
    }
}

QString upgradewindowtext()
{
    return mainwindow::firmwareframe::upgradewindowtext(core::shared().paths.startdir);
}

void enableupgradebutton()
{
    // Through the calibration window's state, while the window is loaded.
    if (core::shared().forms.loaded(QStringLiteral("calibrateform")))
        core::shared().calibrateform.enableupgradebutton();
}

FileSetSelector::Hooks filesethooks()
{
    FileSetSelector::Hooks hooks;
    // The windows are loaded first (their load shows their design texts), then told.
    hooks.showFolder = [](const QString &folder) {
        developerwindow();
        core::shared().production.mapbox = folder;
        emit core::shared().events.firmwarefolders();
    };
    hooks.showPaths = [](const QString &folder) {
        developerwindow();
        programmerwindow();
        bootloadwindow();
        core::ProductionState &p = core::shared().production;
        p.mapbox = p.programmerpadbox = p.bootloaderpadbox = folder;
        emit core::shared().events.firmwarefolders();
    };
    hooks.showNames = [](const FileSet &set) {
        if (firmwareupdateform *w = developerwindow())
            w->shownames(set);
    };
    hooks.busyLabel = [](const QString &label) { core::busyformlabel(label); };
    hooks.closeBusy = [] { core::busyformunload(); };
    return hooks;
}

std::optional<QByteArray> readpumpeeprom(int address, int count)
{
    if (count < 1 || count > MaxReadCount)
        return std::nullopt;
    core::ReplyState &r = core::shared().replies;
    r.readreplybytes[0] = -1;
    core::readeeprom(address, qint16(count));
    std::optional<QByteArray> bytes;
    if (r.readreplybytes[0] >= 0) {
        bytes = QByteArray();
        for (int i = 0; i < count; ++i)
            bytes->append(char(r.readreplybytes[std::size_t(i)] & 0xff));
    }
    r.pendingreadcommand.clear();
    return bytes;
}

bool readpumpcalibration(int scherm, const QString &zoekfile)
{
    return readpumpcalibration(scherm, zoekfile, firmwarestate().set);
}

bool readpumpcalibration(int scherm, const QString &zoekfile, const FileSet &set, QString *apart)
{
    if (apart)
        apart->clear();
    const QString list = firmwarefile(zoekfile.isEmpty() ? set.calibsysfilename : zoekfile);
    // The backup about to be replaced may be the only one of a pump read before.
    QString why;
    if (!pumpbackups::saveNamed(firmwarefolder(), &why)) {
        if (LogSink *log = firmwarelog(scherm))
            log->textadd(why + QStringLiteral(", no calibration read") + CrLf);
        return false;
    }
    if (!readout().maakThisPumpCalibrSysfile(scherm, list, firmwarefile(Backup), !set.ThisEEpromfile.isEmpty(),
                                             runningpump()))
        return false;
    const QString kept = keepasown(firmwarelog(scherm));
    if (apart)
        *apart = kept;
    return true;
}

bool patchpumpcalibration(int scherm)
{
    return patchpumpcalibration(scherm, firmwarestate().set);
}

bool patchpumpcalibration(int scherm, const FileSet &set, const QString &backup)
{
    NoLog none;
    LogSink *log = firmwarelog(scherm);
    ImagePatcher patcher(log ? *log : none, scherm);
    return patcher.putPumpCalibrSysInThiseepromfile(firmwarefile(set.ThisEEpromfile),
                                                    backup.isEmpty() ? firmwarefile(Backup) : backup);
}

namespace {

// The pump shown has a marker line: said once in a run of the monitor, in a box that does not
// wait, since what it answers is kept apart and what is calibrated into it now becomes no backup.
void telllinestands(const QByteArray &pump)
{
    const std::optional<markers::Marker> m = markers::naming(core::upgrademarker(), pump);
    if (!m || firmwarestate().toldmarked.contains(pump))
        return;
    firmwarestate().toldmarked.insert(pump);
    const bool made = markers::production(*m);
    const QString text =
        QFileInfo(core::upgrademarker()).fileName() + QStringLiteral(" holds a line for this pump:") + CrLf + m->line + CrLf
        + CrLf + QStringLiteral("pump = ") + identityTold(pump) + CrLf + CrLf
        + (made ? QStringLiteral("a production run") : QStringLiteral("an upgrade"))
        + QStringLiteral(" of it did not end on this computer: its EEPROM may be erased or cut. Until it is programmed whole, "
                         "what it answers is kept apart and becomes no backup of it, and its own backup stays as it is; a "
                         "calibration made meanwhile is kept apart too, and its upgrade shows it beside its backup")
        + CrLf + CrLf
        + (made ? markedwayforward(pump)
                : QStringLiteral("to go on: upgrade it (\"upgrade firmware\" in the calibration window); programmed whole, "
                                 "its line goes"));
    porttestlog().textadd(text + CrLf);
    platform::dialogs().notice(text, QStringLiteral("Kaliver"), platform::Icon::Information);
}

} // namespace

void dailycalibrationbackup()
{
    core::SharedState &s = core::shared();
    LogSink &log = porttestlog();
    const int version = s.pump.firmwareversion;
    const QString base = versionBaseName(version);
    if (base.isEmpty()) {
        log.textadd(QStringLiteral("no serial number ") + CrLf);
        return;
    }
    log.setText(QStringLiteral("searching EEprom file"));
    const QString folder = firmwarefolder();
    const std::optional<QByteArray> shown = driverpumpidentity();
    if (shown)
        telllinestands(*shown);
    const QString list = base + QStringLiteral(".sys");
    const QString package = base + QStringLiteral(".pak");
    // The folder's files are another monitor's while it runs a sequence: its upgrade may be
    // reading or patching the backup right now. A folder this monitor cannot write takes no
    // backup: said in the log, never in a box, and before the folder's lock is taken.
    std::optional<SequenceGuard> guard;
    const auto locked = [&guard, &log, &folder] {
        if (!guard) {
            if (const QString why = unwritable(folder); !why.isEmpty()) {
                log.textadd(QStringLiteral("no calibration backup: the firmware folder cannot be written: ") + why + CrLf);
                return false;
            }
            guard.emplace();
        }
        if (!guard->held())
            log.textadd(QStringLiteral("no calibration backup now: ") + guard->refusal() + CrLf);
        return guard->held();
    };
    for (int pass = 0; pass < 3; ++pass) {
        // The names as the folder lists them: another letter case is another file.
        const QStringList names = QDir(folder).entryList(QDir::Files);
        const bool haslist = names.contains(list);
        log.textadd(CrLf + (haslist ? list : QString()) + CrLf);
        if (haslist) {
            // Each pump has a backup of its own: made today, it need not be read again. A pump
            // that a marker line names is read at every start: its backup tells nothing of what
            // it holds now, which is kept apart.
            const std::optional<QByteArray> identity = driverpumpidentity();
            if (identity && pumpbackups::writtenOn(folder, *identity, platform::clock().date())
                && !pumpbackups::marked(core::upgrademarker(), *identity))
                return;
            if (!locked())
                return;
            QString why;
            if (!pumpbackups::saveNamed(folder, &why)) {
                log.textadd(why + QStringLiteral(", no calibration backup now") + CrLf);
                return;
            }
            if (const QString failed = copylist(firmwarefile(list)); !failed.isEmpty()) {
                log.textadd(QStringLiteral("no calibration backup: ") + failed + CrLf);
                return;
            }
            log.textadd(QStringLiteral("getting EEprom values......"));
            if (readout().maakThisPumpCalibrSysfile(1, firmwarefile(list), firmwarefile(Backup), true, runningpump())) {
                // The pump runs its firmware: what it answered is its calibration now, unless a
                // marker line names it: an upgrade of it did not end, its EEPROM may be erased or
                // cut, and the read is kept apart from its backup.
                keepasown(&log);
                log.textadd(QStringLiteral("EEprom values  READY") + CrLf);
            } else {
                log.textadd(QStringLiteral("EEprom values  FAILED") + CrLf);
                beep();
                core::waitseconds(FailedBackupPauseMs / 1000.0f);
            }
            return;
        }
        if (!names.contains(package) || !locked())
            return;
        // The unpacking shows the folder in the developer window, whose first load asks about a
        // current folder other than the program's: no box while the folder is ours.
        QDir::setCurrent(s.paths.startdir);
        if (updatefirmwareform *w = programmerwindow())
            w->haalfilenamenenextract(1, package);
        QDir::setCurrent(s.paths.startdir);
    }
}

std::optional<QByteArray> identitywritten(const QString &backup, const QString &image)
{
    if (const std::optional<QByteArray> own = pumpbackups::identityOf(backup))
        return own;
    HexImage hex;
    if (!readIntelHexFile(image, HexMemory::Eeprom, &hex, nullptr) || hex.bytes.size() < IdentityAddress + IdentitySize)
        return std::nullopt;
    return hex.bytes.mid(IdentityAddress, IdentitySize);
}

QString unnamedbackupquestion(const QString &backup, const QString &pumpline, const QString &image)
{
    const std::optional<QByteArray> held = pumpbackups::identityOf(backup);
    const std::optional<QByteArray> written = identitywritten(backup, image);
    const QString what = held ? QStringLiteral("its identity ") + identityTold(*held) : QStringLiteral("it holds no identity");
    QString identity = QStringLiteral("not known");
    if (written)
        identity = identityText(*written) + QStringLiteral(" (")
                 + (held ? QStringLiteral("from the backup") : QStringLiteral("from the new EEPROM image ") + QFileInfo(image).fileName())
                 + (namespump(*written) ? QString() : QStringLiteral("; it names no pump")) + QStringLiteral(")");
    return QStringLiteral("the calibration backup ") + pumpbackups::described(backup)
         + QStringLiteral(", does not tell which pump it belongs to: ") + what + CrLf + CrLf + pumpline + CrLf
         + QStringLiteral("identity written into the pump = ") + identity + CrLf + CrLf
         + QStringLiteral("program this pump with that calibration ?");
}

bool confirmunnamed(const QString &backup, const QString &pumpline, const QString &image, const BoxFunction &box,
                    const InputFunction &input, LogSink *log)
{
    const QString question = unnamedbackupquestion(backup, pumpline, image);
    const QStringList cells = pumpbackups::erasedlines(backup);
    if (cells.isEmpty()) {
        if (log)
            log->textadd(question + CrLf);
        return box(question, platform::Buttons::OkCancel) == platform::Answer::Ok;
    }
    // Erased cells go into no pump by a default answer.
    const QString prompt = wrapped(question + CrLf + CrLf
                         + QStringLiteral("it holds erased cells (FF: an erased cell, as an erased or cut EEPROM holds):")
                         + CrLf + firstlines(cells) + CrLf + QStringLiteral("a pump programmed with it runs on erased calibration")
                         + CrLf + CrLf + QStringLiteral("   type in  read  to program this pump with it all the same") + CrLf
                         + QStringLiteral("   anything else, or Cancel: nothing is written"));
    if (log)
        log->textadd(prompt + CrLf);
    const QString answer = input(prompt).value_or(QString()).trimmed();
    if (log)
        log->textadd(QStringLiteral("typed: ") + answer + CrLf);
    return answer.compare(QLatin1String("read"), Qt::CaseInsensitive) == 0;
}

QString rivalbackupquestion(const pumpbackups::Newest &found, const QString &pumpline)
{
    return QStringLiteral("two calibration backups of this pump hold different values, and their times do not tell "
                          "which was read last:")
         + CrLf + CrLf + QStringLiteral("Yes: ") + pumpbackups::described(found.file.value_or(QString())) + CrLf
         + QStringLiteral("No: ") + pumpbackups::described(found.rival.value_or(QString())) + CrLf + CrLf + pumpline + CrLf
         + CrLf + QStringLiteral("program the pump with the backup you choose; Cancel: nothing is changed");
}


QString markedwayforward(const QByteArray &pump)
{
    if (madehere(pump))
        return QStringLiteral("to go on: production made this pump on this computer (") + markerof(pump)
             + QStringLiteral("): program it again in the production window (\"program new pump\", then \"put in file and "
                              "in pump\" with the programmer's cable on it), which writes its firmware and EEPROM whole, with "
                              "the next free serial number");
    return QStringLiteral("to go on: copy its own backup ") + pumpbackups::filename(pump)
         + QStringLiteral(" from the computer that serviced it into ") + QDir::toNativeSeparators(firmwarefolder())
         + QStringLiteral(", then start the upgrade again");
}

std::optional<QString> ownbackupbeforeread(const QByteArray &pump, const QString &backup, const QString &pumpline,
                                           const BoxFunction &box, const InputFunction &input, LogSink *log,
                                           bool *notabackup)
{
    if (notabackup)
        *notabackup = false;
    const QString folder = firmwarefolder();
    const QString apart = pumpbackups::readapart(folder, pump);
    const bool hasapart = namespump(pump) && QFileInfo(apart).isFile();
    const bool hasbackup = !backup.isEmpty() && QFileInfo(backup).isFile();
    const auto told = [log](const QString &text) {
        if (log)
            log->textadd(text + CrLf);
    };
    if (!hasapart)
        return hasbackup ? std::optional<QString>(backup) : std::nullopt;
    const QString why = (madehere(pump) ? QStringLiteral("a production run") : QStringLiteral("an upgrade"))
                      + QStringLiteral(" of this pump did not end (") + QFileInfo(core::upgrademarker()).fileName()
                      + QStringLiteral(" names it): its EEPROM may be erased or cut, and what it answered through the driver "
                                       "was kept apart");
    const QString erased = QStringLiteral("(FF: an erased cell, as an erased or cut EEPROM holds)");
    // A choice with no default: the operator types it, and anything else writes nothing.
    const auto typed = [&told, &input](const QString &text) {
        const QString prompt = wrapped(text);
        told(prompt);
        const QString answer = input(prompt).value_or(QString()).trimmed();
        told(QStringLiteral("typed: ") + answer);
        return answer;
    };
    if (!hasbackup) {
        // Nothing else of it stands here (a pump a production run or the factory setup left so):
        // what it runs on now goes in only once the operator, shown it, says so; a read with
        // erased cells never by the box's default.
        QStringList lines;
        readTextLines(apart, &lines);
        QStringList read;
        for (const QString &l : lines) {
            const qsizetype star = l.indexOf(QLatin1Char('*'));
            if (star > 0)
                read << l.left(star) + QStringLiteral(": ") + l.mid(star + 1).trimmed();
        }
        const QStringList cells = pumpbackups::erasedlines(apart);
        const QString head = QStringLiteral("no calibration backup of this pump") + CrLf + CrLf + pumpline + CrLf + why
                           + QStringLiteral(": ") + pumpbackups::described(apart) + CrLf + CrLf;
        // Erased cells, or a pump production made here, whose run did not end: what it answers
        // is not what production writes into it. Either goes in only typed, never by a default.
        if (!cells.isEmpty() || madehere(pump)) {
            const QString prompt = head
                                 + (cells.isEmpty()
                                        ? QStringLiteral("the calibration read ") + erased + QStringLiteral(":") + CrLf
                                              + firstlines(read) + CrLf
                                              + QStringLiteral("production made this pump and its run did not end: what it "
                                                               "answers is not what production writes into it")
                                        : QStringLiteral("the calibration read holds erased cells ") + erased
                                              + QStringLiteral(":") + CrLf + firstlines(cells) + CrLf
                                              + QStringLiteral("a pump programmed with it runs on erased calibration"))
                                 + CrLf + CrLf + markedwayforward(pump) + CrLf + CrLf
                                 + QStringLiteral("   type in  read  to program the pump with the calibration read all the "
                                                  "same (its marker line then stays)")
                                 + CrLf + QStringLiteral("   anything else, or Cancel: nothing is written");
            if (typed(prompt).compare(QLatin1String("read"), Qt::CaseInsensitive) != 0) {
                told(QStringLiteral("calibration not confirmed: nothing written"));
                return std::nullopt;
            }
            told(QStringLiteral("the read goes in, the operator typed: ") + pumpbackups::described(apart));
            if (notabackup)
                *notabackup = true;
            return apart;
        }
        const QString question = head + QStringLiteral("the calibration read ") + erased + QStringLiteral(":") + CrLf
                               + firstlines(read) + CrLf + CrLf
                               + QStringLiteral("OK: program the pump with the calibration read, which it runs on now") + CrLf
                               + QStringLiteral("Cancel: nothing is written; ") + markedwayforward(pump);
        told(question);
        if (box(question, platform::Buttons::OkCancel) != platform::Answer::Ok) {
            told(QStringLiteral("calibration not confirmed: nothing written"));
            return std::nullopt;
        }
        return apart;
    }
    const QStringList differ = pumpbackups::differences(backup, apart);
    if (differ.isEmpty()) {
        told(QStringLiteral("the calibration read holds what its backup holds: ") + pumpbackups::described(backup));
        return backup;
    }
    // A marker line may also be stale (its upgrade ended elsewhere, the pump calibrated since):
    // the operator, shown both and which was written last, chooses. A read without erased cells
    // that was written last may be the newer calibration: then no answer is the default.
    const QStringList cells = pumpbackups::erasedlines(apart, backup);
    const bool readlast = pumpbackups::writtenafter(apart, backup);
    const bool backuplast = pumpbackups::writtenafter(backup, apart);
    const QString last = QStringLiteral(" (written last)");
    const QString backuptext = QStringLiteral("its backup ") + pumpbackups::described(backup) + (backuplast ? last : QString());
    const QString readtext = QStringLiteral("the read ") + pumpbackups::described(apart) + (readlast ? last : QString());
    const QString head = QStringLiteral("the calibration read from this pump differs from its backup:") + CrLf + CrLf + pumpline
                       + CrLf + why + CrLf + CrLf;
    const QString where = QStringLiteral("where they differ ") + erased + QStringLiteral(":") + CrLf + firstlines(differ);
    // The one not chosen stays, under the time it was written.
    const auto keepother = [&](const QString &chosen) {
        const bool read = chosen == apart;
        QString failed;
        const QString kept = pumpbackups::keepdated(folder, pump, read ? QStringLiteral("backup") : QStringLiteral("read"),
                                                    read ? backup : apart, &failed);
        told(kept.isEmpty() ? failed : QStringLiteral("the one not chosen is kept as ") + kept);
        return chosen;
    };
    // The read chosen, without erased cells, is the calibration the pump runs on: it becomes its
    // own backup at once, so that neither a later read of the pump (cut, should this upgrade be)
    // nor "skip calibr." loses it; the backup it replaces is kept under its time.
    const auto readchosen = [&] {
        keepother(apart);
        if (!cells.isEmpty())
            return apart;
        QString failed;
        if (pumpbackups::keep(folder, pump, apart, &failed))
            told(QStringLiteral("the read is the pump's own backup now: ") + pumpbackups::filename(pump));
        else
            told(failed);
        return apart;
    };
    if (cells.isEmpty() && !backuplast) {
        const QString prompt = head + QStringLiteral("the read holds no erased cells and its backup was not written last: the "
                                                     "read may be a calibration made since, so nothing is chosen for you")
                             + CrLf + CrLf + where + CrLf + CrLf + QStringLiteral("   type in  1  for ") + backuptext + CrLf
                             + QStringLiteral("   type in  2  for ") + readtext + CrLf
                             + QStringLiteral("   anything else, or Cancel: nothing is written") + CrLf
                             + QStringLiteral("the one not chosen is kept under the time it was written");
        const QString answer = typed(prompt);
        if (answer == QLatin1String("1"))
            return keepother(backup);
        if (answer == QLatin1String("2")) {
            told(QStringLiteral("the read kept apart goes in, the operator says: ") + pumpbackups::described(apart));
            return readchosen();
        }
        told(QStringLiteral("calibration not chosen: nothing written"));
        return std::nullopt;
    }
    const QString question = head + QStringLiteral("Yes: ") + backuptext + CrLf + QStringLiteral("No: ") + readtext + CrLf + CrLf
                           + where + CrLf + CrLf
                           + QStringLiteral("program the pump with the one you choose, the other is kept under the time it "
                                            "was written; Cancel: nothing is written");
    told(question);
    const platform::Answer answer = box(question, platform::Buttons::YesNoCancel);
    if (answer == platform::Answer::Yes)
        return keepother(backup);
    if (answer == platform::Answer::No) {
        told(QStringLiteral("the read kept apart goes in, the operator says: ") + pumpbackups::described(apart));
        return readchosen();
    }
    told(QStringLiteral("calibration not chosen: nothing written"));
    return std::nullopt;
}

QString backupwayforward(const QByteArray &pump, bool bycable)
{
    if (!namespump(pump))
        return QStringLiteral("to go on: its identity names no pump, so no backup can be told to be its own; a backup without "
                              "identity goes in once you confirm it, and a new pump gets its identity and firmware in "
                              "the production window (\"program new pump\")");
    // Production made it here: programming it again there is the way that works.
    if (madehere(pump))
        return markedwayforward(pump);
    // A read of a pump that a marker line names is kept apart: it becomes no backup.
    const bool read = bycable && !pumpbackups::marked(core::upgrademarker(), pump);
    return QStringLiteral("to go on: ")
         + (read ? QStringLiteral("connect this pump by its serial cable and start the monitor, which reads and backs up its "
                                  "calibration; or ")
                 : QString())
         + QStringLiteral("copy its own backup ") + pumpbackups::filename(pump)
         + QStringLiteral(" from the computer that serviced it into ") + QDir::toNativeSeparators(firmwarefolder())
         + (bycable ? QStringLiteral("; then start the upgrade again")
                    : QStringLiteral("; then start the monitor again, which finds the pump waiting in its bootloader"));
}

QString nofilesfound()
{
    return QStringLiteral("   ERROR, no files found, aborting  ") + CrLf
         + QStringLiteral("to go on: put the new version's firmware package (BrevokPump<version>.pak) into ")
         + QDir::toNativeSeparators(firmwarefolder()) + QStringLiteral(", then start again");
}

QString notallfiles(const FileSet &set, const QStringList &missing)
{
    QString text = QStringLiteral("not all 7 files present, aborting");
    if (missing.isEmpty())
        return text;
    text += CrLf + CrLf + QStringLiteral("missing in ") + QDir::toNativeSeparators(firmwarefolder()) + QStringLiteral(": ")
          + missing.join(QStringLiteral(", ")) + CrLf;
    if (missing == QStringList{set.ThisEEpromfile})
        return text + QStringLiteral("the EEPROM image with this pump's calibration was not made (the log says why): check "
                                     "the pump's serial connection and start again, or tick \"skip calibr.\" to use "
                                     "its backup");
    return text + QStringLiteral("put the whole package of this version")
         + (set.pakfilename.isEmpty() ? QString() : QStringLiteral(" (") + set.pakfilename + QStringLiteral(")"))
         + QStringLiteral(" into that folder, or choose another, and start again");
}

} // namespace firmware
