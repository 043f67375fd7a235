#pragma once
// A private folder to work in: the setup unpacks its archive into one, the packer stages the
// files of a package in one. <parent>/<prefix>XXXXXX, mode 0700, locked while it is in use.
//
// A user's run makes it in the user's temporary folder. Run as root, the parent must be a
// folder that no other user may change, nor any folder above it: TMPDIR only when it is such
// a folder, else the caller's fallback (a folder that the run already requires to be root's
// alone). In a folder another user may change, that user could put a link at the folder's name
// and have root unpack into, and later empty, any folder.
//
// Everything in it is made, read and removed through descriptors (the folder's, and its
// parent's): the folder and its content go with openat and unlinkat, never by a path that a
// link could lead elsewhere. Every folder is opened without crossing into another mount: a file
// system mounted at a folder's name is never entered, nor emptied. A run that was killed leaves
// its folder behind, unlocked; the next run of the same user with the same prefix clears such
// folders when it starts, in the same way, never the one it has just made.

#include "safeplace.h"

#include <QString>

namespace installer {

class WorkFolder {
public:
    WorkFolder(const QString &prefix, const QString &rootFallback);
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool isValid() const { return m_folder.isOpen(); }
    // The folder, open; its path() says where it lies.
    const SafeFolder &folder() const { return m_folder; }
    QString path() const { return m_folder.path(); }
    const QString &errorString() const { return m_error; }

    // Where the folders of this run go; empty with why when there is no such place.
    static QString parentFolder(const QString &rootFallback, QString *why);
    // Clears the folders named prefix + six letters or digits in the open folder parentFd that
    // this user's killed runs left behind: those no running one holds locked, but for own (the
    // name of the caller's folder).
    static void clearLeftBehind(int parentFd, const QString &prefix, const QString &own = QString());

private:
    int m_parent = -1;
    QString m_name;
    SafeFolder m_folder;
    QString m_error;
};

// Removes everything inside the open folder fd, through descriptors; folders below are opened
// without following a link. False when something stays.
bool removeContents(int fd);

} // namespace installer
