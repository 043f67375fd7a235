/*
 * Turns set-point values into the pump's text command lines and passes each, in order, to the
 * caller's queueing callable, without touching the port. Every 16-bit value goes out as two lines,
 * low byte then high byte, each byte as two lower-case hex digits. The fixed writers send an
 * EEPROM pair and then a RAM pair. Remote writes first check the identity's model letter and the
 * register's range, then convert the value and queue a read-back so the image picks up what the
 * pump now holds.
 */
#include "driverimage.h"

#include "membererror.h"
#include "sensorconversion.h"

// Text that already has width characters or more comes back unchanged, because rightJustified is
// called without truncation.
QString zeropad(const QString &text, int width)
{
    return text.rightJustified(width, QLatin1Char('0'));
}

namespace {

// The low and high byte of a 16-bit value as two lower-case hex digits each
// (a negative value gives its two's complement).
struct ByteTexts {
    QString lo;
    QString hi;
};

ByteTexts byteTexts(qint16 value)
{
    // The cast gives a negative its two's complement before hex formatting. For example, 300 gives
    // "012c" (lo "2c", hi "01") and -1 gives "ffff".
    const QString h = zeropad(QString::number(static_cast<quint16>(value), 16), 4);
    return {h.right(2), h.left(2)};
}

// The result of each queuecommand call is ignored, so a refused low-byte line does not stop the
// high-byte line.
void queueWord(const DriverImage::QueueCommand &queuecommand, const QString &low, const QString &high,
               qint16 value)
{
    const ByteTexts b = byteTexts(value);
    queuecommand(low + QLatin1Char(' ') + b.lo);
    queuecommand(high + QLatin1Char(' ') + b.hi);
}

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

} // namespace

DriverImage::DriverImage(int shutdowncode) : m_shutdowncode(shutdowncode) {}

bool DriverImage::writetimerpreset(qint16 minutes, const QueueCommand &queuecommand) const
{
    queueWord(queuecommand, QStringLiteral("we 50"), QStringLiteral("we 51"), minutes);
    queueWord(queuecommand, QStringLiteral("wm 9d"), QStringLiteral("wm 9e"), minutes);
    // Read the running timer and the preset back so the image shows the new values.
    queuecommand(QStringLiteral("rm 9b 2"));
    queuecommand(QStringLiteral("rm 9d 2"));
    return true;
}

bool DriverImage::writefeedingheight(qint16 value, const QueueCommand &queuecommand) const
{
    queueWord(queuecommand, QStringLiteral("we 1e"), QStringLiteral("we 1f"), value);
    queueWord(queuecommand, QStringLiteral("wm cc"), QStringLiteral("wm cd"), value);
    return true;
}

bool DriverImage::writefeedinglength(qint16 value, const QueueCommand &queuecommand) const
{
    queueWord(queuecommand, QStringLiteral("we a6"), QStringLiteral("we a7"), value);
    queueWord(queuecommand, QStringLiteral("wm 12e"), QStringLiteral("wm 12f"), value);
    return true;
}

DriverImage::SetResult DriverImage::rs232setregister(int reg, qint16 value,
                                                 const QueueCommand &queuecommand) const
{
    if (identitytext.isEmpty())
        throw MemberError::invalidArgument();
    // Only these models take remote set points.
    if (!QStringLiteral("CF789").contains(identitytext.front()))
        return SetResult::Refused;

    switch (reg) {
    case rscTemprature: {
        if (!inRange(value, -200, 100))
            return SetResult::Refused;
        const qint16 count = sensorconversion::temperaturetocount(readings(), value);
        queueWord(queuecommand, QStringLiteral("wm 110"), QStringLiteral("wm 111"), count);
        queuecommand(QStringLiteral("rm 110 2"));
        return SetResult::Accepted;
    }
    case rscFlow: {
        // Modes 13 and 14 take the flow as a percentage, the others in their own unit.
        const bool percent = registerimage[regPumpMode] == 13 || registerimage[regPumpMode] == 14;
        if (!inRange(value, 0, percent ? 100 : 270))
            return SetResult::Refused;
        // Example: 50 in mode 13 or 14 gives 50 * 10.23 = 511.5, and 100 in any other mode gives
        // 100 * 921 / 250 = 368.4, before toInt16 makes a count of it.
        const double exact = percent ? value * 10.23 : value * 921.0 / 250;
        const qint16 count = sensorconversion::toInt16(exact);
        queueWord(queuecommand, QStringLiteral("wm 112"), QStringLiteral("wm 113"), count);
        queuecommand(QStringLiteral("rm 112 2"));
        return SetResult::Accepted;
    }
    case rscControl:
        if (value != 0 && value != 1 && value != 3)
            return SetResult::Refused;
        // The control value goes out as one line with a plain decimal number instead of a hex byte
        // pair; only 0, 1 and 3 reach this line.
        queuecommand(QStringLiteral("wm 114 %1").arg(value));
        queuecommand(QStringLiteral("rm 114"));
        return SetResult::Accepted;
    case rscTempInt:
        return SetResult::Refused;
    case rscTempratureINT:
        if (!inRange(value, 30, 1000))
            return SetResult::Refused;
        queueWord(queuecommand, QStringLiteral("wm 110"), QStringLiteral("wm 111"), value);
        queuecommand(QStringLiteral("rm 110 2"));
        return SetResult::Accepted;
    // Register 5 queues nothing and takes any value. Only a match with the configured shutdown
    // code changes the result from Accepted.
    case 5:
        return value == m_shutdowncode ? SetResult::ShutdownRequested : SetResult::Accepted;
    default:
        return SetResult::Refused;
    }
}

