/*
 * Links the core to one PumpDriver by connecting its signals to lambdas that live on the shared
 * events object, and keeps those connections so the link can be dropped. Each attach or detach
 * bumps a generation counter. A DriverBracket opened under an older link therefore does not
 * unblock a newer driver. The calibration copy is read when the link is made and read again after
 * the replies that change it. Brackets count their nesting depth in the shared state, so only the
 * outermost one blocks and releases the driver.
 */
#include "driverlink.h"

#include "commands.h"
#include "corelog.h"
#include "driverenums.h"
#include "sharedstate.h"


// The log category is defined here once and declared in corelog.h.
Q_LOGGING_CATEGORY(lcCore, "kaliver.core")

namespace core {

void attachDriver(PumpDriver *d)
{
    // Detaching first keeps a second attach from leaving the old driver's connections in place.
    detachDriver();
    if (!d)
        return;
    SharedState *s = &shared();
    DriverLinkState &l = s->driverlink;
    l.gDrv = d;
    // Brackets still open under the previous link see the new number and leave this driver alone.
    ++l.generation;
    l.nolinklogged = false;
    forgetsentcommands();
    // The lambdas capture the SharedState they were made for. If shared() has since been replaced,
    // they return without doing anything.
    l.readyconnection = QObject::connect(d, &PumpDriver::PumpReady, &s->events,
                                         [s](qint32 kind, const QString &command, const QString &buffer) {
                                             if (&shared() != s)
                                                 return;
                                             // The identity reply is handed on before the general
                                             // reply handling, so that handling already sees the
                                             // identity.
                                             if (command == QLatin1String("re 80 8"))
                                                 identityarrived(buffer);
                                             replyarrived(command);
                                             // Only the LN2 and warm calibration replies change
                                             // the counts the copy holds.
                                             if (kind == prcPresetEELN2 || kind == prcPresetEEcalSensorWarm)
                                                 readcalibrationcopy();
                                         });
    // The loss is only logged here; driver() then returns nullptr because isGone() is true.
    l.goneconnection = QObject::connect(d, &PumpDriver::driverGone, &s->events, [] {
        qCWarning(lcCore) << "the driver has gone away";
    });
    l.answeringconnection = QObject::connect(d, &PumpDriver::answering, &s->events, [s] {
        if (&shared() == s)
            driveranswers();
    });
    l.droppedconnection = QObject::connect(d, &PumpDriver::commandsdropped, &s->events, [s](const QStringList &commands) {
        if (&shared() == s)
            commandsdropped(commands);
    });
    l.unknownconnection = QObject::connect(d, &PumpDriver::pumpUnknown, &s->events, [s](int, const QString &why) {
        if (&shared() != s)
            return;
        qCWarning(lcCore).noquote() << "the driver could not confirm a pump on the line:" << why;
        pumpunknown();
    });
    // Gives the calibration copy its values at once, without waiting for a calibration reply.
    readcalibrationcopy();
}

void detachDriver()
{
    DriverLinkState &l = shared().driverlink;
    if (!l.gDrv)
        return;
    QObject::disconnect(l.readyconnection);
    QObject::disconnect(l.goneconnection);
    QObject::disconnect(l.answeringconnection);
    QObject::disconnect(l.droppedconnection);
    QObject::disconnect(l.unknownconnection);
    // Commands of a driver that has gone are kept as unanswered before the sent record is cleared.
    if (l.gDrv->isGone())
        keepunanswered();
    forgetsentcommands();
    l.gDrv = nullptr;
    ++l.generation;
    l.nolinklogged = false;
}

PumpDriver *driver()
{
    PumpDriver *d = shared().driverlink.gDrv;
    return d && !d->isGone() ? d : nullptr;
}

void readcalibrationcopy()
{
    PumpDriver *d = driver();
    if (!d)
        return;
    SensorCalibration &c = shared().calibration;
    // Rows 0 to 3, each with an LN2 and a warm count. A member that fails keeps its previous
    // value, and the warning shows the LN2 error when that failed, otherwise the warm error.
    for (int row = 0; row < 4; ++row) {
        const auto ln2 = d->Preset(row, prEELN2);
        const auto warm = d->Preset(row, prEEsensW);
        if (ln2.ok())
            c.ln2[row] = qint16(ln2.value().toInt());
        if (warm.ok())
            c.warm[row] = qint16(warm.value().toInt());
        if (!ln2.ok() || !warm.ok()) {
            qCWarning(lcCore) << "calibration counts of row" << row << "not read:"
                              << (ln2.ok() ? warm.error().description : ln2.error().description);
        }
    }
}

// The generation is taken at construction so the destructor can tell whether the link changed
// meanwhile.
DriverBracket::DriverBracket() : m_generation(shared().driverlink.generation)
{
    DriverLinkState &l = shared().driverlink;
    // The post-increment makes only the bracket that finds the depth at 0 the outermost one.
    m_outermost = l.bracketdepth++ == 0;
    if (m_outermost) {
        if (PumpDriver *d = driver())
            d->blokdriverevents(true);
    }
}

DriverBracket::~DriverBracket()
{
    DriverLinkState &l = shared().driverlink;
    // The guard keeps the depth from going below zero.
    if (l.bracketdepth > 0)
        --l.bracketdepth;
    if (!m_outermost)
        return;
    // Unblocking is skipped when a detach or attach happened inside the bracket.
    if (l.generation == m_generation) {
        if (PumpDriver *d = driver())
            d->blokdriverevents(false);
    }
    // Held boxes are released by the outermost bracket even when the link changed.
    releaseheld();
}

} // namespace core
