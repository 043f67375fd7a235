#include "productionrun.h"

#include "braskoform.h"
#include "firmwarestate.h"
#include "firmwaretexts.h"
#include "firmwarewindows.h"
#include "calibrationlist.h"
#include "identityrecord.h"
#include "imagepatch.h"
#include "intelhex.h"
#include "pumpbackups.h"
#include "serialbook.h"
#include "updatefirmwareform.h"

#include "frmpump.h"

#include "bootprobe.h"
#include "busyform.h"
#include "commands.h"
#include "sharedstate.h"
#include "startpaths.h"
#include "windowplace.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace firmware {

namespace {

using platform::Answer;
using platform::Buttons;

constexpr int DriverEndMs = 5000;
constexpr int RunLockWaitMs = 5000;

mainwindow::frmPump *mainwindowform()
{
    return mainwindow::frmPump::instance();
}

void enablewindow(const QString &name, bool on)
{
    if (core::Form *w = core::shared().forms.loaded(name))
        w->setEnabled(on);
}

bool infirmwarefolder(const QString &name)
{
    return !name.isEmpty() && QFileInfo(firmwarefile(name)).isFile();
}

} // namespace

ProductionRun::ProductionRun(updatefirmwareform &window, braskoform *production)
    : w(window), m_brasko(production), m_booking(new serialbook::Booking)
{
}

ProductionRun::~ProductionRun() = default;

void ProductionRun::line(const QString &text)
{
    w.log().line(text);
}

Answer ProductionRun::box(const QString &text, Buttons buttons)
{
    return platform::dialogs().message(text, QStringLiteral("Kaliver"), buttons);
}

void ProductionRun::braskostartprogram()
{
    if (!m_guard.held()) {
        box(m_guard.refusal());
        // The windows come back as they were; while another sequence of this monitor runs, what
        // it holds stays as it is and only the production window comes back.
        if (!m_guard.busyhere())
            endsteps();
        else
            showproduction();
        return;
    }
    // The end steps lower it; a failure on the way must not leave it raised.
    const core::CommandsBlocked blocked(core::CommandsBlocked::Then::LowerOnFailure);
    if (!prepare())
        return;
    if (!handoff())
        return endsteps();
    if (!program())
        return endsteps();
}

