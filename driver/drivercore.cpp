#include "drivercore.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace {
// The serial control's errors: a port that cannot be opened, a lost USB-serial port.
constexpr int InvalidPortNumber = 8002;
constexpr int LostDeviceFault = 8021;
} // namespace

DriverCore::DriverCore(QObject *parent) : QObject(parent)
{
    engine.setport(&LFcomobj);
    engine.setdecoders(&image);
    engine.ondriversub = [this](int code) {
        emit driversubStarted(code);
        driversub(code);
    };
    // The fault the port control reports for a lost USB-serial port. Taken up at the next pass
    // of events, once the code that met the loss (a read inside a step, a settle) has returned.
    connect(&LFcomobj, &platform::SerialPort::deviceLost, this, [this] { QTimer::singleShot(0, this, &DriverCore::linelost); });
    // Every link step the engine begins is the clients' news: the pump may be another one.
    connect(&engine, &DriverEngine::linkbegun, this,
            [this](const QString &why, quint32 link) { emit pumpchanged(LFcomobj.comPort(), why, link); });
    connect(&engine, &DriverEngine::pumpunknown, this,
            [this](const QString &why) { emit pumpunknown(LFcomobj.comPort(), why); });
    // A stale lock file of the old scheme passed over: said once, in the diagnostics log.
    connect(&LFcomobj, &platform::SerialPort::notice, this, [this](const QString &text) { m_report->addtext(text); });
    endprocess = [] { QCoreApplication::exit(0); };
}

// A lost line, whatever had it (a step, a time-out's flash and settle, the pump reset's wait):
// the recovery takes it over. Lost again while the recovery settles it, its tries begin anew. The
// port search and switch meet a loss as a port test that failed.
void DriverCore::linelost()
{
    // A loss closes the port, and its news comes after the code that met it. Found open again,
    // the port is on another device: the recovery met the loss itself (at its settle's end, or
    // as a try's device went at once) and has taken the line anew since. Taken up a second time,
    // the old device's loss would be laid on the new one, whose COM entry the recovery then
    // waits to see written anew, for good.
    if (LFcomobj.isOpen())
        return;
    switch (engine.phase()) {
    case DriverEngine::Phase::Search:
    case DriverEngine::Phase::Switch:
    case DriverEngine::Phase::Lost:
        return;
    case DriverEngine::Phase::Found:
        lostagain();
        return;
    case DriverEngine::Phase::Reset:
        resetlost();
        break;
    default:
        break;
    }
    m_report->statusmessage(QStringLiteral("error in CommReceiveHndl:%1  %2").arg(LostDeviceFault).arg(engine.receivebuffer), true);
    USBerrorsub(LostDeviceFault);
}

void DriverCore::pumplinked(int port, const QString &why, bool tested)
{
    m_report->addtext(QStringLiteral(">>> pump linked anew on COM:") + QString::number(port) + QStringLiteral(": ") + why);
    // Its identity and information line before anything else, and with them the first reads,
    // as after the port search.
    engine.beginlink(why, tested);
}

DriverCore::~DriverCore()
{
    engine.setport(nullptr);
}

void DriverCore::setreport(EngineReport *report)
{
    m_report = report ? report : &m_nullreport;
    engine.setreport(m_report);
}

void DriverCore::rewriteusers()
{
    m_report->setusers(engine.conusers, monusers);
    emit usersChanged(engine.conusers, monusers);
}

void DriverCore::Connector_Initialize()
{
    driverclosing = false;
    if (engine.conusers != 0)
        m_report->statusbox(QStringLiteral("1x disconnect, was: \r\n") + m_report->statusboxtext());
    else
        m_report->statusbox(QStringLiteral("not yet connected to COM port"));
    m_report->showstatuswindow();
    engine.conusers += 1;
    rewriteusers();
    if (!sharedkaliver) {
        sharedkaliver = true;
        Kaliver_Initialize();
    }
}

void DriverCore::Kaliver_Initialize()
{
    // Made anew after the last client went (one came as the search it waited for ended): the
    // engine polls again for it.
    engine.pollsoff = false;
    m_report->polsofflabel(false);
    m_report->statusbox(QStringLiteral("not yet connected to COM port"));
    m_report->showstatuswindow();
    monusers += 1;
    rewriteusers();
    openstartpoort(1);
}

void DriverCore::Kaliver_Terminate()
{
    monusers -= 1;
    rewriteusers();
}

void DriverCore::Connector_Terminate()
{
    engine.conusers -= 1;
    rewriteusers();
    if (engine.conusers != 0)
        return;
    driverclosing = true;
    closedriver(true);
}

