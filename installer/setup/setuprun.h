#pragma once
// What setup.exe does with its package: unpack the archive into a private folder, check every
// listed file, install them by renaming new files over old ones, register the servers, write
// the start-menu entry and the removal log. A failure undoes the run.

#include "setuplist.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace installer {

struct SetupResult {
    bool ok = false;
    QString title;       // the package's title, when its list could be read
    QString error;
    QString logFile;     // the removal log written
};

class SetupRun {
public:
    // Each step's text, for the setup window.
    std::function<void(const QString &)> progress;

    SetupResult run(const QString &packageFolder);

private:
    struct Installed {
        QString path;
        QString backup;   // the file it replaced, kept until the run succeeds
    };
    // Folders and files go only to safe places below base (see safeplace.h).
    bool makeFolder(const QString &base, const QString &folder, QString *error);
    bool install(const QString &src, const QString &dst, const QString &base, bool executable, QString *error);
    bool writeNew(const QString &dst, const QString &base, const QByteArray &bytes, QString *error);
    bool keepOld(const QString &dst, const QString &base, QString *backup, QString *error);
    void undo();
    void commit();
    void step(const QString &text);

    QStringList m_madeFolders;
    QList<Installed> m_installed;
    QStringList m_registered;
    QString m_log;
};

// The server registration switches of the driver.
bool runServerSwitch(const QString &program, const QString &option, QString *error);

} // namespace installer
