// Entries of the parameter chain's second half that belong to no window of their own: the M24's
// refill and repeat timers and the firmware build number.

#include "chainentries.h"
#include "decoding.h"

#include "panelmodel.h"

#include "replybytes.h"
#include "sharedstate.h"

namespace replydecoder {

// "rm 310 8": four words, only on an M24 and while item 7 is free.
void decodeM24Timers(Context &c)
{
    core::SharedState &s = core::shared();
    if (!s.frmPump.ISM24 || held(7))
        return;
    panel::PanelModel &m = c.main;
    const auto word = [](int lo) { return qint16(need(core::replyinteger(lo, lo + 1))); };
    m.setText(QStringLiteral("repeattimebox"), core::formatminutes(word(0)));
    m.setText(QStringLiteral("txtTimPre"), core::formatseconds(word(2)).right(5));
    m.setWidth(QStringLiteral("txtTimPre"), 550);
    m.setLeft(QStringLiteral("txtTimPre"), 2340);
    if (s.live.pumpingflag == 1) {
        m.setText(QStringLiteral("txtTimCur"), core::formatseconds(word(4)));
        m.setText(QStringLiteral("lblTimer1"), QStringLiteral("Time pumping remaining"));
    } else {
        m.setText(QStringLiteral("txtTimCur"), core::formatminutes(word(6)) + QLatin1Char(':')
                                                   + m.text(QStringLiteral("TxtPumpOnTime")).right(2));
        m.setText(QStringLiteral("lblTimer1"), QStringLiteral("Time since last filling(h,m,s)"));
    }
}

// "rm 818 1": the firmware build; 0 above 200.
void decodeFirmwareBuild(Context &c)
{
    Q_UNUSED(c);
    const qint16 build = byte(1);
    core::shared().pump.firmwaresubversion = build > 200 ? 0 : build;
}

} // namespace replydecoder
