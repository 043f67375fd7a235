#include "package.h"

#include "checkedfiles.h"
#include "fileowner.h"
#include "process.h"
#include "safeplace.h"
#include "workfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <unistd.h>

namespace installer {

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The system's tar, by its absolute path: a tar earlier in the caller's PATH never runs.
QString systemTar()
{
    for (const char *p : {"/usr/bin/tar", "/bin/tar"})
        if (QFileInfo(QLatin1String(p)).isExecutable())
            return QLatin1String(p);
    return QStringLiteral("/usr/bin/tar");
}

// Runs tar with args in the open folder work (its descriptor, no path), with an environment of
// its own: nothing the caller's environment says (TAR_OPTIONS, PATH, ...) changes what it does.
// input, when not -1, is its standard input.
platform::ProcessResult runTar(const QStringList &args, const SafeFolder &work, int input, int timeoutMs)
{
    QProcessEnvironment clean;
    clean.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    clean.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    const int folder = work.fd();
    return platform::runProcess(systemTar(), args, QString(), timeoutMs, true, [&](QProcess &p) {
        p.setProcessEnvironment(clean);
        if (input >= 0)
            p.setStandardInputFile(QStringLiteral("/proc/self/fd/%1").arg(input));
        p.setChildProcessModifier([folder] {
            if (::fchdir(folder) != 0)
                ::_exit(127);
        });
    });
}

// Why tar failed: what it said, else how it ended.
QString tarFailure(const platform::ProcessResult &r)
{
    const QString said = QString::fromLocal8Bit(r.errorOutput).trimmed();
    if (!said.isEmpty())
        return QStringLiteral("tar: %1").arg(said);
    if (!r.started)
        return QStringLiteral("%1 did not start: %2").arg(systemTar(), r.errorString);
    if (!r.finished)
        return QStringLiteral("tar did not end normally: %1").arg(r.errorString);
    return QStringLiteral("tar ended with exit code %1 and said nothing").arg(r.exitCode);
}

QByteArray readEntry(const SafeFolder &folder, const QString &name)
{
    const int fd = openEntry(folder, name);
    QFile f;
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return QByteArray();
    }
    return f.readAll();
}

} // namespace

bool writePackage(const QString &folder, const QString &setupProgram, SetupList list,
                  const QList<PackageFile> &files, QString *error)
{
    // Run as root, the package's folder must be one no other user may change; the files are
    // staged in a private folder, beside the package when no temporary folder of root's is given.
    QString why;
    if (::geteuid() == 0 && !platform::onlyRootMayChange(QDir(folder).absolutePath(), &why, true))
        return fail(error, QStringLiteral("run as root, the packer writes only into a folder that only root may change, "
                                          "but %1. Build as root in a folder of root's alone, or as a normal user")
                               .arg(why));
    // A setup program that cannot be read is a failure, not a match with a missing setup.exe.
    const QString setupSum = sha256OfFile(setupProgram, error);
    if (setupSum.isEmpty())
        return false;
    const SafeFolder out = SafeFolder::make(folder, folder, nullptr, error);
    if (!out.isOpen())
        return false;
    const WorkFolder staging(QStringLiteral("brevok-pack-"), out.path());
    if (!staging.isValid())
        return fail(error, QStringLiteral("no private folder to stage the files in: %1").arg(staging.errorString()));

    list.files.clear();
    QStringList names;
    for (const PackageFile &f : files) {
        QString sum;
        if (!isPlainName(f.name))
            return fail(error, QStringLiteral("%1 is no plain file name").arg(f.name));
        if (!copyChecked(f.source, staging.folder(), f.name, QString(), QFileInfo(f.source).isExecutable(), error,
                         &sum))
            return false;
        list.files.append({f.name, f.target, sum, f.registerServer});
        names << f.name;
    }
    const QString listName = QString::fromLatin1(SetupList::FileName);
    const QString setupName = QStringLiteral("setup.exe");
    const QByteArray text = list.text();

    if (readEntry(out, listName) != text || out.kindOf(list.archive) != SafeFolder::Kind::File) {
        QStringList args = {QStringLiteral("-cf"), QStringLiteral("-"), QStringLiteral("--owner=0"),
                            QStringLiteral("--group=0"), QStringLiteral("--numeric-owner"), QStringLiteral("--")};
        args += names;
        const platform::ProcessResult r = runTar(args, staging.folder(), -1, 120000);
        if (!r.finished || r.exitCode != 0)
            return fail(error, tarFailure(r));
        if (!writeFileAtomically(out, list.archive, r.output, error))
            return false;
    }
    if (sha256OfEntry(out, setupName) != setupSum && !copyChecked(setupProgram, out, setupName, setupSum, true, error))
        return false;
    if (readEntry(out, listName) != text && !writeFileAtomically(out, listName, text, error))
        return false;
    return true;
}

bool unpackMembers(const SafeFolder &package, const QString &archive, const QStringList &names,
                   const SafeFolder &into, QString *error)
{
    const int fd = openEntry(package, archive);
    if (fd < 0)
        return fail(error, QStringLiteral("the archive %1 is missing").arg(archive));
    QStringList args = {QStringLiteral("-xf"), QStringLiteral("-"), QStringLiteral("--no-same-owner"),
                        QStringLiteral("--no-same-permissions"), QStringLiteral("--")};
    args += names;
    const platform::ProcessResult r = runTar(args, into, fd, 300000);
    ::close(fd);
    if (!r.started)
        return fail(error, QStringLiteral("tar did not start: %1").arg(r.errorString));
    if (!r.finished || r.exitCode != 0)
        return fail(error, QStringLiteral("the archive cannot be unpacked: %1").arg(tarFailure(r)));
    return true;
}

} // namespace installer
