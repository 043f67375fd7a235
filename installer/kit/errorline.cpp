/*
 * Builds error text with the program's name in front of the first line, every byte passed through
 * platform::shownbytes, and writes it to stderr in one call.
 */
#include "errorline.h"

#include "displaycheck.h"

#include <cstdio>

namespace installer {

QByteArray errorLines(const QString &program, const QStringList &lines)
{
    QByteArray out;
    // Only the line at index 0 gets the "<program>: " prefix; the line end is added after the
    // bytes are shown, so it stays a real line end.
    for (qsizetype i = 0; i < lines.size(); ++i)
        out += platform::shownbytes(((i == 0 ? program + QStringLiteral(": ") : QString()) + lines.at(i)).toUtf8())
                   .toLatin1()
               + '\n';
    return out;
}

void sayOnStderr(const QString &program, const QStringList &lines)
{
    const QByteArray text = errorLines(program, lines);
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace installer
