#include "roothome.h"

#include "fileowner.h"
#include "paths.h"

#include <QFile>
#include <unistd.h>

namespace installer {

namespace {

// The bytes of a path as they are: printable ASCII, every other byte as \xNN.
QString shown(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7f ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

QString undecodableEnvironmentPath()
{
    for (const char *name : {"HOME", "BREVOK_ROOT", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
        const QByteArray raw = qgetenv(name);
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            return QStringLiteral("the path %1 in %2 is no valid UTF-8, so it would name another folder")
                .arg(shown(raw), QLatin1String(name));
        // A relative path names another folder wherever the program or its helpers stand.
        if (!raw.isEmpty() && !raw.startsWith('/'))
            return QStringLiteral("the path %1 in %2 is not absolute, so it would name another folder")
                .arg(shown(raw), QLatin1String(name));
    }
    return QString();
}

void forgetCallersFolders()
{
    if (::geteuid() != 0)
        return;
    for (const char *name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
        qunsetenv(name);
    for (const char *name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const QString folder = qEnvironmentVariable(name);
        if (!folder.isEmpty() && !platform::onlyRootMayChange(folder))
            qunsetenv(name);
    }
}

QString rootRefusal(const QString &path)
{
    QString why;
    if (::geteuid() != 0 || platform::onlyRootMayChange(path, &why, true))
        return QString();
    return why;
}

QString whyNotHere()
{
    if (const QString odd = undecodableEnvironmentPath(); !odd.isEmpty())
        return odd.left(1).toUpper() + odd.mid(1) + QStringLiteral(".\nNothing was changed.");
    for (const QString &folder : {platform::rootFolder(), platform::userDataFolder(), platform::startMenuFolder(),
                                  platform::desktopFolder()}) {
        if (const QString why = rootRefusal(folder); !why.isEmpty())
            return QStringLiteral("This program runs as root, but %1.\n"
                                  "Nothing was changed. Please run it as the user whose folder that is, without sudo.")
                .arg(why);
    }
    return QString();
}

} // namespace installer
