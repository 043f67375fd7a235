// The production window and a pump: reading a connected pump's identity into the boxes,
// writing the dewar (and a special dewar's height and volume) straight into it, and handing
// the identity to the production programming run.

#include "braskoform.h"

#include "firmwarestate.h"
#include "firmwarewindows.h"
#include "serialbook.h"
#include "updatefirmwareform.h"

#include "commands.h"
#include "driverlink.h"
#include "refreshscheduler.h"
#include "sharedstate.h"
#include "startpaths.h"
#include "windowplace.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace firmware {

namespace {

// Formats the value in lowercase base 16 with no prefix or padding, as the pump commands below
// take it; for example 300 gives "12c".
QString hex(int value)
{
    return QString::number(value, 16);
}

// Returns the driver's serial number as text, or an empty string when there is no driver or the
// read does not succeed.
QString pumpidentity()
{
    core::PumpDriver *d = core::driver();
    if (!d)
        return QString();
    const core::Expected<QVariant> id = d->PumpSerialNumber();
    return id.ok() ? id.value().toString() : QString();
}

} // namespace

// True only when the shared link state reports a pump and a driver exists; the read and write
// handlers return at once otherwise.
bool braskoform::pumpconnected() const
{
    return !core::shared().link.nopump && core::driver();
}

// Sends "wm 411" with tal in hex only when a pump is linked and its firmware version is at least
// 862; tal 3 sends "wm 411 3".
void braskoform::extrainit(int tal)
{
    const core::SharedState &s = core::shared();
    if (!s.link.nopump && s.pump.firmwareversion >= 862)
        core::sendpumpcommandnow(QStringLiteral("wm 411 ") + hex(tal));
}

// Splits the pump's identity into the boxes, then stores the pump's firmware version in
// PROGVersieNummer, which the write handler compares with 862.
void braskoform::readthispumpbutton_Click()
{
    if (!pumpconnected())
        return;
    core::SharedState &s = core::shared();
    core::releaserefresh(14);
    const identity::Boxes b = identity::boxesfrompumpidentity(pumpidentity());
    modelbox->setText(b.model);
    yearbox->setText(b.year);
    monthbox->setText(b.month);
    serialHbox->setText(b.serialH);
    serialLbox->setText(b.serialL);
    daybox->setText(b.day);
    prsensTbox->setText(b.prsensT);
    dewarbox->setText(b.dewar);

    // A dewar text ending in 'f' shows the special fields: the height from the live calibration
    // with "cm" appended, and the live liters copied into production state for a later write.
    const bool special = b.dewar.endsWith(QLatin1Char('f'));
    if (special) {
        specialdewarCMbox->setText(QString::number(identity::heightfromcal(s.live.pumpdewarcal)) + QStringLiteral("cm"));
        s.production.specialdewarliters = s.live.pumpdewarliters;
        specdewartext->setText(identity::volumetext(s.production.specialdewarliters));
        specialdewarlabel->setText(QStringLiteral("special dewar"));
    }
    showspecialdewar(special);
    specialdewarwritebutton->setVisible(special);
    remarkbox->setText(QStringLiteral("please fill out  "));
    selectdewar();
    selectmodel();
    PROGVersieNummer = s.pump.firmwareversion;
    selectversion(identity::versionfoldername(s.pump.firmwareversion));
    updateremarkbox();
    updateserialstringbox();
}

