#include "userpassword.h"

#include "corelog.h"
#include "replacefile.h"
#include "secrethash.h"
#include "sharedstate.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <optional>

namespace core {

namespace {

constexpr int MaxLength = 4;
constexpr qint64 MaxLine = 4096;

// The first line of the file, without its line end; nothing when it cannot be read.
std::optional<QString> firstline()
{
    QFile f(userpasswordpath());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray line = f.readLine(MaxLine);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Readable by the user only; a link planted under the file's name is replaced, never followed.
bool writeline(const QString &line)
{
    return replacefile(platform::dataFolder(), QStringLiteral("BREpassword.sys"), line.toUtf8() + "\r\n", 0600).ok();
}

} // namespace

QString userpasswordpath()
{
    return QDir(platform::dataFolder()).filePath(QStringLiteral("BREpassword.sys"));
}

void loaduserpassword()
{
    const std::optional<QString> line = firstline();
    if (!line)
        return;
    QString &stored = shared().password.userpassword;
    if (line->isEmpty() || ishashtext(*line)) {
        stored = *line;
        return;
    }
    // A password in the clear, from an older version.
    stored = hashsecret(*line);
    if (!writeline(stored))
        qCWarning(lcCore).noquote() << "BREpassword.sys: the password could not be rewritten as a hash";
}

bool setuserpassword(const QString &typed)
{
    const QString password = typed.left(MaxLength);
    const bool written = writeline(password.isEmpty() ? QString() : hashsecret(password));
    if (!written)
        qCWarning(lcCore).noquote() << "BREpassword.sys could not be written";
    loaduserpassword();
    return written;
}

void clearuserpassword(bool deletefile)
{
    if (deletefile && QFile::exists(userpasswordpath()) && !QFile::remove(userpasswordpath()))
        qCWarning(lcCore).noquote() << "BREpassword.sys could not be deleted";
    shared().password.userpassword.clear();
}

bool userpasswordset()
{
    return !shared().password.userpassword.isEmpty();
}

bool checkuserpassword(const QString &entry)
{
    const QString &stored = shared().password.userpassword;
    if (stored.isEmpty())
        return entry.isEmpty();
    if (ishashtext(stored))
        return matchessecret(stored, entry);
    // Set in the clear by a caller that did not go through the file: still compared safely.
    return matchessecret(hashsecret(stored), entry);
}

} // namespace core
