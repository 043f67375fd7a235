#include "afterpass.h"

#include "commands.h"
#include "sharedstate.h"

#include "dialogs.h"
#include "userinput.h"

#include <QTimer>

#include <algorithm>

namespace core {

namespace {

// A held box that may open now: not one about the pump while the link is made again, nor a
// user's write's box while a user's action runs (it opens once that click has returned).
bool showable(const DriverLinkState &l, const HeldBox &b)
{
    return !(b.afterrelink && l.relinking) && !(b.afteraction && platform::useractionrunning());
}

bool anythingheld(const DriverLinkState &l)
{
    const bool any = std::any_of(l.heldboxes.begin(), l.heldboxes.end(),
                                 [&l](const HeldBox &b) { return showable(l, b); });
    return any || !l.afterpassjobs.isEmpty();
}

void flushheld();

HeldBox heldbox(const QString &title, const QString &text)
{
    HeldBox box;
    box.title = title;
    box.text = text;
    return box;
}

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
        if (ontimedpath() || startuprunning())
            return;   // the end of that pass, bracket or start-up schedules the rest
        const std::function<void()> job = l.afterpassjobs.takeFirst();
        job();
        if (&shared() != s)
            return;
    }
    if (l.boxshowing || startuprunning())
        return;   // the box open now is followed by the rest; a start-up's end schedules them
    l.boxshowing = true;
    // In order, those that wait for a relink or a user's action left while it runs (its end
    // schedules them).
    const auto next = [&l] {
        return std::find_if(l.heldboxes.begin(), l.heldboxes.end(), [&l](const HeldBox &b) { return showable(l, b); });
    };
    for (auto it = next(); it != l.heldboxes.end() && !ontimedpath() && !startuprunning(); it = next()) {
        const HeldBox box = *it;
        l.heldboxes.erase(it);
        platform::dialogs().message(box.text, box.title);
        if (&shared() != s)
            return;
        if (box.closed)
            box.closed();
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
    if (ontimedpath() || startuprunning() || l.boxshowing || !l.heldboxes.isEmpty()) {
        l.heldboxes.append(heldbox(title, text));
        scheduleflush();
        return;
    }
    platform::dialogs().message(text, title);
}

void queuebox(const QString &text, const QString &title)
{
    shared().driverlink.heldboxes.append(heldbox(title, text));
    scheduleflush();
}

void queueuserbox(const QString &text, const QString &title, std::function<void()> closed)
{
    DriverLinkState &l = shared().driverlink;
    HeldBox box = heldbox(title, text);
    box.afteraction = true;
    box.closed = std::move(closed);
    l.heldboxes.append(std::move(box));
    scheduleflush();
    if (platform::useractionrunning()) {
        SharedState *s = &shared();
        platform::afteruseraction([s] {
            if (&shared() == s)
                releaseheld();
        });
    }
}

void boxafterrelink(const QString &text, const QString &title)
{
    DriverLinkState &l = shared().driverlink;
    if (!l.relinking) {
        corebox(text, title);
        return;
    }
    HeldBox box = heldbox(title, text);
    box.afterrelink = true;
    l.heldboxes.append(std::move(box));
}

void dropheldboxes(const QString &text)
{
    shared().driverlink.heldboxes.removeIf([&text](const HeldBox &box) { return box.text == text; });
}

void withdrawbox(const QString &text)
{
    dropheldboxes(text);
    platform::dialogs().dismiss(text);
}

void afterpass(std::function<void()> job)
{
    if (!ontimedpath() && !startuprunning()) {
        job();
        return;
    }
    shared().driverlink.afterpassjobs.append(std::move(job));
    scheduleflush();
}

void releaseheld()
{
    if (!ontimedpath() && !startuprunning() && anythingheld(shared().driverlink))
        scheduleflush();
}

StartupHold::StartupHold()
{
    ++shared().driverlink.startupdepth;
}

StartupHold::~StartupHold()
{
    DriverLinkState &l = shared().driverlink;
    if (l.startupdepth > 0)
        --l.startupdepth;
    releaseheld();
}

bool startuprunning()
{
    return shared().driverlink.startupdepth > 0;
}

void setrelinking(bool relinking)
{
    DriverLinkState &l = shared().driverlink;
    if (l.relinking == relinking)
        return;
    l.relinking = relinking;
    if (!relinking) {
        relinkgivenup();
        releaseheld();
    }
}

} // namespace core
