// The production window's side of the serial-number file: reading the last used identity,
// booking a new one, showing the file, and the file set of the chosen version folder.

#include "braskoform.h"

#include "calibrationlist.h"
#include "firmwarestate.h"
#include "firmwarewindows.h"
#include "identitytext.h"
#include "imagepatch.h"
#include "pumpbackups.h"
#include "serialbook.h"
#include "updatefirmwareform.h"

#include "bootprobe.h"
#include "sharedstate.h"

#include "dialogs.h"
#include "process.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace firmware {

namespace {

const QString crlf = QStringLiteral("\r\n");

// How long a booking by hand waits for another monitor's booking to end.
constexpr int LockWaitMs = 5000;

} // namespace

void braskoform::getlastusedbutton_Click()
{
    lastusedlabel->setText(QStringLiteral("last used:"));
    QStringList lines;
    std::optional<QString> line;
    if (serialbook::readlines(serialbook::serialnrfile(), &lines))
        line = serialbook::firstopenline(lines);
    if (!line) {
        if (core::shared().paths.productioncomputer)
            box(QStringLiteral("no open string found in SerialNr.inc"));
        return;
    }
    const qsizetype semicolon = line->indexOf(QLatin1Char(';'));
    const QString first = semicolon < 0 ? *line : line->left(semicolon + 1);
    const QString rest = semicolon < 0 ? QString() : line->mid(semicolon + 1);
    lastusedlabel->setText(QStringLiteral("last used: ") + crlf + first + crlf + rest + crlf);

    const identity::Boxes b = identity::boxesfromopenline(*line);
    modelbox->setText(b.model);
    yearbox->setText(b.year);
    monthbox->setText(b.month);
    serialHbox->setText(b.serialH);
    serialLbox->setText(b.serialL);
    daybox->setText(b.day);
    prsensTbox->setText(b.prsensT);
    dewarbox->setText(b.dewar);
    updatesernrlabel();
    updateserialstringbox();
    remarkbox->setText(identity::remarkfromopenline(*line));
    selectdewar();
    selectmodel();
    const QString part = identity::versionpartfromopenline(*line);
    if (!part.isEmpty())
        selectversion(QStringLiteral("version") + part);
}

bool braskoform::identityready()
{
    updateserialstringbox();
    if (std::optional<identity::Invalid> bad = identity::invalidfield(boxes(), remarkbox->text(), versionpart)) {
        box(bad->message() + crlf + QStringLiteral("nothing written"));
        return false;
    }
    if (identity::isspecialdewar(dewarbox->text()) && core::shared().production.specialdewarcal > 255) {
        box(QStringLiteral("cm special dewar is too high"));
        return false;
    }
    return true;
}

bool braskoform::bookingready(serialbook::Booking &booking, bool productionrun)
{
    const serialbook::Outcome o = productionrun ? booking.checkrun(serialHbox->text(), serialLbox->text())
                                                : booking.check(serialHbox->text(), serialLbox->text());
    if (o.status == serialbook::Status::Booked)
        return true;
    box(o.message());
    return false;
}

bool braskoform::bookopenline(serialbook::Booking &booking, const QString &openline)
{
    const identity::Boxes b = identity::boxesfromopenline(openline);
    const serialbook::Outcome o = booking.book(openline, b.serialH, b.serialL);
    if (o.status != serialbook::Status::Booked) {
        box(o.message());
        return false;
    }
    for (int i = 0; i < o.doubles; ++i)
        box(QStringLiteral("double open string found"));
    updateserialstringbox();
    return true;
}

