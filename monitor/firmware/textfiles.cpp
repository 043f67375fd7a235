/*
 * Reads text files into lines, taking LF or CR LF, and writes lines back with CR LF through
 * QSaveFile, which replaces the file only on commit.
 */
#include "textfiles.h"

#include <QFile>
#include <QSaveFile>

namespace firmware {

QStringList splitLines(const QByteArray &text)
{
    QStringList lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        qsizetype contentEnd = end;
        // A CR is stripped only right before the LF or at the text's end, so "a", CR, LF, "b"
        // gives a and b, and "a" with one LF gives one line.
        if (contentEnd > pos && text.at(contentEnd - 1) == '\r')
            --contentEnd;
        lines << QString::fromLatin1(text.mid(pos, contentEnd - pos));
        pos = next;
    }
    return lines;
}

bool readTextLines(const QString &path, QStringList *lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *lines = splitLines(f.readAll());
    return f.error() == QFileDevice::NoError;
}

bool writeTextLines(const QString &path, const QStringList &lines, QString *error)
{
    QSaveFile f(path);
    QByteArray data;
    for (const QString &l : lines)
        data += l.toLatin1() + "\r\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace firmware
