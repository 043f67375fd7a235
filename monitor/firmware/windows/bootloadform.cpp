// The bootload window: its controls, load and unload, log, and the routines the upgrade runs on
// its line. The upgrade itself is in bootloadupgrade.cpp.
#include "bootloadform.h"

#include "bootline.h"
#include "calibrationlist.h"
#include "firmwaresettings.h"
#include "firmwarestate.h"
#include "firmwarewindows.h"

#include "frmpump.h"
#include "neighbours.h"

#include "commands.h"
#include "coreevents.h"
#include "sharedstate.h"
#include "startpaths.h"

#include "dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace firmware {

namespace {

using mainwindow::twips;

// Builds a captioned child widget at a fixed pixel rectangle; W must take (caption, parent) in its
// constructor, as QLabel, QPushButton and QCheckBox do, and the parent owns and deletes it.
template <class W>
W *control(QWidget *parent, const char *name, const QString &caption, int x, int y, int w, int h)
{
    auto *c = new W(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, h);
    return c;
}

// Log and file boxes are read-only, so only the form's own code writes to them.
QPlainTextEdit *textbox(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(x, y, w, h);
    box->setReadOnly(true);
    return box;
}

} // namespace

// The member initializers build on each other: m_routedline wraps m_serialline, which is built on
// MSComm1, and m_line points at m_routedline. Every command object made below holds that one
// pointer, so setLine can redirect traffic later without rebuilding them.
bootloadform::bootloadform(QWidget *parent)
    : BootloadformBase(parent),
      Label1(control<QLabel>(this, "Label1", QStringLiteral("path"), 8, 10, 40, 20)),
      padbox(new QLineEdit(this)),
      startbutton(control<QPushButton>(this, "startbutton", QStringLiteral("Start"), 8, 40, 110, 34)),
      Label2(control<QLabel>(this, "Label2", QStringLiteral(" 7 files"), 8, 82, 120, 18)),
      filebox(textbox(this, "filebox", 8, 100, 230, 96)),
      Text1(textbox(this, "Text1", 8, 206, 494, 224)),
      selectstartbutton(control<QPushButton>(this, "selectstartbutton", QStringLiteral("select and START"), 376, 40, 126, 34)),
      eraseCheck(control<QCheckBox>(this, "eraseCheck", QStringLiteral("erase chip"), 248, 82, 136, 20)),
      progflashCheck(control<QCheckBox>(this, "progflashCheck", QStringLiteral("program flash"), 248, 104, 136, 20)),
      verflashCheck(control<QCheckBox>(this, "verflashCheck", QStringLiteral("verify flash"), 248, 126, 136, 20)),
      progeepromCheck(control<QCheckBox>(this, "progeepromCheck", QStringLiteral("program EEprom"), 248, 148, 136, 20)),
      vereepromCheck(control<QCheckBox>(this, "vereepromCheck", QStringLiteral("verify EEprom"), 248, 170, 136, 20)),
      fulltextcheck(control<QCheckBox>(this, "fulltextcheck", QStringLiteral("full text"), 390, 82, 112, 20)),
      skipcalcheck(control<QCheckBox>(this, "skipcalcheck", QStringLiteral("skip calibr."), 390, 104, 112, 20)),
      pausecheck(control<QCheckBox>(this, "pausecheck", QStringLiteral("pauses ON"), 390, 126, 112, 20)),
      logformcheck(control<QCheckBox>(this, "logformcheck", QStringLiteral("show logform"), 390, 148, 112, 20)),
      clrtxtbutton(control<QPushButton>(this, "clrtxtbutton", QStringLiteral("clr txt"), 126, 40, 90, 34)),
      abortbutton(control<QPushButton>(this, "abortbutton", QStringLiteral("Abort"), 224, 40, 90, 34)),
      m_serialline(MSComm1),
      m_routedline(m_serialline),
      m_line(&m_routedline),
      m_log(Text1, core::shared().production.bootloaderlog)
{
    setWindowTitle(QStringLiteral("bootload"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The form's outer 7770 x 7050 twips less its border and caption.
    setFixedSize(twips(7650), twips(6570));
    padbox->setObjectName(QStringLiteral("padbox"));
    // Keeps padbox in step with the shared padbox text each time the folder event fires; passing
    // this as context drops the connection when the form is destroyed.
    connect(&core::shared().events, &core::CoreEvents::firmwarefolders, this,
            [this] { padbox->setText(core::shared().production.bootloaderpadbox); });
    padbox->setGeometry(52, 8, 450, 24);
    padbox->setReadOnly(true);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Order matters: the commands need the line and log, the programmer drives the commands, and
    // the link setup needs both, so each is built after what it uses.
    m_commands = std::make_unique<BootloaderCommands>(*m_line, m_log);
    m_programmer = std::make_unique<BootloaderProgrammer>(*m_commands);
    // The hooks let the link setup block pump traffic and free the serial port from the main pump
    // window, reached only through these lambdas.
    LinkSetup::Hooks hooks;
    hooks.blockPumpCommands = [] { core::shared().link.blockpumpcommands = true; };
    hooks.nopump = [] { return core::shared().link.nopump; };
    hooks.driverDisconnect = [] {
        if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
            main->DriverDisconnect();
    };
    // With no main window there is no driver holding the port, so the wait counts as done and
    // returns true.
    hooks.waitDriverGone = [](int ms) {
        mainwindow::frmPump *main = mainwindow::frmPump::instance();
        return !main || main->waitportfree(ms);
    };
    m_link = std::make_unique<LinkSetup>(*m_line, *m_commands, m_log, std::move(hooks));

    connect(startbutton, &QPushButton::clicked, this, [this] { startbutton_Click(); });
    connect(selectstartbutton, &QPushButton::clicked, this, [this] { selectstartbutton_Click(); });
    connect(clrtxtbutton, &QPushButton::clicked, this, [this] { clrtxtbutton_Click(); });
    // Start stays disabled while a sequence runs, so a second upgrade cannot begin on the same
    // line.
    connect(&sequencesignal(), &SequenceSignal::changed, this, [this](bool running) { startbutton->setEnabled(!running); });
    designstate();
}

bootloadform::~bootloadform() = default;

// Puts every control back to its opening state; it also writes "---" into the shared padbox text,
// so other readers of that value see the reset too.
void bootloadform::designstate()
{
    core::shared().production.bootloaderpadbox = QStringLiteral("---");
    padbox->setText(core::shared().production.bootloaderpadbox);
    startbutton->show();
    filebox->setPlainText(QStringLiteral(".... ....\n.... ....\n.... ....\n.... ...."));
    m_log.setText(QStringLiteral("upgrading firmware\r\n"));
    selectstartbutton->hide();
    // All five program and verify steps, pauses and the log form start ticked; full text and skip
    // calibration start unticked.
    for (QCheckBox *ticked : {eraseCheck, progflashCheck, verflashCheck, progeepromCheck, vereepromCheck, pausecheck,
                              logformcheck})
        ticked->setChecked(true);
    fulltextcheck->setChecked(false);
    skipcalcheck->setChecked(false);
    abortbutton->hide();
    // Clears any select-and-start click left from the last session, so a new run does not see it.
    selectstartclicked = false;
}

void bootloadform::Form_Load()
{
    // The icon is copied only when the pump form is loaded; otherwise the default stays.
    if (const core::Form *main = core::shared().forms.loaded(QStringLiteral("frmPump")))
        setWindowIcon(main->windowIcon());
    startbutton->show();
    move(twips(200), twips(200));
    setlog(upgradewindowtext());
}

// m_passwait is quit first so a pending wait returns before the port closes. While the program is
// closing down, the folder, other forms and upgrade button are left alone.
void bootloadform::Form_Unload()
{
    core::SharedState &s = core::shared();
    if (m_passwait)
        m_passwait->quit();
    if (!s.link.closingdown) {
        QDir::setCurrent(s.paths.startdir);
        core::enableforms();
        enableupgradebutton();
    }
    MSComm1.close();
    designstate();
}

// Same restore as Form_Unload, but done whether or not the program is closing down.
void bootloadform::Form_Terminate()
{
    QDir::setCurrent(core::shared().paths.startdir);
    core::enableforms();
    enableupgradebutton();
}

// Closing always goes through the shared form registry by object name. While a sequence runs, the
// close request does nothing.
void bootloadform::closeEvent(QCloseEvent *event)
{
    // An upgrade under way is not left half done from the window: it runs to its own end.
    event->ignore();
    if (!sequencerunning())
        core::shared().forms.unload(objectName());
}

void bootloadform::setlog(const QString &text)
{
    m_log.setText(text);
}

void bootloadform::textadd(const QString &display)
{
    m_log.textadd(display);
}

void bootloadform::line(const QString &text)
{
    m_log.line(text);
}

// Every message and prompt from the upgrade uses the shared dialogs with the same window title.
platform::Answer bootloadform::box(const QString &text, platform::Buttons buttons)
{
    return platform::dialogs().message(text, QStringLiteral("Kaliver"), buttons);
}

std::optional<QString> bootloadform::input(const QString &prompt)
{
    return platform::dialogs().input(prompt, QStringLiteral("Kaliver"));
}

// Sets the flag the upgrade checks and ends any wait in m_passwait, so a paused upgrade goes on at
// once.
void bootloadform::selectstartbutton_Click()
{
    selectstartclicked = true;
    if (m_passwait)
        m_passwait->quit();
}

void bootloadform::clrtxtbutton_Click()
{
    m_log.setText(QString());
}

// Only the routed line changes target; m_line and the objects holding it keep pointing at
// m_routedline.
void bootloadform::setLine(BootLine *line)
{
    m_routedline.route(line);
}

// Builds the link target from the current settings and reopens the line through the link setup. A
// port number of 0 or less leaves comPort at its default, so the link setup picks the port.
void bootloadform::closeandopen(int &caancel)
{
    LinkSetup::Target target;
    if (core::shared().frmPump.comportbox > 0)
        target.comPort = core::shared().frmPump.comportbox;
    target.devicename = m_set.devicename;
    target.entryValue = settings::bootloaderEntryValue();
    target.unlock = settings::bootloaderUnlock();
    // Full text and the cleared refusals must be set before the reopen, because the reopen itself
    // sends commands.
    m_commands->fulltext = fulltextcheck->isChecked();
    m_commands->clearRefused();
    m_link->closeandopen(caancel, core::shared().link.bootloadermode, target);
    // Writable pages are known only after the link opens, so the programmer gets them here, before
    // any flash write.
    m_programmer->setWritablePages(m_link->writablepages);
}

// A closed line returns an empty result at once without sending anything; refusals are cleared
// first so an earlier one does not taint this read.
std::optional<QByteArray> bootloadform::readidentity()
{
    if (!m_line->isOpen())
        return std::nullopt;
    m_commands->clearRefused();
    return m_commands->quietIdentity(settings::bootloaderUnlock());
}

// Failures are reported through FailedProg, which the command layer sets.
void bootloadform::erasechip(int &FailedProg)
{
    m_commands->erasechip(FailedProg);
}

// Writes the member flash image; verifyflash checks the same image, so both must run against one
// loaded file set.
void bootloadform::putinflash(int &FailedProg)
{
    m_programmer->putinflash(m_flash, FailedProg);
}

bool bootloadform::verifyflash()
{
    return m_programmer->verifyflash(m_flash);
}

// Same pairing for EEPROM: putineeprom and verifyeeprom both use m_eeprom.
void bootloadform::putineeprom(int &FailedProg)
{
    m_programmer->putineeprom(m_eeprom, FailedProg);
}

bool bootloadform::verifyeeprom()
{
    return m_programmer->verifyeeprom(m_eeprom);
}

// Only forwards the screen number and search file to readpumpcalibration and returns its result.
bool bootloadform::maakThisPumpCalibrSysfile(int scherm, const QString &zoekfile)
{
    return readpumpcalibration(scherm, zoekfile);
}

} // namespace firmware
