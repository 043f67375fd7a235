// The fuzz entry over the seed files and a few thousand seeded mutations of them: truncations,
// flipped bytes and changed header digits. No crash, no read past the end, memory bounded.
#include "formatdetection.h"
#include "fuzzentry.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace recording;

namespace {

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Claims a length of a terabyte; reads give a pattern. Nothing may hold the file in memory.
class HugeSource : public RecordSource {
public:
    qint64 size() const override { return qint64(1) << 40; }
    qint64 readAt(qint64 offset, char *buffer, qint64 len) const override
    {
        const qint64 n = qBound<qint64>(0, size() - offset, len);
        for (qint64 i = 0; i < n; ++i)
            buffer[i] = char((offset + i) * 31 % 251);
        return n;
    }
};

QByteArray mutate(QByteArray b, QRandomGenerator &random)
{
    switch (random.bounded(4)) {
    case 0:   // truncation, often next to a record boundary
        if (!b.isEmpty()) {
            const int lengths[] = {1564, 1604, 860, 868, 1758};
            const qsizetype at = random.bounded(2) ? random.bounded(b.size())
                                                   : lengths[random.bounded(5)] * random.bounded(5)
                                                         + random.bounded(3) - 1;
            b.truncate(qBound<qsizetype>(0, at, b.size()));
        }
        break;
    case 1:   // flipped bytes, mostly in the header text and the fields
        for (int i = 0, n = 1 + random.bounded(8); i < n && !b.isEmpty(); ++i) {
            const qsizetype at = random.bounded(3) ? random.bounded(qMin<qsizetype>(b.size(), 1800))
                                                   : random.bounded(b.size());
            b[at] = char(b[at] ^ (1 << random.bounded(8)));
        }
        break;
    case 2: { // a header digit or character changed: type, length, or a negative element
        const int elements[] = {22, 32, 33, 34, 35, 36, 1, 6, 40};
        const int e = elements[random.bounded(9)];
        const qint32 values[] = {'0', '1', '2', '3', '4', '5', '9', ' ', 'x', -1, 256, 0};
        if (4 * e + 4 <= b.size())
            qToLittleEndian<qint32>(values[random.bounded(12)], b.data() + 4 * e);
        break;
    }
    default:  // a torn tail
        b.append(QByteArray(random.bounded(1800), char(random.bounded(256))));
        break;
    }
    return b;
}

} // namespace

TEST(RecordingFuzz, SeedsAreRecognised)
{
    const int formats[] = {4, 3, 3, 2, 1};
    const QList<QByteArray> seeds = recordingfuzz::seeds();
    ASSERT_EQ(seeds.size(), 5);
    for (int i = 0; i < seeds.size(); ++i) {
        MemorySource src(seeds[i]);
        ViewerFormat s;
        EXPECT_TRUE(bepaalformaat(&src, "x.frc", "/", s).isEmpty()) << i;
        EXPECT_EQ(s.viewfileformat, formats[i]) << i;
        recordingfuzz::runOnSource(src);
    }
}

TEST(RecordingFuzz, SeededMutationsNeitherCrashNorGrowMemory)
{
    const quint32 seed = 16;
    QRandomGenerator random(seed);
    const QList<QByteArray> seeds = recordingfuzz::seeds();
    recordingfuzz::runOnSource(HugeSource());
    const long before = peakRssKb();
    for (int i = 0; i < 3000; ++i) {
        QByteArray b = seeds[i % seeds.size()];
        for (int m = 0, n = 1 + random.bounded(3); m < n; ++m)
            b = mutate(b, random);
        recordingfuzz::run(reinterpret_cast<const std::uint8_t *>(b.constData()), size_t(b.size()));
    }
    recordingfuzz::runOnSource(HugeSource());
    // The files are small; a reader that kept them, or the terabyte, would show here. Under the
    // address sanitizer freed memory waits in its quarantine, so only the sanitizer's own checks
    // count there.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peakRssKb() - before, 64 * 1024);
#else
    Q_UNUSED(before);
#endif
}
