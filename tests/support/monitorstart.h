#pragma once
// The one way the tests start the whole monitor against its driver and wait for the link a case
// needs. The load is the main window's, the whole start-up; on a loaded machine that start-up may
// end without the pump (a driver late to answer, a parameter fetch that gave up), and the monitor
// then loads again by itself once the pump answers: the wait, on a deadline, takes that in. A
// start that does not reach its link fails the case, saying what the link was and what the
// start-up logged, and ends it there, so that no case goes on without its monitor.

#include "dialogs.h"
#include "sharedstate.h"

#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <source_location>
#include <stdexcept>

namespace testsupport {

enum class MonitorLink {
    Pump,           // linked to the pump, its parameters fetched: the monitor at work
    FetchGivenUp,   // linked to the pump, the fetch of its parameters given up
};

// From the end of the load; long enough for a start-up made again after one that went without.
inline constexpr int MonitorLinkMs = 120000;

struct MonitorStart {
    std::function<bool(QString *why)> load;   // starts the monitor; false, saying why, when it cannot
    std::function<QString()> log;             // the start-up's log, for a failure's message
    MonitorLink need = MonitorLink::Pump;
    // The boxes the monitor asked for: when only a start-up that went without the pump raised
    // boxes (its "no data" box), they are dropped with it once the start made again links.
    platform::QueuedDialogs *dialogs = nullptr;
    int ms = MonitorLinkMs;
};

// Thrown once the failure is recorded: the test runner ends the case with it.
class MonitorStartFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline bool haslink(MonitorLink need)
{
    const core::LinkState &l = core::shared().link;
    return l.startupdone && !l.nopump && !l.linknotready && l.pumpinitialised == (need == MonitorLink::Pump);
}

inline QString linkstate()
{
    const core::LinkState &l = core::shared().link;
    const auto flag = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    return QStringLiteral("start-up done %1, pump initialised %2, no pump %3, link not ready %4")
        .arg(flag(l.startupdone), flag(l.pumpinitialised), flag(l.nopump), flag(l.linknotready));
}

inline void startmonitor(const MonitorStart &start, std::source_location where = std::source_location::current())
{
    QString why;
    bool ok = start.load(&why);
    if (ok) {
        const bool first = haslink(start.need);
        ok = first || QTest::qWaitFor([&] { return haslink(start.need); }, start.ms);
        if (!ok) {
            why = QStringLiteral("no %1 within %2 s of the main window's load (%3)")
                      .arg(start.need == MonitorLink::Pump ? QStringLiteral("link to the pump with its parameters fetched")
                                                           : QStringLiteral("link to the pump with the fetch given up"))
                      .arg(start.ms / 1000)
                      .arg(linkstate());
        } else if (!first && start.dialogs) {
            const QStringList boxes = start.dialogs->shownTexts();
            if (boxes.filter(QStringLiteral("starts without pump")).size() == boxes.size())
                start.dialogs->clear();
        }
    }
    if (ok)
        return;
    ADD_FAILURE_AT(where.file_name(), int(where.line()))
        << "the monitor's start failed: " << why.toStdString() << "\nits start-up log:\n"
        << (start.log ? start.log() : QString()).toStdString();
    throw MonitorStartFailed("the monitor did not start as the case needs (failure above): the case ends here");
}

} // namespace testsupport
