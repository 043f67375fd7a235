// Entries of the parameter chain's second half that belong to no window of their own: the M24's
// refill and repeat timers and the firmware build number; and the service tools whose command
// is the one their window sent last: the PID window's hex dump, the factory window's free
// RAM/EEPROM access, its ping and its free send box.

#include "chainentries.h"
#include "decoding.h"

#include "panelmodel.h"

#include "replybytes.h"
#include "sharedstate.h"

#include "clock.h"

#include <cmath>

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

// The PID window's hex dump: the data as it came, then per pair of bytes the two bytes (right
// aligned in 3 and 4 characters and a ".") and their word (left aligned in 7).
void decodePIDDump(Context &c)
{
    core::PIDformState &p = core::shared().PIDform;
    p.dumplabel = c.buffer;
    p.dumplabel2.clear();
    p.dumplabel3.clear();
    for (int k = 1; k <= 15; k += 2) {
        const qint16 lo = byte(k), hi = byte(k + 1);
        p.dumplabel2 += QString::number(lo).rightJustified(3) + QString::number(hi).rightJustified(4) + QLatin1Char('.');
        p.dumplabel3 += QString::number(lo + 256 * hi).leftJustified(7);
    }
}

namespace {

// The free access's boxes: the first byte of the data and its decimal value.
void showfreeaccess(const QString &buffer)
{
    core::FacsetformState &fac = core::shared().facsetform;
    fac.databox = buffer.left(2).toLower();
    qint32 value = 0;
    for (const QChar ch : fac.databox.trimmed()) {
        bool hex = false;
        const int digit = QString(ch).toInt(&hex, 16);
        if (!hex)
            break;
        value = value * 16 + digit;
    }
    fac.Decdatalabel = QString::number(value);
}

} // namespace

// The factory window's free RAM/EEPROM access, shown once for each selected option.
void decodeFreeAccess(Context &c)
{
    const core::FacsetformState &fac = core::shared().facsetform;
    if (fac.ramoption)
        showfreeaccess(c.buffer);
    if (fac.eepromoption)
        showfreeaccess(c.buffer);
}

// "rm 64", the ping: the milliseconds from sending to the reply, also across midnight.
void decodePing(Context &c)
{
    Q_UNUSED(c);
    core::FacsetformState &fac = core::shared().facsetform;
    double elapsed = platform::clock().secondsSinceMidnight() - fac.PingTime;
    if (elapsed < 0)
        elapsed += 86400;
    fac.pingbox = QString::number(toint32(elapsed * 1000));
}

// The factory window's free send box: the data, and the first three bytes in decimal (only
// those the reply holds).
void decodeSendBox(Context &c)
{
    core::FacsetformState &fac = core::shared().facsetform;
    fac.dat35dbox = c.buffer;
    QStringList bytes;
    const int count = std::min(3, dumpbytecount(c.buffer));
    for (int n = 1; n <= count; ++n)
        bytes << QString::number(byte(n));
    fac.dat35dlabel = bytes.join(QLatin1Char(' '));
}

} // namespace replydecoder
