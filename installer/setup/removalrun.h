#pragma once
// What st6unst does with a removal log: unregister the servers the setup registered, delete
// the files it installed and then the folders it made when they are empty, then the log.
// It deletes only below the program folders, the Windows folder and the start menu, and never
// through a symbolic link; entries elsewhere are left alone.

#include <QString>
#include <QStringList>
#include <functional>

namespace installer {

struct RemovalResult {
    bool ok = false;              // everything listed is gone
    bool cancelled = false;       // the user said no
    QString title;
    QString error;                // the log could not be read
    QStringList unregisterFailures;
    QStringList leftAlone;        // entries outside the allowed folders, or not plain files
};

class RemovalRun {
public:
    std::function<void(const QString &)> progress;
    // Asked once the log is read, before anything is removed; false cancels.
    std::function<bool(const QString &title)> confirm;
    RemovalResult run(const QString &logFile);
};

// Whether path lies below one of the folders a removal may touch, reached without links.
bool isRemovable(const QString &path);

} // namespace installer
