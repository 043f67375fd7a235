// The master scheduler's three ticks, the no-communication watchdog and the driver's replies.
#include "frmpump.h"

#include "neighbours.h"

#include "commands.h"
#include "corelog.h"
#include "driverlink.h"
#include "driverenums.h"
#include "errorform.h"
#include "masterscheduler.h"
#include "pumpdriver.h"
#include "refreshscheduler.h"
#include "sharedstate.h"
#include "userinput.h"

#include <QCheckBox>
#include <QLabel>

#include <cmath>
#include <utility>

namespace mainwindow {

namespace {

constexpr qint16 TalkingCount = 15;      // 5 replies on top of the 10 a tick leaves
constexpr qint16 CountAfterTick = 10;
constexpr qint32 WarnFrom = 3;
constexpr qint32 NotInitialisedWrap = 10;
constexpr qint32 PortInitAt = 100;
constexpr qint32 PortTestAfter = 103;
constexpr qint16 ReplyWindowTicks = 5;
constexpr qint32 SlowTaskMs = 100;
// The port in use while the driver reopens its lost USB-serial line.
constexpr qint32 LineLostPort = 99;

double systemtimer()
{
    return core::MasterScheduler::clock();
}

qint32 wholems(double seconds)
{
    return qint32(std::lround(seconds * 1000.0));
}

} // namespace

void frmPump::showduration(double start, double end, qint32 &max, QString &label, QString &maxlabel, quint32 &colour)
{
    const core::SharedState &s = core::shared();
    const qint32 d = wholems(end - start);
    label = QString::number(s.scheduler.tickphase) + QStringLiteral("  ") + QString::number(d) + QStringLiteral("ms");
    if (d > max)
        max = d;
    maxlabel = QString::number(max);
    colour = d > SlowTaskMs ? core::rgb(255, 122, 122) : s.display.formbackcolour;
}

void frmPump::RS232timer_Timer()
{
    core::SharedState &s = core::shared();
    core::FrmPumpState &f = s.frmPump;
    core::FacsetformState &fs = s.facsetform;
    const double interval = double(s.scheduler.maintickinterval);

    const double t = systemtimer();
    const double elapsed = t - f.RStimerStart;
    f.RStimerStart = t;
    fs.echtetijdlabel = QString::number(wholems(elapsed));
    f.RS232tijdverschil += elapsed - interval;
    if (f.RSresetteler > 0) {
        // The clock reads milliseconds: a tick exactly on its interval is one on the same ms.
        if (wholems(elapsed) == wholems(interval))
            --f.RSresetteler;
        f.RS232tijdverschil = 0;
    }
    const qint32 shown = wholems(f.RS232tijdverschil);
    fs.verschillabel = QString::number(shown);
    if (std::abs(shown) > 28) {
        fs.verschillabelcolour = core::rgb(255, 100, 100);
        if (std::fabs(f.RS232tijdverschil) > 10)
            f.RS232tijdverschil = 0;
    } else {
        fs.verschillabelcolour = s.display.formbackcolour;
    }
    if (elapsed > 3 * interval) {
        f.RSresetteler = 5;
        f.RS232tijdverschil = 0;
        f.RStimerStart = systemtimer();
    }

    bool blocked = false;
    {
        core::DriverBracket bracket;
        f.Controletimer = systemtimer();
        blocked = !doe1SECevent();
        f.EindControletimer = systemtimer();
    }
    core::passevents();
    QString text;
    showduration(f.Controletimer, f.EindControletimer, f.maxmSeeconds, text, fs.maxeventlabel, fs.seceventlabelcolour);
    // A blocked event keeps saying so.
    if (!blocked)
        fs.seceventlabel = text;

    watchdog();
    if (s.link.replyeventcount > CountAfterTick)
        s.link.replyeventcount = CountAfterTick;
    core::passevents();
}

void frmPump::watchdog()
{
    core::SharedState &s = core::shared();
    core::FrmPumpState &f = s.frmPump;
    qint32 &counter = f.nocommunicationcounter;
    if (s.link.replyeventcount >= TalkingCount) {
        counter = 0;
        showtalking();
        return;
    }
    ++counter;
    if (counter < WarnFrom) {
        showtalking();
        return;
    }
    shownocommunication();
    // The driver says its line is lost (it reopens a USB-serial port that went): whatever answers
    // when it is back may be another pump, so nothing of this one's version stays shown beside
    // "NO communication". (A silent pump alone says nothing: the driver tells a broken line.)
    if (s.pump.firmwareversion != 0 && !m_infoawaited) {
        if (core::PumpDriver *d = gDrv()) {
            if (const auto port = d->RS232Get(5); port.ok() && port.value().toInt() == LineLostPort) {
                qCInfo(lcCore) << "the driver's line is lost: the pump's version is read again once it answers";
                forgetpump();
            }
        }
    }
    if (counter > NotInitialisedWrap && !s.link.pumpinitialised) {
        // Not initialised: the count starts again and never reaches the port test.
        counter = 0;
        return;
    }
    // The window stays where the user has it (no move at the 11th quiet tick): the label
    // above says what goes on.
    if (counter == PortInitAt) {
        ++f.portinitcount;
        s.facsetform.comherinitsbox = QString::number(f.portinitcount);
        if (s.PIDform.pidrecording) {
            s.PIDform.textinfilebox = QStringLiteral("port init") + QString::number(f.portinitcount);
            if (PIDformBase *pid = PIDform())
                pid->savetextbutton_Click();
        }
    } else if (counter > PortTestAfter) {
        if (s.PIDform.pidrecording) {
            if (PIDformBase *pid = PIDform())
                pid->recordbutton_Click();
        }
        qCWarning(lcCore).noquote() << "no replies from the pump for" << counter
                                    << "main ticks: the COM port test takes the line, and the link to the driver is made anew after it";
        counter = 0;
        // The test reloads the whole monitor and may ask the user things: not inside the
        // scheduler's pass, where it would stop every other task until answered.
        core::afterpass([w = QPointer<frmPump>(this)] {
            if (w)
                w->watchdogporttest();
        });
    }
}

void frmPump::showtalking()
{
    const core::SharedState &s = core::shared();
    setnocommvisible(false);
    m_panel.setWidth(QStringLiteral("nocommlabel(1)"), 30);
    m_panel.setText(QStringLiteral("nocommlabel(1)"), QString::number(s.link.replyeventcount - CountAfterTick));
}

void frmPump::watchdogporttest()
{
    // Nobody waits for the test and the start-up after it: what the user clicks or types
    // meanwhile waits for their end (a prompt opened inside would hold them).
    const platform::UserInputHold held;
    const panel::KeptEdits typed(m_panel);
    const core::KeptTyping typing;
    // Boxes and jobs raised meanwhile (the user's writes the link took down with it) wait for
    // its end, as in a start-up: a box opened inside would hold the test until answered.
    const core::StartupHold unattended;
    withmainrecordingpaused([this] {
        core::shared().frmPump.watchdogporttest = true;
        testportbutton_Click();
        core::shared().frmPump.watchdogporttest = false;
    });
    core::shared().frmPump.nocommunicationcounter = 0;
    showtalking();
}

void frmPump::withmainrecordingpaused(const std::function<void()> &work)
{
    using Option = core::RecordingState::Option;
    core::RecordingState &r = core::shared().recording;
    const bool recording = r.runselected();
    r.select(Option::Stop);
    work();
    // Selecting it again starts a new file.
    if (recording)
        core::shared().recording.select(Option::Run);
}

bool frmPump::doe1SECevent()
{
    core::SharedState &s = core::shared();
    core::LinkState &l = s.link;
    if (l.blockpumpcommands || l.blocktickevent) {
        s.facsetform.seceventlabel = QStringLiteral("blocked");
        return false;
    }
    core::SchedulerState &t = s.scheduler;
    t.tickphase = qint16((t.tickphase + 1) % 4);
    s.PIDform.updatedelaylabel = QString::number(t.tickphase);
    s.facsetform.updatedelaylabel2 = QString::number(t.tickphase);
    core::refreshtick();
    if (l.pumpinitialised) {
        s.frmPump.replywindowticks = 0;
        if (PIDformBase *pid = PIDform())
            pid->Mainloop();
        return true;
    }

    // A pump that talks although the monitor has not initialised it.
    if (l.nopump || l.linknotready || l.blockpumpcommands)
        return true;
    qint16 &ticks = s.frmPump.replywindowticks;
    if (ticks == 0)
        l.replyeventcount = 0;
    ++ticks;
    if (ticks < ReplyWindowTicks)
        return true;
    ticks = 0;
    if (l.replyeventcount <= 3) {
        l.replyeventcount = 0;
        return true;
    }
    // Once until a fetch succeeds, and never inside a start-up: a pump that answers but whose
    // fetch fails would otherwise reload the monitor, with its box, for ever.
    if (!l.startupdone || s.frmPump.windowcheckreloaded)
        return true;
    s.frmPump.windowcheckreloaded = true;
    qCWarning(lcCore) << "the pump answers although the start-up did not initialise it: the link to the driver is made anew";
    // After the tick and its pass: the reload waits and may ask the user things.
    core::afterpass([w = QPointer<frmPump>(this)] {
        if (!w)
            return;
        // Nobody waits for this start-up either.
        const platform::UserInputHold held;
        const panel::KeptEdits typed(w->panelmodel());
        const core::KeptTyping typing;
        w->DriverDisconnect();
        if (w)
            w->Form_Load();
    });
    return true;
}

void frmPump::RS239timer_Timer()
{
    core::SharedState &s = core::shared();
    core::FrmPumpState &f = s.frmPump;
    {
        core::DriverBracket bracket;
        f.Controletimer9 = systemtimer();
        if (GraphicsForm2Base *viewer = GraphicsForm2())
            viewer->Mainloop();
        f.EindControletimer9 = systemtimer();
    }
    core::passevents();
    core::FacsetformState &fs = core::shared().facsetform;
    showduration(f.Controletimer9, f.EindControletimer9, f.maxmSeeconds9, fs.seceventlabel9, fs.maxeventlabel9,
                 fs.seceventlabel9colour);
}

void frmPump::RS23Atimer_Timer()
{
    core::SharedState &s = core::shared();
    core::FrmPumpState &f = s.frmPump;
    {
        core::DriverBracket bracket;
        f.ControletimerA = systemtimer();
        if (FacsetformBase *factory = facsetform())
            factory->Timer6_Timer();
        if (GraphicsForm2Base *viewer = GraphicsForm2())
            viewer->Timer4_Timer();
        f.EindControletimerA = systemtimer();
    }
    core::passevents();
    core::FacsetformState &fs = core::shared().facsetform;
    showduration(f.ControletimerA, f.EindControletimerA, f.maxmSeecondsA, fs.seceventlabelA, fs.maxeventlabelA,
                 fs.seceventlabelAcolour);
}

void frmPump::gDrv_PumpReady(qint32 prCommand, const QString &prPumpCommand, const QString &prBuffer)
{
    // A pump linked anew answers its information request also while a port change still
    // holds the link.
    if (m_infoawaited && prCommand == prcPumpInfo) {
        takepumpinfo(prBuffer);
    } else if (prPumpCommand == QLatin1String("re 80 8")) {
        (m_infoawaited ? m_identityagain : m_textidentity) = prBuffer.simplified();
        // The text that came before this identity, in its link, is shown with it.
        core::PumpDriver *d = gDrv();
        if (m_infoawaited && !m_pendinginfo.isEmpty() && d && d->pumplink() == m_pendinglink)
            takepumpinfo(std::exchange(m_pendinginfo, {}));
    }
    const core::LinkState &l = core::shared().link;
    if (l.nopump || l.linknotready)
        return;
    const bool build = m_buildasked && prPumpCommand == QLatin1String("rm 818 1");
    {
        // What the decoder sends follows the pump's replies: it is the timed work's.
        const core::DecodingReply decoding;
        qint32 command = prCommand;
        QString pumpcommand = prPumpCommand;
        QString buffer = prBuffer;
        GetData(command, pumpcommand, buffer);
    }
    if (build)
        firmwarebuildread();
}

void frmPump::GetData(qint32 &mCommand, QString &mPumpCommand, QString &mbuffer)
{
    const auto &decoder = core::shared().hooks.GetData;
    if (decoder) {
        decoder(mCommand, mPumpCommand, mbuffer);
        return;
    }
    replyentry(mPumpCommand, mbuffer);
}

} // namespace mainwindow
