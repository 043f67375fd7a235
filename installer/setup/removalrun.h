#pragma once
// What st6unst does with a removal log: unregister the servers the setup registered (each run
// as the file that matches the sum the log keeps for it), delete the files it installed and then
// the folders it made when they are empty, then the log. It deletes files only below the
// Windows folder, the package's program folder (where its log lies) and the package's own
// start-menu entry, folders only below the Windows, Program Files and start-menu folders, and
// never through a symbolic link; entries elsewhere are left alone. What stays (a server that
// could not be unregistered, a file left alone) stays named in the log, written anew with just
// that.

#include <QString>
#include <QStringList>
#include <functional>

namespace installer {

struct RemovalResult {
    bool ok = false;              // everything listed is gone
    bool cancelled = false;       // the user said no
    QString title;
    QString error;                // the log could not be read, or was refused
    bool refused = false;         // run as root, the log is one others may change
    QStringList unregisterFailures;
    QStringList leftAlone;        // entries outside the allowed folders, or not plain files
    QString busNote;              // what the session bus was not told of (sessionbus.h)
};

class RemovalRun {
public:
    std::function<void(const QString &)> progress;
    // Asked once the log is read, before anything is removed; false cancels.
    std::function<bool(const QString &title)> confirm;
    RemovalResult run(const QString &logFile);
};

// Where the removal of one package may delete, reached without links.
class RemovalPlaces {
public:
    RemovalPlaces(const QString &logFile, const QStringList &loggedFolders);
    bool mayDeleteFile(const QString &path) const;
    bool mayDeleteFolder(const QString &path) const;
    // The base a file or folder is deleted from (the root folder or the start menu); empty when
    // the removal may not delete it.
    QString fileBase(const QString &path) const;
    QString folderBase(const QString &path) const;
    // Whether path is the package's own, as this removal would take it: a file below its program
    // folder or its start-menu entry that it would delete (a plain file there, or nothing yet); a
    // folder at or below them, or on the way to them, that it would delete once empty. What lies
    // below the Windows folder is shared with the system and with other packages: never its own.
    bool ownsFile(const QString &path) const;
    bool ownsFolder(const QString &path) const;

private:
    QString m_root, m_menu;
    QStringList m_system, m_programFiles, m_own, m_ownMenu;
};

} // namespace installer
