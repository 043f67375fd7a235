#pragma once
// What setup.exe does with its package: unpack the archive into a private folder, check every
// listed file, install them by renaming new files over old ones, register the servers, write
// the start-menu entry and the removal log. A failure undoes the run. The package's folder is
// read through its descriptor, and run as root it must be one that no other user may change.

#include "removallog.h"
#include "safeplace.h"
#include "setuplist.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace installer {

// The removal program every package carries; it serves them all and stays.
inline constexpr char RemovalProgram[] = "st6unst";

struct SetupResult {
    bool ok = false;
    QString title;       // the package's title, when its list could be read
    QString error;
    QString logFile;     // the removal log written
    // What a failed run could not undo (a driver whose registration could not be taken back):
    // it stays installed, named in the removal log, with the removal program.
    QStringList stays;
    // What the session bus was not told of, when it could not be asked to read its
    // configuration again (sessionbus.h); empty when it was, or there is none.
    QString busNote;
};

class SetupRun {
public:
    // Each step's text, for the setup window.
    std::function<void(const QString &)> progress;

    SetupResult run(const QString &packageFolder);

private:
    struct Installed {
        QString base;     // the safe place it went to
        QString path;
        QString sha256;   // what it was installed with
        QString backup;   // the name of the file it replaced, kept aside in its folder until the run succeeds
        QString oldSum;   // a replaced server's sum, to register it again from the undo
    };
    struct Made {
        QString base, path;
    };
    // Folders and files go only to safe places below base (see safeplace.h), and whatever the
    // run or its undo changes is changed in a folder opened from the base.
    bool makeFolder(const QString &base, const QString &folder, QString *error);
    // Puts a file at dst below base: write makes it in the folder opened for it. sha256 is what
    // it is written with; a server's older copy is kept with its sum.
    bool install(const QString &dst, const QString &base, const QString &sha256, bool server,
                 const std::function<bool(const SafeFolder &, QString *)> &write, QString *error);
    bool keepOld(const SafeFolder &folder, const QString &name, QString *backup, QString *error);
    // Undoes the run; what cannot be undone stays, named in the log written anew (stays).
    void undo(QStringList *stays, QString *busNote);
    void commit();
    // The log that names the whole package: this run's plan, what the other removal logs in the
    // program folder (open as folder) name as the package's own, as far as they may be trusted,
    // and every log there; logs receives the other logs' names.
    RemovalLog wholeLog(const SafeFolder &folder, QStringList *logs) const;
    // The package's other removal logs name all of it too, as this run's own does.
    void takeInOtherLogs();
    // The other packages' removal logs name the removal program this run put in place.
    void vouchForOwnRemover();
    void step(const QString &text);

    QList<Made> m_madeFolders;
    QList<Installed> m_installed;
    QStringList m_registered;
    QString m_log, m_logBase;
    RemovalLog m_plan;   // what this run installs, planned before the first file
    QStringList m_systemFolders;   // its folders below the Windows folder, and those on the way
};

// Clears what a killed run left in folder below base: the temporary and kept-aside names of the
// files that ours accepts (see checkedfiles.h).
void clearTemporaries(const QString &base, const QString &folder, const std::function<bool(const QString &)> &ours);

// Runs a server's registration switch (/regserver, /unregserver): program is opened through a
// walk from base, checked against sha256 and run as that file (openedprogram.h). A program that
// cannot be opened or does not match is not run, and that is a failure.
bool runServerSwitch(const QString &base, const QString &program, const QString &sha256, const QString &option,
                     QString *error);

} // namespace installer
