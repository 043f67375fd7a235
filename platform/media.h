#pragma once
// Setup media. Windows gives each USB stick a drive letter; here a medium is a mounted
// removable volume (a disk the kernel marks removable, or one on USB), and its drive root is
// its mount point. Everything else, the root folder included, counts as the fixed drive C:.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

struct Volume {
    QString rootPath;   // the mount point, without a trailing slash
    QString label;      // the volume label, may be empty
};

// The mounted media, sorted by mount point. Never the volume of "/", of the home folder or of
// the root folder.
QList<Volume> media();

// The medium that holds path (the one with the longest matching mount point), if any.
std::optional<Volume> mediumOf(const QString &path);

// Tests install their own list of media; an empty function restores the real one.
using MediaSource = std::function<QList<Volume>()>;
void setMediaSource(MediaSource source);

// Whether the kernel reports the block device (such as /dev/sdb1) removable or on USB.
bool isRemovableDevice(const QString &device);

} // namespace platform
