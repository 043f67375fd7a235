// The AVR programmer window: its controls, load and unload, log, the file-set selection and the
// avrdude runs it judges. The upgrade itself is in avrupgrade.cpp.
#include "updatefirmwareform.h"

#include "bootloadform.h"
#include "firmwarestate.h"
#include "firmwareupdateform.h"
#include "programmerport.h"
#include "firmwarewindows.h"
#include "updatelogform.h"

#include "frmpump.h"

#include "busyform.h"
#include "coreevents.h"
#include "sharedstate.h"
#include "startpaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace firmware {

namespace {

using mainwindow::twips;

// Creates a W with a caption as a child of parent, so Qt deletes it with the window; the place is
// in absolute pixels, as the window uses no layout.
template <class W>
W *placedcontrol(QWidget *parent, const char *name, const QString &caption, int x, int y, int w, int h)
{
    auto *c = new W(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, h);
    return c;
}

QPlainTextEdit *logbox(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(x, y, w, h);
    box->setReadOnly(true);
    return box;
}

// True when the folder holds at least one regular file; a folder that does not exist gives an
// empty list, so false.
bool folderhasfiles(const QString &folder)
{
    return !QDir(folder).entryList(QDir::Files).isEmpty();
}

} // namespace

// The header declares m_log after the control pointers, so Text1 already exists when m_log is
// built around it, with the shared programmerlog as its store.
updatefirmwareform::updatefirmwareform(QWidget *parent)
    : UpdatefirmwareformBase(parent),
      skipcalcheck(placedcontrol<QCheckBox>(this, "skipcalcheck", QStringLiteral("skip calibr."), 300, 40, 120, 20)),
      pausecheck(placedcontrol<QCheckBox>(this, "pausecheck", QStringLiteral("pauses ON"), 300, 62, 120, 20)),
      logshowcheck(placedcontrol<QCheckBox>(this, "logshowcheck", QStringLiteral("show logform"), 300, 84, 120, 20)),
      startbutton(placedcontrol<QPushButton>(this, "startbutton", QStringLiteral("Start"), 8, 40, 110, 34)),
      filebox(logbox(this, "filebox", 8, 106, 412, 84)),
      padbox(new QLineEdit(this)),
      Text1(logbox(this, "Text1", 8, 198, 412, 250)),
      Label2(placedcontrol<QLabel>(this, "Label2", QStringLiteral(" 7 files"), 8, 84, 120, 18)),
      Label1(placedcontrol<QLabel>(this, "Label1", QStringLiteral("path"), 8, 10, 40, 20)),
      m_log(Text1, core::shared().production.programmerlog)
{
    setWindowTitle(QStringLiteral("updatefirmware with AVR programmer"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The form's outer 6540 x 7320 twips less its border and caption.
    setFixedSize(twips(6420), twips(6840));
    padbox->setObjectName(QStringLiteral("padbox"));
    padbox->setGeometry(52, 8, 368, 24);
    padbox->setReadOnly(true);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(startbutton, &QPushButton::clicked, this, [this] { startbutton_Click(); });
    // The Start button follows the firmware sequence: disabled while any sequence runs, enabled
    // when it ends.
    connect(&sequencesignal(), &SequenceSignal::changed, this, [this](bool running) { startbutton->setEnabled(!running); });
    connect(&core::shared().events, &core::CoreEvents::firmwarefolders, this,
            [this] { padbox->setText(core::shared().production.programmerpadbox); });
    designstate();
}

// Resets the controls to their starting values, at construction and after every unload, so a
// reload starts clean; it also writes "---" into the shared programmerpadbox.
void updatefirmwareform::designstate()
{
    skipcalcheck->setChecked(false);
    pausecheck->setChecked(true);
    logshowcheck->setChecked(true);
    filebox->setPlainText(QStringLiteral("....  ....\n....  ....\n....  ....\n....  ...."));
    core::shared().production.programmerpadbox = QStringLiteral("---");
    padbox->setText(core::shared().production.programmerpadbox);
    m_log.setText(QStringLiteral("upgrade firmware\r\n"));
    startbutton->setEnabled(!sequencerunning());
}

void updatefirmwareform::Form_Load()
{
    if (const core::Form *main = core::shared().forms.loaded(QStringLiteral("frmPump")))
        setWindowIcon(main->windowIcon());
    move(twips(200), twips(200));
    // Each load replaces the "upgrade firmware" text that designstate left with upgradewindowtext.
    setlog(upgradewindowtext());
}

void updatefirmwareform::Form_Unload()
{
    core::SharedState &s = core::shared();
    // While the monitor closes down, the start directory is not restored and the forms are not
    // enabled again; designstate still runs.
    if (!s.link.closingdown)
        Form_Terminate();
    designstate();
}

void updatefirmwareform::Form_Terminate()
{
    // The file-set selection leaves the firmware folder current, so the start directory is made
    // current again.
    QDir::setCurrent(core::shared().paths.startdir);
    core::enableforms();
    enableupgradebutton();
}

void updatefirmwareform::closeEvent(QCloseEvent *event)
{
    // A sequence under way (the upgrade, or the production run in this window) is not left
    // half done from the window: it runs to its own end, through questions that lead out.
    event->ignore();
    if (!sequencerunning())
        core::shared().forms.unload(objectName());
}

void updatefirmwareform::setlog(const QString &text)
{
    m_log.setText(text);
}

void updatefirmwareform::setskipcalibration(bool on)
{
    skipcalcheck->setChecked(on);
}

void updatefirmwareform::textadd(const QString &display)
{
    m_log.textadd(display);
}

void updatefirmwareform::line(const QString &text)
{
    m_log.line(text);
}

platform::Answer updatefirmwareform::box(const QString &text, platform::Buttons buttons)
{
    // Every message box and input prompt raises m_boxes.
    ++m_boxes;
    return platform::dialogs().message(text, QStringLiteral("Kaliver"), buttons);
}

std::optional<QString> updatefirmwareform::input(const QString &prompt)
{
    ++m_boxes;
    return platform::dialogs().input(prompt, QStringLiteral("Kaliver"));
}

void updatefirmwareform::repairport(int &portisok)
{
    // Without a bootload window nothing is done, and portisok keeps the caller's value.
    if (bootloadform *loader = bootloadwindow())
        loader->commands().repairport(portisok);
}

void updatefirmwareform::haalfilenamenenextract(int moode, const QString &pakfile)
{
    const QString folder = firmwarefolder();
    // A temporary selector works on the shared file set. The folder becomes current only when it
    // holds files afterwards, so a failed extract leaves the current directory alone.
    FileSetSelector(firmwarestate().set, folder, &m_log, firmwarelog(4), filesethooks())
        .haalfilenamenenextract(moode, pakfile);
    if (folderhasfiles(folder))
        QDir::setCurrent(folder);
}

void updatefirmwareform::haalfilenamenEEN()
{
    core::SharedState &s = core::shared();
    s.paths.returndir = s.paths.startdir;
    const QString folder = firmwarefolder();
    FileSetSelector(firmwarestate().set, folder, &m_log, firmwarelog(4), filesethooks())
        .haalfilenamenEEN(s.pump.firmwareversioncopy);
    if (folderhasfiles(folder))
        QDir::setCurrent(folder);
}

QString updatefirmwareform::sernr() const
{
    return firmwarestate().set.sernr;
}

int updatefirmwareform::runavrdude(AvrdudeRun run)
{
    return runavrdude(run, firmwarestate().set);
}

int updatefirmwareform::runavrdude(AvrdudeRun run, const FileSet &set)
{
    return judgedrun(run, set, nullptr);
}

std::optional<QByteArray> updatefirmwareform::readchipidentity(QString *why)
{
    // The old read-back goes first, so a file left from an earlier run is never taken as this
    // run's result.
    const QString readback = firmwarefile(QStringLiteral("eepromread.hex"));
    QFile::remove(readback);
    QString told;
    if (judgedrun(AvrdudeRun::EepromRead, firmwarestate().set, &told) != 0) {
        if (why)
            *why = told.trimmed().isEmpty() ? QStringLiteral("avrdude could not read it") : told.trimmed();
        return std::nullopt;
    }
    return readbackIdentity(readback, why);
}

int updatefirmwareform::judgedrun(AvrdudeRun run, const FileSet &set, QString *told)
{
    // judgedrun can be reached again while a run is being judged, since events are passed during
    // it; such a call is refused with 1 and starts nothing.
    if (m_judging) {
        line(QStringLiteral("avrdude is still running, run refused"));
        if (told)
            *told = QStringLiteral("avrdude is still running");
        return 1;
    }
    m_judging = true;
    // Lowers m_judging on every way out, the refusal at the port included.
    const auto lowered = qScopeGuard([this] { m_judging = false; });
    const core::ProductionState &p = core::shared().production;
    const AvrdudeFiles files{set.hexfilename, set.ThisEEpromfile, set.fusehfilename, set.fuselfilename, set.lockfilename};
    int verdict = 1;
    // Reset first, so a refused port leaves it false.
    m_started = false;
    // The programmer's device is ours from before avrdude starts until it has ended.
    const ProgrammerPortHold programmerport(p.avrport);
    if (!programmerport.ok()) {
        line(programmerport.refusal());
        if (told)
            *told = programmerport.refusal();
    } else if (m_runhook) {
        verdict = m_runhook(run, files);
        // A hook's run counts as started, whatever it returns.
        m_started = true;
    } else {
        AvrdudeRunner::Ui ui;
        if (told) {
            // Quiet run: only tell is set, so the runner gets no progress log, log viewer, pause
            // or beep.
            ui.tell = [told](const QString &text) { *told = text; };
        } else {
            // The log viewer loaded, so that it shows its log as avrdude writes it.
            core::shared().forms.touch(QStringLiteral("updatelogform"));
            // One viewer log for the program's whole life; its lambda fetches the shared updatelog
            // each time it is used.
            static StateLog viewerlog([]() -> core::LogText & { return core::shared().production.updatelog; });
            ui.progress = &m_log;
            ui.logView = &viewerlog;
            ui.showLogView = [] {
                if (core::Form *v = core::shared().forms.touch(QStringLiteral("updatelogform")))
                    v->show();
            };
            // The boxes are read when the runner asks, so ticking one during a run takes effect
            // for the rest of it.
            ui.showLog = [this] { return logshowcheck->isChecked(); };
            ui.pauses = [this] { return pausecheck->isChecked(); };
            ui.beep = [] {
                // Only a QApplication can beep; under a plain QCoreApplication the beep is
                // skipped.
                if (qobject_cast<QApplication *>(QCoreApplication::instance()))
                    QApplication::beep();
            };
        }
        AvrdudeRunner runner(firmwarefolder(), ui);
        verdict = runner.run(run, p.avrprogrammer, p.avrport, files);
        m_started = runner.started();
        // What avrdude met, for a run that shows no log: its first error line, else the
        // judgement's word.
        if (told && verdict != 0) {
            QFile log(firmwarefile(QStringLiteral("logfile.txt")));
            // A missing or unreadable logfile.txt leaves told as the runner's own word.
            const QString error = log.open(QIODevice::ReadOnly) ? firstErrorLine(log.readAll()) : QString();
            if (!error.isEmpty())
                *told = error;
        }
    }
    return verdict;
}

} // namespace firmware
