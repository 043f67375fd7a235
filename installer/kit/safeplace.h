#pragma once
// Safe places below a base folder: where the installer, the setup, the removal and the driver's
// registration may make folders, write files or delete them. The base (the root folder, the start
// menu, the desktop, the user's data folder, a medium's root) and the folders above it are taken
// as they are; every step from the base down must be a real folder, so that a symbolic link
// placed on the way never leads a write or a delete outside it.
//
// The checks alone (isSafeFolder, isSafePlace) only answer for the moment they look. Whatever
// changes something opens the folder with SafeFolder: one step at a time from the base with
// O_NOFOLLOW, and then makes, writes, renames and removes relative to that descriptor. A folder
// on the way exchanged for a link after the walk then changes nothing outside: the work stays in
// the folder that was opened. Relative paths count from the current folder; a path with a ".."
// step is never safe (the kernel would resolve it through whatever stands before it).
//
// Run as root, a walk also refuses a base that another user may change, or a folder on its way
// from "/", and every folder below it that is not root's or that group or others may write: such
// a user could put a link or a program there for root to follow or run.

#include <QString>
#include <QStringList>
#include <functional>

namespace installer {

// Whether path lies strictly below base.
bool liesBelow(const QString &base, const QString &path);

// Whether folder is base, or lies below it with every folder from base down to it a real
// folder (no link). base itself must be a folder.
bool isSafeFolder(const QString &base, const QString &folder, QString *error = nullptr);

// Whether file lies below base in a safe folder and is itself no folder: a place to write a
// file (a link there is replaced, never followed) or to delete one.
bool isSafePlace(const QString &base, const QString &file, QString *error = nullptr);

// The folders that makeSafeFolder would make for folder now, outermost first: the missing base
// with its missing parents, then the missing steps below it.
QStringList missingFolders(const QString &base, const QString &folder);

// A folder below a base, open. Moves, never copies.
class SafeFolder {
public:
    enum class Kind { Missing, Folder, File, Link, Other };

    SafeFolder() = default;
    SafeFolder(const SafeFolder &) = delete;
    SafeFolder &operator=(const SafeFolder &) = delete;
    SafeFolder(SafeFolder &&other) noexcept;
    SafeFolder &operator=(SafeFolder &&other) noexcept;
    ~SafeFolder();

    // Opens folder, which is base or lies below it, walking down from base.
    static SafeFolder open(const QString &base, const QString &folder, QString *error = nullptr);
    // The same, making each missing level on the way (mode 0755, whatever the umask). A missing
    // base is made first, with its missing parents. made, when given, receives each folder made,
    // outermost first.
    static SafeFolder make(const QString &base, const QString &folder, QStringList *made, QString *error);
    // Opens it as open does, only to look into it (the test hook below is not called).
    static SafeFolder look(const QString &base, const QString &folder, QString *error = nullptr);
    // Takes over fd, a folder opened already (by a private folder of its own maker); path is
    // only what it is called in texts.
    static SafeFolder adopt(int fd, const QString &path);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const;

    // What stands at name in the folder, a link not followed.
    Kind kindOf(const QString &name) const;
    // The folder's entries, without "." and "..".
    QStringList names() const;
    // Removes the entry name, which must not be a folder (a link is removed itself).
    bool removeFile(const QString &name, QString *error = nullptr) const;
    // Removes the empty folder name.
    bool removeFolder(const QString &name, QString *error = nullptr) const;
    // Renames from over to, both in this folder.
    bool rename(const QString &from, const QString &to, QString *error = nullptr) const;

private:
    static SafeFolder walk(const QString &base, const QString &folder, bool create, bool opened,
                           QStringList *made, QString *error);
    int m_fd = -1;
    QString m_path;
};

// Makes folder below base one level at a time (see SafeFolder::make).
bool makeSafeFolder(const QString &base, const QString &folder, QStringList *made, QString *error);
// Removes file (not a folder) below base, its folder reached as SafeFolder does.
bool removeSafeFile(const QString &base, const QString &file, QString *error = nullptr);
// Removes the empty folder below base; the base itself is taken as it is.
bool removeSafeFolder(const QString &base, const QString &folder, QString *error = nullptr);

// Tests: called with each folder's path as a walk for a change has opened it (the base, each
// step down, the folder itself), before anything is done in it; a test exchanges a folder for a
// link there. Empty: none.
void setOpenedHook(std::function<void(const QString &folder)> hook);

} // namespace installer
