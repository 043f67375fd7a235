/*
 * Builds the power-up writes and carries out a click of either button. The click sends every
 * write, then fills the clicked button with bars while waiting, restores its text, unticks both
 * indicator boxes, emits replydecoded and reads item 3 back.
 */
#include "powerup.h"

#include "commands.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include <QAbstractButton>
#include <QPointer>

namespace core {

QStringList powerupcommands(bool on, bool ism24)
{
    // The EEPROM address goes out with three digits.
    const QString v = on ? QStringLiteral("1") : QStringLiteral("0");
    QStringList c{QStringLiteral("we 061 ") + v, QStringLiteral("wm 9f ") + v};
    if (ism24)
        c << QStringLiteral("we 062 ") + v << QStringLiteral("wm 231 ") + v;
    return c;
}

void powerupbutton_Click(bool on, QAbstractButton *button)
{
    for (const QString &c : powerupcommands(on, shared().frmPump.ISM24))
        sendpumpcommand(c);
    // waittenth may let the button be deleted; the QPointer turns null then, and the bars stop.
    QPointer<QAbstractButton> b(button);
    if (b) {
        const QString saved = b->text();
        QString bars = QStringLiteral("|");
        b->setText(bars);
        // Nine waits, growing the bars from 1 to 10.
        while (bars.size() < 10) {
            waittenth();
            if (!b)
                break;
            bars.prepend(QLatin1Char('|'));
            b->setText(bars);
        }
        if (b)
            b->setText(saved);
    }
    CalibrateformState &c = shared().calibrateform;
    c.CheckM20on = false;
    c.CheckM20off = false;
    emit shared().events.replydecoded();
    qint16 item = 3;
    readpumpitem(item);
}

} // namespace core