// Steps up to the hand-off: the production image, the identity in it, the booking made sure
// of, the operator's two confirmations.
bool ProductionRun::prepare()
{
    core::SharedState &s = core::shared();
    s.link.blockpumpcommands = true;
    if (mainwindow::frmPump *main = mainwindowform())
        main->setEnabled(false);
    enablewindow(QStringLiteral("service"), false);
    enablewindow(QStringLiteral("calibrateform"), false);
    if (core::Form *developer = s.forms.loaded(QStringLiteral("firmwareupdateform")))
        developer->hide();
    w.setEnabled(true);
    w.show();
    platform::bringtofront(&w);
    w.log().setText(QString());
    line(QStringLiteral("changing path and getting files"));
    if (!reservebooking()) {
        endsteps();
        return false;
    }

    if (core::busyform *busy = core::busyformshow())
        busy->setLeftTop(w.x() * 15 + 1900, w.y() * 15 + 600);
    const QString folder = firmwarefolder();
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    const FileSetSelector::Hooks hooks = filesethooks();
    if (hooks.showPaths)
        hooks.showPaths(folder);

    // The run keeps the set the production window chose: nothing else may change it under it.
    m_set = firmwarestate().set;
    FileSet &set = m_set;
    set.devicename = QStringLiteral("Brevok LN2 pump");
    const QString tail = set.hexfilename.right(18);
    line(tail);
    if (LogSink *boot = firmwarelog(4))
        boot->line(tail);
    set.sernr = versionToken(tail).value_or(QString());

    set.ThisEEpromfile = firmwarefile(QString::fromLatin1(ThisEeprom));
    QFile::remove(set.ThisEEpromfile);
    if (!QFile::copy(firmwarefile(set.eepfilename), set.ThisEEpromfile)) {
        if (s.tools.busyformloaded)
            core::busyformunload();
        unknownerror();
        endsteps();
        return false;
    }
    const auto last = [](const QString &name, int n) { return name.right(n); };
    w.filebox->setPlainText(last(set.hexfilename, 17) + QString(6, QLatin1Char(' ')) + last(set.eepfilename, 17)
                            + QString(6, QLatin1Char(' ')) + last(set.calibsysfilename, 17) + QString(10, QLatin1Char(' '))
                            + last(set.ThisEEpromfile, 14) + QString(3, QLatin1Char(' ')) + last(set.fusehfilename, 20)
                            + QString(3, QLatin1Char(' ')) + last(set.lockfilename, 19) + QString(2, QLatin1Char(' '))
                            + last(set.fuselfilename, 20) + QString(2, QLatin1Char(' ')));
    if (hooks.showNames)
        hooks.showNames(set);
    if (s.tools.busyformloaded)
        core::busyformunload();
    w.textadd(QStringLiteral("path = ") + QDir::currentPath() + CrLf + CrLf);

    if (set.eepfilename.isEmpty()) {
        const QString text = QStringLiteral("   ERROR, no files found, aborting  ") + CrLf
                           + QStringLiteral("to go on: choose a version folder in the production window that holds the "
                                            "firmware files, then \"put in file and in pump\" again");
        line(text);
        box(text);
        endsteps();
        return false;
    }
    line(QStringLiteral("prepare upgrading this ") + set.devicename + QStringLiteral(" into version ") + set.sernr);
    if (box(CrLf + QStringLiteral("are you SURE to start programming ?") + CrLf, Buttons::OkCancel) != Answer::Ok) {
        endsteps();
        return false;
    }

    set.ThisEEpromfile = firmwarefile(QStringLiteral("BraskoEeprom.eep"));
    QFile::remove(set.ThisEEpromfile);
    if (!QFile::copy(firmwarefile(set.eepfilename), set.ThisEEpromfile) && infirmwarefolder(set.eepfilename)) {
        unknownerror();
        endsteps();
        return false;
    }
    if (!filecheck()) {
        endsteps();
        return false;
    }

    line(QStringLiteral("putting in serialnumber "));
    ImagePatcher(w.log(), 3)
        .putPumpSerianlnrInThiseepromfile(set.ThisEEpromfile, s.production.serialnrstringfilebox, s.production.specialdewarcal,
                                          s.production.specialdewarliters, m_brasko->PROGVersieNummer);
    line(QStringLiteral("serialnumber placed "));
    int missing = 0;
    for (const QString &name : set.seven())
        missing += infirmwarefolder(name) ? 0 : 1;
    if (missing > 0) {
        // Only the image the patch writes can have gone here.
        const QString text = NotAllFiles + CrLf + CrLf + QFileInfo(set.ThisEEpromfile).fileName()
                           + QStringLiteral(" could not be made with the identity (the log says why): check that the "
                                            "firmware folder can be written and start again");
        line(text);
        box(text);
        endsteps();
        return false;
    }

    const core::ProductionState &p = s.production;
    line(QString());
    line(QStringLiteral("Please make sure that AVRprogrammer ") + p.avrprogrammername + QStringLiteral(" is connected"));
    line(QStringLiteral("to ") + p.avrport + QStringLiteral(" port, and programmer cable is connected to ") + set.devicename);
    if (box(QStringLiteral("Please make sure that AVRprogrammer ") + p.avrprogrammername + QStringLiteral(" is connected to ")
                + p.avrport + QStringLiteral(" port,") + CrLf + QStringLiteral(" and programmer cable is connected to ")
                + set.devicename,
            Buttons::OkCancel)
        != Answer::Ok) {
        endsteps();
        return false;
    }
    return true;
}

// Nothing goes into the image or the pump that the window would not book; the booking must be
// possible before anything in the firmware folder changes, and stays ours till the end.
bool ProductionRun::reservebooking()
{
    if (!m_brasko || !m_brasko->identityready()) {
        line(QStringLiteral("identity not valid, aborting"));
        return false;
    }
    if (!m_booking->lock(RunLockWaitMs)) {
        const QString text = m_booking->lockfailure().message();
        line(text);
        box(text);
        return false;
    }
    if (!m_brasko->bookingready(*m_booking, true)) {
        line(QStringLiteral("SerialNr.inc not ready, aborting"));
        return false;
    }
    return true;
}