void DriverCore::closedriver(bool lastclient)
{
    if (sharedkaliver) {
        sharedkaliver = false;
        Kaliver_Terminate();
    }
    engine.pollsoff = true;
    engine.LFpolltimer.stop();
    m_report->polsofflabel(true);
    engine.LFtimeouttimer.stop();
    engine.starttimer.stop();
    // Nothing waits on for a line that is let go: a port test, the pump reset, the recovery.
    m_testwait.cancel();
    m_resetwait.cancel();
    m_recoverywait.cancel();
    if (LFcomobj.isOpen())
        LFcomobj.close();
    // The creates that waited for the port search are answered as it ends; one of a client that
    // came meanwhile counts that client in, and the driver is made anew for it.
    if (m_search.active)
        endsearch();
    // Gone with its last client, the process ends only when no client is counted in: a client
    // counted in as the search ended has its connector, and its driver must not leave the bus
    // under it.
    if (lastclient && engine.conusers > 0) {
        m_report->addtext(QStringLiteral(">>> a client came as the last one went: the driver goes on for it"));
        return;
    }
    if (endprocess)
        endprocess();
}

bool DriverCore::CommPort(qint16 port)
{
    const int previous = LFcomobj.comPort();
    // A receive step waiting for the old line's reply would wait for ever on this one.
    engine.endstep();
    LFcomobj.discardInput();
    LFcomobj.close();
    LFcomobj.setComPort(port);
    if (LFcomobj.open()) {
        LFcomobj.discardInput();
        // Untested, the port may hold a pump's bootloader, which would take the polls for
        // requests (a chip erase, page writes): nothing goes out, "i" included, until a port
        // test (SETCommPort, a new search) finds a pump answering with its prompt.
        engine.newline();
        engine.untestedline();
        // What the image told of the pump on the old port describes no pump here: the port in
        // use is this one, and no pump has answered on it yet.
        image.rs232registers[5] = static_cast<qint16>(port);
        image.informationtext = QStringLiteral("----");
        image.identitytext.clear();
        m_report->statusbox(QStringLiteral("driver on COM: ") + QString::number(port) + QStringLiteral("    not tested"));
        return true;
    }
    // Back to where it was. A failure of this reopening is the caller's to see.
    LFcomobj.close();
    LFcomobj.setComPort(previous);
    if (!LFcomobj.open())
        throw MemberError(InvalidPortNumber, QStringLiteral("Invalid port number"));
    return false;
}

bool DriverCore::GETCommPort(qint16 &port) const
{
    port = static_cast<qint16>(LFcomobj.comPort());
    return true;
}

void DriverCore::changeusers(int delta)
{
    engine.conusers += delta;
    rewriteusers();
}

bool DriverCore::blokdriverevents(bool &on, const QString &owner)
{
    m_sendblockowner = on ? owner : QString();
    return engine.blokdriverevents(on);
}

void DriverCore::clientgone(const QString &owner)
{
    // A client that went inside its bracket would hold every other client's commands for ever.
    if (engine.sendblock && !owner.isEmpty() && owner == m_sendblockowner) {
        m_report->addtext(QStringLiteral("send block of a departed client released"));
        engine.sendblock = false;
        m_sendblockowner.clear();
    }
}

bool DriverCore::SETCommPort(qint16 port)
{
    requestedport = port;
    engine.requestdriversub(1);
    m_report->addtext(QStringLiteral(">>>setport done on COM:") + QString::number(port));
    m_report->statusmessage(QStringLiteral("driver testing on COM: ") + QString::number(port), false);
    return true;
}

bool DriverCore::SetInalleenReceivePolls()
{
    engine.requestdriversub(2);
    return true;
}

void DriverCore::wachtopwaiting0()
{
    engine.requestdriversub(4);
}

bool DriverCore::DoPumpReset()
{
    engine.pollsuspend = true;
    engine.requestdriversub(5);
    return false;
}

void DriverCore::SetDebug(bool on)
{
    engine.debugdumps = on;
    m_report->showdiagnostics(on);
}

bool DriverCore::isuitsubs() const
{
    if (engine.driversubstate != 0 || engine.driversubrunning) {
        m_report->addtext(QStringLiteral("--zit in driversubs--"));
        return false;
    }
    return true;
}

DriverImage::QueueCommand DriverCore::queue()
{
    return [this](const QString &command) { return engine.queuecommand(command); };
}

void DriverCore::abortdriver()
{
    if (abort)
        abort();
    else
        closedriver();
}
