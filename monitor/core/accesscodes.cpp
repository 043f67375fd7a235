/*
 * Checks an entered factory code against a salted hash: the one stored under the code's key in
 * kaliver.ini in the data folder, or else the built-in hash for that code. Codes 88, 89 and 90
 * share one key and one built-in hash, and any other code is refused.
 */
#include "accesscodes.h"

#include "corelog.h"
#include "secrethash.h"

#include "paths.h"

#include <QDir>
#include <QSettings>

namespace core {

namespace {

// Hashes of the codes the pumps were delivered with.
const char *defaulthash(qint32 code)
{
    switch (code) {
    case 77:
        return "pbkdf2-sha256$20000$Z9pBhd6hJ3Sy5i6a5bvYIg==$3ObxMqP2WE+IAPUPj+u9RicDmXoWrAAIZEzgQskblwQ=";
    case 79:
        return "pbkdf2-sha256$20000$WS2Hf8FfdV58XjjVu0dgOg==$ZF3c1szYhPNiyVrBpwMZ5xRjM04sliBIvcELxCMoTnY=";
    case 88:
    case 89:
    case 90:
        return "pbkdf2-sha256$20000$v13av8qBStzTiY6o09THng==$ODtu6Uh9e8/+SimtbKypoMlJLWOsNiMO1I+uUr7rCxQ=";
    default:
        return nullptr;
    }
}

} // namespace

QString kaliverinipath()
{
    return QDir(platform::dataFolder()).filePath(QStringLiteral("kaliver.ini"));
}

QString accesscodekey(qint32 code)
{
    switch (code) {
    case 77:
        return QStringLiteral("AccessCodes/code77");
    case 79:
        return QStringLiteral("AccessCodes/code79");
    case 88:
    case 89:
    case 90:
        return QStringLiteral("AccessCodes/code88");
    default:
        return QString();
    }
}

bool checkaccesscode(qint32 code, const QString &entry)
{
    // A code without a built-in hash is refused before the file is read, so a key in kaliver.ini
    // alone never opens a gate for such a code.
    const char *fallback = defaulthash(code);
    if (!fallback)
        return false;
    const QSettings settings(kaliverinipath(), QSettings::IniFormat);
    const QString stored = settings.value(accesscodekey(code), QString::fromLatin1(fallback)).toString();
    // A stored value that is not hash text refuses the code instead of falling back to the
    // built-in hash. The warning names the key, never the entry.
    if (!ishashtext(stored)) {
        qCWarning(lcCore).noquote() << "kaliver.ini:" << accesscodekey(code)
                                    << "is no access-code hash; that code is refused";
        return false;
    }
    return matchessecret(stored, entry);
}

} // namespace core
