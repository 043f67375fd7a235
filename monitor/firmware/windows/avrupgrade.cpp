// The upgrade through an external AVR programmer: the programmer window's Start and its steps.
#include "updatefirmwareform.h"

#include "bootloadform.h"
#include "firmwarestate.h"
#include "firmwaretexts.h"
#include "firmwareupdateform.h"
#include "firmwarewindows.h"
#include "calibrationlist.h"
#include "pumpbackups.h"
#include "identitytext.h"
#include "upgrademarkers.h"
#include "usbrule.h"

#include "frmpump.h"

#include "busyform.h"
#include "commands.h"
#include "sharedstate.h"
#include "startpaths.h"
#include "bootprobe.h"
#include "windowplace.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <utility>

namespace firmware {

namespace {

using platform::Answer;
using platform::Buttons;

const QString Signature = QStringLiteral("signatureread.hex");
const QString EepromReadBack = QStringLiteral("eepromread.hex");
const QString LogFile = QStringLiteral("logfile.txt");
// Every run of avrdude has ended, or was stopped, before the monitor asks: what is left to do
// lies with the programmer and the pump.
const QString AvrdudeEnded =
    QStringLiteral(" avrdude has ended; to go on: check the programmer, its cable to the pump and the pump's power ");
constexpr int DriverGoneMs = 5000;

mainwindow::frmPump *mainform()
{
    return mainwindow::frmPump::instance();
}

void setwindowenabled(const QString &name, bool on)
{
    if (core::Form *w = core::shared().forms.loaded(name))
        w->setEnabled(on);
}

bool exists(const QString &name)
{
    return !name.isEmpty() && QFileInfo(firmwarefile(name)).isFile();
}

} // namespace

void updatefirmwareform::startbutton_Click()
{
    // A second Start while the first one waits in a question or a run would nest a second
    // upgrade inside it, and so would a Start during the production run in this window.
    SequenceGuard guard;
    if (!guard.held()) {
        box(guard.refusal());
        // The windows come back; the driver link, which this Start did not touch, stays as it
        // is. The sequence of this monitor that runs puts back what it holds itself.
        if (!guard.busyhere())
            endsteps(false);
        return;
    }
    SequenceGuard *outer = std::exchange(m_guard, &guard);
    sequence();
    m_guard = outer;
}

void updatefirmwareform::sequence()
{
    core::SharedState &s = core::shared();
    if (mainwindow::frmPump *main = mainform()) {
        main->move(mainwindow::twips(6000), mainwindow::twips(5000));
        main->setEnabled(false);
    }
    // The end steps lower it; a failure on the way must not leave it raised.
    const core::CommandsBlocked blocked(core::CommandsBlocked::Then::LowerOnFailure);
    setwindowenabled(QStringLiteral("service"), false);
    setwindowenabled(QStringLiteral("calibrateform"), false);
    if (core::Form *developer = s.forms.loaded(QStringLiteral("firmwareupdateform")))
        developer->hide();
    show();
    platform::bringtofront(this);
    m_log.setText(QString());
    line(QStringLiteral("changing path and getting files"));
    m_freshread = false;
    m_freshpump.reset();
    m_freshapart.clear();
    m_chip.reset();
    m_imageid.reset();
    m_erased = false;
    m_undecided = false;
    m_notabackup = false;
    m_stopped.reset();
    m_mark = markers::UpgradeMark();

    if (core::busyform *busy = core::busyformshow())
        busy->setLeftTop(x() * 15 + 1900, y() * 15 + 600);
    haalfilenamenEEN();
    // The upgrade keeps the set it chose: nothing else may change its files under it.
    m_set = firmwarestate().set;
    textadd(QStringLiteral("path = ") + QDir::currentPath() + CrLf + CrLf);
    const FileSet &set = m_set;
    if (set.eepfilename.isEmpty()) {
        const QString text = nofilesfound();
        line(text);
        box(text);
        return endsteps();
    }
    line(QStringLiteral("prepare upgrading this ") + set.devicename + QStringLiteral(" into version ") + set.sernr);
    QString question;
    if (!s.link.bootloadermode && s.pump.firmwareversioncopy != 0)
        question = QStringLiteral("Please make sure that this ") + set.devicename
                 + QStringLiteral(" is connected to this computer by serial port ") + CrLf + CrLf + CrLf
                 + QStringLiteral("serial communication must be FAULTless, otherwise programming may fail and will "
                                  "make this pump unusable") + CrLf + CrLf
                 + QStringLiteral("if you are not sure, close this and first test port") + CrLf;
    question += CrLf + QStringLiteral("also first close other Brevok programs if they are running") + CrLf + CrLf
              + QStringLiteral("are you SURE to start programming ?") + CrLf;
    if (box(question, Buttons::OkCancel) != Answer::Ok)
        return endsteps();
    if (!filecheck(false))
        return endsteps();
    carryover();
    if (!filecheck(true))
        return endsteps();

    const core::ProductionState &p = s.production;
    line(QString());
    line(QStringLiteral("Please make sure that AVRprogrammer ") + p.avrprogrammername + QStringLiteral(" is connected"));
    line(QStringLiteral("to ") + p.avrport + QStringLiteral(" port, and programmer cable is connected to ") + set.devicename);
    if (box(QStringLiteral("Please make sure that AVRprogrammer ") + p.avrprogrammername + QStringLiteral(" is connected to ")
                + p.avrport + QStringLiteral(" port,") + CrLf + QStringLiteral(" and programmer cable is connected to ")
                + set.devicename,
            Buttons::OkCancel)
        != Answer::Ok)
        return endsteps();
    if (!handoff())
        return endsteps();

    for (;;) {
        Next next = attempt();
        if (next == Next::Closing)
            next = closingquestion();
        if (next == Next::Attempt)
            continue;
        if (next == Next::End)
            endsteps();
        return;
    }
}

bool updatefirmwareform::filecheck(bool second)
{
    const FileSet &set = m_set;
    const auto blanks = [&](const QString &name) {
        if (second && name == set.eepfilename)
            return 5;
        if (second && name == set.hexfilename)
            return 7;
        return 2;
    };
    QString found;
    QStringList missing;
    for (const QString &name : set.seven()) {
        if (exists(name))
            found += name + QString(blanks(name), QLatin1Char(' '));
        else
            missing << name;
    }
    filebox->setPlainText(found);
    if (missing.isEmpty())
        return true;
    const QString text = notallfiles(set, missing);
    line(text);
    box(text);
    return false;
}

void updatefirmwareform::carryover()
{
    core::SharedState &s = core::shared();
    const FileSet &set = m_set;
    if (!s.link.bootloadermode && !skipcalcheck->isChecked()) {
        line(QStringLiteral("getting calibration values from this ") + set.devicename);
        core::waitdriverqueue();
        const std::optional<QByteArray> polled = driverpumpidentity();
        bool backup = false;
        {
            const core::CommandsBlocked blocked(core::CommandsBlocked::Then::Lower);
            backup = readpumpcalibration(3, QString(), set, &m_freshapart);
        }
        if (backup) {
            m_freshread = true;
            m_freshpump = pumpbackups::identityOf(m_freshapart.isEmpty() ? firmwarefile(Backup) : m_freshapart);
            if (!m_freshpump)
                m_freshpump = polled;
            line(QStringLiteral("the calibration read goes in once the programmer has shown that the chip is this pump"));
        } else {
            // No fresh backup of this pump: the older one is not patched in, and the image goes,
            // so that the file check stops the upgrade.
            QFile::remove(firmwarefile(set.ThisEEpromfile));
        }
    } else {
        if (!s.link.bootloadermode)
            line(QStringLiteral("using recent calibrations"));
        // Which pump's backup, the chip itself tells once the programmer reads it.
        line(QStringLiteral("the calibration goes in once the programmer has read the chip's identity"));
    }
    s.link.blockpumpcommands = false;
}

updatefirmwareform::Next updatefirmwareform::refuse(const QString &text)
{
    line(text);
    box(text);
    return Next::End;
}

// The identity the chip holds now, read with avrdude; none (and said so, with what follows) when
// it cannot be read.
std::optional<QByteArray> updatefirmwareform::readchipidentity(const QString &outcome)
{
    line(QStringLiteral("    reading identity of the chip   "));
    QString why = QStringLiteral("avrdude could not read its EEPROM");
    std::optional<QByteArray> chip;
    QFile::remove(firmwarefile(EepromReadBack));
    if (runavrdude(AvrdudeRun::EepromRead, m_set) == 0)
        chip = readbackIdentity(firmwarefile(EepromReadBack), &why);
    if (!chip)
        line(QStringLiteral("identity of the chip NOT read (") + why + QStringLiteral("), ") + outcome);
    return chip;
}

std::optional<updatefirmwareform::Next> updatefirmwareform::chipcalibration()
{
    const std::optional<QByteArray> chip = readchipidentity(QStringLiteral("nothing programmed"));
    if (!chip)
        return Next::Closing;
    const QString chiptext = identityTold(*chip);
    line(QStringLiteral("chip on the programmer = ") + chiptext);
    // A later attempt: the image already holds the calibration of the chip read first. A chip
    // that names no pump is asked about once the last question is answered, right before it
    // is written.
    if (m_chip)
        return laterchip(*chip, false);
    // A chip whose identity names none may be the pump of a marker line, its EEPROM erased by an
    // upgrade that did not end. Which pump it is, the operator says once, right before anything
    // is written, after the last box at which the cable may be moved; its calibration goes into
    // the image then.
    if (!namespump(*chip) && !markedpumps(*chip).isEmpty()) {
        m_chip = chip;
        m_undecided = true;
        line(QStringLiteral("the chip names no pump: which pump it is, it is asked right before anything is written"));
        return std::nullopt;
    }
    return choosecalibration(*chip);
}

std::optional<updatefirmwareform::Next> updatefirmwareform::choosecalibration(const QByteArray &chip)
{
    // The pump the chip is: its identity, or, for a chip whose identity names none, the pump of
    // a marker line the operator says it is (its EEPROM erased by an upgrade that did not end).
    std::optional<QByteArray> pump;
    if (namespump(chip)) {
        pump = chip;
    } else {
        bool cancelled = false;
        pump = markedpump(chip, &cancelled);
        if (cancelled)
            return Next::End;
    }
    m_boxesatchoice = m_boxes;
    // A read through the driver is of a pump that runs its firmware: not of an erased chip.
    const bool fresh = m_freshread && (!pump || namespump(chip));
    if (m_freshread && !fresh)
        line(QStringLiteral("the calibration read through the serial cable is not used: the chip is the pump of the marker "
                            "line, its identity erased or cut off"));
    const std::optional<QString> backup = backupforchip(chip, pump, fresh);
    if (!backup)
        return Next::End;
    textadd(QStringLiteral("putting calibration in EEprom file:"));
    patchpumpcalibration(3, m_set, *backup);
    // A failed patch took the image away.
    if (!filecheck(true))
        return Next::End;
    m_chip = chip;
    m_imageid = identitywritten(QString(), firmwarefile(m_set.ThisEEpromfile));
    if (m_imageid)
        line(QStringLiteral("identity in the image = ") + identityTold(*m_imageid));
    return std::nullopt;
}

updatefirmwareform::Next updatefirmwareform::anotherchip(const QString &chiptext, const QByteArray &written)
{
    return refuse(QStringLiteral("another chip on the programmer, aborting") + CrLf + CrLf
                  + QStringLiteral("pump on the programmer = ") + chiptext + CrLf
                  + QStringLiteral("calibration in image   = ") + identityTold(written) + CrLf + CrLf
                  + QStringLiteral("to go on: put the programmer's cable back on the pump read first and start the "
                                   "upgrade again, which reads the chip anew"));
}

std::optional<updatefirmwareform::Next> updatefirmwareform::laterchip(const QByteArray &chip, bool ask)
{
    const QString chiptext = identityTold(chip);
    const QByteArray first = *m_chip;
    const QByteArray written = m_imageid.value_or(first);
    const auto another = [&] { return anotherchip(chiptext, written); };
    // Only a chip that reads as the chip read first, or as the image made for it, byte for byte,
    // is taken without a question.
    if (namespump(chip) && (chip == first || chip == written))
        return std::nullopt;
    if (namespump(chip))
        return another();
    // The run's own flash write erases the EEPROM of a chip whose fuses do not keep it, and its
    // EEPROM write may stop part way. A chip that names no pump (blank, or cut where it reads
    // erased) holds nothing that tells it from another pump in that state put on the cable: an
    // earlier run may have cut that one just so. The operator says which it is, each time the
    // chip was read after a box, at which the cable may have been moved. Before anything of this
    // run was written, the chip read first cannot have become such a chip.
    if (!m_erased && namespump(first))
        return another();
    if (!ask) {
        line(QStringLiteral("the chip names no pump: it is asked about before anything is written"));
        return std::nullopt;
    }
    const QString question = QStringLiteral("the chip on the programmer names no pump: ") + chiptext + CrLf
                           + QStringLiteral("this upgrade's flash write erases the EEPROM of a chip whose fuses do not keep "
                                            "it, and its EEPROM write may stop part way; a new pump, or another pump cut "
                                            "so, reads like this too") + CrLf + CrLf
                           + QStringLiteral("is this chip the pump read first, ") + identityTold(written) + QStringLiteral(" ?")
                           + CrLf + QStringLiteral("Yes: it is, it is programmed with the image made for it") + CrLf
                           + QStringLiteral("No: it is another pump, nothing is written to it") + CrLf
                           + QStringLiteral("Cancel: nothing is written");
    line(question);
    const Answer answer = box(question, Buttons::YesNoCancel);
    if (answer == Answer::Yes) {
        line(QStringLiteral("the chip is the chip read first, the operator says: ") + identityTold(written)
             + QStringLiteral(", its image stays as patched"));
        return std::nullopt;
    }
    if (answer == Answer::No)
        return another();
    line(QStringLiteral("the question about the chip cancelled: nothing written"));
    return Next::End;
}

QList<markers::Marker> updatefirmwareform::markedpumps(const QByteArray &chip) const
{
    QList<markers::Marker> lines;
    for (const markers::Marker &m : markers::read(core::upgrademarker())) {
        // Only a line of a pump whose identity agrees with every byte of the chip not erased.
        if (m.pump && maybeof(chip, *m.pump))
            lines << m;
    }
    return lines;
}

std::optional<QByteArray> updatefirmwareform::markedpump(const QByteArray &chip, bool *cancelled)
{
    // "it is" writes that pump's identity and calibration into the chip, and a line stands until
    // its pump is upgraded here whole, also after production gave that pump another serial number:
    // the answer is typed, never taken by a default answer, and nothing typed writes nothing.
    for (const markers::Marker &m : markedpumps(chip)) {
        const QString prompt =
            wrapped(QStringLiteral("the chip on the programmer names no pump: ") + identityTold(chip) + CrLf
                    + QStringLiteral("an upgrade of this pump did not end:") + CrLf + m.line + CrLf + CrLf
                    + QStringLiteral("is this chip that pump, its EEPROM erased?") + CrLf
                    + QStringLiteral("a line stands until its pump is upgraded here whole: where production gave that pump "
                                     "another serial number since, the line is stale, and the pump is known by the new "
                                     "number")
                    + CrLf + CrLf
                    + QStringLiteral("   type in  yes  if it is: it gets that pump's calibration and identity back") + CrLf
                    + QStringLiteral("   type in  no  if it is not that pump") + CrLf
                    + QStringLiteral("   anything else, or Cancel: nothing is written"));
        line(prompt);
        const QString answer = input(prompt).value_or(QString()).trimmed();
        line(QStringLiteral("typed: ") + answer);
        if (answer.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0) {
            line(QStringLiteral("the chip is the pump of the marker line, the operator says: ") + identityTold(*m.pump));
            return m.pump;
        }
        if (answer.compare(QLatin1String("no"), Qt::CaseInsensitive) != 0) {
            line(QStringLiteral("which pump the chip is, not said: nothing written"));
            *cancelled = true;
            return std::nullopt;
        }
        line(QStringLiteral("the chip is not the pump of the marker line, the operator says: ") + identityTold(*m.pump));
    }
    return std::nullopt;
}

std::optional<QString> updatefirmwareform::backupforchip(const QByteArray &chip, const std::optional<QByteArray> &pump,
                                                         bool fresh)
{
    const QString folder = firmwarefolder();
    const QString named = firmwarefile(Backup);
    const QString pumpline = QStringLiteral("pump on the programmer = ") + identityTold(pump.value_or(chip));
    const QString image = firmwarefile(m_set.ThisEEpromfile);
    const BoxFunction ask = [this](const QString &text, Buttons buttons) { return box(text, buttons); };
    const InputFunction typed = [this](const QString &prompt) { return input(prompt); };
    const auto unnamed = [&](const QString &backup) -> std::optional<QString> {
        if (!confirmunnamed(backup, pumpline, image, ask, typed, &m_log))
            return std::nullopt;
        return backup;
    };
    // Read through the driver just now: that pump must be the chip. A read that names no pump
    // (an erased or cleared identity, or none at all) cannot show it: the operator decides.
    if (fresh) {
        if (m_freshpump && namespump(*m_freshpump)) {
            if (pump && *m_freshpump == *pump) {
                // Read while a marker line named it: its own backup goes in, shown beside the read.
                if (!m_freshapart.isEmpty())
                    return ownbackupbeforeread(*pump, pumpbackups::path(folder, *pump), pumpline, ask, typed, &m_log,
                                               &m_notabackup);
                line(QStringLiteral("calibration read from this pump: ") + pumpbackups::described(named));
                return named;
            }
            // A chip that names no pump has no backup of its own: "skip calibr." finds none.
            refuse(QStringLiteral("calibration read from another pump, aborting") + CrLf + CrLf + pumpline + CrLf
                   + QStringLiteral("calibration read from  = ") + identityTold(*m_freshpump) + CrLf + CrLf
                   + (pump ? QStringLiteral("to go on: put the programmer's cable on the pump connected by its serial cable, "
                                            "or tick \"skip calibr.\" to program this chip with its own backup, and start "
                                            "again")
                           : QStringLiteral("to go on: put the programmer's cable on the pump connected by its serial cable "
                                            "and start again; this chip's identity names no pump, so it has no backup of its "
                                            "own: a new pump gets its identity and firmware in the production window "
                                            "(\"program new pump\")")));
            return std::nullopt;
        }
        if (pump) {
            refuse(QStringLiteral("calibration read from another pump, aborting") + CrLf + CrLf + pumpline + CrLf
                   + QStringLiteral("calibration read from  = ")
                   + (m_freshpump ? identityTold(*m_freshpump) : QStringLiteral("a pump whose identity is not known")) + CrLf
                   + CrLf
                   + QStringLiteral("to go on: tick \"skip calibr.\" to program this chip with its own backup, and start "
                                    "again"));
            return std::nullopt;
        }
        return unnamed(named);
    }
    // No read through the driver: the pump's own backup, the newest that names it. Another
    // pump's is never patched in.
    if (pump) {
        const pumpbackups::Newest found = pumpbackups::newest(folder, *pump);
        std::optional<QString> backup = found.file;
        if (found.rival) {
            const QString question = rivalbackupquestion(found, pumpline);
            line(question);
            const Answer answer = box(question, Buttons::YesNoCancel);
            if (answer == Answer::Cancel)
                return std::nullopt;
            backup = answer == Answer::Yes ? found.file : found.rival;
        }
        if (backup) {
            line(QStringLiteral("calibration backup of this pump: ") + pumpbackups::described(*backup));
            if (QFileInfo(*backup).fileName() == Backup) {
                if (QString kept; !pumpbackups::keep(folder, *pump, named, &kept))
                    line(kept);
            }
            return ownbackupbeforeread(*pump, *backup, pumpline, ask, typed, &m_log, &m_notabackup);
        }
    }
    const std::optional<QByteArray> namedpump = pumpbackups::identityOf(named);
    if (namedpump && namespump(*namedpump)) {
        refuse(QStringLiteral("calibration backup of another pump, aborting") + CrLf + CrLf + pumpline + CrLf
               + QStringLiteral("calibration backup     = ") + identityTold(*namedpump) + CrLf + CrLf
               + backupwayforward(pump.value_or(chip)));
        return std::nullopt;
    }
    if (!QFileInfo(named).isFile()) {
        refuse(QStringLiteral("no calibration backup of this pump, aborting") + CrLf + CrLf + pumpline + CrLf + CrLf
               + backupwayforward(pump.value_or(chip)));
        return std::nullopt;
    }
    return unnamed(named);
}

bool updatefirmwareform::handoff()
{
    core::SharedState &s = core::shared();
    core::waitseconds(0.5f);
    if (!s.link.nopump) {
        if (mainwindow::frmPump *main = mainform())
            main->DriverDisconnect();
    }
    core::waitseconds(2);
    // Another client may keep the driver searching and polling the ports while avrdude runs.
    bool gone = s.link.nopump;
    if (gone) {
        if (mainwindow::frmPump *main = mainform())
            gone = main->waitportfree(DriverGoneMs);
    }
    if (gone)
        return true;
    box(QStringLiteral("closing driver NOT succeeded, Abort") + CrLf + DriverHeldNextStep);
    line(QStringLiteral("new connection NOT succeeded, Abort "));
    return false;
}

updatefirmwareform::Next updatefirmwareform::attempt()
{
    const QString folder = firmwarefolder();
    platform::bringtofront(this);
    QDir::setCurrent(folder);
    QFile::remove(firmwarefile(Signature));
    QFile::remove(firmwarefile(LogFile));
    line(QStringLiteral("    reading signature value   "));
    runavrdude(AvrdudeRun::SignatureRead, m_set);
    core::waitseconds(1);
    // The connection stands when avrdude could read the signature into its file.
    if (!QFileInfo(firmwarefile(Signature)).isFile()) {
        line(QStringLiteral("NOT succeeded"));
        return usbhelp() ? Next::Attempt : Next::End;
    }
    if (const std::optional<Next> stop = chipcalibration())
        return *stop;
    const QString name = core::shared().production.avrprogrammername;
    line(QString());
    const QString ready = QStringLiteral("connection to ") + name + QStringLiteral(" is succeeded ") + CrLf
                        + QStringLiteral("all preparations ready ") + CrLf + QStringLiteral("start upgrading ??") + CrLf
                        + QStringLiteral("(last chance to cancel)");
    line(ready);
    if (box(ready, Buttons::OkCancel) != Answer::Ok)
        return Next::End;

    m_log.setText(QStringLiteral(" upgrading START") + CrLf);
    line(QStringLiteral("  reading flash  to check connection "));
    if (runavrdude(AvrdudeRun::FlashRead, m_set) != 0) {
        const QString again = AvrdudeEnded + CrLf + QStringLiteral("error in programming, restart programming(Y) ? or abort(N)");
        return box(again, Buttons::YesNo) == Answer::Yes ? Next::Attempt : Next::Closing;
    }
    // The chip may have been changed on the cable at the last question: only the chip read first
    // is written.
    if (const std::optional<Next> stop = samechip())
        return *stop;
    if (!programming())
        return m_stopped.value_or(Next::Closing);
    return finish();
}

std::optional<updatefirmwareform::Next> updatefirmwareform::samechip()
{
    const std::optional<QByteArray> chip = readchipidentity(QStringLiteral("nothing more programmed"));
    if (!chip)
        return Next::Closing;
    line(QStringLiteral("chip on the programmer = ") + identityTold(*chip));
    if (!m_undecided)
        return laterchip(*chip, true);
    // Read first, the chip named no pump and was not asked about: nothing was written since.
    // Now, with no box left before the writes, the operator says which pump it is, once.
    if (*chip != *m_chip)
        return anotherchip(identityTold(*chip), *m_chip);
    m_undecided = false;
    m_chip.reset();
    if (const std::optional<Next> stop = choosecalibration(*chip))
        return stop;
    // A box about its calibration stood after that answer, at which the cable may have moved:
    // the chip is read, and asked about, again.
    if (m_boxes > m_boxesatchoice)
        return samechip();
    return std::nullopt;
}

bool updatefirmwareform::programming()
{
    struct Step {
        QString log;
        AvrdudeRun run;
        QString what;
    };
    const Step steps[] = {
        {QStringLiteral("    programming FLASH    "), AvrdudeRun::FlashWrite, QStringLiteral("FLASH")},
        {QStringLiteral("    programming EEPROM    "), AvrdudeRun::EepromWrite, QStringLiteral("EEPROM")},
        {QStringLiteral("    programming fuses    "), AvrdudeRun::FusesWrite, QStringLiteral("fuses")},
        {QStringLiteral("    programming lockbyte    "), AvrdudeRun::LockWrite, QStringLiteral("lockbyte")},
    };
    // The pump's marker line stands before its first write: a monitor killed in the middle
    // leaves word of a pump that may be erased or half written, so that its next upgrade asks
    // whether a blank chip is that pump.
    const QString marker = core::upgrademarker();
    const QByteArray name = m_imageid && namespump(*m_imageid) ? *m_imageid : m_chip.value_or(QByteArray());
    QString why;
    if (!m_mark.mark(marker, name,
                     QStringLiteral("upgrade of ") + m_set.devicename.trimmed() + QStringLiteral(" into version ") + m_set.sernr
                         + QStringLiteral(" through the programmer begun ")
                         + QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")),
                     &why)) {
        line(QFileInfo(marker).fileName() + QStringLiteral(" cannot be written (") + why
             + QStringLiteral("): nothing changed in the pump"));
        return false;
    }
    // Ignore goes on with the next step, but an upgrade with a step not written never counts
    // as done: it ends in the closing question.
    QStringList ignored;
    for (const Step &step : steps) {
        for (;;) {
            line(step.log);
            const int verdict = runavrdude(step.run, m_set);
            // avrdude erases the chip before it writes the flash.
            if (step.run == AvrdudeRun::FlashWrite && avrdudestarted())
                m_erased = true;
            if (verdict == 0)
                break;
            const Answer answer = box(QStringLiteral("error in programming"), Buttons::AbortRetryIgnore);
            if (answer != Answer::Retry && answer != Answer::Ignore)
                return false;
            // The cable may have been put on another chip meanwhile.
            if (const std::optional<Next> stop = samechip()) {
                m_stopped = *stop;
                return false;
            }
            if (answer == Answer::Retry)
                continue;
            ignored << step.what;
            break;
        }
    }
    if (ignored.isEmpty())
        return true;
    line(QStringLiteral("upgrade NOT complete, not programmed: ") + ignored.join(QStringLiteral(", ")));
    return false;
}

updatefirmwareform::Next updatefirmwareform::finish()
{
    core::SharedState &s = core::shared();
    const FileSet set = m_set;
    // A read that is no backup went in because the operator typed so: the pump is programmed, but
    // not called ready, and its line stays, so that no read of it becomes its backup.
    const QByteArray pump = m_imageid && namespump(*m_imageid) ? *m_imageid : m_chip.value_or(QByteArray());
    const QString ready = m_notabackup ? set.devicename + QStringLiteral(" firmware is upgraded, but its calibration is the read "
                                                                      "typed in, no backup of it: NOT ready")
                                           + CrLf + QStringLiteral("its marker line stays, so that no read of it becomes its "
                                                                   "backup")
                                           + CrLf + markedwayforward(pump)
                                     : set.devicename + QStringLiteral(" firmware is upgraded, all ready ");
    line(ready);
    box(ready);
    QDir::setCurrent(firmwarefolder());
    // ThisVerEEcal.sys becomes the list of the version now in the pump, in one step: the old
    // list stays whole until the new one takes its place.
    const QString thisver = firmwarefile(QString::fromLatin1(ThisVerEEcal));
    const bool oldlist = QFileInfo(thisver).isFile();
    const bool newlist = exists(set.newcalibsysfilename);
    if (newlist && !copyReplacing(firmwarefile(set.newcalibsysfilename), thisver)) {
        unknownerror(QStringLiteral("to go on: the pump is programmed, but ") + QString::fromLatin1(ThisVerEEcal)
                     + QStringLiteral(" could not be replaced: make ") + QDir::toNativeSeparators(firmwarefolder())
                     + QStringLiteral(" writable, then start the monitor again"));
        return Next::End;
    }
    if (!newlist && oldlist)
        QFile::remove(thisver);
    // The backup goes; the pump's own copy (and another pump's, kept first) stays.
    QString why;
    if ((oldlist || newlist) && !pumpbackups::removeNamed(firmwarefolder(), &why))
        line(why);
    // The whole chip written and verified: nothing of an interrupted upgrade of it is left, unless
    // it runs on a read typed in that is no backup.
    core::Status removed;
    if (!m_notabackup)
        removed = m_mark.unmark(core::upgrademarker(), true);
    if (removed.ok() && m_chip && !m_notabackup)
        removed = markers::remove(core::upgrademarker(), *m_chip);
    // What the pump answered while its line stood is of no use now.
    for (const std::optional<QByteArray> &pump : {m_chip, m_imageid}) {
        if (removed.ok() && pump && !pumpbackups::marked(core::upgrademarker(), *pump))
            pumpbackups::dropapart(firmwarefolder(), *pump);
    }
    if (!removed.ok())
        line(QFileInfo(core::upgrademarker()).fileName() + QStringLiteral(" not changed: ") + removed.error().description);
    QDir::setCurrent(s.paths.startdir);
    const QString restart = QStringLiteral(" this program must now restart to use new firmware ");
    line(restart);
    box(restart);
    if (mainwindow::frmPump *main = mainform())
        main->Form_Terminate();
    return Next::Done;
}

updatefirmwareform::Next updatefirmwareform::closingquestion()
{
    const QString question = AvrdudeEnded + CrLf + QStringLiteral("error in programming, restart programming ?");
    return box(question, Buttons::YesNo) == Answer::Yes ? Next::Attempt : Next::End;
}

bool updatefirmwareform::usbhelp()
{
    if (!usbrule::ruleInstalled()) {
        line(QStringLiteral("Atmel Jungo drivers was NOT yet installed ??"));
        line(QStringLiteral("---please install now---"));
        if (box(QStringLiteral("installing Atmel Jungo drivers ?? "), Buttons::OkCancel) != Answer::Ok)
            return false;
        line(QStringLiteral("now installing Atmel Jungo drivers"));
        Text1->repaint();
        core::waitseconds(1);
        m_log.setText(QString());
        line(QStringLiteral("now installing : driver-atmel-bundle-7.0.888.exe "));
        line(QString());
        line(QStringLiteral("please click on installer, now probably below in taskbar"));
        line(QStringLiteral("please select in following screen:"));
        line(QStringLiteral("      Install,   or MODIFY  "));
        line(QStringLiteral("      accept all defaults"));
        line(QStringLiteral("      after succeeded, click CLOSE   "));
        Text1->repaint();
        core::waitseconds(1);
        // pkexec runs the installer as root: only one that no other user can change.
        if (const QString problem = usbrule::installerProblem(); !problem.isEmpty()) {
            line(problem);
            for (const QString &l : usbrule::byHand())
                line(l);
        } else if (!usbrule::startInstaller()) {
            line(QStringLiteral("could not start pkexec ") + usbrule::installerPath());
            for (const QString &l : usbrule::byHand())
                line(l);
        }
        if (box(QStringLiteral("first run installer in taskbar,                  ") + CrLf + QStringLiteral("installing ready?? ")
                    + CrLf + QStringLiteral(" click only OK after installer finished"),
                Buttons::OkCancel)
            != Answer::Ok)
            return false;
        line(QStringLiteral("   ATmel Jungo drivers is now installed "));
        line(QStringLiteral("   RETRY in 4 seconds "));
    } else {
        // The programmer's access is in place: what avrdude met is the operator's to fix.
        QFile log(firmwarefile(LogFile));
        const QString error = log.open(QIODevice::ReadOnly) ? firstErrorLine(log.readAll()) : QString();
        if (!error.isEmpty())
            line(error);
        const QString name = core::shared().production.avrprogrammername;
        const QString question = QStringLiteral("no connection to ") + name + CrLf + error + CrLf + CrLf
                               + QStringLiteral("check programmer, cable and power, then OK to retry");
        if (box(question, Buttons::OkCancel) != Answer::Ok)
            return false;
    }
    countdown();
    return true;
}

void updatefirmwareform::countdown()
{
    for (int n = 1; n <= 4; ++n) {
        core::waitseconds(1);
        textadd(QStringLiteral("....") + QString::number(n));
    }
    m_log.setText(QStringLiteral("preparing updating firmware") + CrLf);
    core::waitseconds(1);
    repaint();
}

void updatefirmwareform::unknownerror(const QString &next)
{
    line(QStringLiteral("unknown ERROR"));
    line(QStringLiteral("no file created"));
    line(next);
    box(QStringLiteral("unknown ERROR") + CrLf + QStringLiteral("no file created") + CrLf + next);
}

void updatefirmwareform::endsteps(bool restoredriver)
{
    core::SharedState &s = core::shared();
    // Marked, but nothing was written: the line goes again. Once the chip was erased it stays.
    if (m_mark.marked() && !m_erased) {
        if (const core::Status removed = m_mark.unmark(core::upgrademarker(), false); !removed.ok())
            line(QFileInfo(core::upgrademarker()).fileName() + QStringLiteral(" not changed: ") + removed.error().description);
    }
    if (restoredriver && s.link.nopump) {
        // The line goes back to the driver: the start-up that follows may begin another sequence.
        if (m_guard)
            m_guard->release();
        line(QStringLiteral("restoring driver "));
        QDir::setCurrent(s.paths.returndir);
        hide();
        if (mainwindow::frmPump *main = mainform())
            main->HERdriverinit();
        if (mainwindow::frmPump *main = mainform()) {
            main->setEnabled(true);
            platform::bringtofront(main);
        }
        core::waitseconds(2);
        if (core::Form *log = s.forms.loaded(QStringLiteral("commporttestform")))
            log->hide();
    }
    hide();
    if (core::Form *viewer = s.forms.loaded(QStringLiteral("updatelogform")))
        viewer->hide();
    QDir::setCurrent(s.paths.returndir);
    s.link.blockpumpcommands = false;
    core::enableforms();
    if (mainwindow::frmPump *main = mainform())
        main->setEnabled(true);
    setwindowenabled(QStringLiteral("service"), true);
    setwindowenabled(QStringLiteral("calibrateform"), true);
    if (s.tools.busyformloaded)
        core::busyformunload();
    if (mainwindow::frmPump *main = mainform())
        platform::bringtofront(main);
    enableupgradebutton();
}

} // namespace firmware
