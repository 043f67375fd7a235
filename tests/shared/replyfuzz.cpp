#include "replyfuzz.h"

#include "membererror.h"
#include "pumpformat.h"
#include "pumpimage.h"
#include "pumpreply.h"

#include <QRegularExpression>
#include <QStringList>

namespace replyfuzz {

namespace {

// The byte count an echo asks for, read on its own terms: the third field in hex (16 bits, as
// the pump takes it), else one.
int askedBytes(const QString &echo)
{
    const QStringList fields = echo.split(u' ');
    if (fields.size() != 3)
        return 1;
    bool ok = false;
    const uint n = fields[2].toUInt(&ok, 16);
    return ok && n <= 0xffff ? int(qint16(quint16(n))) : -1;
}

// The bytes of a dump: two hex digits each, separated by blanks and line ends.
int dumpBytes(const QString &data)
{
    static const QRegularExpression separators(QStringLiteral("[ \\r\\n]+"));
    int n = 0;
    const QStringList tokens = data.split(separators, Qt::SkipEmptyParts);
    for (const QString &t : tokens) {
        if (t.size() != 2 || !pumpreply::ishex(t))
            return -1;
        ++n;
    }
    return n;
}

bool isRead(const QString &echo)
{
    return (echo.startsWith(QLatin1String("rm")) || echo.startsWith(QLatin1String("re")))
        && !echo.contains(QLatin1String("Model")) && !echo.contains(QLatin1String("Wrong"));
}

QString checkOne(QString replytext, PumpImage &image)
{
    const pumpreply::ReplyParts parts = pumpreply::splitreply(replytext);
    if (!parts.ok)
        return QString();
    const QString echo = parts.echo;
    QString data = parts.data;
    if (!pumpreply::checkreply(data, echo))
        return QString();
    if (isRead(echo)) {
        const int asked = askedBytes(echo);
        const int got = dumpBytes(data);
        if (asked != got)
            return QStringLiteral("accepted \"%1\" with %2 bytes for %3").arg(echo).arg(got).arg(asked);
    }
    // The decoders take whatever passed the check, as the driver's image does.
    const pumpreply::Route r = pumpreply::route(echo);
    switch (r.decoder) {
    case pumpreply::Decoder::Port: image.decodeport(data, pumpreply::portOf(r), pumpreply::directionOf(r)); break;
    case pumpreply::Decoder::Registers: image.decoderegisters(data, r.selector); break;
    case pumpreply::Decoder::Presets: image.decodepresets(data, r.selector); break;
    case pumpreply::Decoder::Analog: image.decodeanalog(data); break;
    case pumpreply::Decoder::Timer: image.decodetimer(data, static_cast<TimeRequest>(r.selector)); break;
    case pumpreply::Decoder::RS232: image.decoders232(r.selector, data); break;
    case pumpreply::Decoder::Identity: image.setidentitytext(pumpreply::identityfromdump(data)); break;
    case pumpreply::Decoder::Information:
    case pumpreply::Decoder::None: break;
    }
    // And a client's copy takes the same reply from its event.
    image.applyevent(echo, data);
    return QString();
}

} // namespace

QString run(const QByteArray &bytes)
{
    // The first line names the command last sent, as the engine's echo test sees it.
    const qsizetype nl = bytes.indexOf('\n');
    const QString lastsend = QString::fromLatin1(nl < 0 ? QByteArray() : bytes.left(nl)) + QLatin1Char('\r');
    QString buffer = QString::fromLatin1(nl < 0 ? bytes : bytes.mid(nl + 1));
    PumpImage image;
    // Framing takes one reply at a time; the buffer must get shorter each time it does.
    const qsizetype rounds = buffer.size() + 2;
    for (qsizetype round = 0; round < rounds; ++round) {
        const qsizetype before = buffer.size();
        const pumpreply::Framing f = pumpreply::framereply(buffer, lastsend);
        if (!f.framed)
            return QString();
        if (buffer.size() >= before && before > 0)
            return QStringLiteral("a framed reply left the buffer as long as it was");
        const QString problem = checkOne(f.replytext, image);
        if (!problem.isEmpty())
            return problem;
        // The conversions read whatever the decoders stored.
        for (int s = 0; s <= 12; ++s) {
            try {
                image.ADC(s, 1 + s % 10);
            } catch (const MemberError &) {
                // an overflow or a division by zero on odd counts is the member's own error
            }
        }
    }
    return QStringLiteral("framing did not come to an end");
}

QString run(const std::uint8_t *data, std::size_t size)
{
    return run(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
}

QList<QByteArray> seeds()
{
    const auto reply = [](const QByteArray &echo, const QByteArray &data) {
        return echo + "\r\n" + data + "\r\nReady";
    };
    const auto read = [&reply](const QByteArray &echo, int n, int first) {
        QByteArray raw;
        for (int i = 0; i < n; ++i)
            raw.append(char(first + 37 * i));
        return reply(echo, pumpformat::formatHexDump(raw));
    };
    const QByteArray info = "BREVOK R00 series pump R62 Version 8.63 LN2                                        ";
    QList<QByteArray> out = {
        "rm 80 10\n" + read("rm 80 10", 16, 3),
        "rm 115 b\n" + read("rm 115 b", 11, 1),
        "rm 1f0 e\n" + read("rm 1f0 e", 14, 2),
        "re 80 8\n" + read("re 80 8", 8, 0x43),
        "rm 95 4\n" + read("rm 95 4", 4, 1),
        "rm 36\n" + read("rm 36", 1, 0x52),
        "rm 114\n" + read("rm 114", 1, 3),
        "rm 2c3 20\n" + read("rm 2c3 20", 32, 9),   // two lines of 16
        "wm 13b 5\n" + reply("wm 13b 5", ""),
        "pon\n" + reply("pon", "OK!"),
        "i\n" + reply("i", info.left(82)),
        "i\n\r\nBrevok Bootloader\r\n",
        "rm 80 Model\n" + reply("rm 80 Model", "R00"),
        // Noise before the echo, then a second reply right behind the first.
        "rm 110 2\n\x00\x11\xfe" + read("rm 110 2", 2, 0x30) + "\r\n" + read("rm 112 2", 2, 0x40),
    };
    return out;
}

} // namespace replyfuzz
