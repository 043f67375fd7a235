// Seeded mutations of sound images and packages through the fuzz entries: the part of the
// fuzzing that runs everywhere (libFuzzer runs the same entries where clang is installed).

#include "fuzz/fuzzentries.h"
#include "intelhex.h"
#include "modelline.h"

#include <QTemporaryDir>
#include <QtEndian>
#include "qtprint.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Recomputes each record's checksum as the two's complement of its byte sum. For
// ":0300300002337A", the bytes 03+00+30+00+02+33+7A sum to 0xE2, and 0x100-0xE2 gives 1E.
QByteArray fixChecksums(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    for (QByteArray &line : lines) {
        const bool cr = line.endsWith('\r');
        QByteArray body = cr ? line.chopped(1) : line;
        // A record is ':' followed by an even count of hex digits, so its text length is odd;
        // shorter or other lines stay as they are.
        if (body.size() < 11 || body.at(0) != ':' || body.size() % 2 == 0)
            continue;
        const QByteArray raw = QByteArray::fromHex(body.mid(1, body.size() - 3));
        quint8 sum = 0;
        for (char c : raw)
            sum += quint8(c);
        body.replace(body.size() - 2, 2, QByteArray::number(quint8(0x100 - sum), 16).rightJustified(2, '0').toUpper());
        line = cr ? body + '\r' : body;
    }
    return lines.join('\n');
}

// One mutation: byte-level damage, or hex-aware changes with the checksums made right again,
// so that the reader's later rules are reached too.
QByteArray mutate(const QByteArray &seed, std::mt19937 &rng)
{
    QByteArray m = seed;
    // Returns a value in [0, n), with n raised to at least 1, so an empty range yields 0.
    auto pick = [&rng](qsizetype n) { return qsizetype(rng() % quint32(qMax<qsizetype>(1, n))); };
    // The size minus one leaves out the terminator; the first 16 characters are the hex digits
    // used by the default case.
    static const char digits[] = "0123456789ABCDEFabcdef:\r\n";
    const int rounds = 1 + int(rng() % 4);
    bool fix = false;
    for (int r = 0; r < rounds && !m.isEmpty(); ++r) {
        // Cases 0 to 5 damage bytes without regard to the format; 6 and 7 change one character to
        // a hex digit and ask for recomputed checksums.
        switch (rng() % 8) {
        case 0: m[pick(m.size())] = char(rng()); break;
        case 1: m[pick(m.size())] ^= char(1u << (rng() % 8)); break;
        case 2: m.insert(pick(m.size() + 1), char(digits[rng() % (sizeof digits - 1)])); break;
        case 3: m.remove(pick(m.size()), 1 + pick(8)); break;
        case 4: m.truncate(pick(m.size())); break;
        case 5: {
            const qsizetype at = pick(m.size());
            // A span of up to 50 bytes is copied to a random place, duplicating a record fragment.
            m.insert(pick(m.size()), m.mid(at, 1 + pick(50)));
            break;
        }
        default:
            m[pick(m.size())] = digits[rng() % 16];
            fix = true;
            break;
        }
    }
    // The checksums are recomputed once, after all rounds.
    return fix ? fixChecksums(m) : m;
}

TEST(Fuzz, IntelHexMutations)
{
    // A 32 KiB flash with bytes written only from 0x100 to 0x3FF, and the written map marks
    // exactly those bytes.
    QByteArray flash(0x8000, '\xff');
    QByteArray written(0x8000, '\0');
    for (int a = 0x100; a < 0x400; ++a) {
        flash[a] = char(a * 11);
        written[a] = 1;
    }
    QByteArray ee(0x400, '\0');
    for (int a = 0; a < ee.size(); ++a)
        ee[a] = char(a);
    // The seeds are a flash image with gaps, a full EEPROM image, and a short file with an
    // extended-address record, a data record, a start-address record and the end record.
    const QList<QByteArray> seeds = {
        firmware::emitIntelHex(flash, written),
        firmware::emitIntelHex(ee),
        QByteArray(":020000040000FA\n:0300300002337A1E\n:04000005000000CD2A\n:00000001FF\n"),
    };
    // A fixed seed makes each run try the same mutations.
    std::mt19937 rng(20240601u);
    int accepted = 0;
    for (const QByteArray &seed : seeds) {
        // Each unmutated seed must pass before its mutations are tried.
        ASSERT_TRUE(fuzzentries::intelHex(seed).isEmpty());
        for (int i = 0; i < 1500; ++i) {
            const QByteArray m = mutate(seed, rng);
            const QString problem = fuzzentries::intelHex(m);
            ASSERT_TRUE(problem.isEmpty()) << problem.toStdString() << "\n" << m.left(400).constData();
            accepted += firmware::parseIntelHex(m, firmware::HexMemory::Eeprom, nullptr, nullptr) ? 1 : 0;
        }
    }
    // Counted as EEPROM only; at least one mutation must still be accepted.
    EXPECT_GT(accepted, 0);   // the mutations reach the accepting paths as well
}

TEST(Fuzz, PackageMutations)
{
    testsupport::SteppingClock clock;   // the log pauses take no time here
    platform::setClock(&clock);
    // Six 20-byte entries of distinct letters start at 241, 261, and so on, in the same slot
    // layout as the selector tests.
    QByteArray pak(240, ' ');
    QByteArray data;
    for (int slot = 0; slot < 6; ++slot) {
        qToLittleEndian<qint32>(241 + slot * 20, pak.data() + slot * 40 + 30);
        qToLittleEndian<qint32>(20, pak.data() + slot * 40 + 34);
        data += QByteArray(20, char('a' + slot));
    }
    pak += data;
    QTemporaryDir dir;
    std::mt19937 rng(7u);
    ASSERT_TRUE(fuzzentries::package(pak, dir.path()).isEmpty());
    for (int i = 0; i < 600; ++i) {
        QByteArray m = mutate(pak, rng);
        if (rng() % 3 == 0) {   // a start or length field set to an edge value
            // Picks the start (offset 30) or the length (offset 34) field of a random slot.
            const int field = int(rng() % 6) * 40 + 30 + int(rng() % 2) * 4;
            const qint32 edges[] = {0, -1, 1, 0x7fffffff, qint32(0x80000000), qint32(m.size()), qint32(m.size() + 1)};
            // Mutation may have cut the header short, so the field is only written when it still
            // lies inside it.
            if (field + 4 <= m.size())
                qToLittleEndian<qint32>(edges[rng() % 7], m.data() + field);
        }
        const QString problem = fuzzentries::package(m, dir.path());
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
    platform::setClock(nullptr);
}

} // namespace