// Each check runs before anything is sent, so a refused dewar writes nothing to the pump.
void braskoform::specialdewarwritebutton_Click()
{
    if (!pumpconnected())
        return;
    core::SharedState &s = core::shared();
    const QString dewar = dewarbox->text();
    if (std::optional<identity::Invalid> bad = identity::invaliddewar(dewar)) {
        box(bad->message() + QStringLiteral("\r\nnothing written"));
        return;
    }
    const bool special = identity::isspecialdewar(dewar);
    if (special) {
        // The special dewar's cm must lie from 5 to 255; liters are checked for at least 5 only
        // when the stored firmware version is 862 or higher.
        if (s.production.specialdewarcal < 5) {
            box(QStringLiteral("cm special dewar is not set"));
            return;
        }
        if (s.production.specialdewarcal > 255) {
            box(QStringLiteral("cm special dewar is too high"));
            return;
        }
        if (PROGVersieNummer >= 862 && s.production.specialdewarliters < 5) {
            box(QStringLiteral("liters special dewar is not set"));
            return;
        }
    }
    core::refreshsoon(14);
    const QString caption = specialdewarwritebutton->text();
    specialdewarwritebutton->setText(QStringLiteral("|"));
    // The blocker lives to the end of the handler, so the writes, the waits and the reads all run
    // with commands blocked, restored when it goes out of scope.
    const core::CommandsBlocked blocked(core::CommandsBlocked::Then::Restore);
    core::waitdriverqueue();
    // The last two characters of the dewar text, lowercased: a text ending in "2F" sends "we 87
    // 2f".
    core::sendpumpcommandnow(QStringLiteral("we 87 ") + dewar.right(2).toLower());
    if (special) {
        s.refresh.refreshcounters[14] = 5;
        core::sendpumpcommandnow(QStringLiteral("we 1df ") + hex(s.production.specialdewarcal));
        if (PROGVersieNummer >= 862) {
            core::sendpumpcommandnow(QStringLiteral("wm 341 ") + hex(s.production.specialdewarliters));
            core::sendpumpcommandnow(QStringLiteral("we 1ce ") + hex(s.production.specialdewarliters));
        }
    }
    core::sendpumpcommandnow(QStringLiteral("re 80 8"));
    extrainit(3);
    core::waitseconds(1);
    // The caption starts as one "|" and gains one per tenth until it has ten, which takes nine
    // waits after the one-second pause.
    while (specialdewarwritebutton->text().size() < 10) {
        core::waittenth();
        specialdewarwritebutton->setText(specialdewarwritebutton->text() + QLatin1Char('|'));
    }
    specialdewarwritebutton->setText(caption);
    // Characters 20 and 21 of the identity read after the write become the dewar type when they
    // start with hex; otherwise the stored type stays.
    if (std::optional<int> code = identity::leadinghex(pumpidentity().mid(20, 2)))
        s.pump.dewartype = static_cast<qint16>(*code);
    for (const char *read : {"rm a2 1", "rm 303 6", "rm c0 10", "rm c0 10", "re 80 8"})
        core::sendpumpcommandnow(QString::fromLatin1(read));
    core::waitdriverqueue();
}

// Refuses, in order, when there is no production run, a sequence is running, the identity is not
// ready, a pending identity refuses, or no COM port is chosen.
void braskoform::progpumpbutton_Click()
{
    core::SharedState &s = core::shared();
    if (!m_productionrun) {
        box(QStringLiteral("no programmer window: the pump cannot be programmed from here"));
        return;
    }
    if (sequencerunning()) {
        box(QStringLiteral("another firmware sequence is running: wait for its end"));
        return;
    }
    if (!identityready())
        return;
    // A run that did not end left its pump's identity pending: what became of that pump is
    // asked first (when the window opens), so that the identity is never overwritten.
    if (const std::optional<serialbook::Outcome> refusal = serialbook::pendingrefusal(serialHbox->text(), serialLbox->text())) {
        box(refusal->message());
        return;
    }
    const QString port = portcombo->currentText();
    // Index 0 and any entry not starting with "COM" count as no port chosen.
    if (portcombo->currentIndex() < 1 || !port.startsWith(QLatin1String("COM"))) {
        box(QStringLiteral("no programmer port chosen: choose the COM port of the STK500 first"));
        return;
    }
    core::refreshsoon(14);
    // The programmer settings are stored before the forms are disabled and the run starts, so the
    // run finds them set.
    s.production.avrprogrammer = QStringLiteral("stk500");
    s.production.avrport = port;
    s.production.avrprogrammername = QStringLiteral("AVR-STK500");
    s.production.upgrademethod = 2;
    core::disableforms();
    if (updatefirmwareform *w = programmerwindow()) {
        w->setEnabled(true);
        w->show();
        platform::bringtofront(w);
    }
    vulfilebox();
    hide();
    // The run is started last, after this window is hidden and the programmer window is shown.
    m_productionrun();
}

} // namespace firmware
