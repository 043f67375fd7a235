#pragma once
// Who owns a file. Files that grant rights (workstation markers, the production folder) count
// only when the user running the program, or the administrator, made them.

#include <QString>
#include <sys/stat.h>

namespace platform {

// True when path exists and belongs to the user running this program or to the administrator.
// A symbolic link is judged by its own owner, not by its target's.
bool ownedByUserOrAdministrator(const QString &path);

// Whether no user but root may change path or a folder on its way down from "/": each entry, as
// lstat sees it, belongs to root and may be written by neither group nor others. A link is
// judged by the folder it stands in and, through the real path, by where it leads. With
// missingIsRoots the entries missing from some step on pass (root is the one to make them);
// otherwise a missing entry fails. why receives the entry that fails and why.
bool onlyRootMayChange(const QString &path, QString *why = nullptr, bool missingIsRoots = false);
// The test onlyRootMayChange applies to each entry, on what stat or fstat read of it: true when
// it is another user's, or group or others may write it.
bool othersMayChange(const struct stat &st);

} // namespace platform
