// A pump linked anew behind the driver (another COM port, the line found again after a loss,
// another pump's identity in a reply): its information text is taken again, its version read
// and the firmware gate run, and until then the gate hides what the oldest firmware hides. The
// start-up's parameter fetch is not repeated: the polls and the refresh scheduler read the rest.
#include "frmpump.h"

#include "commands.h"
#include "corelog.h"
#include "gating.h"
#include "modes.h"
#include "sharedstate.h"

namespace mainwindow {

namespace {
// The build number before it is read (as the start-up's fetch marks it).
constexpr qint16 BuildNotRead = 255;
} // namespace

void frmPump::pumpchanged(int port, const QString &why)
{
    core::SharedState &s = core::shared();
    if (!gDrv())
        return;
    qCInfo(lcCore).noquote() << "the driver linked a pump anew on COM" + QString::number(port) + ":" << why
                             << "- its information text is read again";
    // Nothing of the last pump's text may be read for this one: its version, its caption.
    s.pump.pumpinfostring.clear();
    s.pump.firmwaresubversion = BuildNotRead;
    m_panel.setText(QStringLiteral("PumpInfoBox"), QString());
    m_panel.setText(QStringLiteral("sfversielabel"), QString());
    m_infoawaited = true;
    m_buildawaited = true;
    m_buildasked = false;
    core::forgetfirmware();
    core::pumplinkedanew();
}

void frmPump::takepumpinfo(const QString &text)
{
    core::SharedState &s = core::shared();
    // The regular 82-character text of a pump; a bootloader's or a cut one is not taken, and
    // the driver asks again for one of the wrong length.
    if (!text.contains(QLatin1String("pump")))
        return;
    m_infoawaited = false;
    s.pump.pumpinfostring = text;
    m_panel.setText(QStringLiteral("PumpInfoBox"), text);
    // The working-mode display acts at the next status reply, as for a new pump: its layout
    // steps follow the version too.
    s.frmPump.lastmodeshown = -1;
    if (s.link.pumpinitialised) {
        if (const core::Status taken = panel::takeversion(m_panel); !taken.ok())
            qCWarning(lcCore).noquote() << "version of the pump linked anew not read:" << taken.error().description;
    }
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
