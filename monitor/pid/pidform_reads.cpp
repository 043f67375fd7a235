// The PID window's per-tick reads (the last step of the main loop) and the hex-dump address
// tool of its factory area.

#include "pidform.h"
#include "pidwrites.h"

#include "commands.h"
#include "handlerhelpers.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>

namespace pid {

void PIDform::zendRScommands()
{
    core::SharedState &s = core::shared();
    // A ping owns the line until the next loop has sent it.
    if (s.link.pingpending)
        return;
    const TickReads t{s.frmPump.PUMPINGMOODE, s.live.bulkreadmarker, s.scheduler.tickphase};
    // While the injector reports 120 its zero flow becomes the time-table page's set point.
    if (t.mode == 22 && core::valoftext(s.PIDform.busylabel33) == 120) {
        s.facsetform.SetZeroflow = s.PIDform.ZeroFlow;
        s.facsetform.zset24button = QStringLiteral("set ") + QLocale().toString(double(s.facsetform.SetZeroflow), 'f', 2);
    }
    for (QString c : pertickreads(t))
        core::sendpumpcommand(c);
    // The address the box last accepted: the box itself is the user's while it is edited.
    if (s.PIDform.hexdump) {
        s.tools.piddumpcommand = QStringLiteral("rm ") + core::hexlower(s.PIDform.dumpaddress) + QStringLiteral(" 10");
        QString c = s.tools.piddumpcommand;
        core::sendpumpcommand(c);
    }
}

void PIDform::dumpbox_Accept()
{
    core::PIDformState &st = core::shared().PIDform;
    const int a = dumpaddressof(dumpbox->text());
    if (a >= 0)
        st.dumpaddress = a;
    dumpbox->setText(core::hexlower(st.dumpaddress));
}

void PIDform::dumpplusbutton_Click()
{
    // A typed address counts from where it was typed.
    dumpbox_Accept();
    core::PIDformState &st = core::shared().PIDform;
    if (st.dumpaddress + 16 <= LastDumpAddress)
        st.dumpaddress += 16;
    dumpbox->setText(core::hexlower(st.dumpaddress));
    clearbuffbutton_Click();
}

void PIDform::dumpminbutton_Click()
{
    dumpbox_Accept();
    core::PIDformState &st = core::shared().PIDform;
    if (st.dumpaddress - 16 >= 0)
        st.dumpaddress -= 16;
    dumpbox->setText(core::hexlower(st.dumpaddress));
    clearbuffbutton_Click();
}

void PIDform::clearbuffbutton_Click()
{
    core::shared().PIDform.dumplabel.clear();
    showstate();
}

} // namespace pid
