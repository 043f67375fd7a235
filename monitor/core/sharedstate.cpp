#include "sharedstate.h"

#include "driverlink.h"
#include "pumpdriver.h"
#include "pumpidentity.h"

namespace core {

namespace {

SharedState *installed = nullptr;

} // namespace

SharedState &shared()
{
    if (installed)
        return *installed;
    // Never destroyed: its windows must not outlive the application object at exit.
    static SharedState *own = new SharedState;
    return *own;
}

void setShared(SharedState *s)
{
    installed = s;
}

ShownPump answeringpump(qint32 mode)
{
    const SharedState &s = shared();
    const DriverLinkState &l = s.driverlink;
    // A pump linked anew is not known by the identity read before it.
    if (l.identityawaited || l.identity.isEmpty()) {
        const PumpDriver *d = driver();
        return ShownPump{QString(), s.pump.serialletter, mode, d ? d->pumplink() : 0};
    }
    return ShownPump{l.identity, s.pump.serialletter, mode, l.identitylink};
}

bool identitypending()
{
    return shared().driverlink.identityawaited;
}

bool showsanswering()
{
    if (identitypending())
        return false;
    ShownPump &shown = shared().shown;
    const ShownPump now = answeringpump(shown.mode);
    bool same = false;
    if (shown.identity.isEmpty()) {
        // Nothing identified shown yet (a start-up before the identity read): the pump of its link.
        same = shown.link == 0 || now.link == 0 || shown.link == now.link;
    } else if (now.identity.isEmpty()) {
        // Not identified in its link yet, whether or not its identity is awaited: it is the pump
        // shown only in the link that pump was shown in. A driver linked anew (its record's link
        // forgotten) may have found any pump.
        same = shown.link != 0 && shown.link == now.link;
    } else {
        // Two pumps whose identity names none look alike: only the link tells them apart.
        same = shown.identity == now.identity
               && (pumpidentity::namespump(QByteArray::fromHex(now.identity.toLatin1())) || shown.link == now.link);
    }
    if (same) {
        if (!now.identity.isEmpty())
            shown.identity = now.identity;
        shown.link = now.link;
    }
    return same;
}

void showanswering(const ShownPump &now)
{
    ShownPump &shown = shared().shown;
    // Not identified yet in its link (a start-up before the identity read): a change goes only
    // to the pump of that link, and the identity of the pump laid out before stays, which it
    // must then be.
    if (!now.identity.isEmpty())
        shown.identity = now.identity;
    shown.link = now.link;
    shown.letter = now.letter;
    shown.mode = now.mode;
}

bool shownmodelknown()
{
    const SharedState &s = shared();
    const QByteArray identity = QByteArray::fromHex(s.shown.identity.toLatin1());
    if (identity.isEmpty() || s.pump.serialletter.size() != 1)
        return false;
    return s.pump.serialletter.at(0) == QChar(uchar(identity.at(0)));
}

ScopedSharedState::ScopedSharedState() : m_previous(installed), m_state(new SharedState)
{
    installed = m_state;
}

ScopedSharedState::~ScopedSharedState()
{
    // The windows go while their state is still installed.
    delete m_state;
    installed = m_previous;
}

} // namespace core
