// The upgrade through the pump's bootloader: the bootload window's Start and its steps.
#include "bootloadform.h"

#include "bootline.h"
#include "calibrationlist.h"
#include "firmwarestate.h"
#include "firmwaretexts.h"
#include "firmwareupdateform.h"
#include "firmwarewindows.h"
#include "pumpbackups.h"
#include "identitytext.h"
#include "textfiles.h"
#include "upgrademarkers.h"
#include "updatefirmwareform.h"

#include "frmpump.h"

#include "bootprobe.h"
#include "busyform.h"
#include "commands.h"
#include "sharedstate.h"
#include "startpaths.h"

#include "clock.h"
#include "dialogs.h"
#include "windowplace.h"

#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <limits>
#include <utility>

namespace firmware {

namespace {

using platform::Answer;
using platform::Buttons;

constexpr int FileChecks = 4;

bool samefolder(const QString &a, const QString &b)
{
    return QDir(a).canonicalPath() == QDir(b).canonicalPath();
}

mainwindow::frmPump *pumpwindow()
{
    return mainwindow::frmPump::instance();
}

} // namespace

void bootloadform::startbutton_Click()
{
    SequenceGuard guard;
    if (!guard.held()) {
        line(guard.refusal());
        box(guard.refusal());
        // The sequence of this monitor that runs puts back what it holds itself.
        if (guard.busyhere())
            return;
        // The window goes and the windows come back; found in its bootloader at start-up, the
        // line goes back to the driver and the pump stays where it is.
        cleanupA();
        return;
    }
    SequenceGuard *outer = std::exchange(m_guard, &guard);
    upgrade();
    m_guard = outer;
}

void bootloadform::upgrade()
{
    core::SharedState &s = core::shared();
    startbutton->hide();
    if (mainwindow::frmPump *main = pumpwindow())
        main->move(mainwindow::twips(6000), mainwindow::twips(5000));
    if (!samefolder(QDir::currentPath(), s.paths.startdir)) {
        box(QStringLiteral("wrong path "));
        startbutton->show();
        return;
    }
    m_ledger = UpgradeLedger();
    m_pump.reset();
    m_mark = markers::UpgradeMark();
    m_notabackup = false;
    // A pump found in its bootloader may hold anything in its flash, and in its EEPROM too when
    // an upgrade of it was interrupted: which, its identity tells once the bootloader reads it.
    m_eepromuntouched = true;
    if (s.link.bootloadermode)
        m_ledger.flashUnknown();
    m_set = FileSet();
    m_flash = HexImage();
    m_eeprom = HexImage();
    m_link->bootloadermodeactive = false;
    if (prepare() && carryover() && checkimages() && takeline() && checkpagelimit() && identitycheck())
        passes();
}

bool bootloadform::prepare()
{
    core::SharedState &s = core::shared();
    QDir::setCurrent(s.paths.startdir);
    m_log.setText(QStringLiteral("start preparing upgrade ") + CrLf);
    line(QStringLiteral("changing path and getting files"));
    textadd(QStringLiteral("testing communication "));
    qint16 tries = 0;
    core::probebootloader(tries, &MSComm1);
    if (tries == 3) {
        line(QStringLiteral("...failed......ABORT"));
        cleanupA();
        return false;
    }
    line(QStringLiteral("......OK"));

    if (core::busyform *busy = core::busyformshow())
        busy->setLeftTop(x() * 15 + 2000, y() * 15 + 600);
    if (updatefirmwareform *w = programmerwindow())
        w->haalfilenamenEEN();
    // The upgrade keeps the set it chose: nothing else may change its files under it.
    m_set = firmwarestate().set;
    line(QStringLiteral("path = ") + firmwarefolder());
    line(QString());
    const FileSet &set = m_set;
    if (set.eepfilename.isEmpty()) {
        const QString text = nofilesfound();
        line(text);
        box(text);
        cleanupA();
        return false;
    }
    line(QStringLiteral("prepare upgrading this ") + set.devicename + QStringLiteral(" into version ") + set.sernr);
    const QString question = QStringLiteral("Please make sure that this ") + set.devicename
                           + QStringLiteral(" is connected to this computer by serial port ") + CrLf + CrLf + CrLf
                           + QStringLiteral("serial communication must be FAULTless, otherwise programming may fail "
                                            "and will make this pump unusable") + CrLf + CrLf
                           + QStringLiteral("if you are not sure, close this and first test port") + CrLf + CrLf
                           + QStringLiteral("also first close other Brevok programs if they are running") + CrLf + CrLf
                           + QStringLiteral("are you SURE to start programming ?") + CrLf;
    if (box(question, Buttons::OkCancel) != Answer::Ok) {
        cleanupA();
        return false;
    }
    if (missingfiles(false) > 0) {
        const QString text = notallfiles(m_set, missingnames());
        line(text);
        box(text);
        cleanupA();
        return false;
    }
    return true;
}

QStringList bootloadform::missingnames() const
{
    QStringList missing;
    for (const QString &name : m_set.seven()) {
        if (name.isEmpty() || !QFileInfo(firmwarefile(name)).isFile())
            missing << name;
    }
    return missing;
}

int bootloadform::missingfiles(bool listfound)
{
    const FileSet &set = m_set;
    const auto present = [](const QString &name) { return !name.isEmpty() && QFileInfo(firmwarefile(name)).isFile(); };
    filebox->clear();
    int missing = 0;
    if (!listfound) {
        for (const QString &name : set.seven())
            missing += present(name) ? 0 : 1;
        return missing;
    }
    const QList<std::pair<QString, int>> seven = {
        {set.eepfilename, 6},   {set.calibsysfilename, 2}, {set.hexfilename, 6},   {set.fusehfilename, 2},
        {set.fuselfilename, 3}, {set.lockfilename, 2},     {set.ThisEEpromfile, 6},
    };
    QString found;
    for (const auto &[name, blanks] : seven) {
        if (present(name))
            found += name + QString(blanks, QLatin1Char(' '));
        else
            ++missing;
    }
    filebox->setPlainText(found);
    return missing;
}

bool bootloadform::carryover()
{
    core::SharedState &s = core::shared();
    const FileSet &set = m_set;
    for (int attempt = 1;; ++attempt) {
        if (!skipcalcheck->isChecked()) {
            line(QStringLiteral("getting calibration values from this ") + set.devicename);
            textadd(QStringLiteral("putting calibration in EEprom file:"));
            const core::CommandsBlocked blocked(core::CommandsBlocked::Then::Lower);
            // A pump found in its bootloader gets its calibration once its identity is read
            // through the bootloader (identitycheck).
            if (!s.link.bootloadermode) {
                core::waitdriverqueue();
                QString apart;
                if (readpumpcalibration(4, QString(), set, &apart)) {
                    if (apart.isEmpty()) {
                        patchpumpcalibration(4, set);
                    } else {
                        // Read while a marker line named it: its own backup goes in, once both are shown.
                        const QByteArray pump = pumpbackups::identityOf(apart).value_or(QByteArray());
                        const BoxFunction ask = [this](const QString &text, Buttons buttons) { return box(text, buttons); };
                        const InputFunction typed = [this](const QString &prompt) { return input(prompt); };
                        const std::optional<QString> own =
                            ownbackupbeforeread(pump, pumpbackups::path(firmwarefolder(), pump),
                                                QStringLiteral("pump on the serial cable = ") + identityTold(pump), ask, typed,
                                                &m_log, &m_notabackup);
                        if (!own) {
                            cleanupA();
                            return false;
                        }
                        patchpumpcalibration(4, set, *own);
                    }
                } else {
                    // No fresh backup of this pump: the older one is not patched in, and the
                    // image goes, so that the file check sees the failure.
                    QFile::remove(firmwarefile(set.ThisEEpromfile));
                }
            }
        }
        if (missingfiles(true) == 0)
            return true;
        if (attempt == FileChecks) {
            const QString text = notallfiles(m_set, missingnames());
            line(text);
            box(text);
            cleanupA();
            return false;
        }
        line(QStringLiteral("failed, retry ") + QString::number(attempt));
        core::waitseconds(1);
    }
}

bool bootloadform::checkimages()
{
    const FileSet &set = m_set;
    QString error;
    // Nothing is programmed from an image that would leave the pump without firmware or
    // without its settings: such an image may read well and still write nothing.
    const auto sound = [&error](const QString &name, HexMemory memory, const HexImage &image) {
        const QString fault = imagefault(image, memory);
        if (!fault.isEmpty())
            error = QFileInfo(name).fileName() + QStringLiteral(": ") + fault;
        return fault.isEmpty();
    };
    if (readIntelHexFile(firmwarefile(set.hexfilename), HexMemory::Flash, &m_flash, &error)
        && readIntelHexFile(firmwarefile(set.ThisEEpromfile), HexMemory::Eeprom, &m_eeprom, &error)
        && sound(set.hexfilename, HexMemory::Flash, m_flash) && sound(set.ThisEEpromfile, HexMemory::Eeprom, m_eeprom))
        return true;
    line(QStringLiteral("ERROR in image file, aborting"));
    line(error);
    box(QStringLiteral("image file not valid, nothing programmed, aborting") + CrLf
        + QStringLiteral("to go on: put the package of this version, as the maker made it, into ")
        + QDir::toNativeSeparators(firmwarefolder()) + QStringLiteral(" and start again; the pump was not changed") + CrLf
        + CrLf + error);
    cleanupA();
    return false;
}

bool bootloadform::takeline()
{
    int caancel = 0;
    closeandopen(caancel);
    show();
    platform::bringtofront(this);
    core::passevents();
    platform::bringtofront(this);
    if (caancel != 0) {
        cleanupA();
        return false;
    }
    if (!m_link->bootloadermodeactive || !m_line->isOpen()) {
        failureB();
        return false;
    }
    return true;
}

bool bootloadform::checkpagelimit()
{
    const int limit = m_link->writablepages;
    const PageFit fit = pagefit(m_flash, limit);
    if (fit.beyond) {
        // Cut at the limit, the image would run with pages missing: refuse it before the erase.
        const QString text = QFileInfo(m_set.hexfilename).fileName() + QStringLiteral(" does not fit this pump: its data reach page ")
                           + QString::number(fit.highestpage) + QStringLiteral(", the pump takes pages 0 to ")
                           + QString::number(limit - 1) + QStringLiteral(" only, nothing programmed");
        line(text);
        const QString next = QStringLiteral("to go on: choose the package made for this pump's bootloader and start again; "
                                            "nothing was programmed");
        line(QStringLiteral("ERROR, Abort"));
        line(next);
        box(text + CrLf + CrLf + QStringLiteral("ERROR, Abort") + CrLf + next);
        cleanupA();
        return false;
    }
    if (fit.bootsection)
        line(QStringLiteral("the image's data in the boot section (page ") + QString::number(BootSectionPage)
             + QStringLiteral(" on) stay as they are"));
    return true;
}

bool bootloadform::identitycheck()
{
    // The marker names the pump by the identity its bootloader reads.
    textadd(QStringLiteral("reading pump identity :"));
    const std::optional<QByteArray> pump = m_commands->readIdentity();
    if (!pump) {
        line(QStringLiteral("error in bootloader"));
        box(QStringLiteral("error in bootloader") + CrLf + QStringLiteral("abort") + CrLf + nextstep());
        cleanupA();
        return false;
    }
    m_pump = *pump;
    const QString pumptext = identityTold(*pump);
    line(pumptext);
    const QString marker = core::upgrademarker();
    for (const markers::Marker &m : markers::read(marker)) {
        if (!markers::names(m, *pump))
            line(QStringLiteral("the marker of an interrupted upgrade of ")
                 + (m.pump ? QStringLiteral("another pump") : QStringLiteral("an unknown pump")) + QStringLiteral(" stays: ")
                 + markers::describe(marker, m));
    }
    // A marker that names no pump may be any pump's: found in its bootloader, a pump whose
    // identity names one is asked about, and a marker that is not its goes.
    if (core::shared().link.bootloadermode && namespump(*pump)) {
        for (const markers::Marker &m : markers::read(marker)) {
            if (m.pump)
                continue;
            const QString question =
                markers::unnamedquestion(marker, m, *pump, QStringLiteral("its calibration is read through its bootloader"));
            line(question);
            const Answer answer = box(question, Buttons::YesNoCancel);
            if (answer == Answer::Cancel) {
                line(QStringLiteral("nothing changed in the pump, it stays in its bootloader"));
                cleanupA();
                return false;
            }
            if (answer == Answer::Yes)
                break;
            if (const core::Status removed = markers::removeunnamed(marker, m); !removed.ok()) {
                line(QFileInfo(marker).fileName() + QStringLiteral(" not changed: ") + removed.error().description);
                break;
            }
            line(QStringLiteral("marker removed, not of this pump: ") + markers::describe(marker, m));
        }
    }
    // Found in its bootloader, its EEPROM is as an interrupted upgrade of it may have left it
    // when a marker may be of this pump: one naming it or naming none, or any at all for a pump
    // whose identity names none. Another pump's line tells nothing of this one.
    if (core::shared().link.bootloadermode && markers::anymayname(marker, *pump)) {
        m_ledger.eepromUnknown();
        m_eepromuntouched = false;
        line(QStringLiteral("an upgrade of this pump may not have ended: its EEPROM is not trusted"));
    }
    // The pump found in its bootloader was not read through the driver: the calibration
    // patched in must be its own.
    if (!core::shared().link.bootloadermode || skipcalcheck->isChecked())
        return true;
    const std::optional<QString> backup = bootcalibration(*pump);
    if (!backup)
        return false;
    textadd(QStringLiteral("putting calibration in EEprom file:"));
    patchpumpcalibration(4, m_set, *backup);
    // The image as it is now patched is the one programmed: checked again.
    return checkimages();
}

std::optional<QString> bootloadform::bootcalibration(const QByteArray &pump)
{
    const QString folder = firmwarefolder();
    const QString named = firmwarefile(Backup);
    const QString pumpline = QStringLiteral("pump in bootloader  = ") + identityTold(pump);
    const auto refuse = [this](const QString &text) -> std::optional<QString> {
        line(text);
        box(text);
        cleanupA();
        return std::nullopt;
    };
    // The operator sees where the calibration comes from before anything in the pump changes;
    // Cancel leaves the pump in its bootloader as it was found.
    const auto confirmed = [this, &pumpline](const QString &source) {
        const QString question = source + CrLf + CrLf + pumpline + CrLf + CrLf
                               + QStringLiteral("OK: program the pump with this calibration") + CrLf
                               + QStringLiteral("Cancel: nothing is changed, the pump stays in its bootloader");
        if (box(question, Buttons::OkCancel) == Answer::Ok)
            return true;
        line(QStringLiteral("calibration not confirmed: nothing changed in the pump"));
        cleanupA();
        return false;
    };
    // The pump's own calibration, whatever other pumps were read, upgraded or programmed since:
    // its own backup or thispumpcalibr.sys, whichever read it last. An identity that names no
    // pump has none.
    const pumpbackups::Newest found = pumpbackups::newest(folder, pump);
    std::optional<QString> backup = found.file;
    if (found.rival) {
        const QString question = rivalbackupquestion(found, pumpline);
        line(question);
        const Answer answer = box(question, Buttons::YesNoCancel);
        if (answer == Answer::Cancel) {
            line(QStringLiteral("calibration not chosen: nothing changed in the pump"));
            cleanupA();
            return std::nullopt;
        }
        backup = answer == Answer::Yes ? found.file : found.rival;
    }
    if (backup) {
        const QString source = QStringLiteral("calibration backup of this pump: ") + pumpbackups::described(*backup);
        line(source);
        if (QFileInfo(*backup).fileName() == Backup) {
            QString why;
            if (!pumpbackups::keep(folder, pump, named, &why))
                line(why);
        }
        // Chosen in the box of the two, it is confirmed already.
        if (!found.rival && !confirmed(source))
            return std::nullopt;
        const BoxFunction ask = [this](const QString &text, Buttons buttons) { return box(text, buttons); };
        const InputFunction typed = [this](const QString &prompt) { return input(prompt); };
        const std::optional<QString> shown = ownbackupbeforeread(pump, *backup, pumpline, ask, typed, &m_log, &m_notabackup);
        if (!shown)
            cleanupA();
        return shown;
    }
    const std::optional<QByteArray> namedpump = pumpbackups::identityOf(named);
    // No upgrade was interrupted here: the EEPROM holds the pump's calibration as it ran, and
    // the bootloader reads it as it read the identity; the ranges of later versions it cannot
    // tell, and the operator is told which.
    if (m_eepromuntouched) {
        QString source = QStringLiteral("no calibration backup of this pump: its calibration is read through its bootloader");
        line(source);
        const QStringList left = unreadranges();
        if (!left.isEmpty()) {
            line(QStringLiteral("its version is not known: not carried over:"));
            for (const QString &l : left)
                line(QStringLiteral("   ") + l);
            source += CrLf + CrLf
                    + QStringLiteral("its firmware version is not known there, so these ranges cannot be carried over; "
                                     "they get the new firmware's values:")
                    + CrLf + left.join(CrLf);
        }
        if (!confirmed(source))
            return std::nullopt;
        const std::optional<QString> read = readbootcalibration(pump);
        if (!read)
            return refuse(QStringLiteral("error in bootloader") + CrLf + QStringLiteral("abort") + CrLf + nextstep());
        return read;
    }
    if (QFileInfo(named).isFile() && !(namedpump && namespump(*namedpump))) {
        const BoxFunction ask = [this](const QString &text, Buttons buttons) { return box(text, buttons); };
        const InputFunction typed = [this](const QString &prompt) { return input(prompt); };
        if (confirmunnamed(named, pumpline, firmwarefile(m_set.ThisEEpromfile), ask, typed, &m_log))
            return named;
        cleanupA();
        return std::nullopt;
    }
    // What it answered through the driver while its line stood, kept apart, is all there is of
    // it here: shown alone, it goes in only at OK.
    if (QFileInfo(pumpbackups::readapart(folder, pump)).isFile()) {
        const BoxFunction ask = [this](const QString &text, Buttons buttons) { return box(text, buttons); };
        const InputFunction typed = [this](const QString &prompt) { return input(prompt); };
        const std::optional<QString> read = ownbackupbeforeread(pump, QString(), pumpline, ask, typed, &m_log, &m_notabackup);
        if (!read)
            cleanupA();
        return read;
    }
    const QString wayforward = QStringLiteral("an upgrade did not end, so its EEPROM cannot be trusted: ")
                             + QFileInfo(core::upgrademarker()).fileName() + CrLf + CrLf + backupwayforward(pump, false);
    if (namedpump)
        return refuse(QStringLiteral("calibration backup of another pump, aborting") + CrLf + CrLf + pumpline + CrLf
                      + QStringLiteral("calibration backup  = ") + identityTold(*namedpump) + CrLf + wayforward);
    return refuse(QStringLiteral("no calibration backup of this pump, aborting") + CrLf + CrLf + pumpline + CrLf + wayforward);
}

QStringList bootloadform::unreadranges() const
{
    // Read in the bootloader, the pump tells no version: only the lines before the list's first
    // version header are read, every later one keeps the new image's value.
    QStringList list;
    if (!readTextLines(firmwarefile(m_set.calibsysfilename), &list))
        return {};
    const QStringList every = calibrationReadLines(list, std::numeric_limits<int>::max());
    return every.mid(calibrationReadLines(list, 0).size());
}

std::optional<QString> bootloadform::readbootcalibration(const QByteArray &pump)
{
    // The version it ran is not known here: the ranges that every version keeps.
    line(QStringLiteral("its version is not known: only the ranges of every version are read"));
    QString why;
    if (!pumpbackups::saveNamed(firmwarefolder(), &why)) {
        line(why);
        return std::nullopt;
    }
    CalibrationReadout::Pump unknown;
    unknown.versionKnown = false;
    const CalibrationReadout::Reader reader = [this](int address, int count) {
        return m_commands->readEeprom(address, count);
    };
    CalibrationReadout readout(reader, {nullptr, firmwarelog(3), firmwarelog(4)});
    const QString named = firmwarefile(Backup);
    if (!readout.maakThisPumpCalibrSysfile(4, firmwarefile(m_set.calibsysfilename), named, true, unknown))
        return std::nullopt;
    // What the bootloader read must be this pump: no other pump's backup is named by it.
    const std::optional<QByteArray> read = pumpbackups::identityOf(named);
    if (read && *read != pump) {
        line(QStringLiteral("the calibration read names another pump: ") + identityTold(*read));
        return std::nullopt;
    }
    // Read from this very pump: its calibration, though an identity that names no pump files it
    // under no name of its own.
    if (!namespump(pump)) {
        line(QStringLiteral("no calibration backup of its own: the identity ") + identityTold(pump));
        return named;
    }
    if (!pumpbackups::keep(firmwarefolder(), pump, named, &why)) {
        line(why);
        return std::nullopt;
    }
    return pumpbackups::path(firmwarefolder(), pump);
}

void bootloadform::passes()
{
    core::SharedState &s = core::shared();
    line(QStringLiteral("flash programming will take ab. 80 seconds on normal speed"));
    line(QString());
    const QString passstart = m_log.text();
    for (;;) {
        m_log.setText(passstart);
        m_commands->bootloaderfault = 0;
        platform::bringtofront(this);
        line(QStringLiteral("select and START"));
        line(QString());
        if (!waitselectstart()) {
            if (!s.link.closingdown)
                cleanupA();
            return;
        }
        platform::bringtofront(this);
        selectstartclicked = false;
        selectstartbutton->hide();
        m_commands->fulltext = fulltextcheck->isChecked();
        const Pass done = pass();
        if (done == Pass::Broken)
            return failureB();
        if (done == Pass::Again)
            continue;
        if (box(QStringLiteral("ready (OK)     or     retry (cancel=retry)"), Buttons::OkCancel) != Answer::Ok)
            continue;
        if (m_ledger.complete())
            break;
        // Not programmed and verified whole: the operator runs another pass or stops.
        const QStringList missing = m_ledger.missing();
        line(QString());
        line(QStringLiteral("upgrade NOT complete: ") + missing.join(QStringLiteral(", ")));
        const QString text = QStringLiteral("upgrade NOT complete") + CrLf + CrLf + missing.join(CrLf) + CrLf + CrLf
                           + QStringLiteral("OK: new pass      Cancel: stop");
        if (box(text, Buttons::OkCancel) != Answer::Ok)
            return cleanupA();
    }
    finish();
}

bool bootloadform::waitselectstart()
{
    selectstartbutton->show();
    QPointer<bootloadform> self(this);
    QEventLoop loop;
    m_passwait = &loop;
    emit passwaiting();
    if (!selectstartclicked)
        loop.exec();
    if (!self)
        return false;
    m_passwait = nullptr;
    return selectstartclicked && isLoaded();
}

bootloadform::Pass bootloadform::pass()
{
    // The port gone, or a bootloader that refuses requests: it started again and lost its
    // unlock, and every further byte would be taken as a request.
    const auto lost = [this] {
        if (m_commands->refused())
            line(QStringLiteral("bootloader refuses requests (it was reset), stopping"));
        return !m_line->isOpen() || m_commands->refused();
    };
    // A ticked step runs; when it failed the operator starts the pass again (Retry) or skips
    // the step. None: the pass goes on.
    const auto step = [&](QCheckBox *ticked, const std::function<bool()> &run) -> std::optional<Pass> {
        if (!ticked->isChecked())
            return std::nullopt;
        platform::bringtofront(this);
        const bool good = run();
        if (lost())
            return Pass::Broken;
        if (!good && box(QStringLiteral("restart or skip"), Buttons::RetryCancel) == Answer::Retry)
            return Pass::Again;
        return std::nullopt;
    };
    // A step that changes the pump runs only once the marker of the upgrade stands.
    const auto changing = [this](const std::function<bool()> &run) {
        return [this, run] {
            if (!markupgrade())
                return false;
            return run();
        };
    };
    // A programming pass counts as whole only when it wrote every data page (record) of its
    // image: an image that wrote nothing must not pass for a programmed memory.
    const auto programming = [this](void (bootloadform::*routine)(int &), void (UpgradeLedger::*note)(bool),
                                    const std::function<int()> &wanted, const std::function<int()> &written,
                                    const QString &what) {
        return [this, routine, note, wanted, written, what] {
            int FailedProg = 0;
            (this->*routine)(FailedProg);
            const int all = wanted();
            const int done = written();
            const bool whole = FailedProg == 0 && all > 0 && done == all;
            if (FailedProg == 0 && !whole)
                line(what + QStringLiteral(" NOT programmed whole: ") + QString::number(done) + QStringLiteral(" of ")
                     + QString::number(all) + QStringLiteral(" written"));
            (m_ledger.*note)(whole);
            return whole;
        };
    };
    const auto flashprogramming =
        programming(&bootloadform::putinflash, &UpgradeLedger::flashProgrammed,
                    [this] { return flashpages(m_flash, m_link->writablepages); },
                    [this] { return m_programmer->pagesWritten(); }, QStringLiteral("flash"));
    const auto eepromprogramming =
        programming(&bootloadform::putineeprom, &UpgradeLedger::eepromProgrammed, [this] { return eepromrecords(m_eeprom); },
                    [this] { return m_programmer->recordsWritten(); }, QStringLiteral("EEprom"));
    const auto verifying = [this](bool (bootloadform::*routine)(), void (UpgradeLedger::*note)(bool)) {
        return [this, routine, note] {
            const bool good = (this->*routine)();
            (m_ledger.*note)(good);
            return good;
        };
    };
    const auto erase = [this] {
        int FailedProg = 0;
        m_ledger.erased();
        erasechip(FailedProg);
        return FailedProg == 0;
    };
    const auto pause = [this] {
        if (fulltextcheck->isChecked())
            box(QStringLiteral(" pause to read, click OK"));
    };

    const QList<std::pair<QCheckBox *, std::function<bool()>>> flashsteps = {
        {eraseCheck, changing(erase)},
        {progflashCheck, changing(flashprogramming)},
        {verflashCheck, verifying(&bootloadform::verifyflash, &UpgradeLedger::flashVerified)},
    };
    const QList<std::pair<QCheckBox *, std::function<bool()>>> eepromsteps = {
        {progeepromCheck, changing(eepromprogramming)},
        {vereepromCheck, verifying(&bootloadform::verifyeeprom, &UpgradeLedger::eepromVerified)},
    };
    for (const auto &steps : {flashsteps, eepromsteps}) {
        for (const auto &[checkbox, run] : steps) {
            if (const std::optional<Pass> end = step(checkbox, run))
                return *end;
        }
        pause();
    }
    return Pass::Done;
}

bool bootloadform::markupgrade()
{
    if (m_mark.marked())
        return true;
    const QString marker = core::upgrademarker();
    if (!m_pump) {
        line(QFileInfo(marker).fileName() + QStringLiteral(" cannot name the pump: nothing changed in the pump"));
        return false;
    }
    const QString text = QStringLiteral("upgrade of ") + m_set.devicename.trimmed() + QStringLiteral(" into version ") + m_set.sernr
                       + QStringLiteral(" begun ") + platform::clock().dateTime().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss"));
    // On the disk before the pump is changed: a power cut is the commonest way to be killed in
    // mid-flash.
    QString why;
    if (m_mark.mark(marker, *m_pump, text, &why))
        return true;
    // Without the marker a monitor that dies now would leave no word of a half-written pump.
    line(QFileInfo(marker).fileName() + QStringLiteral(" cannot be written (") + why + QStringLiteral("): nothing changed in the pump"));
    return false;
}

void bootloadform::unmarkupgrade()
{
    // Only this pump's line, and only when this upgrade wrote it or has just programmed and
    // verified the pump whole; the lines of other pumps stay whatever happened here. A pump
    // programmed with a read typed in that is no backup keeps its line: no read of it becomes its
    // backup.
    if (m_notabackup && m_ledger.complete())
        return;
    const core::Status removed = m_mark.unmark(core::upgrademarker(), m_ledger.complete());
    if (!removed.ok())
        line(QFileInfo(core::upgrademarker()).fileName() + QStringLiteral(" not changed: ") + removed.error().description);
    // What the pump answered while its line stood is of no use once the line is gone.
    else if (m_pump && !pumpbackups::marked(core::upgrademarker(), *m_pump))
        pumpbackups::dropapart(firmwarefolder(), *m_pump);
}

void bootloadform::finish()
{
    core::SharedState &s = core::shared();
    const FileSet set = m_set;
    platform::bringtofront(this);
    const QString upgraded = QStringLiteral("   ") + set.devicename + QStringLiteral("-chip succesfully upgraded");
    // Programmed with a read that is no backup, typed in by the operator: not called ready.
    const QString ready = m_notabackup ? QStringLiteral("its calibration is the read typed in, no backup of it: NOT ready")
                                           + CrLf + QStringLiteral("its marker line stays, so that no read of it becomes its "
                                                                   "backup")
                                           + CrLf + markedwayforward(m_pump.value_or(QByteArray()))
                                     : QStringLiteral("            All ready ");
    line(QString());
    line(upgraded);
    line(ready);
    line(QString());
    box(upgraded + CrLf + ready);
    core::waitseconds(1);
    // The list of the version now in the pump, in place in one step before the new firmware
    // starts and the marker goes; the calibration backup stays.
    const QString thisver = firmwarefile(QString::fromLatin1(ThisVerEEcal));
    QFile::remove(firmwarefile(QStringLiteral("thiscontrcalibr.sys")));
    if (!set.newcalibsysfilename.isEmpty() && QFileInfo(firmwarefile(set.newcalibsysfilename)).isFile()) {
        if (!copyReplacing(firmwarefile(set.newcalibsysfilename), thisver))
            line(QString::fromLatin1(ThisVerEEcal) + QStringLiteral(" could not be replaced"));
    } else {
        QFile::remove(thisver);
    }
    if (m_line->isOpen()) {
        m_line->write(QByteArrayLiteral("L"));
        m_line->readAll();
        m_line->close();
    }
    unmarkupgrade();
    QDir::setCurrent(s.paths.startdir);
    const QString restart = QStringLiteral(" this program must now restart to use new firmware ");
    line(restart);
    box(restart);
    if (mainwindow::frmPump *main = pumpwindow())
        main->Form_Terminate();
}

void bootloadform::failureB()
{
    line(QStringLiteral("unknown ERROR"));
    if (m_link->bootloadermodeactive || core::shared().link.nopump) {
        line(QStringLiteral("error in bootloader"));
        box(QStringLiteral("error in bootloader") + CrLf + QStringLiteral("abort") + CrLf + nextstep());
        cleanupA();
    } else {
        line(QStringLiteral("no file created, or timeout"));
        box(QStringLiteral("unknown ERROR") + CrLf + QStringLiteral("no file created, abort") + CrLf
            + QStringLiteral("to go on: nothing was changed in the pump; the log says where the upgrade stopped: mend "
                             "that, then start the upgrade again"));
        cleanupfrom27();
    }
}

QString bootloadform::nextstep() const
{
    // As the cleanup will leave it: a pump found in its bootloader, or one with a memory touched
    // and not verified, or whose line is gone, waits there.
    const bool stays = core::shared().link.bootloadermode
                    || (m_link->bootloadermodeactive && (!m_ledger.safeToLeave() || !m_line->isOpen()));
    if (stays)
        return QStringLiteral("to go on: check the pump's serial cable and power; the pump waits in its bootloader, where "
                              "the monitor finds it again and offers the upgrade");
    return QStringLiteral("to go on: check the pump's serial cable and power (\"test port\" in the main window), then start "
                          "the upgrade again");
}

void bootloadform::cleanupA()
{
    core::SharedState &s = core::shared();
    // The start-up found the pump in its bootloader and asked about it. Where a marker may be of
    // it, it stays there whatever it is asked: the reload that follows does not ask again until
    // the monitor starts anew.
    const QString marker = core::upgrademarker();
    if (s.link.bootloadermode && QFileInfo::exists(marker) && (!m_pump || markers::anymayname(marker, *m_pump))) {
        if (mainwindow::frmPump *main = pumpwindow())
            main->bootloaderkept = true;
    }
    if (m_line->isOpen() && m_link->bootloadermodeactive) {
        // Leaving starts the application: only while flash and EEPROM each hold a verified image
        // (or were not touched) may it run. Otherwise the pump waits in its bootloader for the
        // next attempt, and the marker stays for the start-up that finds it there.
        if (m_ledger.safeToLeave()) {
            m_line->write(QByteArrayLiteral("L"));
            m_line->readAll();
            unmarkupgrade();
        } else {
            line(m_ledger.unsafe().join(QStringLiteral(" and "))
                 + QStringLiteral(" not programmed and verified: the pump stays in its bootloader"));
        }
    }
    s.link.bootloadermode = false;
    m_link->bootloadermodeactive = false;
    core::waitseconds(1);
    if (m_line->isOpen())
        m_line->close();
    if (s.link.nopump) {
        // The line goes back to the driver: the start-up that follows may begin another upgrade.
        if (m_guard)
            m_guard->release();
        line(QStringLiteral("restoring driver "));
        hide();
        QDir::setCurrent(s.paths.returndir);
        if (mainwindow::frmPump *main = pumpwindow())
            main->HERdriverinit();
        if (mainwindow::frmPump *main = pumpwindow()) {
            main->setEnabled(true);
            platform::bringtofront(main);
        }
        core::waitseconds(2);
        if (core::Form *log = s.forms.loaded(QStringLiteral("commporttestform")))
            log->hide();
    }
    cleanupfrom27();
}

void bootloadform::cleanupfrom27()
{
    core::SharedState &s = core::shared();
    firmwarestate().set.pakfilename.clear();
    hide();
    if (core::Form *logform = s.forms.loaded(QStringLiteral("updatelogform")))
        logform->hide();
    QDir::setCurrent(s.paths.returndir);
    s.link.blockpumpcommands = false;
    core::enableforms();
    if (s.tools.busyformloaded)
        core::busyformunload();
    s.link.bootloadermode = false;
    if (mainwindow::frmPump *main = pumpwindow())
        platform::bringtofront(main);
    enableupgradebutton();
    startbutton->show();
}

} // namespace firmware
