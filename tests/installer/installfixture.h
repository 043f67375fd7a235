/*
 * Gives each installer test a fresh temporary root and points the root variable and XDG_DATA_HOME
 * into it for that test only. SetUp must succeed before root(), path() or any helper that writes
 * under them is used, because the code under test reads these variables. TearDown removes the root
 * variable and puts XDG_DATA_HOME back. Static helpers write, read and split text. fakeServer
 * builds a shell script whose exit codes the test chooses.
 */
#pragma once
// A scratch root folder for installer tests (BREVOK_ROOT, with XDG_DATA_HOME inside it) and
// small helpers to make packages and files in it.

#include "package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ScratchRoot : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Saved before it is overridden so TearDown can restore it. An empty value cannot be told
        // from an unset one here, so TearDown unsets the variable in both cases.
        savedData = qgetenv("XDG_DATA_HOME");
        qputenv("BREVOK_ROOT", root().toUtf8());
        qputenv("XDG_DATA_HOME", path("share").toUtf8());
        // USER is set to a fixed value so that code reading it sees the same name on every
        // machine.
        qputenv("USER", "tester");
    }
    void TearDown() override
    {
        qunsetenv("BREVOK_ROOT");
        if (savedData.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedData);
    }

    // cleanPath drops trailing and doubled separators, so path() joins with exactly one slash: a
    // root of /tmp/brAb12Cd and "share" give /tmp/brAb12Cd/share.
    QString root() const { return QDir::cleanPath(dir.path()); }
    QString path(const QString &relative) const { return root() + QLatin1Char('/') + relative; }
    // Built from the same share folder that SetUp gives XDG_DATA_HOME, so it stays inside the
    // scratch root.
    QString serviceFile() const { return path("share/dbus-1/services/com.brevok.Hadrel.service"); }

    static void write(const QString &file, const QByteArray &bytes, bool executable = false)
    {
        // Parent folders are made first so a test can write a nested path such as fixtures/x
        // without creating folders itself.
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        // An ASSERT in a void helper returns only from this helper, not from the calling test,
        // which carries on after the failure.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
        f.write(bytes);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup);
    }
    static QStringList lines(const QPlainTextEdit *box)
    {
        // A trailing newline leaves an empty last element, which is dropped: "a\nb\n" gives {"a",
        // "b"}, and an empty box gives {""}, which becomes an empty list.
        QStringList l = box->toPlainText().split(QLatin1Char('\n'));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        // A missing or unreadable file reads as an empty array, so a test cannot tell it apart
        // from an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A program that answers the driver's registration switches with the given exit codes.
    QString fakeServer(const QString &name, int regserver, int unregserver)
    {
        const QString file = path("fixtures/" + name);
        // The script exits with regserver for /regserver, with unregserver for /unregserver, and
        // with 9 for anything else. For example, fakeServer("s", 0, 3) run with /unregserver exits
        // 3.
        write(file, QStringLiteral("#!/bin/sh\ncase \"$1\" in /regserver) exit %1;; /unregserver) exit %2;; esac\nexit 9\n")
                        .arg(regserver).arg(unregserver).toUtf8(),
              true);
        return file;
    }

    // QTemporaryDir fills the XXXXXX with random characters and removes the folder with everything
    // in it when the fixture is destroyed.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/brXXXXXX")};
    QByteArray savedData;
};
