/*
 * Implements the helpers the branches share. Context hands each driver read to need(), so a read
 * either returns its value or throws Failure, which guarded() turns back into a Status. The
 * converters turn the driver's variants into numbers and window texts. Reply bytes come either
 * from the parsed replybytes list or straight from the hex-dump text. held() reads the refresh
 * counters so that entries can skip fields that are being held.
 */
#include "decoding.h"

#include "numbers.h"

#include "pumpdriver.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include "pumpformat.h"

#include <QLocale>

#include <cmath>

namespace replydecoder {

void fail(const core::Error &error)
{
    throw Failure{error};
}

Context::Context(core::PumpDriver *driver, panel::PanelModel &main, qint32 kind, QString command, QString buffer)
    : main(main), kind(kind), command(std::move(command)), buffer(std::move(buffer)), m_driver(driver)
{
}

core::PumpDriver &Context::driver()
{
    // Every driver read passes through here, so a missing or gone driver ends the branch with
    // noDriver, an error GetData does not log.
    if (!m_driver || m_driver->isGone())
        fail(core::Error::noDriver());
    return *m_driver;
}

QVariant Context::ADC(qint32 sensor, qint32 unit)
{
    // A failed read throws its own error, so a branch never goes on with an empty value from a
    // failing call.
    return need(driver().ADC(sensor, unit));
}

QVariant Context::Preset(qint32 row, qint32 column)
{
    return need(driver().Preset(row, column));
}

QVariant Context::PumpRegister(qint32 reg)
{
    return need(driver().PumpRegister(reg));
}

QVariant Context::PumpPort(qint32 port, qint32 direction)
{
    return need(driver().PumpPort(port, direction));
}

QVariant Context::PumpTimer(qint32 timer)
{
    return need(driver().PumpTimer(timer));
}

QVariant Context::PumpSerialNumber()
{
    return need(driver().PumpSerialNumber());
}

QVariant Context::RS232Get(qint32 reg)
{
    return need(driver().RS232Get(reg));
}

QString Context::PumpInfo()
{
    return need(driver().PumpInfo());
}

namespace {

bool istext(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QChar;
}

// A value as a number, the way a number is taken from a variant: empty is 0, True is -1, a
// text must be a number as a whole.
double number(const QVariant &v)
{
    // An invalid or null variant counts as 0 instead of failing.
    if (!v.isValid() || v.isNull())
        return 0;
    // True becomes -1, so toint16 of a true bool gives -1 and of false gives 0.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (istext(v)) {
        const std::optional<double> n = panel::numeric(v.toString());
        if (!n)
            fail(core::Error::typeMismatch());
        return *n;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        fail(core::Error::typeMismatch());
    return d;
}

} // namespace

qint16 toint16(double v)
{
    // nearbyint in the default rounding mode sends halves to the even neighbour: 2.5 gives 2 and
    // 3.5 gives 4. The negated range test also catches NaN, which fails both comparisons.
    const double r = std::nearbyint(v);
    if (!(r >= -32768 && r <= 32767))
        fail(core::Error::overflow());
    return qint16(r);
}

qint32 toint32(double v)
{
    return need(panel::clng(v));
}

qint16 toint16(const QVariant &v)
{
    return toint16(number(v));
}

qint32 toint32(const QVariant &v)
{
    return toint32(number(v));
}

double todouble(const QVariant &v)
{
    return number(v);
}

QString totext(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (istext(v))
        return v.toString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::Float)
        return singletext(v.toFloat());
    return numbertext(v.toDouble());
}

QString numbertext(double v)
{
    return panel::plain(v);
}

QString singletext(float v)
{
    return panel::plainsingle(v);
}

QString strtext(double v)
{
    QString digits;
    // Whole values below 1e15 print without an exponent. Others use 15 significant digits,
    // upper-cased so an exponent shows as E. For example, 0.25 becomes " .25" and -0.5 becomes
    // "-.5".
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        digits = QString::number(qint64(v));
    else
        digits = QString::number(v, 'g', 15).toUpper();
    if (digits.startsWith(QLatin1String("0.")))
        digits.remove(0, 1);
    else if (digits.startsWith(QLatin1String("-0.")))
        digits.remove(1, 1);
    return v >= 0 ? QLatin1Char(' ') + digits : digits;
}

QString twodecimaltext(double v)
{
    return QLocale().toString(v, 'f', 2);
}

QString threedecimaltext(double v)
{
    return QLocale().toString(v, 'f', 3);
}

float twodecimals(double v)
{
    // The digits of the text, without the PC's separators.
    return QString::number(v, 'f', 2).toFloat();
}

double leadingnumber(const QString &text)
{
    return core::valoftext(text);
}

qint16 byte(int n)
{
    const auto &bytes = core::shared().replies.replybytes;
    // Valid n runs from 1 to size - 1, so slot 0 is never read.
    if (n < 1 || n >= int(bytes.size()))
        fail(core::Error::subscriptOutOfRange());
    return bytes[std::size_t(n)];
}

qint16 textbyte(const QString &buffer, int n)
{
    // dumpByte counts from 0, hence n - 1. A negative result, meaning no byte there, is shown as
    // 0.
    const int b = pumpformat::dumpByte(buffer, n - 1);
    return b < 0 ? 0 : qint16(b);
}

int dumpbytecount(const QString &buffer)
{
    // Tries 1, 2 and so on while the dump length still fits the text. It returns the count whose
    // length matches exactly, or 0 when none matches.
    for (int n = 1; pumpformat::hexDumpLength(n) <= buffer.size(); ++n) {
        if (pumpformat::hexDumpLength(n) == buffer.size())
            return n;
    }
    return 0;
}

bool held(int item)
{
    // Any nonzero counter means the item is held.
    return core::shared().refresh.refreshcounters[std::size_t(item)] != 0;
}

} // namespace replydecoder
