#pragma once
// Safe places below a base folder: where the installer, the setup and the removal may make
// folders, write files or delete them. The base (the root folder, the start menu, a medium's
// root) is taken as it is; every step from the base down must be a real folder, checked with
// lstat, so that a symbolic link placed on the way never leads a write or a delete outside it.
// Relative paths count from the current folder; a path with a ".." step is never safe (the
// kernel would resolve it through whatever stands before it).

#include <QString>
#include <QStringList>

namespace installer {

// Whether path lies strictly below base.
bool liesBelow(const QString &base, const QString &path);

// Whether folder is base, or lies below it with every folder from base down to it a real
// folder (no link). base itself must be a folder.
bool isSafeFolder(const QString &base, const QString &folder, QString *error = nullptr);

// Whether file lies below base in a safe folder and is itself no folder: a place to write a
// file (a link there is replaced, never followed) or to delete one.
bool isSafePlace(const QString &base, const QString &file, QString *error = nullptr);

// Makes folder below base one level at a time, each level checked before the next is made.
// A missing base is made first (its own parents are taken as they are). made, when given,
// receives each folder made, outermost first.
bool makeSafeFolder(const QString &base, const QString &folder, QStringList *made, QString *error);

} // namespace installer
