#include "roothome.h"

#include "paths.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace installer {

namespace {

// The owner of path, or of the nearest folder above it that exists; -1 when none can be read.
long ownerOf(QString path)
{
    for (;;) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            return long(st.st_uid);
        const QString up = QFileInfo(path).path();
        if (up == path || path.isEmpty())
            return -1;
        path = up;
    }
}

} // namespace

QString rootOnAnotherUsersHome()
{
    if (::geteuid() != 0)
        return QString();
    for (const QString &folder : {platform::rootFolder(), platform::userDataFolder(), platform::startMenuFolder(),
                                  platform::desktopFolder()}) {
        const long owner = ownerOf(folder);
        if (owner > 0)
            return QStringLiteral("This program runs as root, but %1 belongs to another user.\n"
                                  "Nothing was changed. Please run it as that user, without sudo.")
                .arg(folder);
    }
    return QString();
}

} // namespace installer
