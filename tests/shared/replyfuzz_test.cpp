// The reply fuzz entry over the seed replies and thousands of seeded mutations of them: flipped
// and dropped bytes, cuts, stray prompts and line ends, other counts, replies spliced together.
// No crash, no read past the end, memory bounded, and an accepted read reply always holds the
// bytes it asked for.
#include "procstats.h"
#include "replyfuzz.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QByteArray mutate(QByteArray b, const QList<QByteArray> &seeds, QRandomGenerator &random)
{
    const auto at = [&](qsizetype size) { return size > 0 ? qsizetype(random.bounded(int(size))) : 0; };
    switch (random.bounded(7)) {
    case 0:   // flipped bits
        for (int i = 0, n = 1 + random.bounded(4); i < n && !b.isEmpty(); ++i) {
            const qsizetype p = at(b.size());
            b[p] = char(b[p] ^ (1 << random.bounded(8)));
        }
        break;
    case 1:   // cut short, or a piece dropped
        if (random.bounded(2))
            b.truncate(at(b.size() + 1));
        else
            b.remove(at(b.size()), 1 + random.bounded(6));
        break;
    case 2: { // a character that means something to the framing or the check
        const char *marks[] = {"\r", "\n", "\r\n", " ", "Ready", "Bootloader", "Model", "Wrong", "i", "zz"};
        b.insert(at(b.size() + 1), marks[random.bounded(10)]);
        break;
    }
    case 3: { // another count in the echo, or another address width
        const char *counts[] = {"0", "1", "f", "10", "11", "20", "ff", "fff", "ffff", "10000", "-1"};
        const qsizetype blank = b.lastIndexOf(' ', b.indexOf('\r') < 0 ? -1 : b.indexOf('\r'));
        if (blank > 0)
            b.replace(blank + 1, qMax<qsizetype>(0, b.indexOf('\r', blank) - blank - 1), counts[random.bounded(11)]);
        break;
    }
    case 4:   // a hex digit turned into its other case or into a letter beyond f
        for (qsizetype p = at(b.size()); p < b.size(); ++p) {
            if (QChar::fromLatin1(b[p]).isLetterOrNumber()) {
                b[p] = random.bounded(2) ? char(QChar::fromLatin1(b[p]).toUpper().toLatin1()) : 'g';
                break;
            }
        }
        break;
    case 5:   // two replies in one read
        b += seeds[random.bounded(int(seeds.size()))].mid(seeds[0].indexOf('\n') + 1);
        break;
    default:  // bytes the line may carry: any value at all
        b.insert(at(b.size() + 1), char(random.bounded(256)));
        break;
    }
    return b;
}

} // namespace

TEST(ReplyFuzz, SeedsPassWithoutComplaint)
{
    const QList<QByteArray> seeds = replyfuzz::seeds();
    ASSERT_FALSE(seeds.isEmpty());
    for (const QByteArray &s : seeds)
        EXPECT_EQ(replyfuzz::run(s), QString()) << s.toStdString();
}

TEST(ReplyFuzz, SeededMutationsNeitherCrashNorBreakTheByteCount)
{
    QRandomGenerator random(9);
    const QList<QByteArray> seeds = replyfuzz::seeds();
    const long before = procstats::peakRssKb();
    int complaints = 0;
    for (int i = 0; i < 20000 && complaints < 5; ++i) {
        QByteArray b = seeds[i % seeds.size()];
        for (int m = 0, n = 1 + random.bounded(4); m < n; ++m)
            b = mutate(b, seeds, random);
        const QString problem = replyfuzz::run(b);
        if (!problem.isEmpty()) {
            ++complaints;
            ADD_FAILURE() << problem.toStdString() << " on " << QByteArray(b).replace('\r', "\\r").replace('\n', "\\n").toStdString();
        }
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Replies are small; nothing may pile up. (The address sanitizer keeps freed memory aside.)
    EXPECT_LT(procstats::peakRssKb() - before, 32 * 1024);
#else
    (void)before;
#endif
}
