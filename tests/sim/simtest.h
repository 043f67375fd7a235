#pragma once
// Small helpers of the simulated pump's tests: pumps made to order, and reply data read back
// as the monitor reads it.

#include "pumpmodel.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace simtest {

inline sim::PumpProfile profileOf(const QString &name, const sim::ProfileChanges &changes = {})
{
    sim::PumpProfile p;
    QString error;
    EXPECT_TRUE(sim::makeProfile(name, changes, &p, &error)) << error.toStdString();
    return p;
}

inline sim::PumpProfile modelProfile(char model, int mode = -1)
{
    sim::ProfileChanges c;
    c.model = model;
    c.mode = mode;
    return profileOf(QStringLiteral("R62"), c);
}

// The data bytes of a read reply, from its hex dump; empty for any other reply.
inline QByteArray dataOf(const QByteArray &reply)
{
    const int start = int(reply.indexOf("\r\n"));
    const int end = int(reply.lastIndexOf("\r\nReady"));
    if (start < 0 || end <= start)
        return QByteArray();
    return QByteArray::fromHex(reply.mid(start + 2, end - start - 2).replace("\r\n", " "));
}

// Runs a read through the pump's command interpreter and returns the bytes it answers.
inline QByteArray readBytes(sim::PumpModel &pump, const QByteArray &command)
{
    const sim::Reply r = pump.execute(command);
    EXPECT_GE(r.dataBegin, 0) << command.constData() << ": " << r.bytes.constData();
    return QByteArray::fromHex(r.bytes.mid(r.dataBegin, r.dataEnd - r.dataBegin).replace("\r\n", " "));
}

inline int byteAt(const QByteArray &b, int n)   // n counted from 1, as the monitor counts
{
    return quint8(b.at(n - 1));
}

inline int wordAt(const QByteArray &b, int n)   // little-endian word from byte n
{
    return byteAt(b, n) | byteAt(b, n + 1) << 8;
}

inline int signedWordAt(const QByteArray &b, int n)
{
    const int w = wordAt(b, n);
    return w >= 0x8000 ? w - 0x10000 : w;
}

// 8.8 with the fraction first, signed when asked.
inline double fixedAt(const QByteArray &b, int n, bool isSigned = false)
{
    double v = byteAt(b, n) / 256.0 + byteAt(b, n + 1);
    if (isSigned && v >= 128)
        v -= 256;
    return v;
}

inline QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xff);
    b[1] = char((v >> 8) & 0xff);
    return b;
}

inline int ramByte(const sim::PumpModel &pump, int address)
{
    return quint8(pump.ram(address, 1).at(0));
}

inline int ramWord(const sim::PumpModel &pump, int address)
{
    const QByteArray b = pump.ram(address, 2);
    return quint8(b[0]) | quint8(b[1]) << 8;
}

} // namespace simtest
