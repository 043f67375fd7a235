/*
 * Provides the factory window's button that reads the nozzle and dewar calibration values: it
 * resets them to "--" and queues memory reads for their replies to fill in. It also provides a
 * ping that records when it was sent.
 */
#include "facsetformreads.h"

#include "clock.h"
#include "commands.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

namespace core {

void reademptycalbutton_Click()
{
    FacsetformState &f = shared().facsetform;
    // Item 13 is released again between the requests.
    releaserefresh(13);
    const QString none = QStringLiteral("--");
    f.singlcalnow = none;
    f.autocalnow = none;
    f.nozzfactornow = none;
    releaserefresh(13);
    sendpumpcommand(QStringLiteral("rm 36c 9"));
    releaserefresh(13);
    sendpumpcommand(QStringLiteral("rm 303 6"));
    releaserefresh(13);
    sendpumpcommand(QStringLiteral("rm 31a 5"));
    sendpumpcommand(QStringLiteral("rm 445 1"));
    sendpumpcommand(QStringLiteral("rm 760 2"));
}

void doeping()
{
    // The time is taken before the read is sent, and pingpending is cleared only after sending.
    shared().facsetform.PingTime = platform::clock().secondsSinceMidnight();
    sendpumpcommand(QStringLiteral("rm 64"));
    shared().link.pingpending = false;
}

} // namespace core
