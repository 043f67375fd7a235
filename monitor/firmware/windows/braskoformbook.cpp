// The production window's side of the serial-number file: reading the last used identity,
// booking a new one, showing the file, and the file set of the chosen version folder.

#include "braskoform.h"

#include "calibrationlist.h"
#include "firmwarestate.h"
#include "firmwarewindows.h"
#include "identitytext.h"
#include "serialbook.h"
#include "updatefirmwareform.h"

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
    const QString question = QStringLiteral("a production run did not end: this identity went to a pump, but it is not "
                                            "in SerialNr.inc") + crlf + crlf + *line + crlf + crlf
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
    const platform::Answer answer =
        platform::dialogs().message(question, QStringLiteral("Kaliver"), platform::Buttons::YesNoCancel);
    if (answer == platform::Answer::Yes) {
        book();
        return;
    }
    if (answer != platform::Answer::No)
        return;
    // The number is free again only when the chip on the programmer shows that it does not hold
    // it and the operator, shown that chip's identity, confirms that it is the pump of the run.
    // A chip that cannot show it (an identity that names no pump: erased, as the pump has after
    // the run's own chip erase, cleared, or cut off part way by the run's EEPROM write; or
    // another pump's production identity) leaves booking or skipping the number: at worst a
    // number is skipped, never given twice.
    const auto bookorskip = [&](const QString &head) {
        const QString text = head + crlf + crlf + *line + crlf + crlf
                           + QStringLiteral("Yes: the pump was programmed with it, book it in SerialNr.inc") + crlf
                           + QStringLiteral("No: skip the number, it goes into SerialNr.inc as skipped and no pump gets it")
                           + crlf + QStringLiteral("Cancel: ask again next time (its serial number stays taken)");
        const platform::Answer choice =
            platform::dialogs().message(text, QStringLiteral("Kaliver"), platform::Buttons::YesNoCancel);
        if (choice == platform::Answer::Yes) {
            book();
        } else if (choice == platform::Answer::No) {
            const serialbook::Outcome o = booking.skippending();
            booking.unlock();
            if (o.status != serialbook::Status::Booked)
                box(o.message());
        }
    };
    QString why;
    const std::optional<QByteArray> chip = chiponprogrammer(&why);
    if (!chip) {
        bookorskip(QStringLiteral("the pump on the programmer cannot be read: ") + why + crlf
                   + QStringLiteral("whether it holds this serial number is not known, it is not freed:"));
        return;
    }
    const QString chipline = QStringLiteral("pump on the programmer = ") + identityTold(*chip);
    if (holdsserial(*chip, *line)) {
        const QString held = QStringLiteral("the pump on the programmer holds this serial number, it is not freed:") + crlf + crlf
                           + chipline + crlf + *line + crlf + crlf
                           + QStringLiteral("OK: it was programmed with it, book it in SerialNr.inc") + crlf
                           + QStringLiteral("Cancel: ask again next time (its serial number stays taken)");
        if (platform::dialogs().message(held, QStringLiteral("Kaliver"), platform::Buttons::OkCancel) == platform::Answer::Ok)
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

bool braskoform::holdsserial(const QByteArray &chip, const QString &openline)
{
    // Serial high and low, EEPROM 0x83 and 0x84, as the boxes write them ("0x01", "0x24").
    const identity::Boxes b = identity::boxesfromopenline(openline);
    const auto pair = [](char byte) { return QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')); };
    return chip.size() == 8 && pair(chip.at(3)) == b.serialH.right(2).toLower() && pair(chip.at(4)) == b.serialL.right(2).toLower();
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
