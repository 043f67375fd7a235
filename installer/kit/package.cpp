#include "package.h"

#include "checkedfiles.h"
#include "process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace installer {

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

bool writePackage(const QString &folder, const QString &setupProgram, SetupList list,
                  const QList<PackageFile> &files, QString *error)
{
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("cannot make %1").arg(folder));
    QTemporaryDir staging;
    if (!staging.isValid())
        return fail(error, QStringLiteral("no temporary folder: %1").arg(staging.errorString()));

    list.files.clear();
    QStringList names;
    for (const PackageFile &f : files) {
        const QString staged = staging.filePath(f.name);
        QString sum;
        if (!isPlainName(f.name))
            return fail(error, QStringLiteral("%1 is no plain file name").arg(f.name));
        if (!copyChecked(f.source, staged, staging.path(), QString(), QFileInfo(f.source).isExecutable(), error,
                         &sum))
            return false;
        list.files.append({f.name, f.target, sum, f.registerServer});
        names << f.name;
    }
    const QDir out(folder);
    const QString listPath = out.filePath(QString::fromLatin1(SetupList::FileName));
    const QString setupPath = out.filePath(QStringLiteral("setup.exe"));
    const QString archivePath = out.filePath(list.archive);
    const QByteArray text = list.text();

    if (readAll(listPath) != text || !QFileInfo::exists(archivePath)) {
        const QString tmp = archivePath + QStringLiteral(".new");
        QStringList args = {QStringLiteral("-cf"), tmp, QStringLiteral("-C"), staging.path(),
                            QStringLiteral("--owner=0"), QStringLiteral("--group=0"),
                            QStringLiteral("--numeric-owner"), QStringLiteral("--")};
        args += names;
        const platform::ProcessResult r = platform::runProcess(QStringLiteral("tar"), args, QString(),
                                                               120000, false);
        if (!r.finished || r.exitCode != 0) {
            QFile::remove(tmp);
            return fail(error, QStringLiteral("tar failed: %1%2")
                                   .arg(r.errorString, QString::fromLocal8Bit(r.errorOutput)));
        }
        QFile::remove(archivePath);
        if (!QFile::rename(tmp, archivePath))
            return fail(error, QStringLiteral("cannot write %1").arg(archivePath));
    }
    if (sha256OfFile(setupPath) != sha256OfFile(setupProgram)
        && !copyChecked(setupProgram, setupPath, folder, QString(), true, error))
        return false;
    if (readAll(listPath) != text && !writeFileAtomically(listPath, folder, text, error))
        return false;
    return true;
}

bool unpackMembers(const QString &archive, const QStringList &names, const QString &folder,
                   QString *error)
{
    if (!isPlainFile(archive))
        return fail(error, QStringLiteral("the archive %1 is missing").arg(QFileInfo(archive).fileName()));
    QStringList args = {QStringLiteral("-xf"), archive, QStringLiteral("-C"), folder,
                        QStringLiteral("--no-same-owner"), QStringLiteral("--")};
    args += names;
    const platform::ProcessResult r = platform::runProcess(QStringLiteral("tar"), args, QString(),
                                                           300000, true);
    if (!r.started)
        return fail(error, QStringLiteral("tar did not start: %1").arg(r.errorString));
    if (!r.finished || r.exitCode != 0)
        return fail(error, QStringLiteral("the archive cannot be unpacked: %1")
                               .arg(QString::fromLocal8Bit(r.errorOutput).trimmed()));
    return true;
}

} // namespace installer
