#pragma once

#include "coreerror.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace core {

// Puts bytes under folder/name complete or not at all: written to a new file of our own in the
// same folder, then renamed over the name. A reader never sees half a file, and a link planted
// under the name is replaced, never written through. A regular file replaced keeps its
// permissions as far as mode allows; a new one gets mode (less the umask).
Status replacefile(const QString &folder, const QString &name, const QByteArray &bytes, mode_t mode = 0666);

} // namespace core
