// The viewer's file and folder lists, choosing and loading a file, "load last file", the full
// scale, delete, copy to IMPORTANT, "Clear  screen" and the rule that closing only hides.
#include "graphicsform2.h"

#include "chartbox.h"
#include "filelists.h"

#include "commands.h"
#include "sharedstate.h"
#include "windowplace.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSignalBlocker>

namespace recording {

namespace {

const QString deletedLine = QStringLiteral("-----------");

bool isDeleted(const QString &name)
{
    return name.contains(QLatin1String("-----"));
}

// The same file, whatever way its path is written.
bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// A file a recording writes into now (the main recording or the PID window's).
bool isRecordingInto(const QString &path)
{
    const core::RecordingState &r = core::shared().recording;
    for (const RecordWriter *w : {r.mainfile.get(), r.pidfile.get()})
        if (w && w->isOpen() && sameFile(path, w->path()))
            return true;
    return false;
}

// Copies source over target through a new file beside it that takes target's name only when
// it is whole, so a failed copy leaves an older target as it was.
bool copyOver(const QString &source, const QString &target)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    do {
        chunk = in.read(1 << 20);
        if (in.error() != QFileDevice::NoError || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    } while (!chunk.isEmpty());
    return out.commit();
}

} // namespace

// --- The lists ------------------------------------------------------------------------------

void GraphicsForm2::fillfilelist()
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    {
        const QSignalBlocker quiet(naamfilebox);
        naamfilebox->clear();
    }
    // Until the monitor's start-up is over the list stays empty.
    if (s.link.startingup)
        return;
    if (r.viewfolder.contains(QLatin1String("..BACK")) || r.viewfolder.isEmpty()) {
        r.viewfolder = r.datarootdir;
        curdirlabel->setText(r.viewfolder);
    }
    {
        const QSignalBlocker quiet(naamfilebox);
        naamfilebox->addItems(recordingFileList(r.viewfolder, isM26check->isChecked(), filesM00R00lCheck->isChecked()));
    }
    // The last line is chosen.
    if (naamfilebox->count() > 0)
        naamfilebox->setCurrentRow(naamfilebox->count() - 1);
    maakklein();
}

int GraphicsForm2::addfilelistline(const QString &name)
{
    const QList<QListWidgetItem *> same = naamfilebox->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!same.isEmpty())
        return naamfilebox->row(same.first());
    QStringList lines;
    for (int i = 0; i < naamfilebox->count(); ++i)
        lines << naamfilebox->item(i)->text();
    const int row = sortedPosition(lines, name);
    const QSignalBlocker quiet(naamfilebox);
    naamfilebox->insertItem(row, name);
    return row;
}

void GraphicsForm2::fillfolderlist()
{
    maakklein();
    maplistbox->clear();
    maplistbox->addItems(folderList(core::shared().recording.datarootdir));
}

void GraphicsForm2::maakklein()
{
    core::RecordingState &r = core::shared().recording;
    naamfilebox->setGeometry(listLeft, listTop, naamfilebox->width(), listHeight);
    if (naamfilebox->count() == 0) {
        r.filelistindex = -1;
        r.selectedfilename.clear();
    } else if (QListWidgetItem *line = naamfilebox->currentItem(); line && line->isSelected()) {
        // The chosen line stays the only one in sight; the choice itself is remembered.
        naamfilebox->scrollToItem(line, QAbstractItemView::PositionAtTop);
        r.filelistindex = qint16(naamfilebox->row(line));
        r.selectedfilename = line->text();
        const QSignalBlocker quiet(naamfilebox);
        naamfilebox->setCurrentRow(-1);
        naamfilebox->clearSelection();
    }
    maplistbox->setGeometry(listLeft, listTop, maplistbox->width(), listHeight);
}

