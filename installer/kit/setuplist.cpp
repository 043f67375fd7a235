/*
 * Reads and writes the setup list text. parse walks the lines once, remembering the current
 * section, and fills a SetupList from the Setup and Files sections. It then checks the whole list
 * and gives no list when anything fails, with the first failing line or rule put into error. text
 * writes a list back in the same layout. isPlainName and isInstallFolder are the name and folder
 * checks that parse applies to each entry and to the finished list.
 */
#include "setuplist.h"

#include <QRegularExpression>
#include <QStringList>

namespace installer {

bool isPlainName(const QString &name)
{
    // "." and ".." would name the folder itself or its parent. A comma would split the
    // comma-separated file entries that text writes.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(',')
            || c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool isInstallFolder(const QString &folder)
{
    // Only '/' separates parts. So "Program Files/../x" has a ".." part that isPlainName refuses,
    // a backslash anywhere is refused the same way, and a trailing slash leaves an empty last part
    // that fails.
    const QStringList parts = folder.split(QLatin1Char('/'));
    static const QStringList tops = {QStringLiteral("Windows"), QStringLiteral("Program Files"),
                                     QStringLiteral("Program Files (x86)")};
    // split always returns at least one part, so first() has something to read; an empty folder
    // gives one empty part, which is not among tops.
    if (!tops.contains(parts.first()))
        return false;
    for (const QString &p : parts)
        if (!isPlainName(p))
            return false;
    return true;
}

std::optional<SetupList> SetupList::parse(const QByteArray &text, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Only lowercase hex is matched, but each sum is lowercased before the match, so an uppercase
    // sum in the file is taken.
    static const QRegularExpression sum(QStringLiteral("^[0-9a-f]{64}$"));
    SetupList l;
    QString section;
    int number = 0;
    // number counts every line, blank and comment lines too, so the errors name the line as it
    // stands in the file.
    for (QString line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        ++number;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // Section names are not checked. Settings under any other section, and unknown keys under
        // Setup, are skipped without an error.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // A line without '=' gives -1, and one starting with '=' gives 0; both are refused.
        if (eq <= 0)
            return fail(QStringLiteral("line %1 is no setting").arg(number));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (section == QLatin1String("Setup")) {
            if (key == QLatin1String("Title"))
                l.title = value;
            else if (key == QLatin1String("ProgramFolder"))
                l.programFolder = value;
            else if (key == QLatin1String("MenuEntry"))
                l.menuEntry = value;
            else if (key == QLatin1String("MenuProgram"))
                l.menuProgram = value;
            else if (key == QLatin1String("MenuIcon"))
                l.menuIcon = value;
            else if (key == QLatin1String("Archive"))
                l.archive = value;
        } else if (section == QLatin1String("Files") && key.startsWith(QLatin1String("File"))) {
            // Any key starting with File counts, such as File1 or Filex, and files are kept in
            // line order. "a,b,c,register" gives four parts; a fifth part fails.
            const QStringList f = value.split(QLatin1Char(','));
            if (f.size() < 3 || f.size() > 4)
                return fail(QStringLiteral("line %1 is no file entry").arg(number));
            SetupFile file{f[0].trimmed(), f[1].trimmed(), f[2].trimmed().toLower(), false};
            if (f.size() == 4) {
                if (f[3].trimmed() != QLatin1String("register"))
                    return fail(QStringLiteral("line %1: unknown flag %2").arg(number).arg(f[3]));
                file.registerServer = true;
            }
            if (!isPlainName(file.name))
                return fail(QStringLiteral("line %1: %2 is no plain file name").arg(number).arg(file.name));
            if (!isInstallFolder(file.target))
                return fail(QStringLiteral("line %1: %2 is no install folder").arg(number).arg(file.target));
            if (!sum.match(file.sha256).hasMatch())
                return fail(QStringLiteral("line %1: no SHA-256 sum").arg(number));
            // Names must be unique across all targets, so the same name listed for two folders is
            // refused.
            for (const SetupFile &other : std::as_const(l.files))
                if (other.name == file.name)
                    return fail(QStringLiteral("line %1: %2 is listed twice").arg(number).arg(file.name));
            l.files.append(file);
        }
    }
    // These checks run only after every line is read, so the order of the settings and sections
    // makes no difference.
    if (l.title.isEmpty() || !isPlainName(l.archive))
        return fail(QStringLiteral("the list names no title or archive"));
    if (!isInstallFolder(l.programFolder) || l.programFolder.startsWith(QLatin1String("Windows")))
        return fail(QStringLiteral("the program folder %1 is not below Program Files").arg(l.programFolder));
    // The menu names are checked only when there is an entry; then menuProgram must be a plain
    // name too, so it cannot be empty.
    if (!l.menuEntry.isEmpty()
        && (!isPlainName(l.menuEntry) || !isPlainName(l.menuProgram)
            || (!l.menuIcon.isEmpty() && !isPlainName(l.menuIcon))))
        return fail(QStringLiteral("the start-menu entry is no plain name"));
    if (l.files.isEmpty())
        return fail(QStringLiteral("the list names no file"));
    return l;
}

// Writes MenuIcon only together with an entry, as parse checks it. Files are numbered anew from 1
// in list order, whatever keys they had when parsed.
QByteArray SetupList::text() const
{
    QString t = QStringLiteral("[Setup]\nTitle=%1\nProgramFolder=%2\n").arg(title, programFolder);
    if (!menuEntry.isEmpty())
        t += QStringLiteral("MenuEntry=%1\nMenuProgram=%2\n").arg(menuEntry, menuProgram);
    if (!menuEntry.isEmpty() && !menuIcon.isEmpty())
        t += QStringLiteral("MenuIcon=%1\n").arg(menuIcon);
    t += QStringLiteral("Archive=%1\n\n[Files]\n").arg(archive);
    int n = 0;
    for (const SetupFile &f : files)
        t += QStringLiteral("File%1=%2,%3,%4%5\n")
                 .arg(++n)
                 .arg(f.name, f.target, f.sha256,
                      f.registerServer ? QStringLiteral(",register") : QString());
    return t.toUtf8();
}

} // namespace installer