void braskoform::pendingquestion()
{
    if (!serialbook::pendingline())
        return;
    serialbook::Booking booking;
    if (!booking.lock(0))
        return;
    const std::optional<QString> line = serialbook::pendingline();
    if (!line)
        return;
    // A run that stopped after avrdude had begun (it failed, or the monitor died) leaves its new
    // pump's marker line: the pump may hold this identity whole with its EEPROM after it cut,
    // erased calibration under a number.
    const std::optional<QByteArray> wanted = identitybytes(*line);
    const bool cut = wanted && pumpbackups::marked(core::upgrademarker(), *wanted);
    const QString question = QStringLiteral("a production run did not end: this identity went to a pump, but it is not "
                                            "in SerialNr.inc") + crlf + crlf + *line + crlf + crlf
                           + (cut ? QStringLiteral("the run stopped after avrdude had begun: the pump's EEPROM after the identity "
                                                   "may be cut") + crlf + crlf
                                  : QString())
                           + QStringLiteral("was the pump programmed with it?") + crlf
                           + QStringLiteral("Yes: it was, book it in SerialNr.inc") + crlf
                           + QStringLiteral("No: it was not; the pump on the programmer is read, and the serial number is "
                                            "free again once you confirm that pump, which must not hold it, is the one") + crlf
                           + QStringLiteral("Cancel: ask again next time (its serial number stays taken)");
    const auto book = [&] {
        const serialbook::Outcome o = booking.bookpending();
        booking.unlock();
        if (o.status != serialbook::Status::Booked) {
            box(o.message());
            return;
        }
        // The booked identity is the last used one now: the boxes go on from it.
        getlastusedbutton_Click();
    };
    // A chip that cannot show it (an identity that names no pump: erased, as the pump has after
    // the run's own chip erase, cleared, or cut off part way by the run's EEPROM write; or
    // another pump's production identity) leaves booking or skipping the number: at worst a
    // number is skipped, never given twice. After a run that stopped after avrdude had begun, the
    // pump may hold the number with erased calibration after it: booked, the number would stand
    // for a pump that is programmed again with the next one. The box says so, and skipping, the
    // safe answer, comes first.
    const auto bookorskip = [&](const QString &head) {
        const QString text =
            head + crlf + crlf
            + (cut ? QStringLiteral("its production run stopped after avrdude had begun: its EEPROM after the identity may be "
                                    "cut (erased calibration)")
                         + crlf + crlf
                   : QString())
            + *line + crlf + crlf
            + (cut ? QStringLiteral("Yes: skip the number, it goes into SerialNr.inc as skipped; to go on: program this pump "
                                    "again (\"put in file and in pump\"), which gives it the next free number")
                         + crlf + QStringLiteral("No: it was programmed whole, book it in SerialNr.inc")
                   : QStringLiteral("Yes: the pump was programmed with it, book it in SerialNr.inc") + crlf
                         + QStringLiteral("No: skip the number, it goes into SerialNr.inc as skipped and no pump gets it"))
            + crlf + QStringLiteral("Cancel: ask again next time (its serial number stays taken)");
        const platform::Answer choice =
            platform::dialogs().message(text, QStringLiteral("Kaliver"), platform::Buttons::YesNoCancel);
        if (choice == (cut ? platform::Answer::No : platform::Answer::Yes)) {
            book();
        } else if (choice == platform::Answer::Yes || choice == platform::Answer::No) {
            const serialbook::Outcome o = booking.skippending();
            booking.unlock();
            if (o.status != serialbook::Status::Booked)
                box(o.message());
        }
    };
    const platform::Answer answer =
        platform::dialogs().message(question, QStringLiteral("Kaliver"), platform::Buttons::YesNoCancel);
    if (answer != platform::Answer::Yes && answer != platform::Answer::No)
        return;
    // The chip on the programmer is read whatever the answer: an EEPROM write cut off part way
    // leaves a mix of this identity and what the chip held before, which may look valid and
    // hold a serial number this book never gave. The number is judged on all eight bytes.
    QString why;
    const std::optional<QByteArray> chip = chiponprogrammer(&why);
    QStringList booked;
    serialbook::readlines(serialbook::serialnrfile(), &booked);
    const Held held = chip && wanted ? heldby(*chip, *wanted, booked) : Held::Other;
    const QString chipline = chip ? QStringLiteral("pump on the programmer = ") + identityTold(*chip) : QString();
    if (held == Held::Mixed) {
        const identity::Boxes own = identity::boxesfromopenline(*line);
        const identity::Boxes has = identity::boxesfrombytes(*chip);
        const bool otherserial = chip->mid(3, 2) != wanted->mid(3, 2) && namespump(*chip);
        const QString mixed = QStringLiteral("the pump on the programmer holds a mix of this identity and another: its EEPROM "
                                             "write was cut off part way")
                            + crlf + crlf + chipline + crlf + *line + crlf + crlf
                            + QStringLiteral("the serial number ") + own.serialH.right(2) + own.serialL.right(2)
                            + (otherserial ? QStringLiteral(", and the number the pump holds now, ") + has.serialH.right(2)
                                                 + has.serialL.right(2) + QStringLiteral(",")
                                           : QString())
                            + QStringLiteral(" may go to no other pump: skipped in SerialNr.inc") + crlf
                            + QStringLiteral("OK: skip it; to go on: program this pump again (\"put in file and in pump\"), "
                                             "which gives it the next free number") + crlf
                            + QStringLiteral("Cancel: ask again next time (its serial number stays taken)");
        if (platform::dialogs().message(mixed, QStringLiteral("Kaliver"), platform::Buttons::OkCancel) == platform::Answer::Ok) {
            const serialbook::Outcome o = booking.skippending(otherserial ? chip : std::nullopt);
            booking.unlock();
            if (o.status != serialbook::Status::Booked)
                box(o.message());
        }
        return;
    }
    const QString holdstext = QStringLiteral("the pump on the programmer holds this identity, its serial number is not freed:");
    // The run stopped after avrdude had begun: whoever says the pump was programmed, and whatever
    // the chip shows, what follows the identity may be cut.
    if (cut && (answer == platform::Answer::Yes || held == Held::Same)) {
        bookorskip((held == Held::Same ? holdstext : QStringLiteral("the pump was programmed with it, you say:"))
                   + (chip ? crlf + crlf + chipline : QString()));
        return;
    }
    if (answer == platform::Answer::Yes) {
        book();
        return;
    }
    if (!chip) {
        bookorskip(QStringLiteral("the pump on the programmer cannot be read: ") + why + crlf
                   + QStringLiteral("whether it holds this serial number is not known, it is not freed:"));
        return;
    }
    if (held == Held::Same) {
        const QString text = holdstext
                           + crlf + crlf + chipline + crlf + *line + crlf + crlf
                           + QStringLiteral("OK: it was programmed with it, book it in SerialNr.inc") + crlf
                           + QStringLiteral("Cancel: ask again next time (its serial number stays taken)");
        if (platform::dialogs().message(text, QStringLiteral("Kaliver"), platform::Buttons::OkCancel) == platform::Answer::Ok)
            book();
        return;
    }
    if (!namespump(*chip) || identity::isproductionidentity(*chip)) {
        bookorskip(QStringLiteral("the pump on the programmer does not hold this serial number, but it may still be the pump "
                                  "of that run: ")
                   + (namespump(*chip) ? QStringLiteral("it holds another production identity")
                                       : QStringLiteral("its identity names no pump, as after a chip erase or an "
                                                        "EEPROM write cut off part way"))
                   + QStringLiteral("; the number is not freed:") + crlf + crlf + chipline);
        return;
    }
    const QString confirm = QStringLiteral("the pump on the programmer does not hold this serial number:") + crlf + crlf + chipline
                          + crlf + *line + crlf + crlf
                          + QStringLiteral("is this the pump of the production run that did not end?") + crlf
                          + QStringLiteral("Yes: it is; its serial number is free again") + crlf
                          + QStringLiteral("No: it is not; book or skip the number next") + crlf
                          + QStringLiteral("Cancel: ask again next time (its serial number stays taken)");
    const platform::Answer answer2 =
        platform::dialogs().message(confirm, QStringLiteral("Kaliver"), platform::Buttons::YesNoCancel);
    if (answer2 == platform::Answer::Yes) {
        booking.droppending(*line);
        return;
    }
    if (answer2 == platform::Answer::No)
        bookorskip(QStringLiteral("the pump of that run is not on the programmer: whether it holds this serial number is "
                                  "not known, it is not freed:"));
}

