#include "fileowner.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool ownedByUserOrAdministrator(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

} // namespace platform
