#include "usbrule.h"

#include "paths.h"
#include "process.h"

#include <QDir>
#include <QFileInfo>

namespace firmware::usbrule {

namespace {

QStringList &replacedFolders()
{
    static QStringList folders;
    return folders;
}

Starter &replacedStarter()
{
    static Starter starter;
    return starter;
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
        if (QFileInfo(QDir(folder).filePath(QString::fromLatin1(RuleName))).isFile())
            return true;
    }
    return false;
}

QString installerPath()
{
    return QDir(platform::programFolder()).filePath(QString::fromLatin1(InstallerName));
}

bool startInstaller()
{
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

void setStarter(Starter starter)
{
    replacedStarter() = std::move(starter);
}

} // namespace firmware::usbrule
