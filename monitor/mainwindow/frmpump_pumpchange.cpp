// The pump behind the driver may be another one: the driver linked a pump anew (another COM
// port, the line found again after a loss, another pump's identity in a reply) or its line broke
// (a request the pump did not answer). The driver says so (PumpChanged); the monitor does not
// judge the line by the gaps between the events it happens to receive. The pump's information
// text is taken again, its version read and the firmware gate run; until then the gate hides
// what the oldest firmware hides, the user's kept changes wait for the identity, and what the
// user was typing is kept. The driver is asked for the text again every few seconds while it
// is awaited. The start-up's parameter fetch is not repeated: the polls and the refresh
// scheduler read the rest.
#include "frmpump.h"

#include "commands.h"
#include "corelog.h"
#include "gating.h"
#include "modes.h"
#include "pumpdriver.h"
#include "pumpreply.h"
#include "forms.h"
#include "sharedstate.h"

namespace mainwindow {

namespace {
// The build number before it is read (as the start-up's fetch marks it).
constexpr qint16 BuildNotRead = 255;
// The driver is asked for the information text this often while it is awaited.
constexpr int InfoAskMs = 2000;
} // namespace

void frmPump::pumpchanged(int port, const QString &why)
{
    if (!gDrv())
        return;
    qCInfo(lcCore).noquote() << "the pump on COM" + QString::number(port) + " may be another one (" + why
                                    + "): its information text is read again";
    forgetpump();
}

void frmPump::forgetpump()
{
    core::SharedState &s = core::shared();
    // What is known of the pump before: its text and identity tell whether a text the driver
    // still holds is this pump's.
    if (!m_infoawaited) {
        m_infobefore = s.pump.pumpinfostring;
        m_identitybefore = m_textidentity;
    }
    m_identityagain.clear();
    m_pendinginfo.clear();
    keeptyping();
    // Nothing of the last pump's text may be read for this one: its version, its caption.
    s.pump.pumpinfostring.clear();
    s.pump.firmwaresubversion = BuildNotRead;
    // Nor its working mode: the gate and the layout wait for this pump's own.
    s.frmPump.PUMPINGMOODE = 255;
    m_panel.setText(QStringLiteral("PumpInfoBox"), QString());
    m_panel.setText(QStringLiteral("sfversielabel"), QString());
    m_infoawaited = true;
    m_buildawaited = true;
    m_buildasked = false;
    core::forgetfirmware();
    core::pumplinkedanew();
    m_infotimer.setInterval(InfoAskMs);
    m_infotimer.start();
}

void frmPump::infotimer_Timer()
{
    if (!m_infoawaited)
        return;
    m_infotimer.start();
    core::PumpDriver *d = gDrv();
    if (!d)
        return;
    const quint32 link = d->pumplink();
    // The driver keeps its text until a pump's information reply replaces it: after the line
    // moved on it is the last pump's, which may be one the monitor never showed (moved past
    // within a second). Only a text read in this link is this link's pump's.
    quint32 readin = 0;
    const core::Expected<QString> text = d->PumpInfoRead(readin);
    if (!text.ok() || !m_infoawaited || readin != link || !pumpreply::informationlinevalid(text.value()))
        return;
    // The driver answers with the text it holds now, ahead of the events it raised before (a
    // link step, the identity read), which come after the answer: the text is looked at once
    // they have, and only while they showed no other link.
    QMetaObject::invokeMethod(
        this,
        [this, link, text = text.value()] {
            core::PumpDriver *d = gDrv();
            if (!m_infoawaited || !d || d->pumplink() != link)
                return;
            // The driver keeps its text until a pump's information reply replaces it: the same
            // text as before is this pump's only when the identity read since is the one read
            // for that text. Otherwise the pump's own reply is awaited (the driver asks for it
            // again).
            const bool same = text.trimmed() == m_infobefore.trimmed();
            if (same && (m_identitybefore.isEmpty() || m_identityagain != m_identitybefore))
                return;
            qCInfo(lcCore) << "the information text of the pump linked anew taken from the driver";
            takepumpinfo(text);
        },
        Qt::QueuedConnection);
}

void frmPump::takepumpinfo(const QString &text)
{
    core::SharedState &s = core::shared();
    // The regular 82-character text of a pump, by the driver's own test; a bootloader's, a cut or
    // a spoiled one is not taken, and the driver asks again for it.
    if (!pumpreply::informationlinevalid(text))
        return;
    if (core::identitypending()) {
        // Nothing of a pump linked anew is shown before its identity is read (a port change's
        // test reads its text first): taken once it is, in this link.
        core::PumpDriver *d = gDrv();
        m_pendinginfo = text;
        m_pendinglink = d ? d->pumplink() : 0;
        return;
    }
    m_pendinginfo.clear();
    m_infoawaited = false;
    m_infotimer.stop();
    m_textidentity.clear();
    s.pump.pumpinfostring = text;
    m_panel.setText(QStringLiteral("PumpInfoBox"), text);
    // Its version, the gate, and the steps of the mode shown that follow the version. Whether it
    // is another pump, or in another mode, its next status reply tells (its identity and mode, as
    // read): the same pump is not laid out again.
    if (const core::Status taken = panel::relayoutmode(m_panel); !taken.ok())
        qCWarning(lcCore).noquote() << "version of the pump linked anew not read:" << taken.error().description;
    // The rows its version does not hide are back: a box among them gets what was typed. Not for
    // another pump, whose version comes with its layout (which clears what was typed for the last
    // one): until then the typing and the keys stay held, for the pump shown, which may answer
    // again first.
    if (s.pump.firmwareversion != 0)
        m_typingkept.reset();
    askfirmwarebuild();
}

void frmPump::askfirmwarebuild()
{
    const core::LinkState &l = core::shared().link;
    // Its reply is decoded only while the link decodes replies (a port change ends first).
    if (!m_buildawaited || m_buildasked || m_infoawaited || l.nopump || l.linknotready)
        return;
    m_buildasked = core::sendpumpcommandnow(QStringLiteral("rm 818 1"));
}

void frmPump::firmwarebuildread()
{
    m_buildawaited = m_buildasked = false;
    if (core::shared().link.pumpinitialised)
        panel::takeversion(m_panel);
}

} // namespace mainwindow
