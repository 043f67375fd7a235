/*
 * Builds and runs the installer's main window: a fixed-size form whose controls are placed by
 * hand, in twips turned into pixels, with most of them hidden until Form_Load picks what to show.
 * Form_Load first collects the system folders through InitEnvironment. It then loops over the
 * working folder to tell apart a removable medium, the installed setup folder, a folder holding
 * BrevokInstall.exe and a development folder. The result is either the install-from-USB view or
 * the installed view, whose uninstall and install frames follow from which driver and programs are
 * present, with the USB-stick builder panel added while EIGENcomputer holds. The pause form's OK
 * runs Form_Load again, keeping the flags earlier passes left, and closing goes through
 * Form_Unload, which can refuse, and then end().
 */
#include "brevokinstallform.h"

#include "clock.h"
#include "dialogs.h"
#include "envriomentform.h"
#include "filelisting.h"
#include "installerdialogs.h"
#include "media.h"
#include "pathlabel.h"
#include "paths.h"
#include "safeplace.h"
#include "unregdriver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QTimer>

namespace {

// Twips to pixels at 15 twips a pixel, rounding down: tw(9975) is 665 and tw(135) is 9.
constexpr int tw(int twips) { return twips / 15; }

// Each of the four values is converted on its own, so twips(240, 120, 1965, 720) gives QRect(16,
// 8, 131, 48).
QRect twips(int left, int top, int width, int height)
{
    return QRect(tw(left), tw(top), tw(width), tw(height));
}

// Adds a trailing slash only when there is none, so that names can be appended with + to the
// folders InitEnvironment keeps and to USBdrive without doubling the slash.
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The maker's name logo, 320 by 120 pixels.
QPixmap logo()
{
    // Drawn in code, so the window icon and Image1 need no image file; the drop is two curves
    // joined by a half circle at its foot.
    QPixmap pm(320, 120);
    pm.fill(QColor(11, 61, 145));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath drop;
    drop.moveTo(50, 14);
    drop.cubicTo(30, 46, 22, 60, 22, 76);
    // The lower half of the circle centred at (50, 76): from its left point (22, 76), where the
    // first curve ends, round the bottom to (78, 76), where the second curve starts.
    drop.arcTo(22, 48, 56, 56, 180, 180);
    drop.cubicTo(78, 60, 70, 46, 50, 14);
    p.fillPath(drop, QColor(143, 211, 255));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(50);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(92, 10, 224, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("BREVOK"));
    f.setPixelSize(17);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(96, 82, 224, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("cryogenic pumps"));
    return pm;
}

} // namespace

// The plain button's hint: wrapping does not make the button larger, and the geometry set in
// buildControls decides its size.
QSize WrapButton::sizeHint() const
{
    return QPushButton::sizeHint();
}

// Paints the frame through the style with the text emptied, then draws the text itself with word
// wrap inside a margin of 4 by 2 pixels, so long captions break over lines; the pen follows the
// enabled state, so a disabled button's text is drawn in the disabled colour.
void WrapButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, text());
}

// Fixed window sizes: 665 by 338 pixels for the customer view, 786 by 578 for the builder view
// that also holds the USB-stick panel.
QSize brevokinstallform::customerSize() { return QSize(tw(9975), tw(5070)); }
QSize brevokinstallform::builderSize() { return QSize(tw(11790), tw(8670)); }

