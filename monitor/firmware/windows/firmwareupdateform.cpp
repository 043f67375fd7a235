// The developer window: its controls, load and unload, and the routines of the upgrades it
// houses. The views and the read-backs are in developerviews.cpp.
#include "firmwareupdateform.h"

#include "firmwarestate.h"
#include "firmwarewindows.h"

#include "frmpump.h"

#include "coreevents.h"
#include "sharedstate.h"

#include "dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace firmware {

namespace {

// Builds a child whose constructor takes a caption and a parent (QCheckBox, QPushButton, QLabel).
// It names the child for lookup and places it at fixed pixel coordinates; the window has a fixed
// size, so nothing is laid out again.
template <class W>
W *placed(QWidget *parent, const char *name, const QString &caption, int x, int y, int w, int h)
{
    auto *c = new W(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, h);
    return c;
}

// One row: a label at x 664 and a line edit at x 744. The label is named after the box plus
// "label", so "mapbox" gives "mapboxlabel". The box stays empty until designstate.
QLineEdit *namebox(QWidget *parent, const char *name, const char *label, int y)
{
    auto *caption = new QLabel(QString::fromLatin1(label), parent);
    caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("label"));
    caption->setGeometry(664, y + 2, 76, 22);
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(744, y, 248, 24);
    return box;
}

// A fixed-pitch font and no wrapping keep the dump's columns lined up. The scroll bar is always
// shown, so the text width does not change as lines are added.
QPlainTextEdit *dumpbox(QWidget *parent, const char *name, int y, int h)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(8, y, 644, h);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSizeF(8.25);
    box->setFont(courier);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return box;
}

// canonicalPath resolves links, "." and ".." but returns an empty string for a folder that does
// not exist, so two missing folders compare equal.
bool samefolderpath(const QString &a, const QString &b)
{
    return QDir(a).canonicalPath() == QDir(b).canonicalPath();
}

} // namespace

