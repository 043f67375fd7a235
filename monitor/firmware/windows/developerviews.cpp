// The developer window's views of the firmware files (dumps, the calibration list, "copy to",
// the file list) and its read-backs through the external AVR programmer.
#include "firmwareupdateform.h"

#include "firmwarestate.h"
#include "firmwaretexts.h"
#include "firmwarewindows.h"
#include "hexdump.h"
#include "updatefirmwareform.h"

#include "frmpump.h"

#include "commands.h"
#include "sharedstate.h"

#include "dialogs.h"

#include <QCheckBox>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSaveFile>

namespace firmware {

namespace {

// Every refusal and failure in these views goes through this one box, titled "Kaliver".
void message(const QString &text)
{
    platform::dialogs().message(text, QStringLiteral("Kaliver"));
}

// The text of a box with CR LF line ends, as the files keep it.
QString boxtext(const QPlainTextEdit *box)
{
    // The editor returns its text with bare '\n', and each one becomes CrLf, so "a\nb" yields
    // "a\r\nb". No line end is added after the last line; copytobutton_Click adds that itself.
    return box->toPlainText().replace(QLatin1Char('\n'), CrLf);
}

} // namespace

QString firmwareupdateform::filepath(const QString &name) const
{
    // Plain concatenation with no separator, so mapbox must end in '/': "C:/fw/" + "a.hex" names a
    // file inside the folder. With the design-state "--", the result is "--a.hex", relative to the
    // current folder.
    return mapbox->text() + name;
}

void firmwareupdateform::missing(const QString &path)
{
    const QFileInfo file(path);
    // The folder is checked first, so a wrong mapbox is reported once as a missing folder rather
    // than as a missing file. absoluteDir resolves a relative path against the current folder.
    if (!file.absoluteDir().exists())
        message(QStringLiteral("folder not found: ") + file.absolutePath());
    else
        message(QStringLiteral("file not found: ") + path);
}

void firmwareupdateform::dump(QPlainTextEdit *box, const QString &name)
{
    // An empty name box clears the dump instead of reporting a missing file.
    if (name.isEmpty()) {
        box->clear();
        return;
    }
    const QString path = filepath(name);
    QFile file(path);
    // isFile is checked before opening, so a folder with that name counts as missing rather than
    // as an empty dump.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        missing(path);
        return;
    }
    const HexDump shown = dumpHexFile(file.readAll());
    // Carriage returns are stripped for display; boxtext puts them back when the text is saved or
    // copied.
    box->setPlainText(QString(shown.text).remove(QLatin1Char('\r')));
    // Draws the dump at once, before any checksum box below can appear.
    box->repaint();
    // A bad record is shown all the same; the dump tells so once.
    if (shown.checksumInvalid)
        message(QStringLiteral("checksum invalid"));
}

void firmwareupdateform::leeshexbutton_Click()
{
    dump(hexbox, hexfilebox->text());
}

void firmwareupdateform::leesEEPbutton_Click()
{
    dump(eepbox, eepfilebox->text());
}

void firmwareupdateform::leescalibhexbutton_Click()
{
    dump(calibrbox, calibrhexbox->text());
}

void firmwareupdateform::filereadbutton_Click()
{
    const QListWidgetItem *selected = File1->currentItem();
    // currentItem can stay set after its selection is cleared, so both conditions are checked.
    if (!selected || !selected->isSelected())
        return;
    // The list holds bare names, and filepath joins them to mapbox. Until "refresh", the list was
    // read from the current folder at construction, which can differ from mapbox.
    dump(calibrbox, selected->text());
}

void firmwareupdateform::listfiles(const QString &folder)
{
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.hex")});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    // Cleared first, so a refresh replaces the list instead of appending to it; only regular .hex
    // files are listed, sorted by name without regard to case.
    File1->clear();
    File1->addItems(dir.entryList());
}

void firmwareupdateform::refreshbutton_Click()
{
    const QString folder = mapbox->text();
    // A mistyped folder is refused before listing, so the old list stays.
    if (!QFileInfo(folder).isDir()) {
        message(QStringLiteral("folder not found: ") + folder);
        return;
    }
    listfiles(folder);
}