std::optional<QByteArray> braskoform::chiponprogrammer(QString *why)
{
    const QString port = portcombo->currentText();
    if (!port.startsWith(QLatin1String("COM"))) {
        *why = QStringLiteral("no programmer port chosen");
        return std::nullopt;
    }
    // The read writes the firmware folder: not while another sequence has it. The guard goes
    // before any box is shown.
    SequenceGuard guard;
    if (!guard.held()) {
        *why = guard.refusal();
        return std::nullopt;
    }
    updatefirmwareform *programmer = programmerwindow();
    if (!programmer) {
        *why = QStringLiteral("no programmer window");
        return std::nullopt;
    }
    // The programmer of the production run.
    core::ProductionState &p = core::shared().production;
    p.avrprogrammer = QStringLiteral("stk500");
    p.avrport = port;
    p.avrprogrammername = QStringLiteral("AVR-STK500");
    QDir().mkpath(firmwarefolder());
    const bool gui = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restored = qScopeGuard([gui] {
        if (gui)
            QApplication::restoreOverrideCursor();
    });
    return programmer->readchipidentity(why);
}

std::optional<QByteArray> braskoform::identitybytes(const QString &openline)
{
    PatchLine patch;
    if (parsePatchLine(identity::identityline(identity::boxesfromopenline(openline)), &patch) != PatchLineResult::Ok
        || patch.bytes.size() != IdentitySize)
        return std::nullopt;
    return patch.bytes;
}