firmwareupdateform::firmwareupdateform(QWidget *parent)
    : FirmwareupdateformBase(parent),
      mapbox(namebox(this, "mapbox", "map", 8)),
      hexfilebox(namebox(this, "hexfilebox", "hexfile", 38)),
      eepfilebox(namebox(this, "eepfilebox", "EEpromfile", 68)),
      calibsysbox(namebox(this, "calibsysbox", "calibr sys", 98)),
      calibrhexbox(namebox(this, "calibrhexbox", "thiseeprom", 128)),
      blockcomcheck(placed<QCheckBox>(this, "blockcomcheck", QStringLiteral("block RS232"), 664, 162, 160, 22)),
      leeshexbutton(placed<QPushButton>(this, "leeshexbutton", QStringLiteral("read HEX"), 8, 8, 140, 28)),
      hexbox(dumpbox(this, "hexbox", 40, 200)),
      leesEEPbutton(placed<QPushButton>(this, "leesEEPbutton", QStringLiteral("read  EEP"), 8, 248, 140, 28)),
      eepbox(dumpbox(this, "eepbox", 280, 200)),
      leescalibhexbutton(placed<QPushButton>(this, "leescalibhexbutton", QStringLiteral("read  thiseeprom"), 8, 488, 140, 28)),
      calibrbox(dumpbox(this, "calibrbox", 520, 232)),
      refreshbutton(placed<QPushButton>(this, "refreshbutton", QStringLiteral("refresh"), 664, 420, 100, 28)),
      File1(new QListWidget(this)),
      filereadbutton(placed<QPushButton>(this, "filereadbutton", QStringLiteral("read"), 772, 420, 100, 28)),
      readcalsysbutton(placed<QPushButton>(this, "readcalsysbutton", QStringLiteral("read  Calibr.sys"), 156, 488, 140, 28)),
      savecalsysbutton(placed<QPushButton>(this, "savecalsysbutton", QStringLiteral("save calib.sys"), 304, 488, 140, 28)),
      readflasbutton(placed<QPushButton>(this, "readflasbutton", QStringLiteral("readflash"), 664, 462, 110, 28)),
      readeeprombutton(placed<QPushButton>(this, "readeeprombutton", QStringLiteral("readeeprom"), 664, 496, 110, 28)),
      cuurdirlabel(placed<QLabel>(this, "cuurdirlabel", QStringLiteral("Label9"), 664, 530, 328, 44)),
      copytobutton(placed<QPushButton>(this, "copytobutton", QStringLiteral("copy to"), 664, 584, 100, 28)),
      filenaambox(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("firmwareupdate"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The fixed size matches the absolute geometry used for every control below.
    setFixedSize(1000, 760);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(664, 192, 328, 220);
    filenaambox->setObjectName(QStringLiteral("filenaambox"));
    filenaambox->setGeometry(664, 620, 328, 24);
    cuurdirlabel->setWordWrap(true);
    cuurdirlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placed<QLabel>(this, "dragonlabel1", QStringLiteral("with AVRDragon"), 782, 466, 150, 22);
    placed<QLabel>(this, "dragonlabel2", QStringLiteral("with AVRDragon"), 782, 500, 150, 22);
    placed<QLabel>(this, "windowlabel", QStringLiteral("window"), 772, 588, 80, 22);

    connect(blockcomcheck, &QCheckBox::clicked, this, [this] { blockcomcheck_Click(); });
    const QList<std::pair<QPushButton *, void (firmwareupdateform::*)()>> buttons = {
        {leeshexbutton, &firmwareupdateform::leeshexbutton_Click},
        {leesEEPbutton, &firmwareupdateform::leesEEPbutton_Click},
        {leescalibhexbutton, &firmwareupdateform::leescalibhexbutton_Click},
        {filereadbutton, &firmwareupdateform::filereadbutton_Click},
        {refreshbutton, &firmwareupdateform::refreshbutton_Click},
        {readcalsysbutton, &firmwareupdateform::readcalsysbutton_Click},
        {savecalsysbutton, &firmwareupdateform::savecalsysbutton_Click},
        {readflasbutton, &firmwareupdateform::readflasbutton_Click},
        {readeeprombutton, &firmwareupdateform::readeeprombutton_Click},
        {copytobutton, &firmwareupdateform::copytobutton_Click},
    };
    // Each button's clicked signal calls its handler through a member pointer; the lambda drops
    // the checked argument.
    for (const auto &[button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    // The folder as the file-set routines show it, or as the user types it.
    connect(&core::shared().events, &core::CoreEvents::firmwarefolders, this,
            [this] { mapbox->setText(core::shared().production.mapbox); });
    // textEdited fires only on user edits, so the setText calls elsewhere in this window do not
    // write back here.
    connect(mapbox, &QLineEdit::textEdited, this, [](const QString &text) { core::shared().production.mapbox = text; });
    // Also sets the shared production.mapbox to the "--" placeholder.
    designstate();
    // Until "refresh", the list shows the folder that was current when the window was made.
    listfiles(QDir::currentPath());
}

void firmwareupdateform::designstate()
{
    for (QLineEdit *box : {mapbox, hexfilebox, eepfilebox, calibsysbox, calibrhexbox})
        box->setText(QStringLiteral("--"));
    // Set explicitly because setText does not raise textEdited.
    core::shared().production.mapbox = mapbox->text();
    blockcomcheck->setChecked(false);
    hexbox->setPlainText(QStringLiteral("hexfile\n"));
    eepbox->setPlainText(QStringLiteral("eepfile\n"));
    calibrbox->setPlainText(QStringLiteral("calibrfile\n"));
    cuurdirlabel->setText(QStringLiteral("Label9"));
    // The default target name for "copy to", joined to mapbox by filepath.
    filenaambox->setText(QStringLiteral("eepromfile1.txt"));
}

void firmwareupdateform::Form_Load()
{
    const core::SharedState &s = core::shared();
    // The main window's icon is used only when that window is loaded.
    if (const core::Form *main = s.forms.loaded(QStringLiteral("frmPump")))
        setWindowIcon(main->windowIcon());
    const QString current = QDir::currentPath();
    // A current folder other than startdir is reported, and the current folder is then set to
    // startdir either way. Two missing folders compare equal and are not reported.
    if (!samefolderpath(current, s.paths.startdir))
        platform::dialogs().message(QStringLiteral("wrong path ") + current, QStringLiteral("Kaliver"));
    QDir::setCurrent(s.paths.startdir);
    cuurdirlabel->setText(QStringLiteral("to ") + firmwarefolder());
}

void firmwareupdateform::Form_Unload()
{
    // While the program closes down, the current folder is left as it is; Form_Terminate sets it
    // to startdir unconditionally.
    if (!core::shared().link.closingdown)
        QDir::setCurrent(core::shared().paths.startdir);
    // Resets the boxes and sets the shared production.mapbox back to "--".
    designstate();
}

void firmwareupdateform::Form_Terminate()
{
    QDir::setCurrent(core::shared().paths.startdir);
}

void firmwareupdateform::maakcalbrsysfile()
{
    // Overrides the base and only forwards; nothing in this window changes.
    dailycalibrationbackup();
}

void firmwareupdateform::putPumpCalibrSysInThiseepromfile(int scherm)
{
    // Only forwards the scherm value; no box in this window changes.
    patchpumpcalibration(scherm);
}

void firmwareupdateform::shownames(const FileSet &set)
{
    // Only the four name boxes are filled; mapbox follows the shared folder through the
    // firmwarefolders event.
    hexfilebox->setText(set.hexfilename);
    eepfilebox->setText(set.eepfilename);
    calibsysbox->setText(set.calibsysfilename);
    calibrhexbox->setText(set.ThisEEpromfile);
}

} // namespace firmware
