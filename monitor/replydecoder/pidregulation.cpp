// Entries of the parameter chain for the PID regulation state that the PID window's per-tick
// poll reads: flow wanted, PID counter and terms, PID total, injector boost with the heat
// regulation, PID state, zero flow and dosing block, and in working mode 22 the bulk block and
// the flush minutes with the auto-height countdown.

#include "chainentries.h"
#include "decoding.h"

#include "panelmodel.h"
#include "scales.h"
#include "statusdisplay.h"

#include "commands.h"
#include "handlerhelpers.h"
#include "replybytes.h"
#include "sharedstate.h"

#include <cmath>

namespace replydecoder {

namespace {

constexpr quint32 Green = core::rgb(0, 255, 0);
constexpr quint32 LightGrey = core::rgb(224, 224, 224);

core::PIDformState &pidform()
{
    return core::shared().PIDform;
}

// A signed 16-bit word of two bytes taken from the reply text.
qint16 textword(const QString &buffer, int lo)
{
    const qint32 t = textbyte(buffer, lo) + 256 * textbyte(buffer, lo + 1);
    return qint16(t > 32767 ? t - 65536 : t);
}

// The PID state on the main window and the PID window: ready, adjusting the zero flow (with the
// minutes left of the five, from the factory window's OFF minutes) or busy.
void showpidstate(Context &c, qint16 state)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    const quint32 red = s.display.colourlightred;
    const QString label = QStringLiteral("notreadylabel");
    p.PIDnotready = state;
    if (state == 0) {
        c.main.setText(label, QStringLiteral("Idle"));
        c.main.setBackColour(label, Green);
        p.PIDnotreadylabel = QStringLiteral("PID ready");
        p.PIDnotreadylabelcolour = Green;
    } else if (state == 1) {
        const QString left = strtext(5 - leadingnumber(s.facsetform.offminlabel));
        c.main.setText(label, QStringLiteral("notready ") + left);
        c.main.setBackColour(label, red);
        p.PIDnotreadylabel = QStringLiteral("Adjusting ZeroFlow") + left;
        p.PIDnotreadylabelcolour = red;
    } else {
        c.main.setText(label, QStringLiteral("PID busy"));
        c.main.setBackColour(label, red);
        p.PIDnotreadylabel = QStringLiteral("PID busy");
        p.PIDnotreadylabelcolour = red;
    }
}

// The zero flow (unsigned 8.8 at byte positions f, i) with two decimals.
QString showzeroflow(int f, int i)
{
    core::PIDformState &p = pidform();
    p.ZeroFlow = twodecimals(need(core::replyfixed(f, i, -1)));
    p.PIDflwanSaveLbox = twodecimaltext(p.ZeroFlow);
    p.zerolabel = p.PIDflwanSaveLbox;
    return p.PIDflwanSaveLbox;
}

// The dosing block: 0 allowed, above 0 blocked.
void showdosingblock(qint16 block)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    p.BlockDosinglabel = QString::number(block);
    if (block > 0) {
        p.dosingblockedlabel = QStringLiteral("Dosing blocked");
        p.dosingblockedlabelcolour = s.display.colourlightred;
    } else {
        p.dosingblockedlabel = QStringLiteral("Dosing allowed");
        p.dosingblockedlabelcolour = Green;
    }
}

void showflushminutes(qint16 minutes)
{
    core::SharedState &s = core::shared();
    s.frmPump.FlushMinutes = minutes;
    s.facsetform.flushminutbox = QString::number(minutes);
}

// The auto-height countdown: the pump's byte at RAM 0x32f from 250 to 255 is counted down by
// writing it back one lower (from 250 to 0); at 254 the second preset block is read first.
void countdown(qint16 byte)
{
    qint16 &counter = core::shared().live.autoheightcountdown;
    counter = byte;
    if (byte < 250)
        return;
    qint16 v = qint16(byte - 1);
    if (v == 253)
        core::sendpumpcommand(QStringLiteral("rm c0 10"));
    if (v < 250)
        v = 0;
    counter = v;
    core::sendpumpcommand(QStringLiteral("wm 32f ") + core::hexlower(v));
}

} // namespace

// "rm 0e2 3": the flow wanted by the PID (signed 16.8, fraction last), its history of
// captions, the total with the PID increase and injector boost in mode 22, and its pressure.
void decodeFlowWanted(Context &c)
{
    Q_UNUSED(c);
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    p.FLPIDgewTOTAAL = twodecimals(need(core::replyfixedsigned(2, 0, 1)));
    p.vorvor2pidflgw = p.vorvorpidflgw;
    p.vorvorpidflgw = p.vorigpidflgw;
    p.vorigpidflgw = p.PIDFlltotlabel;
    p.PIDFlltotlabel = twodecimaltext(p.FLPIDgewTOTAAL);
    s.facsetform.flwanttotallabel = p.PIDFlltotlabel;
    s.facsetform.pidflwantlabel = p.PIDFlltotlabel;
    if (s.frmPump.PUMPINGMOODE == 22)
        p.TOTAALflowgewenst = p.FLPIDgewTOTAAL + p.PIDverhoog + p.InjBoostErbij;
    else
        p.TOTAALflowgewenst = p.FLPIDgewTOTAAL;
    p.PIDFlgewlabel = twodecimaltext(p.TOTAALflowgewenst);
    const double counts = panel::schaalbarmin(p.TOTAALflowgewenst);
    const double mbar = double(toint32(counts * 54.2888)) / 100;
    p.pidflmbarlabel = QStringLiteral("= ") + numbertext(mbar) + QStringLiteral(" mBar");
    p.pidflwant2label = p.pidflmbarlabel;
    p.InjFlwantbox = twodecimaltext(p.PIDverhoog + p.InjBoostErbij);
    p.InjectorInvloedLabel = p.InjFlwantbox;
}

