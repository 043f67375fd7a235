/*
 * Finds whether the programmers' udev rule is installed and helps install it. installerProblem
 * checks the installer through rootOnly; startInstaller starts it with pkexec only when that check
 * finds nothing; byHand gives the administrator sudo advice or the rule's own lines. Tests replace
 * the rule folders, installer path and starter through function-local statics, which the getters
 * read before falling back to the system's values.
 */
#include "usbrule.h"

#include "fileowner.h"
#include "process.h"
#include "usbruletext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace firmware::usbrule {

namespace {

QStringList &replacedFolders()
{
    // Empty means the system's folders; a replacement lasts until it is set again.
    static QStringList folders;
    return folders;
}

QString &replacedInstaller()
{
    static QString path;
    return path;
}

Starter &replacedStarter()
{
    // A default-constructed starter is empty and tests false, so startInstaller then starts the
    // program detached.
    static Starter starter;
    return starter;
}

bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

QStringList ruleFolders()
{
    if (!replacedFolders().isEmpty())
        return replacedFolders();
    return {QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/usr/lib/udev/rules.d")};
}

bool ruleInstalled()
{
    for (const QString &folder : ruleFolders()) {
        // Only a regular file named RuleName counts; a folder of that name does not.
        if (QFileInfo(QDir(folder).filePath(QString::fromLatin1(RuleName))).isFile())
            return true;
    }
    return false;
}

QString installerPath()
{
    if (!replacedInstaller().isEmpty())
        return replacedInstaller();
    return QStringLiteral(BREVOK_AVR_RULE_INSTALLER);
}

bool rootOnly(const QString &path, QString *why)
{
    if (!QDir::isAbsolutePath(path))
        return fail(why, QStringLiteral("%1 is no absolute path").arg(path));
    // The ownership check sees the cleaned path; canonicalFilePath, empty for a path that does not
    // exist, must then lead to a regular file.
    const QString clean = QDir::cleanPath(path);
    if (!platform::onlyRootMayChange(clean, why))
        return false;
    const QString real = QFileInfo(clean).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile())
        return fail(why, QStringLiteral("%1 is no file").arg(clean));
    return true;
}

QString installerProblem()
{
    const QString path = installerPath();
    if (!QFileInfo::exists(path))
        return QStringLiteral("rule installer not found: ") + path;
    QString why;
    if (!rootOnly(path, &why))
        return QStringLiteral("rule installer not started, ") + why;
    return QString();
}

QByteArray ruleText()
{
    return QByteArray(UsbRuleText);
}

QString ruleSha256()
{
    // toHex gives lower-case digits.
    return QString::fromLatin1(QCryptographicHash::hash(ruleText(), QCryptographicHash::Sha256).toHex());
}

QStringList byHand()
{
    // sudo is offered only for an installer rootOnly accepts; otherwise the rule is printed whole.
    if (rootOnly(installerPath()))
        return {QStringLiteral("as administrator run:  sudo \"%1\"").arg(installerPath())};
    QStringList lines{QStringLiteral("as administrator put these lines into /etc/udev/rules.d/%1").arg(QLatin1String(RuleName)),
                      QStringLiteral("(SHA-256 %1), then unplug and plug in the programmer:").arg(ruleSha256())};
    QString text = QString::fromUtf8(ruleText());
    // Without the chop a text ending in a newline would split into a last empty line: "a\nb\n"
    // gives "a", "b", "".
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    lines += text.split(QLatin1Char('\n'));
    return lines;
}

bool startInstaller()
{
    // An installer with any problem is never started: false, with no start.
    if (!installerProblem().isEmpty())
        return false;
    const QString program = QStringLiteral("pkexec");
    const QStringList args{installerPath()};
    if (replacedStarter())
        return replacedStarter()(program, args);
    return platform::startDetached(program, args);
}

void setRuleFolders(const QStringList &folders)
{
    replacedFolders() = folders;
}

void setInstallerPath(const QString &path)
{
    replacedInstaller() = path;
}

void setStarter(Starter starter)
{
    replacedStarter() = std::move(starter);
}

} // namespace firmware::usbrule
