/*
 * Schedules the periodic re-reads of the pump's parameters. The shared RefreshState keeps one
 * counter per item 0 to 14, and a counter holds its item off while the item is being edited.
 * refreshtick counts the positive counters down once per main tick and reads each item whose
 * counter reaches zero; counters of 50 and above stay until they are released. Index 0 stands for
 * the round robin, which readpumpitem resolves through nextRoundRobin to the next item that is not
 * held. refreshenabled gates setting counters and the round-robin pick, but not the countdown
 * itself.
 */
#include "refreshscheduler.h"

#include "commands.h"
#include "sharedstate.h"

namespace core {

namespace {

// Counters are indexed by item number, so index 0 is the round-robin slot and 1 to 14 are the
// items it visits. nextRoundRobin never checks a counter for items 100 to 106.
constexpr int CountedItems = 14;     // items 0 to 14 are counted
constexpr qint16 EditHold = 5;
constexpr qint16 SoonHold = 2;
// refreshtick never decrements a counter at or above this value, so such a counter never reaches
// zero on its own.
constexpr qint16 FixedHold = 50;     // and above: held until released

// The bound is the size of the counter array, read from a default-constructed RefreshState;
// negative items are refused too.
bool validIndex(int item)
{
    return item >= 0 && item < int(RefreshState().refreshcounters.size());
}

// Does nothing while refreshing is disabled or the item has no counter. Otherwise it also records
// the item as lastscheduleditem, which the diagnosis text shows.
void setCounter(qint16 item, qint16 value)
{
    RefreshState &r = shared().refresh;
    if (!r.refreshenabled || !validIndex(item))
        return;
    r.refreshcounters[std::size_t(item)] = value;
    r.lastscheduleditem = item;
}

// The next item of the round robin: 1, 3, 6, 8, 9, 10, 12, 13, 14 (held ones left out), then
// 100 to 106, then 1 again (read whatever its counter).
qint16 nextRoundRobin()
{
    RefreshState &r = shared().refresh;
    for (;;) {
        int item = r.roundrobinitem + 1;
        if (item <= CountedItems) {
            // Items left out of the rotation are stepped over: after 1 comes 3, after 3 comes 6,
            // after 6 comes 8, and after 10 comes 12.
            if (item == 2)
                item = 3;
            else if (item == 4 || item == 5)
                item = 6;
            else if (item == 7)
                item = 8;
            else if (item == 11)
                item = 12;
            r.roundrobinitem = qint16(item);
            // A held item is still stored as the position, so the search goes on from it. For
            // example, from 3 with item 6 held, 4 becomes 6 and is skipped, then 7 becomes 8,
            // which is returned. If 1 to 14 are all held, the search runs past 14 into 100.
            if (r.refreshcounters[std::size_t(item)] > 0)
                continue;
            return r.roundrobinitem;
        }
        // Position 14 gives 15, which becomes 100; position 106 gives 107, which becomes 1.
        // Positions 101 to 106 simply follow the one before.
        if (item < 100)
            item = 100;
        else if (item > 106)
            item = 1;
        r.roundrobinitem = qint16(item);
        return r.roundrobinitem;
    }
}

} // namespace

// Items 4 and 5 have rows even though the round robin steps over them, so only a hold running out
// or readallpumpitems reads them.
QStringList refreshitemcommands(int item)
{
    switch (item) {
    case 1: return {QStringLiteral("rm 13b 4")};
    case 3: return {QStringLiteral("rm 9f 1")};
    case 4: return {QStringLiteral("rm c0 10")};
    case 5: return {QStringLiteral("rm 1f0 e")};
    case 6: return {QStringLiteral("rm 274 1")};
    case 8: return {QStringLiteral("rm 2a0 5"), QStringLiteral("rm 137 4"), QStringLiteral("rm f8 6")};
    case 9: return {QStringLiteral("rm 292 3")};
    case 10: return {QStringLiteral("rm 2a6 6")};
    case 12: return {QStringLiteral("rm 298 2")};
    case 13: return {QStringLiteral("rm 303 6"), QStringLiteral("rm 36c 9")};
    case 14: return {QStringLiteral("re 1df 1"), QStringLiteral("rm 341 1")};
    case 100: return {QStringLiteral("rm 293 3")};
    case 101: return {QStringLiteral("rm 21d 1")};
    case 102: return {QStringLiteral("rm 129 1"), QStringLiteral("rm 473 2")};
    case 103: return {QStringLiteral("rm 318 1")};
    case 105: return {QStringLiteral("rm a2 1")};
    case 106: return {QStringLiteral("rm 251 1"), QStringLiteral("rm 445 1")};
    default: return {};
    }
}

void holdrefresh(qint16 item)
{
    setCounter(item, EditHold);
}

void refreshsoon(qint16 item)
{
    setCounter(item, SoonHold);
}

// This compares the item number with FixedHold, not a counter value, so item numbers 50 and above
// are left untouched.
void releaserefresh(qint16 item)
{
    if (item < FixedHold)
        setCounter(item, 0);
}

// Unlike the single-item calls, this ignores refreshenabled and also clears item 0, the
// round-robin slot.
void releaseallrefresh()
{
    shared().refresh.refreshcounters.fill(0);
}

// Sets every counter to 5, item 0 included, regardless of refreshenabled.
void holdallrefresh()
{
    shared().refresh.refreshcounters.fill(EditHold);
}

void refreshtick()
{
    SharedState &s = shared();
    RefreshState &r = s.refresh;
    // While the pump answers slowly the holds stay as they are: their reads would only wait.
    if (!s.password.passwordformopen && !driverqueuelong()) {
        // counting records whether any counter below 50 was stepped this tick; lastheld ends as
        // the highest item with a positive counter.
        bool counting = false;
        qint16 lastheld = 0;
        // The index itself goes to readpumpitem: for 0 the round robin replaces it by the item
        // it chose, and the count goes on after that item.
        for (qint16 i = 0; i <= CountedItems; ++i) {
            qint16 &counter = r.refreshcounters[std::size_t(i)];
            if (counter <= 0)
                continue;
            lastheld = i;
            if (counter < FixedHold) {
                counting = true;
                --counter;
            }
            // For example, holdrefresh(8) sets 5, and the fifth tick sends item 8's three reads.
            // If the round robin replaces 0 with an item above 14, the loop ends there, and the
            // counters it has not yet visited wait for the next tick.
            if (counter == 0)
                readpumpitem(i);
        }
        // When only fixed holds or no holds remain, the diagnosis names the highest held item, or
        // 0.
        if (!counting)
            r.lastscheduleditem = lastheld;
    }
    // Runs every tick, even while the countdown is paused; the counter shown is 0 when the item
    // has none.
    if (s.hooks.refreshdiagnosis) {
        const int item = r.lastscheduleditem;
        const int counter = validIndex(item) ? r.refreshcounters[std::size_t(item)] : 0;
        s.hooks.refreshdiagnosis(QStringLiteral("busy(%1)= %2\r\n%3").arg(item).arg(counter).arg(r.roundrobinitem));
    }
}

// A nonzero item sends its commands even while refreshenabled is off or the queue is long; only
// the round-robin pick is gated.
void readpumpitem(qint16 &item)
{
    if (item == 0) {
        if (!shared().refresh.refreshenabled || driverqueuelong())
            return;
        item = nextRoundRobin();
    }
    for (const QString &command : refreshitemcommands(item))
        sendpumpcommandnow(command);
}

void readallpumpitems()
{
    static const qint16 items[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                   100, 101, 102, 103, 104, 105, 106};
    // Nonzero items bypass holds, so every item is read whatever its counter.
    for (qint16 item : items) {
        readpumpitem(item);
        passevents();
    }
    passevents();
    // The next round-robin pick then starts after item 1, at item 3.
    shared().refresh.roundrobinitem = 1;
}

void afterontimepoll()
{
    SharedState &s = shared();
    if (s.link.pingpending || s.link.blockpumpcommands)
        return;
    sendpumpcommand(QStringLiteral("rm 214 6"));
    if (s.hooks.checkremotefiles)
        s.hooks.checkremotefiles();
    if (shared().frmPump.ISM24)
        sendpumpcommand(QStringLiteral("rm 310 8"));
}

void facsetpoll()
{
    if (!shared().forms.isVisible(QStringLiteral("facsetform")))
        return;
    sendpumpcommand(QStringLiteral("rm 31a 5"));
    sendpumpcommand(QStringLiteral("rm 760 2"));
}

} // namespace core
