#pragma once
// Folder listings as the installer's Windows roots expect them: wild cards that ignore case
// ("monitor*.*" also matches a name without a dot), hidden entries left out, and names in the
// order an NTFS folder lists them, by name ignoring case.

#include <QString>
#include <QStringList>

namespace installer {

bool wildcardMatch(const QString &pattern, const QString &name);

enum class Entries { Files, FilesAndFolders };

// The names in folder that match pattern. Files are regular files (links to them included);
// folders count only with FilesAndFolders. A missing folder lists nothing.
QStringList listFolder(const QString &folder, const QString &pattern, Entries entries);

// The same for a path whose last part is the pattern: "<root>/BrevokSetup/*monitor*.*".
QStringList listPattern(const QString &patternPath, Entries entries);

// Sorts names the way the listings return them.
void sortNames(QStringList &names);

} // namespace installer