// "rm 104 4": the PID counter and, from firmware 8.60, the boost pressure in counts.
void decodePIDCounter(Context &c)
{
    Q_UNUSED(c);
    core::SharedState &s = core::shared();
    s.PIDform.PIDteller = byte(1);
    s.live.boostcounts = s.pump.firmwareversion < 860 ? 0 : byte(4);
}

// "rm 220 7": the PID's P, I and D terms (signed words from the reply text) and the marker
// that offers the bulk block.
void decodePIDTerms(Context &c)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    p.PI_P_term = textword(c.buffer, 1);
    p.PID_Plabel = QString::number(p.PI_P_term);
    p.PI_I_term = textword(c.buffer, 3);
    p.PID_Ilabel = QString::number(p.PI_I_term);
    s.facsetform.PIDIlabel = p.PID_Ilabel;
    s.facsetform.IfacNU = p.PI_I_term;
    p.PI_D_term = textword(c.buffer, 5);
    p.PID_Dlabel = QString::number(p.PI_D_term);
    s.live.bulkreadmarker = byte(7);
}

// "rm 22a 6": the PID total, the flow addition (8.16 shown, signed 8.8 kept) and the volume
// after stop.
void decodePIDTotal(Context &c)
{
    Q_UNUSED(c);
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    p.PIDtotallabel = QString::number(need(core::replyinteger(0, 1)));
    p.PIDflerbijlabel = threedecimaltext(need(core::replyfixed3(2, 3, 4)));
    p.PIDflerbij = twodecimaltext(need(core::replyfixedsigned(2, 3, -1)));
    s.facsetform.volumenastopbox = QString::number(2 * byte(6));
}

// "rm 280 7": injector boost and PID increase (signed 16.8, fraction first) and, while pumping
// from firmware 8.60, the heat regulation, fine (0) or rough.
void decodeInjectorBoost(Context &c)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    p.InjBoostErbij = twodecimals(need(core::replyfixedsigned(0, 1, 2)));
    p.PIDverhoog = twodecimals(need(core::replyfixedsigned(3, 4, 5)));
    p.InjBoostErbijlabel = twodecimaltext(p.InjBoostErbij);
    p.PIDverhooglabel = twodecimaltext(p.PIDverhoog);
    const QString label1 = QStringLiteral("regulationlabel1"), label2 = QStringLiteral("regulationlabel2");
    const bool shown = s.live.pumpingflag == 1 && s.pump.firmwareversion > 859;
    c.main.setVisible(label1, shown);
    c.main.setVisible(label2, shown);
    if (!shown)
        return;
    const bool fine = byte(7) == 0;
    const quint32 colour = fine ? Green : LightGrey;
    s.live.heatregulation = fine ? 101 : 0;
    p.Groflabel = fine ? QStringLiteral("HeatFine") : QStringLiteral("HeatRough");
    p.Groflabelcolour = colour;
    c.main.setText(label2, fine ? QStringLiteral(" fine") : QStringLiteral(" rough"));
    c.main.setBackColour(label2, colour);
}

// "rm 296 2": the PID state and the prime volume (item 11).
void decodePIDState(Context &c)
{
    showpidstate(c, byte(1));
    if (!held(11))
        pidform().setprimevolbox(QString::number(byte(2)));
}

// "rm 2ac 3": the zero flow and the dosing block.
void decodeZeroFlow(Context &c)
{
    Q_UNUSED(c);
    showzeroflow(0, 1);
    showdosingblock(byte(3));
}

// "rm 700 b": the mode-22 bulk block: zero flow, dosing block and mode, PID state, prime volume
// (item 11), flush minutes, the auto-height countdown, the injector's alarm flags and the pump's
// cycle counter for the scheduler's phase lock.
void decodeBulkBlock(Context &c)
{
    core::SharedState &s = core::shared();
    s.facsetform.zeroflowlabel = showzeroflow(0, 1);
    showdosingblock(byte(3));
    s.PIDform.AutoDoseMode = byte(4);
    showpidstate(c, byte(5));
    if (!held(11))
        s.PIDform.setprimevolbox(QString::number(byte(6)));
    showflushminutes(byte(7));
    countdown(byte(8));
    s.live.injectorflags = byte(9);
    if (s.live.injectorflags & 0x03)
        need(panel::AlarmTxt(c.main, 0));
    s.scheduler.setpumpphasecounter(byte(11));
}

// "rm 32d 3": flush minutes and the auto-height countdown, as in the bulk block.
void decodeFlushCountdown(Context &c)
{
    Q_UNUSED(c);
    showflushminutes(byte(1));
    countdown(byte(3));
}

} // namespace replydecoder
