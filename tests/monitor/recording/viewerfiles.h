#pragma once
// Small recording files for the data viewer's window tests: each record says which it is (its
// serial number, or for type 2 its start pressure) and has columns of its own colours.

#include "windowfixture.h"

#include "recordvalues.h"

#include <QtEndian>

#include <functional>

namespace viewertest {

using namespace recording;

// The stored colour of row y of record k: never the background, never black.
inline qint32 colourOf(qint64 k, int y)
{
    return qint32(((k * 7 + y) % 200 + 20) | (((k / 200) % 200 + 20) << 8) | 0x400000);
}

// The header record of a file of layout l (types 3 and 4; the 860-byte type 3 says so).
inline Record headerOf(const Layout &l)
{
    Record h(l);
    std::vector<qint32> text = headerPixels(l.type == 4 ? 4 : 3);
    if (l.length == 860) {
        text[34] = '6';
        text[35] = '0';
    }
    for (int y = 0; y < l.pixelRows && y < int(text.size()); ++y)
        h.setPixel(y, text[y]);
    return h;
}

using Fill = std::function<void(qint64 k, Record &)>;

// A file of `records` records (the header included for types 3 and 4) in folder.
inline QString writeRecording(const QString &folder, const QString &name, const Layout &l, qint64 records,
                              const Fill &fill = {})
{
    QByteArray bytes;
    for (qint64 k = 1; k <= records; ++k) {
        Record r = l.hasHeader && k == 1 ? headerOf(l) : Record(l);
        if (!(l.hasHeader && k == 1)) {
            for (int y = 0; y < l.pixelRows; ++y)
                r.setPixel(y, colourOf(k, y));
        }
        if (l.type == 2)
            r.setValue(Field::begindruk, qint32(k * 128));   // minboost stays 0: the layout is recognised
        else
            r.setValue(Field::serialnr, qint32(k));
        if (fill)
            fill(k, r);
        bytes += r.bytes();
    }
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(bytes);
    return path;
}

// A type-4 file of `records` records with nothing but its header written: the rest reads as
// zeros without taking the disk's room.
inline QString writeLargeRecording(const QString &folder, const QString &name, qint64 records)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(headerOf(type4Layout()).bytes());
    f.resize(records * type4Layout().length);
    return path;
}

} // namespace viewertest