// The identity in the very image avrdude is about to write must be the one the booking gives
// this pump.
bool ProductionRun::imageholdsidentity()
{
    PatchLine wanted;
    const bool known = parsePatchLine(identity::identityline(identity::boxesfromopenline(m_openline)), &wanted)
                           == PatchLineResult::Ok
                       && wanted.bytes.size() == IdentitySize;
    HexImage image;
    QString error;
    QString text;
    if (!known) {
        text = QStringLiteral("the identity of the line to book cannot be read: ") + m_openline;
    } else if (!readIntelHexFile(m_set.ThisEEpromfile, HexMemory::Eeprom, &image, &error)) {
        text = error;
    } else {
        QByteArray held;
        for (int a = IdentityAddress; a < IdentityAddress + IdentitySize; ++a) {
            if (image.isWritten(a))
                held += image.bytes.at(a);
        }
        if (held == wanted.bytes)
            return true;
        text = QFileInfo(m_set.ThisEEpromfile).fileName() + QStringLiteral(" holds the identity ") + identityText(held)
             + QStringLiteral(", SerialNr.inc would book ") + identityText(wanted.bytes);
    }
    text += CrLf + QStringLiteral("nothing programmed, nothing booked") + CrLf
          + QStringLiteral("to go on: check the identity boxes of the production window and that ")
          + QDir::toNativeSeparators(firmwarefolder()) + QStringLiteral(" can be written, then \"put in file and in pump\" again");
    line(text);
    box(text);
    return false;
}

// The first file check: the first file missing by name, then the count.
bool ProductionRun::filecheck()
{
    for (const QString &name : m_set.seven()) {
        if (infirmwarefolder(name))
            continue;
        const QString text = name + QStringLiteral("missing, aborting");
        line(text);
        box(text);
        const QString version = m_brasko ? m_brasko->versionCombo->currentText() : QString();
        const QString what = NotAllFiles + CrLf + CrLf + QStringLiteral("the version folder ")
                           + QDir::toNativeSeparators(QDir(serialbook::firmwareroot()).filePath(version))
                           + QStringLiteral(" must hold the version's six files (the production window lists those "
                                            "missing): put them there, or choose another version, and start again");
        line(what);
        box(what);
        return false;
    }
    return true;
}

bool ProductionRun::handoff()
{
    core::SharedState &s = core::shared();
    core::waitseconds(0.5f);
    m_driverstate = s.link.nopump;
    if (!s.link.nopump) {
        if (mainwindow::frmPump *main = mainwindowform())
            main->DriverDisconnect();
        m_tookdown = s.link.nopump;
    }
    // The driver must have let the port go before avrdude's programmer is spoken to.
    bool gone = s.link.nopump;
    if (gone && !m_driverstate) {
        if (mainwindow::frmPump *main = mainwindowform())
            gone = main->waitportfree(DriverEndMs);
    }
    if (gone)
        return true;
    box(QStringLiteral("closing driver NOT succeeded, Abort") + CrLf + DriverHeldNextStep);
    line(QStringLiteral("new connection NOT succeeded, Abort "));
    return false;
}

