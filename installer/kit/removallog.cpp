/*
 * Reads and writes the removal log: parse turns its text into a RemovalLog, requiring the heading
 * first and one absolute path in double quotes on each path line, and text writes the same form
 * back, so the two round-trip. read fetches the raw bytes through an open SafeFolder, refusing as
 * root a file others may change, before parse sees them. withRemoverSum edits the raw bytes of a
 * Remover line instead of going through parse and text, so every other byte stays. names compares
 * two parsed logs, and freeName and isLogName deal with the file names.
 */
#include "removallog.h"

#include "checkedfiles.h"
#include "roothome.h"
#include "safeplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <unistd.h>

namespace installer {

namespace {

constexpr const char *Heading = "Brevok removal log";

// No escaping: parse strips only the first and last character, so a path with a quote inside still
// reads back whole.
QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

} // namespace

std::optional<RemovalLog> RemovalLog::parse(const QByteArray &text, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Splitting on \n and chopping a trailing \r accepts CRLF logs; the empty piece after a final
    // newline is skipped below.
    QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (lines.isEmpty() || lines.first() != QLatin1String(Heading))
        return fail(QStringLiteral("this is no removal log"));
    RemovalLog log;
    for (int i = 1; i < lines.size(); ++i) {
        const QString &l = lines[i];
        if (l.isEmpty())
            continue;
        // The key ends at the first ": ", so a value may hold ": " itself; a missing separator or
        // an empty key is garbled.
        const int colon = l.indexOf(QLatin1String(": "));
        if (colon <= 0)
            return fail(QStringLiteral("line %1 of the removal log is garbled").arg(i + 1));
        const QString key = l.left(colon);
        const QString value = l.mid(colon + 2);
        if (key == QLatin1String("Title")) {
            log.title = value;
            continue;
        }
        // A server's line and the removal program's end in the sum they were installed with.
        static const QRegularExpression summed(QStringLiteral("^(\".+\") ([0-9a-f]{64})$"));
        const bool summedKey = key == QLatin1String("Register") || key == QLatin1String("Remover");
        // Only Register and Remover lines try the summed form. A line with a sum that is not 64
        // lowercase hex digits does not match, so its whole value, ending in the sum and not a
        // quote, fails the check below.
        const auto withSum = summedKey ? summed.match(value) : QRegularExpressionMatch();
        const QString quotedPath = withSum.hasMatch() ? withSum.captured(1) : value;
        // Size under 3 rejects "" (an empty path) and a lone quote.
        if (quotedPath.size() < 3 || !quotedPath.startsWith(QLatin1Char('"')) || !quotedPath.endsWith(QLatin1Char('"')))
            return fail(QStringLiteral("line %1 of the removal log is garbled").arg(i + 1));
        const QString path = quotedPath.mid(1, quotedPath.size() - 2);
        if (!QDir::isAbsolutePath(path))
            return fail(QStringLiteral("line %1 of the removal log names no absolute path").arg(i + 1));
        // The path is checked before the key, so an unknown key with a bad path reports the path.
        if (key == QLatin1String("Folder"))
            log.folders << path;
        else if (key == QLatin1String("File"))
            log.files << path;
        else if (key == QLatin1String("Register")) {
            log.servers << path;
            if (withSum.hasMatch())
                log.serverSums.insert(path, withSum.captured(2));
        } else if (key == QLatin1String("Remover")) {
            // A later Remover line replaces an earlier one, and its missing sum clears the earlier
            // sum.
            log.remover = path;
            log.removerSum = withSum.hasMatch() ? withSum.captured(2) : QString();
        }
        else
            return fail(QStringLiteral("line %1 of the removal log is garbled").arg(i + 1));
    }
    return log;
}

QByteArray RemovalLog::read(const SafeFolder &folder, const QString &name, QString *why, bool *refused)
{
    // Reset first, so every outcome but a refusal leaves it false.
    if (refused)
        *refused = false;
    const int fd = folder.isOpen() ? openEntry(folder, name, why) : -1;
    if (fd < 0)
        return QByteArray();
    // Checks the descriptor already opened, so the file judged is the one read; empty when not run
    // as root.
    if (const QString no = rootFileRefusal(fd, folder.filePath(name)); !no.isEmpty()) {
        ::close(fd);
        if (why)
            *why = no + QStringLiteral(", so what it names may not be what a setup installed");
        if (refused)
            *refused = true;
        return QByteArray();
    }
    QFile in;
    // AutoCloseHandle hands fd to QFile, so only the failed open closes it here.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why)
            *why = in.errorString();
        return QByteArray();
    }
    // At most 1 << 20 = 1,048,576 bytes are read.
    QByteArray text = in.read(1 << 20);
    // An empty file yields an empty but non-null array, so isNull still tells failure apart.
    if (text.isNull())
        text = QByteArray("");
    return text;
}