brevokinstallform::brevokinstallform(const QString &startFolder, QWidget *parent)
    : QWidget(parent), currentFolder(QDir::cleanPath(startFolder))
{
    setObjectName(QStringLiteral("brevokinstallform"));
    setWindowTitle(QStringLiteral("BrevokInstaller") + QString(103, QLatin1Char(' '))
                   + QStringLiteral("version 8.63   Jan 2023"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(logo()));
    setMouseTracking(true);
    // The window's places and sizes are its own; its texts are small, as on the maker's forms.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    // The quit is posted to the event loop, so end() and the handler that called it finish before
    // the application stops.
    endprogram = [] { QTimer::singleShot(0, qApp, [] { qApp->quit(); }); };
    // The controls come first: the connection to the pause form below and InitEnvironment's
    // envrioment->fill(*this) work on a form that already has them.
    buildControls();
    envrioment = new envriomentform(this);
    kiesmap = new brevokinstallkiesmapform(this);
    pauseform = new brevokinstalpauseform(this);
    console = new unregdriver(this);
    // Confirming the pause form enables the USB install again and repeats the whole start-up
    // decision; flags set by earlier passes, such as IsAlGevraagd and heeftalgecopied, still
    // apply.
    connect(pauseform->OKbutton, &QPushButton::clicked, this, [this] {
        installfromusbbutton->setEnabled(true);
        Form_Load();
    });
    setWindowSize(customerSize());
}

brevokinstallform::~brevokinstallform() = default;

void brevokinstallform::buildControls()
{
    // The helpers only create, name and place a widget; nothing uses layouts, so every position is
    // absolute and moving a frame moves all it contains.
    const auto frame = [this](const char *name, const QString &title, const QRect &r) {
        auto *f = new QGroupBox(title, this);
        f->setObjectName(QLatin1String(name));
        f->setGeometry(r);
        return f;
    };
    const auto label = [](QWidget *parent, const char *name, const QString &text, const QRect &r,
                          bool wrap = false) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        l->setWordWrap(wrap);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    const auto button = [](QWidget *parent, const char *name, const QString &text, const QRect &r) {
        QPushButton *b = new WrapButton(text, parent);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(r);
        return b;
    };
    QFont bold = font();
    bold.setBold(true);

    // The label is 131 by 48 pixels and scales the 320 by 120 logo to fit it.
    Image1 = label(this, "Image1", QString(), twips(240, 120, 1965, 720));
    Image1->setPixmap(logo());
    Image1->setScaledContents(true);
    Label8 = label(this, "Label8", QStringLiteral("Pumps for cold liquids"), QRect(16, 60, 150, 18));
    QFont arial(QStringLiteral("Arial"));
    arial.setBold(true);
    arial.setPointSize(font().pointSize());
    Label8->setFont(arial);

    installpumpframe = frame("installpumpframe", QString(), twips(2640, 240, 2295, 1095));
    installpumpbutton = button(installpumpframe, "installpumpbutton",
                               QStringLiteral("Install Brevok Pump software"), QRect(8, 10, 137, 38));
    pumpversionlabel = label(installpumpframe, "pumpversionlabel", QString(), QRect(8, 52, 137, 16));
    installinjectorframe = frame("installinjectorframe", QString(), twips(2640, 1920, 2295, 1095));
    installinjectorbutton = button(installinjectorframe, "installinjectorbutton",
                                   QStringLiteral("Install Brevok Injector controller software"),
                                   QRect(8, 10, 137, 38));
    injectorversionlabel = label(installinjectorframe, "injectorversionlabel", QString(), QRect(8, 52, 137, 16));

    // This frame shares its top-left corner with installpumpframe and installfromusbframe;
    // Form_Load shows one of them there, or moves installpumpframe aside when both the uninstall
    // and install frames are shown.
    uninstallpumpframe = frame("uninstallpumpframe", QString(), QRect(tw(2640), tw(240), tw(5775), tw(1695)));
    Label11 = label(uninstallpumpframe, "Label11", QStringLiteral("!!! FIRST close all Brevok programs !!!"),
                    QRect(8, 8, 369, 16));
    Label11->setFont(bold);
    Label2 = label(uninstallpumpframe, "Label2", QStringLiteral("a pumpdriver installed is found (hadrel.exe)"),
                   QRect(8, 26, 369, 16));
    Label3 = label(uninstallpumpframe, "Label3",
                   QStringLiteral("BrevokKaliver must be UNinstalled first, before installing again"),
                   QRect(8, 42, 369, 16));
    Label19 = label(uninstallpumpframe, "Label19", QStringLiteral("if you want to reinstall:"), QRect(8, 62, 150, 16));
    uninstallpumpbutton = button(uninstallpumpframe, "uninstallpumpbutton",
                                 QStringLiteral("UNinstall pumpsoftware"), QRect(8, 80, 150, 26));
    unreglabel = label(uninstallpumpframe, "unreglabel",
                       QStringLiteral("( ONLY if uninstall did not succeed, you may try this )"),
                       QRect(172, 58, 205, 30), true);
    unregdriverbutton = button(uninstallpumpframe, "unregdriverbutton", QStringLiteral("Unreg driver"),
                               QRect(172, 88, 100, 22));

    uninstallinjectframe = frame("uninstallinjectframe", QString(), twips(2640, 1920, 2295, 2055));
    Label9 = label(uninstallinjectframe, "Label9", QStringLiteral("close all Brevok programs"), QRect(8, 6, 137, 30), true);
    Label9->setFont(bold);
    Label18 = label(uninstallinjectframe, "Label18", QStringLiteral("if you want to reinstall:"), QRect(8, 36, 137, 16));
    Label10 = label(uninstallinjectframe, "Label10",
                    QStringLiteral("injector software must be first uninstalled before installing again"),
                    QRect(8, 52, 137, 46), true);
    uninstallinjbutton = button(uninstallinjectframe, "uninstallinjbutton",
                                QStringLiteral("UNinstall  Injector  software"), QRect(8, 98, 137, 34));

    const QString setupFolder = QDir(platform::rootFolder()).filePath(QStringLiteral("BrevokSetup"));
    const QString afterText = QStringLiteral("After installing, this install and uninstall program is in   ");
    const QString onlyText = QStringLiteral("It is 'BrevokInstaller.exe' Please only use this to reinstall or uninstall.");
    installfromusbframe = frame("installfromusbframe", QString(), QRect(tw(2640), tw(240), tw(6975), tw(3735)));
    installfromusbbutton = button(installfromusbframe, "installfromusbbutton",
                                  QStringLiteral("install from USB stick to this computer"), QRect(8, 10, 300, 30));
    filecopybox = new QPlainTextEdit(installfromusbframe);
    filecopybox->setObjectName(QStringLiteral("filecopybox"));
    filecopybox->setGeometry(8, 46, 300, 195);
    // Long paths wrap in the narrow log rather than run out of sight.
    filecopybox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    filecopybox->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    filecopybox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    copyhintframe = new QGroupBox(installfromusbframe);
    copyhintframe->setObjectName(QStringLiteral("copyhintframe"));
    copyhintframe->setGeometry(316, 46, 141, 195);
    Label16 = label(copyhintframe, "Label16", QString(), QRect(6, 6, 129, 90), true);
    Label17 = label(copyhintframe, "Label17", onlyText, QRect(6, 100, 129, 90), true);

    afterinstallframe = frame("afterinstallframe", QString(), twips(6360, 2280, 2055, 1575));
    Label14 = label(afterinstallframe, "Label14", QString(), QRect(5, 4, 128, 50), true);
    Label15 = label(afterinstallframe, "Label15", onlyText, QRect(5, 56, 128, 46), true);
    QFont hint = font();
    hint.setPointSize(7);
    for (QLabel *l : {Label14, Label15, Label16, Label17})
        l->setFont(hint);
    // The two hint labels of the installed view and of the medium view both name the setup folder
    // the programs are copied to.
    for (QLabel *l : {Label14, Label16})
        showpath(l, setupFolder, afterText);

    errorlabel = label(this, "errorlabel", QString(), twips(240, 1440, 1815, 735), true);
    errorlabel->setFont(bold);
    errorlabel->setStyleSheet(QStringLiteral("color: #c00000; background: #fff2a8;"));
    thisdirlabel = label(this, "thisdirlabel", QString(), QRect(16, 160, 150, 42), true);
    desktoplabel = label(this, "desktoplabel", QString(), QRect(16, 206, 150, 42), true);
    for (QLabel *l : {thisdirlabel, desktoplabel}) {
        QFont small = font();
        small.setPointSizeF(font().pointSizeF() * 0.85);
        l->setFont(small);
        l->setStyleSheet(QStringLiteral("color: #505050;"));
    }
    envriobutton = button(this, "envriobutton", QStringLiteral("envrio"), QRect(616, 300, tw(615), 22));
    // Placed at -400, -400, outside the window: it takes the keyboard focus without being seen,
    // and focusInEvent, mouseMoveEvent and the end of Form_Load all send the focus back to it.
    Command1 = button(this, "Command1", QStringLiteral("dumfocus"), QRect(-400, -400, 60, 22));
    // At 900, 700 it lies beyond both fixed sizes (786 by 578 at most), so it does not appear
    // inside the window.
    Command2 = button(this, "Command2", QStringLiteral("shortcut"), QRect(900, 700, 60, 22));

    // Its top at 312 pixels and its 225-pixel height fit only within the builder size's 578-pixel
    // height; Form_Load hides it, and it appears only with the builder view.
    usbstickframe = frame("usbstickframe", QStringLiteral("only visible for Brevok itself"),
                          twips(120, 4680, 11415, 3375));
    Label1 = label(usbstickframe, "Label1", QStringLiteral("target"), QRect(8, 22, 60, 16));
    Drivelist = new QComboBox(usbstickframe);
    Drivelist->setObjectName(QStringLiteral("Drivelist"));
    Drivelist->setGeometry(70, 18, 230, 24);
    Label5 = label(usbstickframe, "Label5", QStringLiteral("program"), QRect(8, 50, 60, 16));
    mapcombo = new QComboBox(usbstickframe);
    mapcombo->setObjectName(QStringLiteral("mapcombo"));
    mapcombo->setGeometry(70, 46, 230, 24);
    Label6 = label(usbstickframe, "Label6", QStringLiteral("manuals"), QRect(8, 76, 60, 16));
    manualslist = new QListWidget(usbstickframe);
    manualslist->setObjectName(QStringLiteral("manualslist"));
    manualslist->setGeometry(70, 76, 230, 58);
    Label4 = label(usbstickframe, "Label4", QStringLiteral("extra map"), QRect(8, 140, 60, 16));
    extramaplist = new QListWidget(usbstickframe);
    extramaplist->setObjectName(QStringLiteral("extramaplist"));
    extramaplist->setGeometry(70, 140, 230, 44);
    // With MultiSelection each click toggles an item, and each click also runs viewusbitems(0)
    // again, as the connections below set up.
    for (QListWidget *l : {manualslist, extramaplist})
        l->setSelectionMode(QAbstractItemView::MultiSelection);
    MakeUSBbutton = button(usbstickframe, "MakeUSBbutton", QStringLiteral("make USB stick"), QRect(70, 192, 110, 26));
    customercheck = new QCheckBox(QStringLiteral("doe alsof klant is"), usbstickframe);
    customercheck->setObjectName(QStringLiteral("customercheck"));
    customercheck->setGeometry(190, 194, 120, 22);
    usbcontenttextbox = new QPlainTextEdit(usbstickframe);
    usbcontenttextbox->setObjectName(QStringLiteral("usbcontenttextbox"));
    usbcontenttextbox->setGeometry(312, 18, 440, 200);
    usbcontenttextbox->setLineWrapMode(QPlainTextEdit::NoWrap);
    usbcontenttextbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    connect(installpumpbutton, &QPushButton::clicked, this, &brevokinstallform::installpumpbutton_Click);
    connect(installinjectorbutton, &QPushButton::clicked, this, &brevokinstallform::installinjectorbutton_Click);
    connect(uninstallpumpbutton, &QPushButton::clicked, this, &brevokinstallform::uninstallpumpbutton_Click);
    connect(uninstallinjbutton, &QPushButton::clicked, this, &brevokinstallform::uninstallinjbutton_Click);
    connect(unregdriverbutton, &QPushButton::clicked, this, &brevokinstallform::unregdriverbutton_Click);
    connect(installfromusbbutton, &QPushButton::clicked, this, &brevokinstallform::installfromusbbutton_Click);
    connect(envriobutton, &QPushButton::clicked, this, &brevokinstallform::envriobutton_Click);
    connect(Command2, &QPushButton::clicked, this, &brevokinstallform::copyinjshortcut);
    connect(MakeUSBbutton, &QPushButton::clicked, this, &brevokinstallform::MakeUSBbutton_Click);
    connect(customercheck, &QCheckBox::clicked, this, &brevokinstallform::customercheck_Click);
    connect(mapcombo, &QComboBox::activated, this, &brevokinstallform::mapcombo_Click);
    connect(Drivelist, &QComboBox::activated, this, [this] { viewusbitems(0); });
    connect(manualslist, &QListWidget::itemClicked, this, [this] { viewusbitems(0); });
    connect(extramaplist, &QListWidget::itemClicked, this, [this] { viewusbitems(0); });
}

void brevokinstallform::setWindowSize(const QSize &size)
{
    setFixedSize(size);
}

// The call blocks until the note goes: without details it shows for 4 s while events keep flowing;
// with details it stays until the warning box is closed; either way it is hidden again before
// returning.
void brevokinstallform::showerror(const QString &text, const QString &details)
{
    errorlabel->setText(text);
    QApplication::beep();
    errorlabel->show();
    // With details, the note stays while the box that gives them is open.
    if (details.isEmpty())
        pause(4);
    else
        platform::dialogs().message(details, PrgName, platform::Buttons::Ok, platform::Icon::Warning);
    errorlabel->hide();
}

void brevokinstallform::pause(double aantal)
{
    // Pending events are handled first, so a label just shown is painted before the wait; aantal
    // is in seconds, so 4 becomes 4000 ms.
    QCoreApplication::processEvents();
    platform::clock().wait(qRound(aantal * 1000), true);
}

// True only when the folder's parent passes the check under the base and the folder is then made;
// the making is skipped when the check fails, and why receives the reason from whichever step
// refused.
bool brevokinstallform::makedir(const QString &thisdir, const QString &base, QString *why)
{
    // One folder, in a real folder below the base: never through a link on the way.
    const QString b = base.isEmpty() ? platform::rootFolder() : base;
    const QString folder = QDir::cleanPath(thisdir);
    return installer::isSafeFolder(b, QFileInfo(folder).path(), why)
           && installer::makeSafeFolder(b, folder, nullptr, why);
}

void brevokinstallform::InitEnvironment()
{
    PrgName = QStringLiteral("Brevok Installer");
    // One message for each of the two variables that is unset or empty; start-up goes on after
    // them.
    for (const char *name : {"HOME", "USER"})
        if (qEnvironmentVariableIsEmpty(name))
            platform::dialogs().message(
                QStringLiteral(" Environment variable  '%1'  not found").arg(QLatin1String(name)), PrgName);
    WINDOWSallusersdatamap = withSlash(platform::allUsersStartMenuFolder());
    WINDOWSappdatamap = withSlash(platform::startMenuFolder());
    WINDOWSdir = withSlash(platform::windowsFolder());
    // The desktop records where it lives, so there is nothing to search for.
    WINDOWSdesk = withSlash(platform::desktopFolder());
    showpath(desktoplabel, WINDOWSdesk);
    WINDOWSprogmap = withSlash(platform::programFilesFolder());
    WINDOWSprogmap86 = withSlash(platform::programFilesX86Folder());
    WINDOWSsys32 = withSlash(platform::system32Folder());
    WINDOWSsys64 = withSlash(platform::sysWow64Folder());
    // A system without 32-bit programs has nothing in that folder: search a folder that is not.
    bool programs = false;
    // Only regular files with execute permission that are not links count as programs.
    for (const QFileInfo &fi : QDir(WINDOWSsys64).entryInfoList(QDir::Files | QDir::Executable))
        programs = programs || (!fi.isSymLink() && fi.isFile());
    // Nothing here creates the replacement folder, so Form_Load's hadrel check against
    // WINDOWSsys64 then finds nothing.
    if (!programs)
        WINDOWSsys64 = WINDOWSdir + QStringLiteral("DUMMM/");
    XIMBRELmap = withSlash(QDir(platform::rootFolder()).filePath(QStringLiteral("ximbrel")));
    // Any entry in the ximbrel folder sets EIGENcomputer; this method never clears it, while
    // Form_Load may.
    if (!QDir(XIMBRELmap).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        EIGENcomputer = true;
    // The environment button is 41 pixels wide while EIGENcomputer holds and 9 pixels otherwise,
    // until it is clicked.
    envriobutton->resize(EIGENcomputer ? tw(615) : tw(135), envriobutton->height());
    // The first call records the start folder; later calls, such as the one after the pause form's
    // OK, put currentFolder back to it and so undo a switch to the development folder.
    if (THISWORKDIR.isEmpty())
        THISWORKDIR = currentFolder;
    else
        currentFolder = THISWORKDIR;
    envrioment->fill(*this);
}

void brevokinstallform::Form_Load()
{
    InitEnvironment();
    for (QWidget *w : std::initializer_list<QWidget *>{uninstallpumpframe, installpumpframe, installinjectorframe,
                                                       uninstallinjectframe, usbstickframe, errorlabel,
                                                       installfromusbframe, pauseform, kiesmap, unreglabel,
                                                       unregdriverbutton})
        w->hide();
    afterinstallframe->show();
    if (UninstallFailed) {
        unreglabel->show();
        unregdriverbutton->show();
    }
    const QString setupFolder = QDir(platform::rootFolder()).filePath(QStringLiteral("BrevokSetup"));
    const QString devFolder = QDir(platform::rootFolder()).filePath(QStringLiteral("ximbrel/installer"));
    // Reset on each Form_Load, so each run may switch to the development folder once.
    m_devswitches = 0;
    bool mediumview = false;
    for (;;) {   // the decision starts here again after the switch to the development folder
        setWindowSize(customerSize());
        // A folder on a removable medium never gives the builder view, even when the ximbrel
        // folder is filled.
        if (platform::mediumOf(currentFolder))
            EIGENcomputer = false;
        if (IsAlGevraagd)
            EIGENcomputer = false;
        // Asked until the answer is No: IsAlGevraagd then keeps EIGENcomputer off on later rounds
        // and later passes; a Yes leaves it on and the question comes again on the next pass.
        if (EIGENcomputer
            && platform::dialogs().message(QStringLiteral("this is a Brevok computer, do you want to program an USB stick?"),
                                           QLatin1String(ProgramTitle), platform::Buttons::YesNo)
                   == platform::Answer::No) {
            EIGENcomputer = false;
            IsAlGevraagd = true;
        }
        const QString thisdir = currentFolder;
        // Applied after the question, so the question may already have been asked when this switch
        // turns the builder off.
        if (ZetEigenComputerUit)
            EIGENcomputer = false;
        showpath(thisdirlabel, thisdir);
        // Started from the installed setup folder: no medium view, straight to the installed view.
        if (thisdir.compare(QDir::cleanPath(setupFolder), Qt::CaseInsensitive) == 0)
            break;
        if (!platform::mediumOf(thisdir)) {
            if (QFileInfo::exists(QDir(thisdir).filePath(QStringLiteral("BrevokInstall.exe")))) {
                const QFileInfo packages(QDir(thisdir).filePath(QStringLiteral("donotusethis")));
                // isSymLink also catches a link whose target is gone, which exists() alone would
                // miss; once heeftalgecopied is set, this folder no longer leads to the medium
                // view.
                if ((packages.exists() || packages.isSymLink()) && !heeftalgecopied) {
                    USBdrive = withSlash(thisdir);
                    // Long paths are shortened for the caption: for "/media/user/STICK/" (18
                    // characters) it shows "/med...er/STICK/", the first 4 and last 9 characters.
                    const QString s = USBdrive.size() > 15
                                          ? USBdrive.left(4) + QStringLiteral("...") + USBdrive.right(9)
                                          : USBdrive;
                    installfromusbbutton->setText(QStringLiteral("install from ") + s + QStringLiteral(" to this computer"));
                    mediumview = true;
                }
                // The program is here, so the search ends, whether or not the medium view was
                // chosen.
                break;
            }
            // Once a decision: a development folder without the program must not switch again.
            if (m_devswitches == 0 && QFileInfo::exists(QDir(devFolder).filePath(QStringLiteral("BrevokInstall.project")))) {
                ++m_devswitches;
                currentFolder = devFolder;
                EIGENcomputer = true;
                continue;
            }
            // Neither the setup folder, nor the program, nor the development project was found
            // here: the form ends before any frame is shown.
            platform::dialogs().message(QStringLiteral("this program should run from the USB stick directly !!,  abort"),
                                        QLatin1String(ProgramTitle));
            end();
            return;
        }
        // On a medium the drive's root becomes USBdrive, not the folder the program runs from.
        if (!heeftalgecopied) {
            USBdrive = withSlash(platform::mediumOf(thisdir)->rootPath);
            mediumview = true;
        }
        break;
    }
    if (mediumview) {
        afterinstallframe->hide();
        installfromusbframe->move(tw(2640), tw(240));
        installfromusbframe->show();
        filecopybox->clear();
    } else {
        afterinstallframe->show();
        if (EIGENcomputer) {
            // The builder panel and the larger size are added to the installed view, not to the
            // medium view.
            preparebuilder();
            setWindowSize(builderSize());
            viewusbitems(0);
        }
        // Files or folders named monitor*.* in the setup folder decide whether installing the pump
        // software is offered.
        const bool pumpversions = !installer::listPattern(setupFolder + QStringLiteral("/monitor*.*"),
                                                          installer::Entries::FilesAndFolders).isEmpty();
        installpumpframe->move(tw(2640), tw(240));
        afterinstallframe->move(tw(6360), tw(2280));
        // A hadrel in either system folder counts as an installed driver, and the uninstall frame
        // takes the place of the install frame.
        if (QFileInfo::exists(WINDOWSsys32 + QStringLiteral("hadrel"))
            || QFileInfo::exists(WINDOWSsys64 + QStringLiteral("hadrel"))) {
            uninstallpumpframe->move(tw(2640), tw(240));
            uninstallpumpframe->show();
            // An uninstall that failed (its removal program could not be checked, for one) leaves
            // the software in place: a new setup, offered beside it, writes a removal log that
            // names the removal program it puts in place, so that the next uninstall can start it.
            if (UninstallFailed && pumpversions) {
                installpumpframe->move(tw(5025), tw(1995));
                afterinstallframe->move(tw(7440), tw(1995));
                installpumpframe->show();
            }
        } else {
            uninstallpumpframe->hide();
            if (pumpversions)
                installpumpframe->show();
        }
        // The same rule for the injector: an installed J70monitor offers uninstalling it, and
        // otherwise control files in the setup folder offer the install.
        if (QFileInfo::exists(WINDOWSprogmap + QStringLiteral("BrevokJ70monitor/J70monitor"))
            || QFileInfo::exists(WINDOWSprogmap86 + QStringLiteral("BrevokJ70monitor/J70monitor"))) {
            uninstallinjectframe->show();
        } else if (!installer::listPattern(setupFolder + QStringLiteral("/*control*.*"),
                                           installer::Entries::FilesAndFolders).isEmpty()) {
            installinjectorframe->show();
        }
    }
    Command1->setFocus();
}

void brevokinstallform::end()
{
    // ended is set before the windows are hidden; the quit itself comes later, through the event
    // loop.
    ended = true;
    hide();
    envrioment->hide();
    if (endprogram)
        endprogram();
}

bool brevokinstallform::Form_Unload()
{
    // Closing is refused while the pause form is open; builder choices are saved only when the
    // USB-stick panel was shown.
    if (pauseform->isVisible())
        return false;
    if (EIGENcomputer && !usbstickframe->isHidden())
        savechoices();
    return true;
}

void brevokinstallform::closeEvent(QCloseEvent *event)
{
    // A refused close leaves the window open and end() is not reached.
    if (!Form_Unload()) {
        event->ignore();
        return;
    }
    event->accept();
    end();
}

void brevokinstallform::focusInEvent(QFocusEvent *)
{
    Command1->setFocus();
}

void brevokinstallform::mouseMoveEvent(QMouseEvent *)
{
    // With mouse tracking on from the constructor, each move over this form hands activation and
    // focus to an open pause or kiesmap form, and otherwise back to Command1, so keys do not reach
    // this form's buttons.
    if (pauseform->isVisible())
        pauseform->activateWindow(), pauseform->OKbutton->setFocus();
    else if (kiesmap->isVisible())
        kiesmap->activateWindow(), kiesmap->Filelisttt->setFocus();
    else
        Command1->setFocus();
}

void brevokinstallform::envriobutton_Click()
{
    // The first click widens the button to its full 41 pixels; each click toggles the environment
    // window, placed at 666, 133.
    envriobutton->resize(tw(615), envriobutton->height());
    envrioment->move(tw(10000), tw(2000));
    envrioment->setVisible(!envrioment->isVisible());
}
