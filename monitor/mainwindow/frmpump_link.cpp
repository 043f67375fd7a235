// The link to the driver: making, dropping and re-making it, the COM port choice and the
// deferred-action timer.
#include "frmpump.h"

#include "commporttestform.h"
#include "mainwindowtexts.h"
#include "masterscheduler.h"
#include "neighbours.h"

#include "afterpass.h"
#include "commands.h"
#include "corelog.h"
#include "driverlink.h"
#include "gating.h"
#include "pumpdriver.h"
#include "refreshscheduler.h"
#include "sharedstate.h"
#include "startpaths.h"

#include "clock.h"
#include "userinput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <utility>

namespace mainwindow {

namespace {

constexpr int ConnectAttempts = 10;
constexpr int InfoReads = 10;
// How long the information reads wait for a driver that has not answered since a call of theirs
// timed out (a loaded machine): its silence is no answer of the pump's, and counts no read.
constexpr qint64 SilentDriverWaitMs = 20000;
constexpr int PortHandOffMs = 5000;
// A deferred request the driver has not finished after this long is given up.
constexpr double DeferredGiveUpSeconds = 60;
// The switch of a driver started anew to the port the user chose, the same.
constexpr double ChosenPortSwitchSeconds = 10;
// A link lost to a fault is made again this many times in a row, each attempt after this
// pause (the first at once); after them it is tried again after each slow pause, until a link
// stands or the link is taken down on purpose (a firmware window, the port test, the end).
constexpr int RelinkAttempts = 5;
constexpr int RelinkPauseMs = 2000;
constexpr int SlowRelinkPauseMs = 30000;
// While another port is linked than the one the user chose, whether the chosen port's device is
// there is looked at this often; a port whose device stays is asked whether its pump answers
// this seldom.
constexpr int ChosenPortLookMs = 2000;
constexpr double ChosenPortAskSeconds = 10;
// A step of DriverInit whose driver call timed out is tried again this often before its box.
constexpr int TimedOutRetries = 3;

double now()
{
    return double(platform::clock().monotonicMs()) / 1000.0;
}

QString driverinitfailure(int number)
{
    return QStringLiteral("NO COM port found on this computer.\r\n\r\nError ") + QString::number(number)
           + QStringLiteral(" in starting driver\r\n\r\n"
                            "Is there an errorwindow from Hadrel.exe visible in the taskbar below ?, then first close that.\r\n"
                            "(If this error perstists, please close all BREVOK programs,\r\n"
                            "and then check with the system monitor (or: pgrep -l hadrel) if in the "
                            "background the pump driver hadrel is still active.\r\n"
                            "If yes, end it, and then retry to start Kaliver.)");
}

} // namespace

core::PumpDriver *frmPump::gDrv() const
{
    return m_drv && core::shared().driverlink.gDrv == m_drv ? core::driver() : nullptr;
}

void frmPump::selectcomport(int port)
{
    core::FrmPumpState &f = core::shared().frmPump;
    f.BlokComportClick = true;
    comportbox->setCurrentIndex(port >= 1 && port <= 16 ? port - 1 : -1);
    f.comportbox = qint16(comportbox->currentIndex() + 1);
    f.BlokComportClick = false;
    m_shownport = port;
    // The chosen port linked (by the monitor's ask, or by a driver started anew): the box that
    // said it does not answer is closed, open or still waiting to open.
    if (port == m_chosenport && !m_chosenbox.isEmpty())
        core::withdrawbox(std::exchange(m_chosenbox, {}));
}

void frmPump::DriverInit()
{
    core::SharedState &s = core::shared();
    // A failing step: the long box; OK tries the step again, Cancel leaves.
    const auto attempt = [&](const std::function<core::Status()> &step) {
        int retries = 0;
        for (;;) {
            const core::Status done = step();
            if (done.ok())
                return true;
            // A driver slow for a moment is asked again before anybody is.
            if (done.error().number == core::Error::TimedOut && retries++ < TimedOutRetries) {
                core::waitseconds(0.5f);
                continue;
            }
            s.frmPump.testdriverwasfalse = true;
            if (box(driverinitfailure(done.error().number), Kaliver, platform::Buttons::OkCancel) != platform::Answer::Ok)
                return false;
        }
    };

    commporttestform *log = porttest();
    if (log) {
        commporttestform::log().setText(QStringLiteral("starting driver, searching COM port, init..."));
        log->showaslog(QStringLiteral("Brevok Kaliver"));
        if (s.link.bootloadermode)
            log->textadd(QStringLiteral("Bootloading device found"));
    }
    core::waitseconds(0.5f);
    resetinitvalues();
    driverconnect();
    if (s.link.nopump) {
        s.pump.pumpinfostring = QStringLiteral("----");
        m_panel.setVisible(QStringLiteral("comportbox"), false);
        return;
    }
    m_panel.setVisible(QStringLiteral("comportbox"), true);
    qint32 port = 0;
    const bool read = attempt([&]() -> core::Status {
        core::PumpDriver *d = gDrv();
        if (!d)
            return core::Error::noDriver();
        const auto inuse = d->RS232Get(5);
        if (!inuse.ok())
            return inuse.error();
        port = inuse.value().toInt();
        return {};
    });
    if (!read)
        return;
    if (port == 0) {
        box(QStringLiteral(" NO COM port found on this computer.\r\n\r\n !!   start without pump  !!"), Kaliver);
        return;
    }
    if (log) {
        commporttestform::log().setText(port > 0 ? QStringLiteral("driver loaded, on COM: ") + QLatin1Char(' ')
                                                       + QString::number(port) + QStringLiteral(",   init.......\r\n")
                                                 : QStringLiteral("driver loaded, no COM port \r\n"));
    }
    if (m_chosenport > 0 && port != m_chosenport && port != 99) {
        port = linkchosenport(port);
        if (port != m_chosenport && port > 0 && port != 99)
            chosenportaway(port);
    }
    // 99 while the driver recovers a lost USB-serial port: no entry stands for it.
    selectcomport(port);
    if (port == m_chosenport)
        notechosendevice();
}

void frmPump::notechosendevice()
{
    m_chosendevice = PortDevice::now(m_chosenport);
    m_chosenother.clear();
}

PortLook frmPump::lookatchosen()
{
    const PortDevice now = PortDevice::now(m_chosenport);
    const PortLook look = lookat(m_chosendevice, now);
    if (look == PortLook::Other && now.text() != m_chosenother) {
        m_chosenother = now.text();
        // A pseudo-terminal's number handed out anew names the same path.
        const QString which = now.path == m_chosendevice.path
                                  ? QStringLiteral(", opened anew since its pump answered on it")
                                  : QStringLiteral(", not ") + m_chosendevice.text() + QStringLiteral(" its pump answered on");
        const QString text = QStringLiteral("COM: ") + QString::number(m_chosenport) + QStringLiteral(" names another device now (")
                           + now.text() + which + QStringLiteral("): it is not asked");
        qCWarning(lcCore).noquote() << text;
        if (commporttestform *log = porttest())
            log->textadd(QStringLiteral("\r\n") + text + QStringLiteral("\r\n"));
    }
    return look;
}

void frmPump::chosenportaway(int port)
{
    core::SharedState &s = core::shared();
    // Which pump is shown: its port, and its model and serial as its information text has them.
    QString which;
    const QStringList lines = s.pump.pumpinfostring.split(QStringLiteral("\r\n"));
    if (lines.size() > 1 && lines.at(1).size() > 6)
        which = QStringLiteral(" (") + lines.at(1).mid(6).simplified() + QLatin1Char(')');
    const QString text = QStringLiteral("COM: ") + QString::number(m_chosenport) + QStringLiteral(" does not answer: the pump on COM: ")
                       + QString::number(port) + which + QStringLiteral(" is shown.\r\nCOM: ") + QString::number(m_chosenport)
                       + QStringLiteral(" is asked for again until it answers.");
    qCWarning(lcCore).noquote() << QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    if (commporttestform *log = porttest())
        log->textadd(QStringLiteral("\r\n") + text + QStringLiteral("\r\n"));
    // Closed again once the chosen port answers (or another port is chosen).
    m_chosenbox = text;
    box(text, Kaliver);
    m_chosenthere = true;
    m_chosenasked = now();
    m_chosentimer.setInterval(ChosenPortLookMs);
    m_chosentimer.start();
}

void frmPump::chosentimer_Timer()
{
    core::SharedState &s = core::shared();
    if (m_chosenport <= 0 || m_shownport == m_chosenport)
        return;
    m_chosentimer.start();
    const core::LinkState &l = s.link;
    // Only while a link stands and nothing else is under way with the driver.
    if (!gDrv() || l.nopump || l.linknotready || !l.startupdone || l.deferredaction != 0 || core::startuprunning()
        || core::ontimedpath() || m_probe.running())
        return;
    // A port whose device is away is not asked (it is as soon as its device is back); one whose
    // device stays (a pump switched off behind it) now and then. A port that leads to another
    // device than its pump's (another program's terminal on its number) is not asked at all.
    const PortLook look = lookatchosen();
    const bool there = look == PortLook::Same;
    const bool back = there && !m_chosenthere;
    m_chosenthere = there;
    if (!there || (!back && now() - m_chosenasked < ChosenPortAskSeconds))
        return;
    m_chosenasked = now();
    // The monitor asks the port itself: the driver keeps the pump shown, whose values, version
    // and boxes stay, until the chosen port's pump answers. Only then is the driver handed it.
    const int port = m_chosenport;
    m_probe.start(port, m_chosendevice, [this, port](PortProbe::Outcome outcome, const QString &why) {
        if (outcome == PortProbe::Outcome::Other) {
            m_chosenthere = false;
            lookatchosen();
            return;
        }
        if (outcome != PortProbe::Outcome::Answered) {
            qCInfo(lcCore).noquote() << "the port chosen, COM" + QString::number(port) + ", does not answer yet (" + why + ")";
            return;
        }
        core::afterpass([w = QPointer<frmPump>(this), port] {
            if (w)
                w->askchosenport(port);
        });
    });
}

void frmPump::askchosenport(int port)
{
    core::SharedState &s = core::shared();
    const core::LinkState &l = s.link;
    core::PumpDriver *d = gDrv();
    if (port != m_chosenport || m_shownport == m_chosenport || !d || l.nopump || l.linknotready || l.deferredaction != 0
        || core::startuprunning() || lookatchosen() != PortLook::Same)
        return;
    qCInfo(lcCore).noquote() << "the port chosen, COM" + QString::number(port) + ", answers: the driver is handed it";
    // As a pick in the list, but the windows stay as they are.
    core::FrmPumpState &f = s.frmPump;
    f.selectedcomport = qint16(port);
    s.link.blockpumpcommands = true;
    s.link.linknotready = true;
    s.link.nopump = true;
    if (!d->SETCommPort(f.selectedcomport).ok()) {
        s.link.nopump = s.link.blockpumpcommands = s.link.linknotready = false;
        return;
    }
    m_askingchosen = true;
    s.link.deferredaction = 1;
    startVerzetFocustimer(500);
}

int frmPump::linkchosenport(int inuse)
{
    // A driver started anew (the last one killed, or gone) searches from the port of its file
    // and may have linked another pump first (the one it found answering): the link goes to the
    // port the user chose, as a pick in the list does, before the pump's parameters are read.
    core::PumpDriver *d = gDrv();
    if (!d)
        return inuse;
    // Only while it leads to the device its pump answered on: another program's device is not
    // handed to the driver, which would test it.
    if (lookatchosen() != PortLook::Same)
        return inuse;
    qCInfo(lcCore).noquote() << "the driver linked COM" + QString::number(inuse) + ", the port chosen is COM"
                                    + QString::number(m_chosenport) + ": it is handed that port";
    if (commporttestform *log = porttest())
        log->textadd(QStringLiteral("starting driver, searching COM port, COM:") + QString::number(m_chosenport) + QStringLiteral("\r\n"));
    if (!d->SETCommPort(qint16(m_chosenport)).ok())
        return inuse;
    // The driver switches at its next poll tick; asked every 0.2 s, as the deferred-action timer
    // does, for as long as its test of a port may take.
    const double deadline = now() + ChosenPortSwitchSeconds;
    for (;;) {
        core::waitseconds(0.2f);
        if (!(d = gDrv()))
            return inuse;
        bool done = false;
        if (const auto asked = d->isuitsubs(done); asked.ok() && done)
            break;
        if (now() > deadline)
            return inuse;
    }
    const auto port = d->RS232Get(5);
    const auto text = d->PumpInfo();
    if (!port.ok())
        return inuse;
    const int linked = port.value().toInt();
    // The pump linked, its information text as the driver's test of the port read it (the
    // pump on the chosen port, or the one the driver went back to).
    if (text.ok() && text.value().contains(QLatin1String("pump"))) {
        core::shared().pump.pumpinfostring = text.value();
        m_panel.setText(QStringLiteral("PumpInfoBox"), text.value());
    }
    return linked;
}

void frmPump::driverconnect()
{
    core::SharedState &s = core::shared();
    core::SchedulerState &t = s.scheduler;
    commporttestform *log = porttest();
    const auto setlog = [&](const QString &text) {
        if ((log = porttest()))
            commporttestform::log().setText(text);
    };
    t.maintickon = t.dripstaskon = t.valvecloudtaskon = t.timer8taskon = false;
    m_lostduringlink = false;
    if (log)
        log->textadd(QStringLiteral("\r\nloading driverconnector ..."));

    // The new connector first, then the old one let go: a driver that serves a link being
    // made again keeps running and keeps its port.
    std::unique_ptr<DriverConnection> fresh = makeDriverConnection();
    core::Status created = fresh->create();
    if (!created.ok() && created.error().number != core::Error::TimedOut && (m_conn || m_released)) {
        // A driver let go just before may still be leaving the bus; once it has gone, the bus
        // starts a new one.
        releaselink();
        m_released->waitDriverGone(PortHandOffMs);
        created = fresh->create();
    }
    releaselink();
    m_conn = std::move(fresh);
    if (!created.ok()) {
        qCWarning(lcCore).noquote() << "driver connector not created:" << created.error().description;
        // A driver that does not answer (stopped, or still to take an earlier release) is
        // tried again later, and so is any driver while a lost link is being made again or a
        // link the port test took down is made again.
        m_lostduringlink = created.error().number == core::Error::TimedOut || m_relinkwanted || m_restoringlink;
        m_pumpmissing = false;
        droplink();
        return;
    }

    bool linked = false;
    bool nopumpfound = false;
    for (int n = 1; n <= ConnectAttempts && !linked; ++n) {
        setlog(QStringLiteral("starting driver, loading driverconnector ") + QString::number(n));
        if (!m_conn)
            break;
        core::PumpDriver *d = m_conn->kaliver();
        if (!d)
            continue;
        if (m_drv != d) {
            m_drv = d;
            core::attachDriver(d);
            QObject::disconnect(m_ready);
            QObject::disconnect(m_gone);
            QObject::disconnect(m_changed);
            m_ready = connect(d, &core::PumpDriver::PumpReady, this, &frmPump::gDrv_PumpReady);
            m_gone = connect(d, &core::PumpDriver::driverGone, this, &frmPump::driverlost);
            m_changed = connect(d, &core::PumpDriver::pumpChanged, this, &frmPump::pumpchanged);
        }
        auto info = d->PumpInfo();
        for (int read = 1; read < 4 && info.ok() && info.value() == QStringLiteral("----"); ++read) {
            core::waitseconds(1);
            if (!(d = gDrv()))
                break;
            info = d->PumpInfo();
        }
        if (!d || !info.ok())
            continue;
        if (info.value() == QStringLiteral("----")) {
            // The driver found no pump: what each port gave goes into the start-up log.
            const auto why = d->PortSearchReport();
            if (why.ok() && !why.value().isEmpty()) {
                if (commporttestform *log = porttest())
                    log->textadd(QStringLiteral("\r\n") + why.value());
                qCWarning(lcCore).noquote() << QString(why.value()).replace(QStringLiteral("\r\n"), QStringLiteral("\n  "));
            }
            nopumpfound = true;
            break;
        }
        t.maintickon = t.dripstaskon = t.valvecloudtaskon = true;
        core::MasterScheduler::wake();
        s.link.nopump = false;
        s.link.linknotready = false;
        bool on = true;
        if (!d->SetPollsAan(on).ok())
            continue;
        core::waitseconds(0.6f);
        linked = true;
    }
    if (!linked) {
        // The driver went away or stopped answering: not the no-pump mode of a driver that
        // found none. A link the running monitor lost (a line unplugged past the watchdog's
        // port test) is looked for again all the same, slowly, until a pump answers.
        const bool lostlink = m_relinkwanted || (m_restoringlink && m_linkbeforetest);
        m_lostduringlink = !nopumpfound || lostlink;
        m_pumpmissing = nopumpfound && lostlink;
        droplink();
        return;
    }
    m_pumpmissing = false;

    QString &info = s.pump.pumpinfostring;
    info.clear();
    m_textidentity.clear();
    platform::Clock &clock = platform::clock();
    const qint64 silentuntil = clock.monotonicMs() + SilentDriverWaitMs;
    for (int k = 1;; ++k) {
        core::waitseconds(0.2f);
        if (core::PumpDriver *d = gDrv()) {
            const auto text = d->PumpInfo();
            if (text.ok())
                info = text.value();
            else if (d->isUnanswered() && info.isEmpty() && clock.monotonicMs() < silentuntil)
                --k;
        }
        if (k > InfoReads) {
            // Only a text that never came counts as no answer.
            if (info.isEmpty())
                info = QStringLiteral("----");
            m_panel.setText(QStringLiteral("PumpInfoBox"), info);
            break;
        }
        m_panel.setText(QStringLiteral("PumpInfoBox"), info);
        if (!info.isEmpty())
            break;
    }
}

void frmPump::releaselink()
{
    QObject::disconnect(m_ready);
    QObject::disconnect(m_gone);
    QObject::disconnect(m_changed);
    m_infoawaited = m_buildawaited = m_buildasked = false;
    m_infotimer.stop();
    if (core::shared().driverlink.gDrv && core::shared().driverlink.gDrv == m_drv)
        core::detachDriver();
    m_drv = nullptr;
    if (m_conn) {
        m_conn->release();
        m_released = std::move(m_conn);
    }
}

void frmPump::keeptyping()
{
    // The gate may hide the box the user is typing into until the version is read again: its
    // text and the keys typed meanwhile are given to it when it shows, whichever way the pump
    // was forgotten (the line broken, the driver gone, the link dropped).
    if (!m_typingkept || m_typingkept->given())
        m_typingkept = std::make_unique<core::KeptTyping>(true);
}

void frmPump::forgetversion()
{
    keeptyping();
    m_panel.setText(QStringLiteral("sfversielabel"), QString());
    core::forgetfirmware();
}

void frmPump::DriverDisconnect()
{
    // Dropped on purpose (a window takes the port, the program ends, a new start): no new
    // link is made behind the caller's back.
    wantrelink(false);
    droplink();
}

void frmPump::droplink()
{
    core::SharedState &s = core::shared();
    core::LinkState &l = s.link;
    core::SchedulerState &t = s.scheduler;
    const bool versionknown = s.pump.firmwareversion != 0;
    s.live.sleepingflag = 1;
    s.live.pumpingflag = 0;
    l.nopump = true;
    l.blockpumpcommands = true;
    l.linknotready = true;
    t.maintickon = t.dripstaskon = t.valvecloudtaskon = t.timer8taskon = false;
    shownocommunication();
    core::waitseconds(1);
    resetinitvalues();
    releaselink();
    resetinitvalues();
    s.pump.pumpinfostring.clear();
    panel::PanelModel &m = m_panel;
    m.setText(QStringLiteral("PumpInfoBox"), QString());
    if (versionknown)
        forgetversion();
    m.setVisible(QStringLiteral("txtWarning(0)"), false);
    QString sleeping = QStringLiteral("32");
    PStatTxt(sleeping);
    Heater(0);
    m.setText(QStringLiteral("txtSens1"), QString());
    m.setText(QStringLiteral("txtSens2"), QString());
    m.setText(QStringLiteral("txtFlowP"), QStringLiteral("0"));
    m.setText(QStringLiteral("totalflowlabel"), QStringLiteral("0"));
    m.setText(QStringLiteral("txtTemp"), QString());
    s.live.valvecloudphase = 0;
    animatedrips();
}

void frmPump::driverlost()
{
    core::SharedState &s = core::shared();
    if (!s.driverlink.gDrv || s.driverlink.gDrv != m_drv)
        return;
    // Its port is closed and nothing it sent can come any more: the link is down from here,
    // as the first step of DriverDisconnect has it, and the user sees it at once.
    qCInfo(lcCore) << "the link to the driver goes down and is made again";
    core::LinkState &l = s.link;
    core::SchedulerState &t = s.scheduler;
    s.live.sleepingflag = 1;
    s.live.pumpingflag = 0;
    l.nopump = true;
    l.blockpumpcommands = true;
    l.linknotready = true;
    t.maintickon = t.dripstaskon = t.valvecloudtaskon = t.timer8taskon = false;
    shownocommunication();
    // No pump is known without a driver: what its version showed hides until a link reads it.
    if (s.pump.firmwareversion != 0)
        forgetversion();
    wantrelink(true);
    // A start-up that runs now ends first (its end asks again); the job waits for it.
    schedulerelink();
}

void frmPump::wantrelink(bool wanted)
{
    m_relinkwanted = wanted;
    if (!wanted) {
        // The next fault counts its attempts afresh, and is not kept waiting for a slow
        // attempt of this one.
        m_relinkattempts = 0;
        m_slowlogged = false;
        m_pumpmissing = false;
        if (m_relinktimer.isActive()) {
            m_relinktimer.stop();
            m_relinkscheduled = false;
        }
    }
    // Boxes raised meanwhile (a recording that cannot start without a pump, a fetch that gave
    // up) wait until the link stands again or is given up; those that no longer hold by then
    // are dropped.
    core::setrelinking(wanted);
}

void frmPump::schedulerelink()
{
    if (m_relinkscheduled || !m_relinkwanted)
        return;
    // A driver that found no pump is asked again slowly from the start: the quick attempts
    // are for a driver that went away.
    const bool slow = m_relinkattempts >= RelinkAttempts || m_pumpmissing;
    if (slow) {
        if (!m_slowlogged) {
            m_slowlogged = true;
            if (m_pumpmissing) {
                qCWarning(lcCore) << "no pump answers the driver: the monitor goes on without a pump and looks for it again every"
                                  << SlowRelinkPauseMs / 1000 << "s";
            } else {
                qCWarning(lcCore) << "the link to the driver was not made again after" << RelinkAttempts
                                  << "attempts: the monitor goes on without a pump and tries again every"
                                  << SlowRelinkPauseMs / 1000 << "s";
            }
        }
        // Boxes about the pump that waited for the quick attempts come now; the slow ones
        // hold them only while they run.
        core::setrelinking(false);
    }
    m_relinkscheduled = true;
    // Not inside whatever heard the driver go, and outside the scheduler's pass and any
    // start-up (the timer's job waits for them): the restart waits and may raise boxes.
    m_relinktimer.setInterval(slow ? SlowRelinkPauseMs : m_relinkattempts == 0 ? 0 : RelinkPauseMs);
    m_relinktimer.start();
}

void frmPump::relinktimer_Timer()
{
    core::afterpass([w = QPointer<frmPump>(this)] {
        if (w)
            w->relink();
    });
}

void frmPump::relink()
{
    core::SharedState &s = core::shared();
    m_relinkscheduled = false;
    // Dropped on purpose meanwhile (a firmware window, the port test, the end), or made again
    // by another start.
    if (!m_relinkwanted)
        return;
    if (!s.link.nopump && gDrv()) {
        wantrelink(false);
        return;
    }
    // The driver has not taken the release of the last link yet (it is stopped): a new
    // connector at it could be answered just before it ends. Once it runs again or has gone,
    // the attempt follows; the wait costs none of the attempts.
    if (!m_released)
        m_released = makeDriverConnection();
    if (m_released->driverUnsettled()) {
        if (!m_settled) {
            qCInfo(lcCore) << "the driver has not answered the release of the last link: waiting for it";
            m_settled = m_released->whenSettled(this, [this] {
                QObject::disconnect(m_settled);
                m_settled = {};
                schedulerelink();
            });
        }
        if (m_settled)
            return;
    }
    ++m_relinkattempts;
    core::setrelinking(true);
    if (s.link.deferredaction == 1) {
        // A port change waited for this driver: it ends here, the windows it hid come back.
        VerzetFocustimer.stop();
        s.link.deferredaction = 0;
        if (!std::exchange(m_askingchosen, false))
            core::restoreforms();
    }
    // Nobody waits for this start-up: its boxes come after it, and what the user clicks or
    // types meanwhile waits for its end (a prompt opened inside it would hold it).
    const bool wasunattended = m_unattended;
    m_unattended = true;
    const auto restore = qScopeGuard([this, wasunattended] { m_unattended = wasunattended; });
    const platform::UserInputHold held;
    const panel::KeptEdits typed(m_panel);
    const core::KeptTyping typing;
    withmainrecordingpaused([this] {
        // A start-up that ended without its driver has dropped the link already.
        if (m_conn || m_drv)
            droplink();
        HERdriverinit();
    });
}

void frmPump::afterstartup()
{
    const core::LinkState &l = core::shared().link;
    if (!l.nopump && gDrv()) {
        // A link made again read the version anew: a box the gate hid meanwhile is back, with
        // what was typed. Without a link, or before the version is read, the typing stays kept
        // (the box gets it once it shows).
        if (core::shared().pump.firmwareversion != 0)
            m_typingkept.reset();
        wantrelink(false);
        return;
    }
    if (m_lostduringlink)
        wantrelink(true);
    schedulerelink();
}

void frmPump::shownocommunication()
{
    const core::SharedState &s = core::shared();
    const QString count = QLatin1Char(' ') + QString::number(s.frmPump.nocommunicationcounter);
    const QString label = QStringLiteral("nocommlabel(0)");
    m_panel.setText(label, QStringLiteral("NO communication") + count.right(3));
    m_panel.setWidth(label, 121);
    m_panel.setBackColour(label, s.display.colourlightred);
    setnocommvisible(true);
}

void frmPump::setnocommvisible(bool visible)
{
    m_panel.setVisible(QStringLiteral("nocommlabel(0)"), visible);
    // The bootloader probe reads it while a pump is linked.
    core::shared().services.nocommshown = visible;
}

bool frmPump::waitportfree(int ms)
{
    // A window takes the port over: no new link is made behind its back.
    wantrelink(false);
    if (!m_released)
        m_released = makeDriverConnection();
    return m_released->waitDriverGone(ms);
}

void frmPump::HERdriverinit()
{
    core::waitseconds(3);
    Form_Load();
    setEnabled(true);
}

void frmPump::restorelink()
{
    m_restoringlink = true;
    const auto lower = qScopeGuard([w = QPointer<frmPump>(this)] {
        if (w)
            w->m_restoringlink = false;
    });
    HERdriverinit();
}

void frmPump::comportbox_Click()
{
    core::SharedState &s = core::shared();
    core::FrmPumpState &f = s.frmPump;
    if (f.BlokComportClick)
        return;
    core::PumpDriver *d = gDrv();
    if (!d || s.link.deferredaction != 0) {
        // No driver to hand the port to, or a deferred action still waits for the driver
        // (a new one would replace it): the list shows what it showed.
        selectcomport(m_shownport);
        return;
    }
    f.BlokComportClick = true;
    m_chosentimer.stop();
    // The user chose anew: what the box about the last choice said no longer holds.
    if (!m_chosenbox.isEmpty())
        core::withdrawbox(std::exchange(m_chosenbox, {}));
    f.ownportchange = 0;
    // The open windows go while the driver switches; the main window stays where it is.
    core::hideforms();
    f.selectedcomport = qint16(comportbox->currentIndex() + 1);
    if (core::shared().forms.isVisible(QStringLiteral("commporttestform")) && porttest()) {
        commporttestform::log().setText(QStringLiteral("starting driver, searching COM port, COM:")
                                        + QString::number(f.selectedcomport) + QStringLiteral("\r\n"));
    }
    m_panel.setText(QStringLiteral("PumpInfoBox"), QStringLiteral("searching pump ....."));
    showactivity(QStringLiteral("..testing.."));
    s.link.blockpumpcommands = true;
    s.link.linknotready = true;
    core::passevents();
    s.link.nopump = true;
    if (core::PumpDriver *drv = gDrv()) {
        const auto set = drv->SETCommPort(f.selectedcomport);
        if (!set.ok())
            qCWarning(lcCore).noquote() << "port change not asked of the driver:" << set.error().description;
    }
    s.link.deferredaction = 1;
    startVerzetFocustimer(500);
    f.BlokComportClick = false;
}

void frmPump::startVerzetFocustimer(int ms)
{
    m_actionstart = now();
    VerzetFocustimer.setInterval(ms);
    VerzetFocustimer.stop();
    VerzetFocustimer.start();
}

void frmPump::VerzetFocustimer_Timer()
{
    VerzetFocustimer.stop();
    // A window timer may fire inside a scheduler pass: its work (a start-up, the factory setup,
    // boxes) waits for the pass to end.
    core::afterpass([w = QPointer<frmPump>(this)] {
        if (w)
            w->deferredtick();
    });
}

void frmPump::deferredtick()
{
    core::SharedState &s = core::shared();
    const qint16 action = s.link.deferredaction;
    core::PumpDriver *d = gDrv();
    if (!d && action == 1) {
        // The driver went away during the port change: nothing is linked, whatever the
        // change would have found. The windows the click hid come back.
        s.link.deferredaction = 0;
        DriverDisconnect();
        if (!std::exchange(m_askingchosen, false))
            core::restoreforms();
        return;
    }
    bool done = false;
    const core::Expected<bool> asking = d ? d->isuitsubs(done) : core::Expected<bool>(core::Error::noDriver());
    const bool asked = asking.ok();
    // A driver that does not answer for a moment is asked again, as one still busy is.
    const bool busy = (asked && !done) || (!asked && d && asking.error().number == core::Error::TimedOut);
    if (busy && now() - m_actionstart <= DeferredGiveUpSeconds) {
        VerzetFocustimer.setInterval(200);
        VerzetFocustimer.start();
        return;
    }
    if (!asked || !done) {
        if (action == 0)
            return;
        // The driver did not report its request done: the action ends without it.
        core::queuebox(QStringLiteral("the pump driver did not finish its task, continuing without it"), Kaliver);
        if (action == 2) {
            s.calibrateform.enablesetupbuttons(false);
            s.link.blockpumpcommands = false;
            s.link.deferredaction = 0;
            return;
        }
    }
    finishdeferred(action);
}

void frmPump::finishdeferred(qint16 action)
{
    core::SharedState &s = core::shared();
    switch (action) {
    case 1:
        finishcomportchange();
        s.link.deferredaction = 0;
        break;
    case 2:
        // The action stays 2 while the setup runs: the handlers it replays ask for it (the
        // feeding-height write shows no warning then). The pump reset replaces it with 99.
        s.link.blockpumpcommands = false;
        if (CalibrateformBase *c = calibrateform()) {
            c->doeM00factsetup();
            core::waitsecondsfast(1);
            if ((c = calibrateform()))
                c->restartbutton_Click();
        }
        if (s.link.deferredaction == 2)
            s.link.deferredaction = 0;
        break;
    case 99: {
        // Nobody waits for this start-up: the user's input waits for its end.
        const platform::UserInputHold held;
        const panel::KeptEdits typed(m_panel);
        const core::KeptTyping typing;
        s.calibrateform.enablesetupbuttons(true);
        s.link.deferredaction = 0;
        core::readallpumpitems();
        s.link.closingdown = true;
        unloadallforms();
        s.link.closingdown = false;
        s.tools.keepcalibrateform = 1;
        Form_Load();
        break;
    }
    default:
        break;
    }
}

void frmPump::finishcomportchange()
{
    core::SharedState &s = core::shared();
    qint32 port = 0;
    if (core::PumpDriver *d = gDrv()) {
        if (const auto inuse = d->RS232Get(5); inuse.ok())
            port = inuse.value().toInt();
    }
    // The link runs again before the box: while it stands nothing would be decoded or
    // recorded.
    selectcomport(port);
    s.link.nopump = false;
    s.link.blockpumpcommands = false;
    s.link.linknotready = false;
    askfirmwarebuild();
    if (m_askingchosen) {
        // The monitor's own ask for the chosen port: nothing was hidden, nobody is told of a
        // port that still does not answer, and the choice stays the user's.
        m_askingchosen = false;
        if (port == m_chosenport) {
            notechosendevice();
            qCInfo(lcCore).noquote() << "the port chosen, COM" + QString::number(port) + ", answers again: its pump is shown";
            s.frmPump.ownportchange = qint16(port);
            s.frmPump.ownportlink = gDrv() ? gDrv()->pumplink() : 0;
            if (commporttestform *log = porttest())
                log->textadd(QStringLiteral("\r\nCOM: ") + QString::number(port) + QStringLiteral(" answers again\r\n"));
        }
        return;
    }
    // The port the user's change ended on: a driver started anew is handed it, and the monitor
    // asks the device its pump answers on now, no other.
    m_chosenport = port;
    notechosendevice();
    core::restoreforms();
    if (port != s.frmPump.selectedcomport) {
        core::queuebox(QStringLiteral("COM: ") + QString::number(s.frmPump.selectedcomport) + QStringLiteral(" is NO pump"),
                       Kaliver);
    }
}

} // namespace mainwindow
