#include "afterpass.h"

#include "sharedstate.h"

#include "dialogs.h"

#include <QTimer>

namespace core {

namespace {

bool anythingheld(const DriverLinkState &l)
{
    return !l.heldboxes.isEmpty() || !l.afterpassjobs.isEmpty();
}

void flushheld();

void scheduleflush()
{
    SharedState *s = &shared();
    DriverLinkState &l = s->driverlink;
    if (l.flushscheduled)
        return;
    l.flushscheduled = true;
    QTimer::singleShot(0, &s->events, [s] {
        // A test may have replaced the state meanwhile: its timer went with its events object.
        s->driverlink.flushscheduled = false;
        flushheld();
    });
}

void flushheld()
{
    SharedState *s = &shared();
    DriverLinkState &l = s->driverlink;
    // Jobs first, and never behind a box: a restart must not wait for somebody's click.
    while (!l.afterpassjobs.isEmpty()) {
        if (ontimedpath())
            return;   // the end of that pass or bracket schedules the rest
        const std::function<void()> job = l.afterpassjobs.takeFirst();
        job();
        if (&shared() != s)
            return;
    }
    if (l.boxshowing)
        return;   // the box open now is followed by the rest
    l.boxshowing = true;
    while (!l.heldboxes.isEmpty() && !ontimedpath()) {
        const auto [title, text] = l.heldboxes.takeFirst();
        platform::dialogs().message(text, title);
        if (&shared() != s)
            return;
    }
    l.boxshowing = false;
    // Held while the last box was open, or left for the end of a pass: once more.
    if (anythingheld(l))
        scheduleflush();
}

} // namespace

bool ontimedpath()
{
    const SharedState &s = shared();
    return s.scheduler.passdepth > 0 || s.driverlink.bracketdepth > 0;
}

void corebox(const QString &text, const QString &title)
{
    DriverLinkState &l = shared().driverlink;
    if (ontimedpath() || l.boxshowing || !l.heldboxes.isEmpty()) {
        l.heldboxes.append({title, text});
        scheduleflush();
        return;
    }
    platform::dialogs().message(text, title);
}

void afterpass(std::function<void()> job)
{
    if (!ontimedpath()) {
        job();
        return;
    }
    shared().driverlink.afterpassjobs.append(std::move(job));
    scheduleflush();
}

void releaseheld()
{
    if (!ontimedpath() && anythingheld(shared().driverlink))
        scheduleflush();
}

} // namespace core
