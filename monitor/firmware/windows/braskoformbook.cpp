// The production window's side of the serial-number file: reading the last used identity,
// booking a new one, showing the file, and the file set of the chosen version folder.

#include "braskoform.h"

#include "firmwarestate.h"
#include "serialbook.h"

#include "sharedstate.h"

#include "dialogs.h"
#include "process.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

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
                           + QStringLiteral("No: it was not, its serial number is free again") + crlf
                           + QStringLiteral("Cancel: ask again next time (its serial number stays taken)");
    const platform::Answer answer =
        platform::dialogs().message(question, QStringLiteral("Kaliver"), platform::Buttons::YesNoCancel);
    if (answer == platform::Answer::Yes) {
        const serialbook::Outcome o = booking.bookpending();
        booking.unlock();
        if (o.status != serialbook::Status::Booked) {
            box(o.message());
            return;
        }
        // The booked identity is the last used one now: the boxes go on from it.
        getlastusedbutton_Click();
    } else if (answer == platform::Answer::No) {
        booking.droppending(*line);
    }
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
