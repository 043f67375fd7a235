/*
 * Decides which recording layout a file holds and fills ViewerFormat from it. bepaalformaat reads
 * up to 1758 bytes and first tries the text header of types 3 and 4. If that header is not
 * recognised, probe looks for the headerless types 2, 3 and 1 through fixed record offsets. The
 * resulting Outcome is copied into the state, and where a minutes divisor applies, the caption
 * also gets the file's size and its length in minutes. A read that yields nothing counts as no
 * value, so probes stop at the end of the file.
 */
#include "formatdetection.h"

#include "recordvalues.h"

#include <QtEndian>

#include <cmath>

namespace recording {

namespace {

// The length of a type 4 record, the longest record length handled here.
constexpr int headerReadLength = 1758;

struct Detection {
    const RecordSource *source;
    qint64 length = 0;
    bool failed = false;   // "error in getting file format" is due

    // Long at offset of record k (from 1) of length reclen, when the file holds all of it.
    std::optional<qint32> longAt(int reclen, qint64 k, int offset) const
    {
        // Without a source, every read yields none, so the header and all probes fail.
        if (!source)
            return std::nullopt;
        // Record k starts (k - 1) * reclen bytes in. For example, record 3 of length 868 at offset
        // 840 reads bytes 2576 to 2579.
        const auto b = readExactly(*source, (k - 1) * reclen + offset, 4);
        if (!b)
            return std::nullopt;
        return qFromLittleEndian<qint32>(b->constData());
    }
    std::optional<qint16> integerAt(int reclen, qint64 k, int offset) const
    {
        if (!source)
            return std::nullopt;
        const auto b = readExactly(*source, (k - 1) * reclen + offset, 2);
        if (!b)
            return std::nullopt;
        return qFromLittleEndian<qint16>(b->constData());
    }
    // A probe fits only when the file holds every record it reads.
    bool holds(int reclen, int records) const { return length >= qint64(reclen) * records; }
};

struct Outcome {
    int format = 0;
    int reclen = 0;
    std::optional<bool> oldLayout;      // unset: unchanged
    int minutesDivisor = 0;             // 0: no statistics
    std::optional<qint32> setpoint;     // unset: unchanged
};

// A set point read from a record counts only within +-249; 0 stands for none.
std::optional<qint32> setpointFrom(std::optional<qint32> v, qint32 forZero)
{
    // The widening to qint64 keeps abs from overflowing on the smallest qint32. For example, 250
    // gives none (the set point stays unchanged), 0 gives forZero and -100 stays -100.
    if (!v || std::abs(qint64(*v)) > 249)
        return std::nullopt;
    return *v == 0 ? forZero : *v;
}

std::optional<Outcome> fromHeader(Detection &d, const QByteArray &head)
{
    QString text;
    // Header characters are 32-bit little-endian codes at byte 4k, starting at element 1. Codes of
    // 256 and above become a space, and a negative code adds nothing but marks the failure.
    for (int k = 1; k <= headerTextElements && 4 * k + 4 <= head.size(); ++k) {
        const qint32 e = qFromLittleEndian<qint32>(head.constData() + 4 * k);
        if (e < 0)
            d.failed = true;   // adds no character
        else
            text.append(e >= 256 ? QChar(u' ') : QChar(char16_t(e)));
    }
    if (!text.startsWith(QLatin1String("Brevok")))
        return std::nullopt;
    // The record length is the leading number in the five characters that start at
    // headerLengthFirstChar, counted from 1. Only values from 1 to 1999 are accepted.
    const auto length = toInteger(leadingNumber(QStringView(text).mid(headerLengthFirstChar - 1, 5)));
    if (!length || *length < 1 || *length > 1999)
        return std::nullopt;
    int type = 0;
    // The type must be one ASCII digit from 1 to 9; anything else rejects the header, and probe
    // runs instead.
    if (4 * headerTypeElement + 4 <= head.size()) {
        const qint32 e = qFromLittleEndian<qint32>(head.constData() + 4 * headerTypeElement);
        if (e >= '0' && e <= '9')
            type = e - '0';
    }
    if (type == 0)
        return std::nullopt;

    Outcome o;
    o.format = type;
    if (type == 3) {
        // A type 3 header giving length 860 marks the old layout (divisor 30, set point -190); any
        // other length is read as 868.
        const bool old = *length == 860;
        o.reclen = old ? 860 : 868;
        o.oldLayout = old;
        o.minutesDivisor = old ? 30 : 60;
        if (old)
            o.setpoint = -190;
    } else if (type == 4) {
        o.reclen = 1758;
        o.minutesDivisor = 60;
    } else if ((type == 1 || type == 2) && (*length == 1564 || *length == 1604)) {
        o.reclen = *length;
    } else {
        // An Outcome with format 0, rather than none, keeps probe from running, so a recognised
        // but unreadable header ends in "wrong file format".
        o.format = 0;   // a header the viewer cannot read
        return o;
    }
    if (d.length < o.reclen) {
        o.format = 0;   // not even the header record is whole
        return o;
    }
    // The set point comes from the header record itself, at offset 840 of 868 or 1730 of 1758.
    if (type == 3 && !*o.oldLayout)
        o.setpoint = setpointFrom(d.longAt(868, 1, 840), -190);
    else if (type == 4)
        o.setpoint = setpointFrom(d.longAt(1758, 1, 1730), -191);
    return o;
}

std::optional<Outcome> probe(Detection &d)
{
    // The check holds only when the 16-bit field at offset is 0 in each of the first three
    // records.
    const auto minboostZero = [&](int reclen, int offset) {
        for (int k = 1; k <= 3; ++k) {
            const auto v = d.integerAt(reclen, k, offset);
            if (!v || *v != 0)
                return false;
        }
        return true;
    };
    // The probes run in this order, and the first that fits decides, so a file matching several is
    // taken as type 2 before type 3 or type 1.
    if (d.holds(1604, 3) && minboostZero(1604, 1572))
        return Outcome{2, 1604, std::nullopt, 30, -190};
    if (d.holds(868, 3) && minboostZero(868, 708))
        return Outcome{3, 868, false, 30, setpointFrom(d.longAt(868, 3, 840), -190)};
    if (d.holds(1564, 4)) {
        // Type 1 is recognised by the same 32-bit value at offset 120 in records 2, 3 and 4, so
        // four whole records are needed.
        const auto a = d.longAt(1564, 2, 120), b = d.longAt(1564, 3, 120), c = d.longAt(1564, 4, 120);
        if (a && b && c && *a == *b && *b == *c)
            return Outcome{1, 1564, std::nullopt, 60, -191};
    }
    return std::nullopt;
}

} // namespace

QString megabytesText(qint64 fileLength, const QLocale &locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // For example, 2,345,678 bytes give 24.45678, which rounds to 24 tenths, shown as "2.4". The
    // 'g' format drops trailing zeros, so 30 tenths show as "3".
    const double tenths = std::nearbyint(double(fileLength) / 100000 + 1);
    return l.toString(tenths / 10, 'g', 15);
}

QStringList bepaalformaat(const RecordSource *source, const QString &kijkFile,
                          const QString &viewfolder, ViewerFormat &state, const QLocale &locale)
{
    Detection d{source};
    // The start minutes are reset and then taken from the name even when the file cannot be
    // opened.
    state.filestartminutes = 0;
    QByteArray head;
    if (source) {
        d.length = source->size();
        // The read is limited to the file's length so short files still yield their bytes. A
        // failed read leaves head empty, which fromHeader rejects.
        head = readExactly(*source, 0, qMin<qint64>(headerReadLength, d.length)).value_or(QByteArray());
    } else {
        d.failed = true;
    }
    state.filestartminutes = startMinutesFromName(kijkFile);

    std::optional<Outcome> o = fromHeader(d, head);
    if (!o)
        o = probe(d);

    QStringList messages;
    if (d.failed)
        messages << QString::fromLatin1(errorInGettingFileFormat);
    if (!o || o->format == 0) {
        state.viewfileformat = 0;
        messages << QString::fromLatin1(wrongFileFormat);
        return messages;
    }
    state.viewfileformat = o->format;
    state.viewreclen = o->reclen;
    // Unset optionals leave the earlier detection's values in the state.
    if (o->oldLayout)
        state.oldtype3layout = *o->oldLayout;
    if (o->setpoint)
        state.graphsetpoint = *o->setpoint;
    if (o->minutesDivisor == 0) {
        state.curdirCaption = viewfolder;
        return messages;
    }
    // For example, a new type 3 file of 868 * 3600 bytes holds 3600 records, which with divisor 60
    // gives 60 minutes.
    const double records = double(d.length) / o->reclen;
    const auto minutes = toInteger(records / o->minutesDivisor);
    // The format state is already set here; only the caption stays unchanged, and the error
    // message goes first unless it is already listed.
    if (!minutes) {
        if (!d.failed)
            messages.prepend(QString::fromLatin1(errorInGettingFileFormat));
        return messages;
    }
    state.curdirCaption = viewfolder + QStringLiteral("   len= ") + megabytesText(d.length, locale)
                          + QStringLiteral(" Mb = ") + QString::number(*minutes)
                          + QStringLiteral("min.");
    return messages;
}

QStringList bepaalformaat(const QString &kijkFile, const QString &viewfolder, ViewerFormat &state,
                          const QLocale &locale)
{
    const auto source = FileSource::open(kijkFile);
    return bepaalformaat(source.get(), kijkFile, viewfolder, state, locale);
}

DisplayedFile displayedFile(const QString &path, const ViewerFormat &state)
{
    DisplayedFile f;
    if (state.viewfileformat == 0)
        return f;
    f.path = path;
    f.type = state.viewfileformat;
    f.recordLength = state.viewreclen;
    // oldtype3layout can be left over from an earlier type 3 detection, so it counts only for type
    // 3.
    f.oldType3Layout = state.viewfileformat == 3 && state.oldtype3layout;
    f.startMinutes = state.filestartminutes;
    return f;
}

} // namespace recording
