/*
 * Builds the text of a launcher file. execArgument quotes the program path as one Exec argument,
 * and desktopEntry puts together the group, passing every value through valueEscaped, so the Exec
 * value is escaped twice: first as an argument, then as a string.
 */
#include "desktopentry.h"

#include <QFileInfo>

namespace installer {

namespace {

// The escapes of a string value in a desktop entry.
QString valueEscaped(const QString &s)
{
    QString out;
    // Only a space at index 0 becomes \s; spaces elsewhere stay as they are. Example: " a"
    // followed by a tab character and "b" is written as \sa\tb.
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QLatin1String("\\s");
        else
            out += c;
    }
    return out;
}

} // namespace

QString execArgument(const QString &program)
{
    // Inside the double quotes, a double quote, backquote, $ and backslash each get a backslash,
    // and % is doubled. Example: /opt/a$b%c becomes "/opt/a\$b%%c".
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QByteArray desktopEntry(const QString &name, const QString &program, const QString &icon)
{
    QString t = QStringLiteral("[Desktop Entry]\nType=Application\n");
    t += QStringLiteral("Name=") + valueEscaped(name) + QLatin1Char('\n');
    // Each backslash that execArgument added is doubled again by valueEscaped, so a backslash in
    // the path appears as four in the file.
    t += QStringLiteral("Exec=") + valueEscaped(execArgument(program)) + QLatin1Char('\n');
    // The working folder is the program's own folder; a path with no slash gives ".".
    t += QStringLiteral("Path=") + valueEscaped(QFileInfo(program).path()) + QLatin1Char('\n');
    // With an empty icon there is no Icon key at all.
    if (!icon.isEmpty())
        t += QStringLiteral("Icon=") + valueEscaped(icon) + QLatin1Char('\n');
    t += QStringLiteral("Terminal=false\n");
    return t.toUtf8();
}

} // namespace installer
