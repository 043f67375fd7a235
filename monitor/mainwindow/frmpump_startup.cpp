// Start-up, start over and shutdown of the monitor.
#include "frmpump.h"

#include "commporttestform.h"
#include "mainwindowtexts.h"
#include "neighbours.h"
#include "services.h"

#include "busyform.h"
#include "userpassword.h"

#include "afterpass.h"
#include "commands.h"
#include "conversions.h"
#include "sharedstate.h"
#include "startpaths.h"

#include "paths.h"
#include "windowplace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

namespace mainwindow {

namespace {

// The main window's top edge: clear of the driver's status window (its bottom at 1300 twips).
constexpr int MainWindowTopTwips = 1400;

QString dataPath(const QString &name)
{
    return platform::fromWindowsPath(QStringLiteral("c:\\BrevokLN2pump\\") + name);
}

// The date of the program file (year-month-day, the part before the first blank of its
// time), or "no date".
QString datetext()
{
    const QFileInfo program(QStringLiteral("kaliver"));
    if (!program.exists())
        return QStringLiteral("no date");
    const QString text = program.lastModified().toString(Qt::ISODate).replace(QLatin1Char('T'), QLatin1Char(' '));
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return (blank >= 0 ? text.left(blank) : text).trimmed();
}

// Record 1 of the port file: the COM port number minus one; 0 without the file.
qint16 portfilevalue()
{
    QFile f(dataPath(QStringLiteral("Breport.sys")));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray record = f.read(2);
    if (record.size() != 2)
        return 0;
    return qFromLittleEndian<qint16>(record.constData());
}

std::function<void(int)> &programEnd()
{
    static std::function<void(int)> end;
    return end;
}

} // namespace

void unloadallforms()
{
    core::SharedState &s = core::shared();
    const auto unload = [&](const char *name) { s.forms.unload(QString::fromLatin1(name)); };
    unload("Mastertimerform");
    unload("bootloadform");
    s.tools.keepcalibrateform = 0;
    for (const char *name : {"calibrateform", "commporttestform", "facsetform", "firmwareupdateform", "GraphicsForm2",
                             "opvoerform", "PIDform", "PIDinfoform", "pswform", "sensordelayform", "service",
                             "updatefirmwareform", "updatelogform", "braskoform"})
        unload(name);
    unload("Mastertimerform");
}

void setProgramEnd(std::function<void(int)> end)
{
    programEnd() = std::move(end);
}

void frmPump::Form_Load()
{
    core::SharedState &s = core::shared();
    core::LinkState &l = s.link;
    const auto failed = [this] { box(QStringLiteral("error in formload"), Kaliver); };
    const auto linkflags = [&] {
        l.nopump = true;
        l.blockpumpcommands = true;
        l.linknotready = true;
        l.pumpinitialised = false;
        s.live.pumpingflag = 0;
        s.live.sleepingflag = 1;
    };

    s.display.versiontext = QStringLiteral("for ver. 7.36-") + QStringLiteral("8.63") + QLatin1Char(' ') + datetext();
    core::initpaths();
    l.startupdone = false;
    s.forms.touch(QStringLiteral("Mastertimerform"));
    // Below the driver's status window, which stands at the screen's top left (top 100 twips,
    // 1200 high) and comes to the front at each change of its state: at top 350 it would lie on
    // the "Pump status" lines. Placed once: a load that makes the link again (a driver
    // restarted, the restart after a pump reset) leaves it where the user has it.
    if (!m_placed) {
        m_placed = true;
        move(twips(300), twips(MainWindowTopTwips));
    }
    linkflags();
    s.paths.returndir = s.paths.startdir;

    {
        const QSignalBlocker quiet(comportbox);
        comportbox->clear();
        for (int port = 1; port <= 16; ++port)
            comportbox->addItem(QLatin1Char(' ') + QString::number(port));
        s.frmPump.comportbox = qint16(comportbox->currentIndex() + 1);
    }
    maakdemappen();
    if (!QFile::exists(QStringLiteral("KV_systemspecs.sys"))) {
        box(QStringLiteral("KV_systemspecs.sys file not found here\r\nprogram should start from ")
                + s.paths.programfilesx86dir + QStringLiteral("BrevokKaliver"),
            Kaliver);
    }
    const qint16 portindex = portfilevalue();
    if (QFile::exists(dataPath(QStringLiteral("settings1.sys"))) && QFile::exists(dataPath(QStringLiteral("settings2.sys")))) {
        m_panel.setVisible(QStringLiteral("settingbutton(1)"), true);
        m_panel.setVisible(QStringLiteral("settingbutton(2)"), true);
    }
    if (portindex >= 0 && portindex <= 15)
        selectcomport(portindex + 1);
    else
        failed();

    s.frmPump.manuf = QStringLiteral("Brevok ");
    const QString caption = QStringLiteral("Brevok Monitor Program LN2 control systems  ") + s.display.versiontext;
    setWindowTitle(s.frmPump.manuf + caption.mid(6));
    l.startingup = true;

    s.display.colourlightred = core::rgb(255, 128, 128);
    s.display.formbackcolour = core::rgb(palette().window().color().red(), palette().window().color().green(),
                                         palette().window().color().blue());
    s.display.degreesign = QString(QChar(176));
    // The password file at once: a reload must not leave the guarded settings open meanwhile.
    s.password.userpassword.clear();
    core::loaduserpassword();
    core::initdisplaytables();
    s.pump.mediumtype = 255;
    s.display.barpa1max = 313;
    s.display.barpa1min = 123;
    s.display.barpa0max = 656;
    s.service.BarPA0.min = 184.5;
    s.service.BarPA1.min = s.display.barpa1min;
    s.live.pressurescale = 1;
    s.display.mainbarmin = 82;
    s.display.mainbarmax = 517;
    s.display.extrabarmin = 82;
    s.display.extrabarmax = 517;
    const auto range = [this](const char *bar, double min, double max) {
        m_panel.setMin(QLatin1String(bar), min);
        m_panel.setMax(QLatin1String(bar), max);
    };
    range("BarMain", 82, s.display.mainbarmax);
    range("BarExtra", s.display.extrabarmin, s.display.extrabarmax);
    range("BarPOTm", s.display.mainbarmin, s.display.mainbarmax);
    range("BarPA8", s.display.mainbarmin, s.display.mainbarmax);
    s.service.BarPA0.max = s.display.barpa0max;
    s.service.BarPA1.max = s.display.barpa1max;
    for (const char *bar : {"BarPA4", "BarPA5", "BarPA5direct", "BarPA6"})
        range(bar, 0, 1024);
    s.frmPump.PUMPINGMOODE = 255;
    s.frmPump.OpvoerhoogteOffset = -10;
    togglevalve();
    s.tools.ramromcommand = QStringLiteral("test");
    hideextflowinput();
    hideextheater();
    hideexttempinput();
    linkflags();
    if (PIDformBase *pid = PIDform())
        pid->Option1sec_Click();
    startopnieuwop();
}

void frmPump::startopnieuwop()
{
    core::SharedState &s = core::shared();
    core::LinkState &l = s.link;
    // Boxes and jobs of the timed work wait for its end.
    const core::StartupHold running;
    // Lowered once the fetch is over, and on every other way out.
    const core::CommandsBlocked blocked(core::CommandsBlocked::Then::Lower);
    int bootloaderpasses = 0;
    for (;;) {
        l.startupdone = false;
        l.nopump = true;
        l.blockpumpcommands = true;
        l.pumpinitialised = false;
        l.linknotready = true;
        s.live.pumpingflag = 0;
        s.live.sleepingflag = 1;
        s.frmPump.replywindowticks = 0;
        DriverInit();
        if (!s.pump.pumpinfostring.contains(QStringLiteral("Bootloader")))
            break;
        // Kept in its bootloader at this start, the pump is not asked about again.
        if (bootloaderpasses >= 2 || bootloaderkept) {
            // A pump that stays in its bootloader: the monitor goes on without it.
            DriverDisconnect();
            s.pump.pumpinfostring = QStringLiteral("----");
            m_panel.setVisible(QStringLiteral("comportbox"), false);
            if (commporttestform *log = porttest())
                log->textadd(QStringLiteral("\r\npump stays in bootloader mode, start without pump\r\n"));
            break;
        }
        ++bootloaderpasses;
        checkbootloader();
    }

    const QString &info = s.pump.pumpinfostring;
    if (!info.contains(QStringLiteral("pump"))) {
        commporttestform *log = porttest();
        if (s.paths.orvekcomputer && log)
            commporttestform::log().setText(QStringLiteral("orvek workstation"));
        else if (s.paths.braskocomputer && log)
            commporttestform::log().setText(QStringLiteral("brasko workstation"));
        else if (!info.contains(QStringLiteral("---")) && !info.isEmpty())
            box(QStringLiteral("wrong pumpinfostring = ") + info);
        // An empty text is one not read yet (the pump linked anew as the driver switched ports):
        // it is taken once the pump sends it, and says nothing wrong.
    }
    if (!l.nopump) {
        if (QFile::exists(dataPath(QStringLiteral("debugdriver.sys")))) {
            s.facsetform.driverdebugmode = false;
            if (FacsetformBase *f = facsetform())
                f->debugbutton_Click();
        }
        if (commporttestform *log = porttest())
            log->waitforparameters();
    }
    l.blockpumpcommands = false;
    showbusybox(QStringLiteral("checking bootloader files"), porttest());
    if (FirmwareupdateformBase *f = firmwareupdateform())
        f->maakcalbrsysfile();
    if (s.tools.busyformloaded)
        core::busyformunload();
    if (commporttestform *log = porttest())
        log->hide();
    core::enableforms();
    // The viewer's filters, through its state (the viewer is loaded for it).
    if (GraphicsForm2()) {
        s.GraphicsForm2.showfilters(false);
        s.GraphicsForm2.tickfilter(core::GraphicsForm2State::Filter::M00R00, true);
    }
    l.startingup = false;
    runFormLoad<GraphicsForm2Base>(QStringLiteral("GraphicsForm2"));
    s.tools.keepcalibrateform = 1;
    core::loaduserpassword();
    if (l.nopump) {
        if (GraphicsForm2())
            s.GraphicsForm2.showfilters(true);
        m_panel.setBackColour(QStringLiteral("Text3"), 0xF0);
        m_panel.setText(QStringLiteral("Text3"), QStringLiteral("no pump, only dataview is available\r\nand AVR programmer"));
    }
    m_panel.setVisible(QStringLiteral("Servicebutton"), true);
    m_panel.setVisible(QStringLiteral("busyframe"), false);
    show();
    // The workstation boxes follow the markers, through the calibration window's state.
    if (calibrateform()) {
        using Workstation = core::CalibrateformState::Workstation;
        s.calibrateform.setworkstation(Workstation::Orvek, s.paths.orvekcomputer);
        s.calibrateform.setworkstation(Workstation::Brasko, s.paths.braskocomputer);
    }
    l.startupdone = true;
    afterstartup();
}

void frmPump::freshstart()
{
    hide();
    startopnieuwop();
    core::restoreforms();
    show();
    platform::bringtofront(this);
}

void frmPump::resetinitvalues()
{
    core::SharedState &s = core::shared();
    s.pump.firmwareversion = 0;
    // The next pump may be another: what the gate hid for this one is not kept for it.
    ++s.pump.gatelink;
    s.live.pressensheightcal = 0;
    s.frmPump.PUMPINGMOODE = 255;
    s.pump.serialletter.clear();
    s.frmPump.OpvoerhoogteOffset = -10;
    // The calibration window's value: clearing it loads that window (shown when it is kept).
    s.forms.touch(QStringLiteral("calibrateform"));
    s.calibrateform.pressensHcalibration = 0;
    s.pump.mediumtype = 255;
    m_panel.setText(QStringLiteral("feedingheightlabel"), QStringLiteral("?"));
    s.frmPump.pressensheightcalread = false;
    s.frmPump.pressensHcalibrationread = false;
    s.frmPump.feedingheightread = false;
}

void frmPump::maakdemappen()
{
    core::SharedState &s = core::shared();
    const QString ximbrel = QDir::fromNativeSeparators(platform::fromWindowsPath(QStringLiteral("C:\\ximbrel\\monitor")));
    if (!s.paths.startdir.contains(ximbrel)) {
        for (const char *folder : {"c:\\BrevokLN2pump", "c:\\BrevokLN2pump\\PumpDataFiles", "c:\\BrevokLN2pump\\avrdude"})
            QDir().mkdir(platform::fromWindowsPath(QString::fromLatin1(folder)));
    }
    s.paths.avrdudedir = platform::fromWindowsPath(QStringLiteral("c:\\BrevokLN2pump\\avrdude\\"));
    if (!s.paths.avrdudedir.endsWith(QLatin1Char('/')))
        s.paths.avrdudedir += QLatin1Char('/');
}

void frmPump::Form_Terminate()
{
    core::SharedState &s = core::shared();
    QDir::setCurrent(s.paths.startdir);
    DriverDisconnect();
    if (s.frmPump.testdriverwasfalse) {
        box(QStringLiteral("Do not forget to close the errorwindow of hadrel.exe, if this is on screen, or in the taskbar below"),
            Kaliver);
    }
    s.link.closingdown = true;
    unloadallforms();
    if (programEnd()) {
        programEnd()(0);
        return;
    }
    // At once: no further handler runs. The connector's release has been answered by the
    // driver already.
    std::fflush(nullptr);
    std::_Exit(0);
}

void frmPump::Form_Resize()
{
    const Qt::WindowStates state = windowState();
    if (state & Qt::WindowMaximized) {
        setWindowState(state & ~Qt::WindowMaximized);
    } else if (state & Qt::WindowMinimized) {
        if (!m_minimised) {
            m_minimised = true;
            core::hideforms();
        }
    } else if (m_minimised) {
        // Back from the task bar: the windows that were open come back.
        m_minimised = false;
        core::restoreforms();
    }
}

void frmPump::autorecordcheck_Click()
{
    if (autorecordcheck->isChecked()) {
        // Ticked again: a start that fails says so again.
        core::shared().recording.autostartwarned = false;
        return;
    }
    core::shared().recording.select(core::RecordingState::Option::Stop);
}

void frmPump::lastmodelgone(bool datalog)
{
    core::SharedState &s = core::shared();
    // Its "datalog" box is back to the design (a model that records by itself ticks it again),
    // cleared as the user clears it: the recording it started ends, and so does a recording of
    // the PID window, whose file is the last pump's.
    if (datalog)
        s.recording.select(core::RecordingState::Option::Stop);
    if (s.PIDform.pidrecording) {
        if (PIDformBase *pid = PIDform())
            pid->recordbutton_Click();
    }
}

} // namespace mainwindow
