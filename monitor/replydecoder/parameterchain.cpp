/*
 * Maps the echoed command of a memory read to the decoder for its reply. decodeOther first accepts
 * only a buffer that re-formats exactly into a hex dump of its own bytes, loads those bytes as the
 * shared reply bytes, and then looks up the entry. Fixed texts are compared exactly, and tool
 * entries are compared with whatever command their service window holds at that moment. Lookup
 * stops at the first match, so the table's order decides between entries that could both match.
 */
#include "parameterchain.h"

#include "branches.h"
#include "chainentries.h"
#include "decoding.h"

#include "replybytes.h"
#include "sharedstate.h"

#include "pumpformat.h"

namespace replydecoder {

namespace {

// Read at each lookup rather than stored in the table, so a new command typed in a tool window
// takes effect on the next reply.
QString piddumpcommand()
{
    return core::shared().tools.piddumpcommand;
}

QString ramromcommand()
{
    return core::shared().tools.ramromcommand;
}

// The table. An entry whose decode is nullptr is recognised and changes nothing.
const std::vector<ChainEntry> &table()
{
    // Built once, on the first call. Because the first match wins, a tool command equal to an
    // earlier entry's text is decoded by that earlier entry.
    static const std::vector<ChainEntry> chain = {
        // First half.
        {"rm 7a 3", nullptr, decodeL31FlowPreset},
        {"rm 92 2", nullptr, decodeHeaterValve},
        {"rm 93 1", nullptr, nullptr},   // recognised and ignored
        {"rm 9f 1", nullptr, decodePowerUp},
        {"rm a2 1", nullptr, decodePressureHeight},
        {"rm f8 6", nullptr, decodeTdSets},
        {"rm 0e2 3", nullptr, decodeFlowWanted},
        {"rm 104 4", nullptr, decodePIDCounter},
        {"rm 129 1", nullptr, decodeMedium},
        {"rm 137 4", nullptr, decodeAfterBoostD},
        {"rm 13b 4", nullptr, decodeStandbyFlowPreset},
        {"re 1df 1", nullptr, decodeSpecialDewarHeight},
        {"rm 214 6", nullptr, decodeOptionBits},
        {"rm 21a 2", nullptr, decodeModeOffsets},
        {"rm 21d 1", nullptr, decodeMode6Sensor},
        {"rm 220 7", nullptr, decodePIDTerms},
        {"rm 22a 6", nullptr, decodePIDTotal},
        {"rm 251 1", nullptr, decodeLongPumpLabel},
        {"rm 274 1", nullptr, decodeCoolDownBoost},
        {"rm 280 7", nullptr, decodeInjectorBoost},
        {"rm 292 3", nullptr, decodeInjectionInfluence},
        {"rm 293 3", nullptr, decodeFeedingFormula},
        {"rm 296 2", nullptr, decodePIDState},
        {"rm 298 2", nullptr, decodeSensorLevels},
        {"rm 2a0 5", nullptr, decodePIFactors},
        {"rm 2a5 1", nullptr, decodeDosingMode},
        {"rm 2a6 6", nullptr, decodeDosingSettings},
        {"rm 2ac 3", nullptr, decodeZeroFlow},
        {"rm 2c3 10", nullptr, decodeInjectorSensor},
        {"rm 2e0 10", nullptr, decodeDoseVolumes},
        // Second half.
        {"rm 310 8", nullptr, decodeM24Timers},
        {"rm 303 6", nullptr, decodeDewarMidpoint},
        {"rm 318 1", nullptr, decodeAutoflow},
        {"rm 31a 5", nullptr, decodeSingleCorrection},
        {"rm 32d 3", nullptr, decodeFlushCountdown},
        {"rm 341 1", nullptr, decodeSpecialDewarVolume},
        {"rm 360 9", nullptr, decodeInjectorTiming},
        {"rm 36c 9", nullptr, decodeDewarEmptyFull},
        {"rm 38b 2", nullptr, decodeZeroFlowStart},
        {"rm 420 2", nullptr, decodeValveCounts},
        {"rm 433 4", nullptr, decodeStripChartValues},
        {"rm 43d 1", nullptr, decodeFrozenTest},
        {"rm 445 1", nullptr, decodeFeedingHeightCorrection},
        {"rm 473 2", nullptr, decodeGasPump},
        {"rm 700 b", nullptr, decodeBulkBlock},
        {"rm 720 10", nullptr, decodeInTimes},
        {"rm 730 10", nullptr, decodeOutTimes},
        {"rm 740 8", nullptr, decodePresentTimes},
        {"rm 760 2", nullptr, decodeNozzleCalibration},
        {"rm 818 1", nullptr, decodeFirmwareBuild},
        // Service tools, after every fixed text.
        {nullptr, piddumpcommand, decodePIDDump},
        {nullptr, ramromcommand, decodeFreeAccess},
        {"rm 64", nullptr, decodePing},
        {nullptr, [] { return core::shared().facsetform.Zend2string; }, decodeSendBox},
    };
    return chain;
}

// A tool's command as its window keeps it; one that was never sent matches nothing.
bool isToolCommand(const QString &echo, const QString &sent)
{
    // An empty tool command never matches, not even an empty echo.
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
        // Fixed texts are compared case-sensitively; entries without a text ask their tool for its
        // command each time.
        if (e.command ? command == QLatin1String(e.command) : isToolCommand(command, e.toolcommand()))
            return &e;
    }
    return nullptr;
}

// The byte count comes from the dump. Zero bytes or any unreadable byte rejects the reply, and the
// rebuilt dump must match the buffer apart from letter case, so a dump spaced or laid out
// differently is rejected.
bool chainreply(const QString &command, const QString &buffer)
{
    if (!command.startsWith(QLatin1String("rm ")) && !command.startsWith(QLatin1String("re ")))
        return false;
    const int n = dumpbytecount(buffer);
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
    // Anything that is not a well-formed read reply is dropped silently here.
    if (!chainreply(c.command, c.buffer))
        return;
    // Parsing happens before lookup, so a recognised reply whose entry is missing, or whose decode
    // is nullptr, still replaces the reply bytes.
    need(core::parsereplybytes(c.buffer));
    const ChainEntry *entry = chainentry(c.command);
    if (entry && entry->decode)
        entry->decode(c);
}

} // namespace replydecoder
