#pragma once
// SETUP.LST, the list that comes with a setup package: what the package is, where its program
// goes, its start-menu entry, its archive, and per file its target folder, its SHA-256 sum and
// whether it is a server to register.
//
//   [Setup]
//   Title=BrevokKaliver
//   ProgramFolder=Program Files (x86)/BrevokKaliver
//   MenuEntry=BrevokKaliver
//   MenuProgram=kaliver
//   MenuIcon=brevok.svg
//   Archive=Kaliver.CAB
//   [Files]
//   File1=hadrel,Windows/SysWOW64,<sha256>,register
//   File2=kaliver,Program Files (x86)/BrevokKaliver,<sha256>
//
// Folders are relative to the root folder and lie below Windows, Program Files or Program
// Files (x86); file names are plain names.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace installer {

struct SetupFile {
    QString name;
    QString target;
    QString sha256;
    bool registerServer = false;
};

struct SetupList {
    static constexpr const char *FileName = "SETUP.LST";

    QString title;
    QString programFolder;
    QString menuEntry;      // empty: no start-menu entry
    QString menuProgram;    // the file the entry starts, in the program folder
    QString menuIcon;       // its icon, a file in the program folder; may be empty
    QString archive;
    QList<SetupFile> files;

    static std::optional<SetupList> parse(const QByteArray &text, QString *error);
    QByteArray text() const;
};

// A single file name: not empty, no slash, not "." or "..", no comma or control character.
bool isPlainName(const QString &name);
// A folder below Windows, Program Files or Program Files (x86), relative, without "..".
bool isInstallFolder(const QString &folder);

} // namespace installer
