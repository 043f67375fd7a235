/*
 * Unpacks a firmware package into separate files. Each header slot gives an entry's start and
 * length, and the entry is checked against the package's size. The entry is then noted in both log
 * windows and copied in blocks into a save file that replaces the target only when it is
 * committed. ExtractFiles calls createfile once per slot, in slot order.
 */
#include "package.h"

#include "clock.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

namespace firmware {

namespace {

// Each of the two log lines is followed by this pause, with events running, before anything else
// happens.
constexpr int LogPauseMs = 200;
// Copying is capped at 64 KiB per read, so an entry of any length needs no more memory than one
// block.
constexpr qint64 CopyBlock = 64 * 1024;

} // namespace

int packageSlotPosition(int slot)
{
    // Slot 3, for example: 1 + 2 * 40 = 81.
    return 1 + (slot - 1) * PackageSlotSize;
}

std::optional<PackageEntry> readPackageSlot(const QByteArray &slotBytes)
{
    if (slotBytes.size() < PackageSlotFields)
        return std::nullopt;
    PackageEntry e;
    // Start and length follow the 30-byte name at byte offsets 30 and 34, which is why 38 bytes
    // must be present.
    e.start = qFromLittleEndian<qint32>(slotBytes.constData() + 30);
    e.length = qFromLittleEndian<qint32>(slotBytes.constData() + 34);
    return e;
}

bool entryInside(const PackageEntry &entry, qint64 packageSize)
{
    // The entry's last position, start + length - 1, may not pass the size: start 1, length 10 in
    // a 10-byte package ends at 10 and passes. The sum is taken in qint64, so two 32-bit fields
    // cannot overflow it.
    return entry.start >= 1 && entry.length >= 0 && entry.start + entry.length - 1 <= packageSize;
}

bool PackageReader::createfile(const QString &pakPath, const QString &outPath, int position)
{
    QFile pak(pakPath);
    // Positions count from 1, so the file offset is one less; a position below 1 is refused before
    // the file is opened.
    if (position < 1 || !pak.open(QIODevice::ReadOnly) || !pak.seek(position - 1))
        return false;
    const std::optional<PackageEntry> entry = readPackageSlot(pak.read(PackageSlotFields));
    if (!entry || !entryInside(*entry, pak.size()))
        return false;

    const QString line = QStringLiteral("unpacking:") + QFileInfo(outPath).fileName() + QStringLiteral("\r\n");
    if (m_avrLog)
        m_avrLog->textadd(line);
    platform::clock().wait(LogPauseMs, true);
    if (m_bootLog)
        m_bootLog->textadd(line);
    platform::clock().wait(LogPauseMs, true);

    if (!pak.seek(entry->start - 1))
        return false;
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    qint64 left = entry->length;
    while (left > 0) {
        const QByteArray block = pak.read(qMin(left, CopyBlock));
        // An empty read before the entry's length is reached, or a short write, cancels the save
        // file, so whatever stood under outPath stays.
        if (block.isEmpty() || out.write(block) != block.size()) {
            out.cancelWriting();
            return false;
        }
        left -= block.size();
    }
    // The result is commit's, which puts the finished file under outPath.
    return out.commit();
}

bool PackageReader::ExtractFiles(const QString &pakPath, const QStringList &outPaths)
{
    // Exactly one path per slot is required; any other count extracts nothing.
    if (outPaths.size() != PackageSlots)
        return false;
    for (int slot = 1; slot <= PackageSlots; ++slot) {
        if (!createfile(pakPath, outPaths.at(slot - 1), packageSlotPosition(slot)))
            return false;
    }
    return true;
}

} // namespace firmware
