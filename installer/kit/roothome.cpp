#include "roothome.h"

#include "fileowner.h"
#include "paths.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QStringList>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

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

namespace {

// The system's own programs only: a folder of the caller's early in PATH would have its programs
// run as root (libdbus, for one, starts dbus-launch through PATH).
constexpr char SystemPath[] = "/usr/sbin:/usr/bin:/sbin:/bin";
// A session bus address that reaches no bus: libdbus refuses its kind, and so neither connects
// nor starts a bus of its own, as it would with no address at all.
constexpr char NoBus[] = "disabled:";

bool undecodable(const QByteArray &path)
{
    return QFile::encodeName(QFile::decodeName(path)) != path;
}

// A platform named plainly (also a list of them): an option after a colon can name a file or a
// device to open.
bool plainPlatform(const QByteArray &value)
{
    if (value.isEmpty())
        return false;
    for (const QByteArray &name : value.split(';'))
        if (name != "xcb" && name != "wayland" && name != "offscreen" && name != "minimal")
            return false;
    return true;
}

bool rootsFolder(const QByteArray &path)
{
    return path.startsWith('/') && !undecodable(path) && platform::onlyRootMayChange(QFile::decodeName(path));
}

// A socket of root's, in a folder that no other user may change.
bool rootsSocket(const QByteArray &path)
{
    struct stat st {};
    return path.startsWith('/') && ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == 0
           && rootsFolder(QFile::encodeName(QFileInfo(QFile::decodeName(path)).path()));
}

// The address when each of its places is a socket of root's ("unix:path=..."); empty when any
// is not, or cannot be told (an abstract socket, a network address, "autolaunch:").
QByteArray rootsBus(const QByteArray &address)
{
    if (address.isEmpty())
        return QByteArray();
    for (const QByteArray &place : address.split(';')) {
        if (place.isEmpty())
            continue;
        if (!place.startsWith("unix:"))
            return QByteArray();
        QByteArray path;
        for (const QByteArray &key : place.mid(5).split(',')) {
            if (key.startsWith("path="))
                path = QByteArray::fromPercentEncoding(key.mid(5));
            else if (!key.startsWith("guid="))
                return QByteArray();
        }
        if (!rootsSocket(path))
            return QByteArray();
    }
    return address;
}

} // namespace

void useRootsOwnEnvironment()
{
    if (::geteuid() != 0)
        return;
    QList<QPair<QByteArray, QByteArray>> kept;
    const auto keep = [&kept](const char *name) {
        if (qEnvironmentVariableIsSet(name))
            kept.append({name, qgetenv(name)});
    };
    // Checked where they are used: a relative or undecodable one is refused there.
    for (const char *name : {"HOME", "BREVOK_ROOT", "XDG_DATA_HOME", "BREVOK_SETUP_UNATTENDED", "DISPLAY",
                             "XAUTHORITY", "WAYLAND_DISPLAY"})
        keep(name);
    for (char **e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const qsizetype eq = entry.indexOf('=');
        const QByteArray name = entry.left(eq);
        if (eq > 0 && (name == "LANG" || name.startsWith("LC_")))
            kept.append({name, entry.mid(eq + 1)});
    }
    if (plainPlatform(qgetenv("QT_QPA_PLATFORM")))
        keep("QT_QPA_PLATFORM");
    // Qt makes its runtime folder in the temporary one, and the setup its private folders: only
    // where no other user may change them. A path that is not absolute, or no valid UTF-8, stays
    // to be refused.
    const QByteArray temp = qgetenv("TMPDIR");
    if (!temp.isEmpty() && (!temp.startsWith('/') || undecodable(temp) || rootsFolder(temp)))
        keep("TMPDIR");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool ownRuntime = rootsFolder(runtime);
    if (ownRuntime)
        keep("XDG_RUNTIME_DIR");
    QByteArray bus = rootsBus(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    if (bus.isEmpty() && ownRuntime && rootsSocket(runtime + "/bus"))
        bus = "unix:path=" + (runtime + "/bus").toPercentEncoding("/\\*", "~");
    if (bus.isEmpty())
        bus = NoBus;

    const passwd *pw = ::getpwuid(::geteuid());
    const QByteArray user = pw && pw->pw_name ? QByteArray(pw->pw_name) : QByteArray("root");
    ::clearenv();
    ::setenv("PATH", SystemPath, 1);
    ::setenv("USER", user.constData(), 1);
    ::setenv("LOGNAME", user.constData(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.constData(), 1);
    for (const auto &[name, value] : std::as_const(kept))
        ::setenv(name.constData(), value.constData(), 1);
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
    // The home too: the libraries read their settings and write their caches below it.
    QStringList folders{platform::rootFolder(), platform::userDataFolder(), platform::startMenuFolder(),
                        platform::desktopFolder()};
    if (!qEnvironmentVariableIsEmpty("HOME"))
        folders << qEnvironmentVariable("HOME");
    for (const QString &folder : std::as_const(folders)) {
        if (const QString why = rootRefusal(folder); !why.isEmpty())
            return QStringLiteral("This program runs as root, but %1.\n"
                                  "Nothing was changed. Please run it as the user whose folder that is, or as root "
                                  "from root's own session (su -).")
                .arg(why);
    }
    return QString();
}

} // namespace installer
