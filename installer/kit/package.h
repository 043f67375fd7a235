#pragma once
// Setup packages: a folder with setup.exe (the setup program), SETUP.LST and the archive, a
// tar of the listed files under their plain names.

#include "setuplist.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace installer {

struct PackageFile {
    QString source;          // the file to pack
    QString name;            // its plain name in the archive and where it is installed
    QString target;          // folder below the root folder
    bool registerServer = false;
};

class SafeFolder;

// Writes the package into folder: setupProgram as setup.exe, the archive and SETUP.LST, whose
// other settings come from list. Files whose bytes did not change are not packed again. The
// files are staged in a private folder (workfolder.h); tar is the system's, by its path.
bool writePackage(const QString &folder, const QString &setupProgram, SetupList list,
                  const QList<PackageFile> &files, QString *error);

// Unpacks only the named members of the archive, an entry of the open folder package, into the
// open folder into, with the system's tar working in that folder's descriptor.
bool unpackMembers(const SafeFolder &package, const QString &archive, const QStringList &names,
                   const SafeFolder &into, QString *error);

} // namespace installer