void GraphicsForm2::openlist(QListWidget *list)
{
    const ListPlace place = enlargedPlace(list->count());
    QRect r(listLeft, place.top, list->width(), place.height);
    // An open list covers the chart's scale captions beside it wholly or not at all: its top
    // goes up to the top of a caption it would cut.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QLabel *l : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect g = l->geometry();
            if (l->isVisibleTo(this) && g.intersects(r) && g.top() < r.top() && g.top() >= 0) {
                r.setTop(g.top());
                moved = true;
            }
        }
    }
    list->setGeometry(r);
    list->raise();
}

void GraphicsForm2::maaknaamgroot()
{
    core::RecordingState &r = core::shared().recording;
    openlist(naamfilebox);
    if (r.filelistindex < 0)
        return;
    if (r.filelistindex < naamfilebox->count()) {
        // The remembered line is shown chosen again, and the list stays open.
        r.filelistregrow = true;
        naamfilebox->setCurrentRow(r.filelistindex);
        r.filelistregrow = false;
    } else {
        naamfilebox->setCurrentRow(naamfilebox->count() - 1);
    }
}

void GraphicsForm2::maakmapgroot()
{
    openlist(maplistbox);
}

void GraphicsForm2::naamfileclickbutton_Click()
{
    if (naamfilebox->count() == 0 || naamfilebox->height() > listHeight)
        maakklein();
    else
        maaknaamgroot();
    if (DisplayMode != 0)
        Clearbutton->setFocus();
    else
        loadbutton->setFocus();
}

void GraphicsForm2::mapbutton_Click()
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    if (s.paths.inhousecomputer) {
        fillfolderlist();
        maakmapgroot();
        maplistbox->show();
    }
    if (r.viewfolder.isEmpty()) {
        r.viewfolder = r.datarootdir;
        curdirlabel->setText(r.viewfolder);
    }
}

void GraphicsForm2::maplistbox_Click()
{
    core::RecordingState &r = core::shared().recording;
    const int row = maplistbox->currentRow();
    if (row > 0)
        r.viewfolder = r.datarootdir + maplistbox->item(row)->text() + QLatin1Char('/');
    else
        r.viewfolder = r.datarootdir;
    maplistbox->hide();
    fillfilelist();
}

void GraphicsForm2::isM26check_Click()
{
    filterclicked(isM26check, filesM00R00lCheck);
}

void GraphicsForm2::filesM00R00lCheck_Click()
{
    filterclicked(filesM00R00lCheck, isM26check);
}

void GraphicsForm2::filterclicked(QCheckBox *box, QCheckBox *other)
{
    // One of the two filters is always ticked.
    if (!box->isChecked())
        other->setChecked(true);
    fillfilelist();
    if (naamfilebox->count() > 0)
        naamfilebox->scrollToItem(naamfilebox->item(naamfilebox->count() - 1), QAbstractItemView::PositionAtTop);
}

// --- Choosing and loading ---------------------------------------------------------------------

void GraphicsForm2::naamfilebox_Click()
{
    core::RecordingState &r = core::shared().recording;
    if (!r.filelistregrow)
        maakklein();
    if (r.filelistindex < 0)
        return;
    if (isDeleted(r.selectedfilename)) {
        curdirlabel->setText(r.viewfolder);
        return;
    }
    // The size and duration of the file chosen; the format state stays that of the file on
    // display.
    const qint16 shown = r.viewfileformat;
    QString chosen = r.viewfolder + r.selectedfilename;
    bepaalformaat(chosen);
    r.viewfileformat = shown;
    if (loadonselectoption->isChecked() && r.loadedfileindex != r.filelistindex)
        loadbutton_Click();
}

