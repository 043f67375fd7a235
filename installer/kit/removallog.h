#pragma once
// The removal log that a setup writes into the program folder (ST6UNST.LOG, or the next free
// ST6UNST.000, ST6UNST.001, ... when a log is there already) and the removal program reads.
// One entry a line, absolute paths in double quotes:
//
//   Brevok removal log
//   Title: BrevokKaliver
//   Folder: "/home/user/Program Files (x86)/BrevokKaliver"
//   File: "/home/user/Program Files (x86)/BrevokKaliver/kaliver"
//   Register: "/home/user/Windows/SysWOW64/hadrel" <sha256>
//   Remover: "/home/user/Windows/st6unst" <sha256>
//
// Folders are those the setup made, files those it installed or wrote, and Register names the
// servers it registered (they are files as well) with the SHA-256 they were installed with: the
// removal runs a server to unregister it only while it still matches. Remover names the removal
// program the setup put in place, with its sum: the installer starts it only while it matches.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace installer {

class SafeFolder;

struct RemovalLog {
    QString title;
    QStringList folders;
    QStringList files;
    QStringList servers;
    QHash<QString, QString> serverSums;   // by server; none for a log written without them
    QString remover, removerSum;          // empty for a log written without them

    static std::optional<RemovalLog> parse(const QByteArray &text, QString *error);
    // The bytes of the log (or of the installer's copy of it) name in folder: a regular file not
    // reached through a link, at most 1 MiB. Run as root, one that is not root's or that group or
    // others may write is refused: whoever may change it chooses what root deletes. Null, with
    // why, when it cannot be read or is refused; refused tells the refusal apart.
    static QByteArray read(const SafeFolder &folder, const QString &name, QString *why, bool *refused = nullptr);
    QByteArray text() const;
    // Whether this log names every folder, file and server that other names.
    bool names(const RemovalLog &other) const;

    // text with the sum on its Remover line replaced by sum, when that line names remover with
    // another sum; null when there is no such line (a log without the sum keeps none) or text is
    // no removal log. The rest stays byte for byte.
    static QByteArray withRemoverSum(const QByteArray &text, const QString &remover, const QString &sum);

    // The name for a new log in folder: ST6UNST.LOG, else the first free ST6UNST.nnn.
    static QString freeName(const QString &folder);
    // Whether name is one a removal log or the installer's copy of it bears.
    static bool isLogName(const QString &name);

    // The installer's copy of the log it hands to the removal, kept beside it.
    static constexpr const char *BackupName = "ST6UNSz.bak";
};

} // namespace installer
