// Requests that change the engine's footing (port switch, drain, polls off, hold and drain,
// pump reset). Clients only record them; the poll tick starts them between two steps, and each
// runs on as states of its own until it tells its end (endrequest).

#include "drivercore.h"

#include "clock.h"
#include "dialogs.h"

void DriverCore::driversub(int code)
{
    const QString c = QString::number(code);
    switch (code) {
    case 1:
        m_report->addtext(QStringLiteral(">>>call driver sub: ") + c);
        engine.drain([this] { wisselpoort([this] { endrequest(1); }); });
        break;
    case 2:
        m_report->addtext(QStringLiteral(">>>call driver sub setinreceivepolls : ") + c);
        engine.drain([this] { endrequest(2); });
        break;
    case 3:
        m_report->addtext(QStringLiteral(">>>call driver sub setpollsUIT : ") + c);
        engine.pollsoff = true;
        m_report->polsofflabel(true);
        endrequest(3);
        break;
    case 4: {
        m_report->addtext(QStringLiteral(">>>call driver sub wachtopwaiting0 : ") + c);
        // No client's write comes in while the queue drains.
        engine.writehold = true;
        engine.drain([this] {
            engine.writehold = false;
            endrequest(4);
        });
        break;
    }
    case 5:
        m_report->addtext(QStringLiteral(">>>call driver sub DoPumpReset : ") + c);
        pumpreset();
        break;
    default:
        endrequest(code);
        break;
    }
}

void DriverCore::endrequest(int code)
{
    engine.requestdone();
    emit driversubEnded(code);
}

// The reset's write goes to the pump on the line as every write does: queued, both its copies
// right after an identity read that shows that pump (never while a link step runs). Once both
// went out, the pump restarts, and its answer to "i" is read, each a state of its own: clients
// are served all the while. A write that the line's rule does not send (another pump, no
// identity read within the bound) makes no reset.
void DriverCore::pumpreset()
{
    // A bootloader would take the reset write for requests (its 'm' writes a flash page).
    if (engine.bootloaderline) {
        m_report->addtext(QStringLiteral(">>> no pump reset: ") + engine.silentwhy);
        engine.pollsuspend = false;
        endrequest(5);
        return;
    }
    static const QString reset = QStringLiteral("wm 6c 0");
    engine.writehold = true;
    engine.emptyqueue();
    // The write goes out on the engine's steps: they run from now on (polls suspended), also
    // right after the port search, before its polls begin.
    if (!engine.LFpolltimer.isActive()) {
        engine.starttimer.stop();
        engine.LFpolltimer.start();
    }
    engine.restarttimeout();
    m_resetcopies = 0;
    m_resetsent = connect(&engine, &DriverEngine::queuedsent, this, [this](const QString &command) {
        if (command != reset || ++m_resetcopies < 2)
            return;
        disconnect(m_resetsent);
        disconnect(m_resetdropped);
        resetsent();
    });
    m_resetdropped = connect(&engine, &DriverEngine::commandsdropped, this, [this](const QStringList &commands) {
        if (!commands.contains(reset))
            return;
        disconnect(m_resetsent);
        disconnect(m_resetdropped);
        const QString text = QStringLiteral("no pump reset: the pump on the line was not confirmed");
        m_report->addtext(QStringLiteral(">>> ") + text);
        m_report->statusmessage(text, true);
        engine.writehold = false;
        engine.pollsuspend = false;
        endrequest(5);
    });
    engine.queuecommand(reset);
}

// Both copies of the reset write are on the line: the reset has it now.
void DriverCore::resetsent()
{
    engine.takeover(DriverEngine::Phase::Reset);
    engine.endlink();
    engine.LFtimeouttimer.stop();
    engine.LFpolltimer.stop();
    // The pump restarts; its replies to the two writes are not read.
    m_resetwait.after(resetsilencems, [this] {
        engine.receivebuffer.clear();
        LFcomobj.discardInput();
        LFcomobj.write("i\r");
        m_resetdeadline = platform::clock().monotonicMs() + resetanswerboundms;
        resetanswer();
    });
}

// Reads the pump's answer to "i" after the reset as it comes. A pump that stays silent is not
// waited for: the holds go and polling runs again first, then it is reported, without a box that
// anyone must click.
void DriverCore::resetanswer()
{
    if (driverclosing)
        return;
    engine.receivebuffer += QString::fromLatin1(LFcomobj.readAll());
    const qint64 left = m_resetdeadline - platform::clock().monotonicMs();
    const bool answered = engine.receivebuffer.size() >= ResetAnswerLength;
    if (!answered && left > 0 && LFcomobj.isOpen()) {
        m_resetwait.forbytes(&LFcomobj, static_cast<int>(left), [this] { resetanswer(); });
        return;
    }
    m_resetwait.after(shortpausems, [this, answered] { resetdone(answered); });
}

void DriverCore::resetdone(bool answered)
{
    engine.receivebuffer.clear();
    LFcomobj.discardInput();
    // The reset's own wait and read count as the line answering: no break, and nothing it
    // sent counts as unanswered.
    if (answered)
        engine.lineanswered();
    engine.emptyqueue();
    engine.queuecommand(QStringLiteral("i"));
    engine.receivebuffer.clear();
    engine.pollsuspend = false;
    engine.writehold = false;
    engine.handback();
    engine.restarttimeout();
    engine.LFpolltimer.stop();
    engine.LFpolltimer.start();
    endrequest(5);

    if (!answered) {
        const QString text = QStringLiteral("pump does not start ");
        m_report->statusmessage(text, true);
        platform::dialogs().notice(text, QStringLiteral("Hadrel"));
    }
}

// The line lost while the pump restarts: no answer can be read. The reset's holds go with it and
// the request ends; the recovery takes the line, and the pump is linked anew when it is back.
void DriverCore::resetlost()
{
    m_resetwait.cancel();
    engine.writehold = false;
    engine.pollsuspend = false;
    m_report->addtext(QStringLiteral(">>> pump reset: the line was lost before the pump answered"));
    endrequest(5);
}
