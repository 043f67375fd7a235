#pragma once
// Who owns a file. Files that grant rights (workstation markers, the production folder) count
// only when the user running the program, or the administrator, made them.

#include <QString>

namespace platform {

// True when path exists and belongs to the user running this program or to the administrator.
// A symbolic link is judged by its own owner, not by its target's.
bool ownedByUserOrAdministrator(const QString &path);

} // namespace platform