braskoform::Held braskoform::heldby(const QByteArray &chip, const QByteArray &wanted, const QStringList &book)
{
    if (chip == wanted)
        return Held::Same;
    if (!namespump(chip))
        return Held::Other;
    // One that holds this serial number with other fields is a mix: no other pump of this book
    // holds it.
    if (chip.mid(3, 2) == wanted.mid(3, 2))
        return Held::Mixed;
    // A write that stopped past serial high leaves this identity's first bytes and the chip's
    // old rest. A pump booked whole in the same month reads so too: its identity is a line of
    // the book.
    if (chip.left(4) != wanted.left(4))
        return Held::Other;
    for (const QString &line : book) {
        const qsizetype db = line.indexOf(QLatin1String(".DB"));
        if (serialbook::isbookedline(line) && db >= 0 && identitybytes(line.mid(db)) == chip)
            return Held::Other;
    }
    return Held::Mixed;
}

bool braskoform::putinfilebutton_Click()
{
    if (!identityready())
        return false;
    serialbook::Booking booking;
    if (!booking.lock(LockWaitMs)) {
        box(booking.lockfailure().message());
        return false;
    }
    if (!bookingready(booking))
        return false;
    animate(putinfilebutton);
    return bookopenline(booking, serialstringbox->text());
}

void braskoform::viewserincfilebutton_Click()
{
    animate(viewserincfilebutton);
    // The desktop's own opener shows the file in the user's text editor.
    if (!platform::startDetached(QStringLiteral("xdg-open"), {serialbook::serialnrfile()}))
        box(QStringLiteral("no text editor could be started for ") + serialbook::serialnrfile());
}

void braskoform::vulfilebox()
{
    filebox->setPlainText(QString());
    const serialbook::VersionFiles v = serialbook::versionfiles(versionCombo->currentText());
    FileSet &set = firmwarestate().set;
    set.hexfilename = v.set.hexfilename;
    set.eepfilename = v.set.eepfilename;
    set.calibsysfilename = v.set.calibsysfilename;
    set.fusehfilename = v.set.fusehfilename;
    set.fuselfilename = v.set.fuselfilename;
    set.lockfilename = v.set.lockfilename;
    set.ThisEEpromfile = v.set.ThisEEpromfile;
    versionpart = v.versionpart;
    PROGVersieNummer = v.progversion;
    if (PROGVersieNummer < 862)
        specdewarframe->setVisible(false);
    else if (dewarcombo->currentIndex() == identity::SpecialDewar)
        specdewarframe->setVisible(true);
    filebox->setPlainText(v.filebox);
    updateremarkbox();
    updateserialstringbox();
}

} // namespace firmware