void firmwareupdateform::readcalsysbutton_Click()
{
    const QString path = filepath(calibsysbox->text());
    QFile file(path);
    // With an empty name, filepath gives mapbox itself, and missing reports that path.
    if (calibsysbox->text().isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        missing(path);
        return;
    }
    // Every line as it stands, short headers and read lines included.
    calibrbox->setPlainText(calibrationListText(file.readAll()).remove(QLatin1Char('\r')));
}

void firmwareupdateform::savecalsysbutton_Click()
{
    const QString path = filepath(calibsysbox->text());
    const QString text = boxtext(calibrbox);
    // The box must begin with "re"; any other text, such as the design-state "calibrfile", is
    // refused before anything is checked or written.
    if (!text.startsWith(QLatin1String("re"))) {
        message(QStringLiteral("wrong data"));
        return;
    }
    // Only the folder must exist; the file itself may be new.
    if (calibsysbox->text().isEmpty() || !QFileInfo(path).absoluteDir().exists()) {
        missing(path);
        return;
    }
    QString error;
    if (!saveCalibrationListText(path, text, &error)) {
        message(QStringLiteral("not saved: ") + path + CrLf + error);
        return;
    }
    // The box is replaced by the saved path, so saving again at once fails the "re" check until
    // the list is read again.
    calibrbox->setPlainText(QStringLiteral("file saved as : ") + QFileInfo(path).absoluteFilePath());
}

void firmwareupdateform::copytobutton_Click()
{
    const QString path = filepath(filenaambox->text());
    if (!QFileInfo(path).absoluteDir().exists()) {
        missing(path);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
    // write or a failed commit leaves any earlier file as it was.
    QSaveFile file(path);
    // Written as Latin-1 with one extra CrLf at the end; characters outside Latin-1 are not kept.
    const QByteArray bytes = (boxtext(calibrbox) + CrLf).toLatin1();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        message(QStringLiteral("not saved: ") + path + CrLf + file.errorString());
}

void firmwareupdateform::blockcomcheck_Click()
{
    // Only sets the shared flag; readback's command block restores the flag's state when it ends.
    core::shared().link.blockpumpcommands = blockcomcheck->isChecked();
}

void firmwareupdateform::readflasbutton_Click()
{
    // The name only labels cuurdirlabel; the run kind decides what the programmer reads.
    readback(AvrdudeRun::FlashRead, QStringLiteral("flashread.hex"));
}

void firmwareupdateform::readeeprombutton_Click()
{
    readback(AvrdudeRun::EepromRead, QStringLiteral("eepromread.hex"));
}

void firmwareupdateform::readback(AvrdudeRun run, const QString &file)
{
    // Not while an upgrade or a production run talks to the programmer.
    const SequenceGuard guard;
    // A refused read-back changes nothing. A held guard keeps the folder lock until this method
    // returns.
    if (!guard.held()) {
        platform::dialogs().message(guard.refusal(), QStringLiteral("Kaliver"));
        return;
    }
    core::SharedState &s = core::shared();
    // The programmer runs with the firmware folder as the current folder, so the previous folder
    // is saved here and restored afterwards.
    const QString remembered = QDir::currentPath();
    // Pump commands stay blocked afterwards when "block RS232" blocked them before.
    std::optional<core::CommandsBlocked> blocked(std::in_place, core::CommandsBlocked::Then::Restore);
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
        main->setEnabled(false);
    const QString folder = firmwarefolder();
    QDir::setCurrent(folder);
    if (core::Form *viewer = s.forms.touch(QStringLiteral("updatelogform")))
        viewer->show();
    cuurdirlabel->setText(file + QStringLiteral(" to ") + folder);
    if (updatefirmwareform *programmer = programmerwindow())
        programmer->runavrdude(run);
    // Restored before the block ends and the main window comes back.
    QDir::setCurrent(remembered);
    blocked.reset();
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
        main->setEnabled(true);
    // Relisted only when mapbox names a folder, so a read into that folder shows its new file at
    // once.
    if (QFileInfo(mapbox->text()).isDir())
        listfiles(mapbox->text());
}

} // namespace firmware