bool ProductionRun::program()
{
    core::SharedState &s = core::shared();
    const QString signature = firmwarefile(QStringLiteral("signatureread.hex"));
    platform::bringtofront(&w);
    QDir::setCurrent(firmwarefolder());
    QFile::remove(signature);
    QFile::remove(firmwarefile(QStringLiteral("logfile.txt")));
    line(QStringLiteral("    reading signature value   "));
    w.runavrdude(AvrdudeRun::SignatureRead, m_set);
    if (!QFileInfo(signature).isFile()) {
        line(QStringLiteral("NOT succeeded"));
        box(QStringLiteral("abort ") + CrLf + QStringLiteral("to go on: the programmer ") + s.production.avrprogrammername
            + QStringLiteral(" on ") + s.production.avrport
            + QStringLiteral(" did not answer: check it, its cable to the pump and the pump's power, then \"put in file and "
                             "in pump\" again; nothing was written to the pump"));
        return false;
    }
    // From here the identity counts as given: a monitor that dies between the programming and
    // the booking leaves it in SerialNr.pending, where the next run's check finds it.
    m_openline = m_brasko ? s.production.serialstringbox : QString();
    QString error;
    if (m_openline.isEmpty() || !m_booking->putpending(m_openline, &error)) {
        const QString text = QStringLiteral("SerialNr.pending cannot be written: ") + error + QStringLiteral(", nothing programmed")
                           + CrLf + QStringLiteral("to go on: make ") + QDir::toNativeSeparators(QFileInfo(serialbook::pendingfile()).absolutePath())
                           + QStringLiteral(" writable for this account, then \"put in file and in pump\" again");
        line(text);
        box(text);
        return false;
    }
    m_pending = true;
    const QString ready = QStringLiteral("connection to ") + s.production.avrprogrammername + QStringLiteral(" is succeeded ") + CrLf
                        + QStringLiteral("all preparations ready ") + CrLf + QStringLiteral("start programming ??") + CrLf
                        + QStringLiteral("(last chance to cancel)");
    line(QString());
    line(ready);
    if (box(ready, Buttons::OkCancel) != Answer::Ok)
        return false;

    w.log().setText(QStringLiteral(" programming START") + CrLf);
    if (!imageholdsidentity())
        return false;
    // The new pump's line stands while avrdude writes: one whose EEPROM write is cut runs on what
    // it holds, and no read of it may become its calibration backup until it is programmed whole.
    const QString marker = core::upgrademarker();
    PatchLine wanted;
    const std::optional<QByteArray> newpump =
        parsePatchLine(identity::identityline(identity::boxesfromopenline(m_openline)), &wanted) == PatchLineResult::Ok
            ? std::optional<QByteArray>(wanted.bytes)
            : std::nullopt;
    QString why;
    if (!newpump
        || !m_mark.mark(marker, *newpump, QString::fromLatin1(markers::ProductionWhat) + m_set.devicename.trimmed() + QStringLiteral(" begun ")
                                               + QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")),
                        &why)) {
        const QString text = QFileInfo(marker).fileName() + QStringLiteral(" cannot be written (") + why
                           + QStringLiteral("): nothing programmed") + CrLf + QStringLiteral("to go on: make ")
                           + QDir::toNativeSeparators(firmwarefolder()) + QStringLiteral(" writable, then \"put in file and in pump\" again");
        line(text);
        box(text);
        return false;
    }
    line(QStringLiteral("    programming ALL    "));
    if (w.runavrdude(AvrdudeRun::Everything, m_set) != 0) {
        if (!w.avrdudestarted()) {
            m_mark.unmark(marker, false);
            // Nothing reached the pump: its serial number is free again.
            line(QStringLiteral("programming NOT succeeded, nothing booked in SerialNr.inc"));
            return false;
        }
        // avrdude may have written the EEPROM, the identity with it, before it failed (a fuse or
        // lock-bit verify, a lost programmer): the serial number stays taken until the
        // operator says what became of the pump.
        m_written = true;
        const QString text = QStringLiteral("programming NOT succeeded, but the pump may hold this identity already:") + CrLf
                           + m_openline + CrLf
                           + QStringLiteral("its serial number stays taken in SerialNr.pending; the production window "
                                            "asks whether the pump was programmed with it") + CrLf
                           + QStringLiteral("to go on: check the programmer, its cable and the pump's power, answer the "
                                            "production window's question, then program the pump again");
        line(text);
        box(text);
        return false;
    }
    m_programmed = true;
    if (const core::Status removed = m_mark.unmark(marker, true); !removed.ok())
        line(QFileInfo(marker).fileName() + QStringLiteral(" not changed: ") + removed.error().description);
    line(QStringLiteral("putting line in serialnr.inc file"));
    finish(m_brasko && m_brasko->bookopenline(*m_booking, m_openline));
    return true;
}