void GraphicsForm2::loadbutton_Click()
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    if (!stopoption->isChecked() || isDeleted(r.selectedfilename))
        return;
    for (QLineEdit *box : {Extratempbox, Maintempbox, mbarbox, heatertextbox})
        box->setText(QStringLiteral("  --"));
    maakklein();
    if (r.mainrecordingopen) {
        if (r.mainfile)
            r.mainfile->close();
        r.mainfile.reset();
        r.mainrecordingopen = false;
    }
    if (r.selectedfilename.isEmpty())
        return;
    FileOnDisplay = r.viewfolder + r.selectedfilename;
    bepaalformaat(FileOnDisplay);
    // The file on display is the one just recognised (a file of the same name may have been
    // made anew since it was shown last).
    r.fileondisplay = r.lastdetected;
    if (loadendcheck->isChecked()) {
        r.viewfirstrecord = 327670;   // the painter brings it back to the last page
    } else {
        r.viewfirstrecord = 0;
        r.cursorrecord = 0;
    }
    drawchartframe(0);
    if (r.viewfileformat == 0)
        return;
    DisplayMode = 3;
    datatext->hide();
    textboxstaat = false;
    savetextframe->hide();
    r.loadedfileindex = r.filelistindex;
    loadenvulscherm();
    // During the start-up the window cannot take the focus.
    if (s.link.startupdone)
        Clearbutton->setFocus();
}

void GraphicsForm2::refreshbutton_Click()
{
    maakklein();
    fillfilelist();
    const bool atEnd = loadendcheck->isChecked();
    loadendcheck->setChecked(true);
    loadbutton_Click();
    loadendcheck->setChecked(atEnd);
    Clearbutton->setFocus();
}

void GraphicsForm2::fullscalebutton_Click()
{
    maakklein();
    columnstep = fullScaleRequest;
    loadbutton_Click();
}

// --- Delete and copy --------------------------------------------------------------------------

void GraphicsForm2::deletebutton_Click()
{
    core::RecordingState &r = core::shared().recording;
    if (r.selectedfilename.isEmpty() || DisplayMode == 1 || DisplayMode == 2 || isDeleted(r.selectedfilename))
        return;
    const QString path = r.viewfolder + r.selectedfilename;
    // A file a recording writes into is never deleted: the recording would go on into a file
    // that no longer has a name.
    bool deleted = false;
    if (QFile file(path); QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
        file.close();
        deleted = !isRecordingInto(path) && QFile::remove(path);
    }
    if (!deleted) {
        curdirlabel->setText(QStringLiteral(" can not delete this file"));
        return;
    }
    if (QListWidgetItem *line = naamfilebox->item(r.filelistindex))
        line->setText(deletedLine);
    r.selectedfilename = deletedLine;
}

void GraphicsForm2::copytoimportantbutton_Click()
{
    core::RecordingState &r = core::shared().recording;
    if (isDeleted(r.selectedfilename))
        return;
    // The copy leaves the file on display as it is: the readouts keep reading the file shown.
    const QString source = r.viewfolder + r.selectedfilename;
    const QString folder = r.datarootdir + QStringLiteral("IMPORTANT");
    const QString name = r.selectedfilename;
    if (!QDir().mkpath(folder) || !copyOver(source, folder + QLatin1Char('/') + name)) {
        curdirlabel->setText(QStringLiteral(" can not copy this file"));
        return;
    }
    curdirlabel->setText(name + QStringLiteral("......copied to \\IMPORTANT"));
    core::waitseconds(3);
    curdirlabel->setText(FileOnDisplay);
}

// --- Clear screen, closing --------------------------------------------------------------------

void GraphicsForm2::Clearbutton_Click()
{
    core::RecordingState &r = core::shared().recording;
    maakklein();
    if (!pauseoption->isChecked() && !recordoption->isChecked()) {
        r.viewfileformat = 0;
        DisplayMode = 0;
    }
    drawchartframe(0);
    for (QWidget *w : {static_cast<QWidget *>(recordoption), static_cast<QWidget *>(stopoption),
                       static_cast<QWidget *>(pauseoption), static_cast<QWidget *>(sampletimeframe)})
        w->show();
}

void GraphicsForm2::showEvent(QShowEvent *event)
{
    mainwindow::GraphicsForm2Base::showEvent(event);
    platform::keeponscreen(this);
}

void GraphicsForm2::closeEvent(QCloseEvent *event)
{
    // The viewer lives until the program ends: closing it only hides it.
    if (core::shared().link.closingdown) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
}

} // namespace recording
