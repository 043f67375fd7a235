/*
 * Keeps the password file and the password in force (shared().password) in step.
 * readuserpasswordfile sorts the file into missing, empty, password or damaged; loaduserpassword
 * puts that in force, hashing a clear line, and setuserpassword writes the file and then reloads
 * it. The checks use the password in force, while the clearing pair also reads the file again, so
 * a password the file still holds keeps guarding Ctrl+Alt+P.
 */
#include "userpassword.h"

#include "corelog.h"
#include "ownfile.h"
#include "replacefile.h"
#include "secrethash.h"
#include "sharedstate.h"

#include "paths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace core {

namespace {

constexpr int MaxLength = 4;

// Readable by the user only; a link planted under the file's name is replaced, never followed.
bool writeline(const QString &line)
{
    return replacefile(platform::dataFolder(), QStringLiteral("BREpassword.sys"), line.toUtf8() + "\r\n", 0600).ok();
}

// An empty stored line matches only an empty entry; a hash is compared directly, and a clear line
// is hashed first, so both paths compare through matchessecret.
bool matches(const QString &stored, const QString &entry)
{
    if (stored.isEmpty())
        return entry.isEmpty();
    if (ishashtext(stored))
        return matchessecret(stored, entry);
    // A clear password of an older version: still compared safely.
    return matchessecret(hashsecret(stored), entry);
}

} // namespace

QString userpasswordpath()
{
    return QDir(platform::dataFolder()).filePath(QStringLiteral("BREpassword.sys"));
}

StoredPassword readuserpasswordfile()
{
    OwnFile file(userpasswordpath());
    if (file.missing())
        return {};
    // A file that exists but fails to open gives no line and reads as damaged.
    const std::optional<QByteArray> line = file ? file.firstline(true) : std::nullopt;
    if (!line) {
        qCWarning(lcCore).noquote() << "BREpassword.sys is no readable file of this user: the user functions stay guarded";
        return {StoredPassword::Damaged, {}};
    }
    const QString text = QString::fromUtf8(*line);
    if (text.isEmpty())
        return {StoredPassword::NoPassword, {}};
    // Hash-shaped text this program did not make is damaged; text that is not hash-shaped is taken
    // as a clear password.
    if (ishashtext(text) && !isownhash(text)) {
        qCWarning(lcCore).noquote() << "BREpassword.sys holds a damaged password: the user functions stay guarded";
        return {StoredPassword::Damaged, {}};
    }
    return {StoredPassword::Password, text};
}

void loaduserpassword()
{
    const StoredPassword stored = readuserpasswordfile();
    PasswordState &p = shared().password;
    switch (stored.state) {
    case StoredPassword::Missing:
        return;
    case StoredPassword::NoPassword:
    case StoredPassword::Damaged:
        p.userpassword.clear();
        // Damaged keeps userpasswordset true while checkuserpassword accepts nothing.
        p.userpassworddamaged = stored.state == StoredPassword::Damaged;
        return;
    case StoredPassword::Password:
        p.userpassworddamaged = false;
        if (ishashtext(stored.line)) {
            p.userpassword = stored.line;
            return;
        }
        // A password in the clear, from an older version.
        p.userpassword = hashsecret(stored.line);
        // On a failed rewrite the hash is still in force for this run; the file keeps the clear
        // line, which is hashed again at the next load.
        if (!writeline(p.userpassword))
            qCWarning(lcCore).noquote() << "BREpassword.sys: the password could not be rewritten as a hash";
        return;
    }
}

bool setuserpassword(const QString &typed)
{
    // Example: "secret" is kept as "secr"; an empty entry writes an empty line, which reads back
    // as no password.
    const QString password = typed.left(MaxLength);
    const bool written = writeline(password.isEmpty() ? QString() : hashsecret(password));
    if (!written)
        qCWarning(lcCore).noquote() << "BREpassword.sys could not be written";
    // Reloaded after a failed write too, so the hash just made is not put in force unless the file
    // holds it.
    loaduserpassword();
    return written;
}

void clearuserpassword(bool deletefile)
{
    // Whatever stands under the name goes, a link itself and never its target.
    if (deletefile && ::unlink(QFile::encodeName(userpasswordpath()).constData()) != 0 && errno != ENOENT)
        qCWarning(lcCore).noquote() << "BREpassword.sys could not be deleted";
    shared().password.userpassword.clear();
    shared().password.userpassworddamaged = false;
}

bool userpasswordset()
{
    const PasswordState &p = shared().password;
    return !p.userpassword.isEmpty() || p.userpassworddamaged;
}

bool checkuserpassword(const QString &entry)
{
    const PasswordState &p = shared().password;
    return !p.userpassworddamaged && matches(p.userpassword, entry);
}

bool clearingguarded()
{
    if (userpasswordset())
        return true;
    const StoredPassword::State file = readuserpasswordfile().state;
    return file == StoredPassword::Password || file == StoredPassword::Damaged;
}

bool checkclearingpassword(const QString &entry)
{
    const PasswordState &p = shared().password;
    // Only a non-empty password in force is tried, because with none checkuserpassword would
    // accept an empty entry.
    if (!p.userpassword.isEmpty() && checkuserpassword(entry))
        return true;
    const StoredPassword stored = readuserpasswordfile();
    return stored.state == StoredPassword::Password && matches(stored.line, entry);
}

} // namespace core
