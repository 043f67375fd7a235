#pragma once
// Firmware packages (*.pak): one file carrying the six files of a firmware version. Six
// header slots, 40 bytes apart from the start, each a 30-byte name (never read), the entry's
// start (its first byte's position, counted from 1) and its length, both signed 32-bit
// little-endian. A package is outside input: an entry is extracted only when it lies wholly
// inside the package, and it is written to a temporary file that takes the entry's name only
// once complete, so no failure leaves a partial file under that name.

#include "firmwarelog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace firmware {

inline constexpr int PackageSlots = 6;
inline constexpr int PackageSlotSize = 40;
inline constexpr int PackageSlotFields = 38;   // name, start, length

// The slot positions in order: 1, 41, 81, 121, 161, 201.
int packageSlotPosition(int slot);

struct PackageEntry {
    qint64 start = 0;    // position of the first byte, from 1
    qint64 length = 0;
};

// The entry a slot names, from the 38 bytes of the slot; none when they are fewer.
std::optional<PackageEntry> readPackageSlot(const QByteArray &slotBytes);
bool entryInside(const PackageEntry &entry, qint64 packageSize);

class PackageReader {
public:
    // The two windows that note each entry unpacked (either may be null).
    PackageReader(LogSink *avrLog, LogSink *bootLog) : m_avrLog(avrLog), m_bootLog(bootLog) {}

    // Extracts the entry whose slot begins at position into outPath. False on any failure: a
    // package that cannot be read or is shorter than the slot, an entry outside the package
    // (both before anything is logged or written), or a write that fails (the file of that
    // name is then as it was).
    bool createfile(const QString &pakPath, const QString &outPath, int position);

    // The six entries into the six paths, in slot order, stopping at the first failure.
    bool ExtractFiles(const QString &pakPath, const QStringList &outPaths);

private:
    LogSink *m_avrLog;
    LogSink *m_bootLog;
};

} // namespace firmware
