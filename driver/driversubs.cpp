// Requests that change the engine's footing (port switch, drain, polls off, hold and drain,
// pump reset). Clients only record them; the poll tick carries them out between two steps.

#include "drivercore.h"

#include "clock.h"
#include "dialogs.h"

#include <QTimer>

void DriverCore::driversub(int code)
{
    const QString c = QString::number(code);
    switch (code) {
    case 1:
        m_report->addtext(QStringLiteral(">>>call driver sub: ") + c);
        drainqueue();
        wisselpoort();
        break;
    case 2:
        m_report->addtext(QStringLiteral(">>>call driver sub setinreceivepolls : ") + c);
        drainqueue();
        break;
    case 3:
        m_report->addtext(QStringLiteral(">>>call driver sub setpollsUIT : ") + c);
        engine.pollsoff = true;
        m_report->polsofflabel(true);
        break;
    case 4:
        m_report->addtext(QStringLiteral(">>>call driver sub wachtopwaiting0 : ") + c);
        engine.writehold = true;
        drainqueue();
        engine.writehold = false;
        break;
    case 5:
        m_report->addtext(QStringLiteral(">>>call driver sub DoPumpReset : ") + c);
        pumpreset();
        break;
    default:
        break;
    }
}

void DriverCore::drainqueue()
{
    engine.pollsuspend = true;
    engine.restarttimeout();
    int passes = 0;
    while (engine.queuecount != 0) {
        engine.LFpolltimer_Timer();
        engine.sleepms(shortpausems);
        if (++passes > engine.queuecount + 10)
            break;
    }
    for (int i = 0; i < 11 && engine.lastechoed != engine.lastsentcommand; ++i) {
        engine.restarttimeout();
        engine.receivecommand();
        engine.sleepms(shortpausems);
    }
    engine.restarttimeout();
    engine.emptyqueue();
    engine.sleepms(shortpausems);
}

void DriverCore::pumpreset()
{
    // A bootloader would take the reset write for requests (its 'm' writes a flash page).
    if (engine.bootloaderline) {
        m_report->addtext(QStringLiteral(">>> no pump reset: ") + engine.silentwhy);
        return;
    }
    engine.writehold = true;
    // The reset's writes go out now; afterwards "i" is asked as after every reset.
    engine.endlink();
    engine.emptyqueue();
    engine.restarttimeout();
    // The reset write, twice as every write goes; the driver's own, its replies not read.
    engine.sendown(QStringLiteral("wm 6c 0"));
    engine.sleepms(shortpausems);
    engine.LFtimeouttimer.stop();
    engine.LFtimeouttimer.start();
    engine.sendown(QStringLiteral("wm 6c 0"));
    engine.sleepms(shortpausems);
    engine.LFtimeouttimer.stop();
    engine.LFpolltimer.stop();

    // The pump restarts; its replies to the two writes are not read.
    platform::clock().wait(resetsilencems, true);

    engine.receivebuffer.clear();
    LFcomobj.discardInput();
    LFcomobj.write("i\r");
    // Wait for the pump's answer to "i", with events running. A pump that stays silent is not
    // waited for: the holds go and polling runs again first, then it is reported, without a
    // box that anyone must click.
    const qint64 deadline = platform::clock().monotonicMs() + resetanswerboundms;
    bool answered = true;
    while (engine.receivebuffer.size() < ResetAnswerLength) {
        const qint64 left = deadline - platform::clock().monotonicMs();
        if (driverclosing)
            return;
        if (left <= 0 || !LFcomobj.isOpen()) {
            answered = false;
            break;
        }
        waitforinput(static_cast<int>(left));
        engine.receivebuffer += QString::fromLatin1(LFcomobj.readAll());
    }

    engine.sleepms(shortpausems);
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
    engine.restarttimeout();
    engine.LFpolltimer.stop();
    engine.LFpolltimer.start();

    if (!answered) {
        const QString text = QStringLiteral("pump does not start ");
        m_report->statusmessage(text, true);
        platform::dialogs().notice(text, QStringLiteral("Hadrel"));
    }
}