void ProductionRun::finish(bool booked)
{
    core::SharedState &s = core::shared();
    m_booking->unlock();
    const QString devicename = m_set.devicename;
    if (booked) {
        const QString ready = devicename + QStringLiteral(" firmware is programmed, all ready ");
        line(ready);
        box(ready);
    } else {
        // The identity stays in SerialNr.pending: it is counted, and the production window
        // offers to book it when it opens again.
        const QString text = devicename + QStringLiteral(" is programmed, but its line is NOT in SerialNr.inc;") + CrLf
                           + QStringLiteral("it waits in SerialNr.pending, the production window books it when it opens again:")
                           + CrLf + m_openline;
        line(text);
        box(text);
    }
    // The backup goes; every pump's own copy (the one it holds kept first) stays.
    QString why;
    if (!pumpbackups::removeNamed(firmwarefolder(), &why))
        line(why);
    QDir::setCurrent(s.paths.returndir);
    w.hide();
    if (core::Form *viewer = s.forms.loaded(QStringLiteral("updatelogform")))
        viewer->hide();
    core::enableforms();
    m_guard.release();
    if (mainwindow::frmPump *main = mainwindowform()) {
        main->DriverDisconnect();
        main->freshstart();
    }
}

void ProductionRun::unknownerror()
{
    // Both ways here are the copy of the version's EEPROM image, before the pump is spoken to.
    const QString next = QStringLiteral("to go on: nothing was written to the pump; make sure the version folder holds its "
                                        "EEPROM image and ")
                       + QDir::toNativeSeparators(firmwarefolder())
                       + QStringLiteral(" can be written, then \"put in file and in pump\" again");
    line(QStringLiteral("unknown ERROR"));
    line(QStringLiteral("no file created"));
    line(next);
    box(QStringLiteral("unknown ERROR") + CrLf + QStringLiteral("no file created") + CrLf + next);
}

void ProductionRun::endsteps()
{
    core::SharedState &s = core::shared();
    // Nothing reached the pump: its serial number is free again.
    if (m_pending && !m_programmed && !m_written)
        m_booking->droppending(m_openline);
    m_booking->unlock();
    m_guard.release();
    // Only a link this run took down is made again: a monitor without one starts no driver,
    // whose port search could open another monitor's programmer in the middle of its run.
    if (m_tookdown && s.link.nopump) {
        line(QStringLiteral("restoring driver "));
        QDir::setCurrent(s.paths.returndir);
        w.hide();
        if (mainwindow::frmPump *main = mainwindowform())
            main->HERdriverinit();
        if (mainwindow::frmPump *main = mainwindowform()) {
            main->setEnabled(true);
            platform::bringtofront(main);
        }
        core::waitseconds(2);
        if (core::Form *porttest = s.forms.loaded(QStringLiteral("commporttestform")))
            porttest->hide();
    }
    s.link.blockpumpcommands = false;
    w.hide();
    if (core::Form *viewer = s.forms.loaded(QStringLiteral("updatelogform")))
        viewer->hide();
    QDir::setCurrent(s.paths.returndir);
    core::enableforms();
    if (mainwindow::frmPump *main = mainwindowform())
        main->setEnabled(true);
    enablewindow(QStringLiteral("service"), true);
    enablewindow(QStringLiteral("calibrateform"), true);
    enableupgradebutton();
    showproduction();
}

void ProductionRun::showproduction()
{
    // The identity was not booked: the production window comes back with its fields, to
    // program the same pump again; with the identity left pending, it asks first what became
    // of the pump.
    if (m_brasko && m_brasko->isLoaded()) {
        if (m_written)
            m_brasko->askpending();
        m_brasko->show();
        m_brasko->raise();
    }
}

} // namespace firmware

namespace firmware {

void updatefirmwareform::braskostartprogram()
{
    auto *production = qobject_cast<braskoform *>(core::shared().forms.loaded(QStringLiteral("braskoform")));
    ProductionRun(*this, production).braskostartprogram();
}

} // namespace firmware