QByteArray RemovalLog::text() const
{
    QString t = QLatin1String(Heading) + QLatin1Char('\n');
    t += QStringLiteral("Title: %1\n").arg(title);
    for (const QString &f : folders)
        t += QStringLiteral("Folder: ") + quoted(f) + QLatin1Char('\n');
    for (const QString &f : files)
        t += QStringLiteral("File: ") + quoted(f) + QLatin1Char('\n');
    for (const QString &s : servers) {
        const QString sum = serverSums.value(s);
        t += QStringLiteral("Register: ") + quoted(s) + (sum.isEmpty() ? QString() : QLatin1Char(' ') + sum)
             + QLatin1Char('\n');
    }
    if (!remover.isEmpty())
        t += QStringLiteral("Remover: ") + quoted(remover)
             + (removerSum.isEmpty() ? QString() : QLatin1Char(' ') + removerSum) + QLatin1Char('\n');
    return t.toUtf8();
}

bool RemovalLog::names(const RemovalLog &other) const
{
    // Paths compare after cleanPath, so "/a//b/" in other matches "/a/b" here; an empty other
    // always passes.
    const auto within = [](const QStringList &all, const QStringList &some) {
        QStringList clean;
        for (const QString &p : all)
            clean << QDir::cleanPath(p);
        for (const QString &p : some)
            if (!clean.contains(QDir::cleanPath(p)))
                return false;
        return true;
    };
    return within(folders, other.folders) && within(files, other.files) && within(servers, other.servers);
}

QByteArray RemovalLog::withRemoverSum(const QByteArray &text, const QString &remover, const QString &sum)
{
    if (!parse(text, nullptr))
        return QByteArray();
    // The third capture keeps a line's \r, so CRLF logs keep their endings.
    static const QRegularExpression form(QStringLiteral("^Remover: (\".+\") ([0-9a-f]{64})(\r?)$"));
    QList<QByteArray> lines = text.split('\n');
    bool changed = false;
    for (QByteArray &line : lines) {
        const auto m = form.match(QString::fromUtf8(line));
        if (!m.hasMatch() || m.captured(2) == sum)
            continue;
        const QString quotedPath = m.captured(1);
        // A Remover line for another path is left alone.
        if (QDir::cleanPath(quotedPath.mid(1, quotedPath.size() - 2)) != QDir::cleanPath(remover))
            continue;
        line = (QStringLiteral("Remover: ") + quotedPath + QLatin1Char(' ') + sum + m.captured(3)).toUtf8();
        changed = true;
    }
    return changed ? lines.join('\n') : QByteArray();
}

bool RemovalLog::isLogName(const QString &name)
{
    // "ST6UNST.007" matches; "ST6UNST.7" does not.
    static const QRegularExpression form(QStringLiteral("^ST6UNST\\.(LOG|[0-9]{3})$"));
    return name == QLatin1String(BackupName) || form.match(name).hasMatch();
}

QString RemovalLog::freeName(const QString &folder)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("ST6UNST.LOG"))))
        return QStringLiteral("ST6UNST.LOG");
    for (int n = 0; n < 1000; ++n) {
        // n = 7 gives "ST6UNST.007"; an empty name comes back once all 1,000 numbered names exist.
        const QString name = QStringLiteral("ST6UNST.%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(dir.filePath(name)))
            return name;
    }
    return QString();
}

} // namespace installer
