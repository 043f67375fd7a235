/*
 * Wires the driver's PumpReady signal to the core's reply handling. Each reply first goes to
 * takereadreply, then its kind picks one follow-up: readpumpitem for port-B and current-timer
 * replies, afterontimepoll for the on-time reply, or facsetpoll for the timer preset reply.
 * Replies are dropped unread while the shared link state reports no pump, a link not ready or a
 * ping pending.
 */
#include "replyroute.h"

#include "commands.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include "driverenums.h"

namespace coretest {

void routeRepliesToCore(core::PumpDriver &driver, QObject *context)
{
    // context is the receiver, so the connection ends when context is destroyed; the lambda reads
    // the shared link state anew at every reply, not once at connection time.
    QObject::connect(&driver, &core::PumpDriver::PumpReady, context,
                     [](qint32 kind, const QString &command, const QString &buffer) {
                         const core::LinkState &link = core::shared().link;
                         if (link.nopump || link.linknotready || link.pingpending)
                             return;
                         core::takereadreply(command, buffer);
                         qint16 item = 0;
                         switch (kind) {
                         case prcPinB:
                         case prcTimeTimerCurrent:
                             core::readpumpitem(item);
                             break;
                         case prcTimePumpOnTime:
                             core::afterontimepoll();
                             break;
                         case prcTimeTimerPresetMem:
                             // While a factory setup is running, a timer preset reply does not
                             // start another setup poll.
                             if (!core::shared().replies.factsetuprunning)
                                 core::facsetpoll();
                             break;
                         default:
                             break;
                         }
                     });
}

} // namespace coretest
