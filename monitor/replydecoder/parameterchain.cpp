#include "parameterchain.h"

#include "branches.h"
#include "chainentries.h"
#include "decoding.h"

#include "replybytes.h"
#include "sharedstate.h"

#include "pumpformat.h"

namespace replydecoder {

namespace {

QString piddumpcommand()
{
    return core::shared().tools.piddumpcommand;
}

QString ramromcommand()
{
    return core::shared().tools.ramromcommand;
}

// The table. Entries whose decode is nullptr are recognised and change nothing; a later issue
// fills in those still to be decoded.
const std::vector<ChainEntry> &table()
{
    static const std::vector<ChainEntry> chain = {
        // First half.
        {"rm 7a 3", nullptr, nullptr},
        {"rm 92 2", nullptr, decodeHeaterValve},
        {"rm 93 1", nullptr, nullptr},   // recognised and ignored
        {"rm 9f 1", nullptr, nullptr},
        {"rm a2 1", nullptr, decodePressureHeight},
        {"rm f8 6", nullptr, nullptr},
        {"rm 0e2 3", nullptr, nullptr},
        {"rm 104 4", nullptr, nullptr},
        {"rm 129 1", nullptr, decodeMedium},
        {"rm 137 4", nullptr, nullptr},
        {"rm 13b 4", nullptr, decodeStandbyFlowPreset},
        {"re 1df 1", nullptr, decodeSpecialDewarHeight},
        {"rm 214 6", nullptr, decodeOptionBits},
        {"rm 21a 2", nullptr, decodeModeOffsets},
        {"rm 21d 1", nullptr, decodeMode6Sensor},
        {"rm 220 7", nullptr, nullptr},
        {"rm 22a 6", nullptr, nullptr},
        {"rm 251 1", nullptr, decodeLongPumpLabel},
        {"rm 274 1", nullptr, nullptr},
        {"rm 280 7", nullptr, nullptr},
        {"rm 292 3", nullptr, nullptr},
        {"rm 293 3", nullptr, decodeFeedingFormula},
        {"rm 296 2", nullptr, nullptr},
        {"rm 298 2", nullptr, nullptr},
        {"rm 2a0 5", nullptr, nullptr},
        {"rm 2a5 1", nullptr, nullptr},
        {"rm 2a6 6", nullptr, nullptr},
        {"rm 2ac 3", nullptr, nullptr},
        {"rm 2c3 10", nullptr, nullptr},
        {"rm 2e0 10", nullptr, nullptr},
        // Second half.
        {"rm 310 8", nullptr, decodeM24Timers},
        {"rm 303 6", nullptr, decodeDewarMidpoint},
        {"rm 318 1", nullptr, nullptr},
        {"rm 31a 5", nullptr, nullptr},
        {"rm 32d 3", nullptr, nullptr},
        {"rm 341 1", nullptr, nullptr},
        {"rm 360 9", nullptr, nullptr},
        {"rm 36c 9", nullptr, nullptr},
        {"rm 38b 2", nullptr, nullptr},
        {"rm 420 2", nullptr, nullptr},
        {"rm 433 4", nullptr, nullptr},
        {"rm 43d 1", nullptr, nullptr},
        {"rm 445 1", nullptr, nullptr},
        {"rm 473 2", nullptr, nullptr},
        {"rm 700 b", nullptr, nullptr},
        {"rm 720 10", nullptr, nullptr},
        {"rm 730 10", nullptr, nullptr},
        {"rm 740 8", nullptr, nullptr},
        {"rm 760 2", nullptr, nullptr},
        {"rm 818 1", nullptr, decodeFirmwareBuild},
        // Service tools, after every fixed text.
        {nullptr, piddumpcommand, nullptr},
        {nullptr, ramromcommand, nullptr},
        {"rm 64", nullptr, nullptr},
        {nullptr, [] { return core::shared().facsetform.Zend2string; }, nullptr},
    };
    return chain;
}

// The number of bytes of a dump of that length (0 when none fits).
int dumpbytes(qsizetype length)
{
    for (int n = 1; pumpformat::hexDumpLength(n) <= length; ++n) {
        if (pumpformat::hexDumpLength(n) == length)
            return n;
    }
    return 0;
}

// A tool's command as its window keeps it; one that was never sent matches nothing.
bool isToolCommand(const QString &echo, const QString &sent)
{
    return !sent.isEmpty() && echo == sent;
}

} // namespace

const std::vector<ChainEntry> &parameterchain()
{
    return table();
}

const ChainEntry *chainentry(const QString &command)
{
    for (const ChainEntry &e : table()) {
        if (e.command ? command == QLatin1String(e.command) : isToolCommand(command, e.toolcommand()))
            return &e;
    }
    return nullptr;
}

bool chainreply(const QString &command, const QString &buffer)
{
    if (!command.startsWith(QLatin1String("rm ")) && !command.startsWith(QLatin1String("re ")))
        return false;
    const int n = dumpbytes(buffer.size());
    if (n == 0)
        return false;
    QByteArray bytes;
    bytes.reserve(n);
    for (int k = 0; k < n; ++k) {
        const int b = pumpformat::dumpByte(buffer, k);
        if (b < 0)
            return false;
        bytes.append(char(b));
    }
    return QString::fromLatin1(pumpformat::formatHexDump(bytes)).compare(buffer, Qt::CaseInsensitive) == 0;
}

void decodeOther(Context &c)
{
    if (!chainreply(c.command, c.buffer))
        return;
    need(core::parsereplybytes(c.buffer));
    const ChainEntry *entry = chainentry(c.command);
    if (entry && entry->decode)
        entry->decode(c);
}

} // namespace replydecoder
