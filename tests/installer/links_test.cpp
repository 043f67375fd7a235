// Symbolic links placed where the setup, the driver's registration or the copy from the medium
// writes, and folders exchanged for links while a run goes on: each run either fails there or
// replaces only the link, the files and folders outside stay as they were, and the driver that
// waits outside never runs.

#include "formfixture.h"
#include "installerdialogs.h"
#include "removalrun.h"
#include "safeplace.h"
#include "setuprun.h"

#include <QDirIterator>
#include <QScopeGuard>

namespace {

const QString Program = "Program Files (x86)/BrevokKaliver";

class Links : public InstallerWindow {
public:
    QString outside() const { return path("outside"); }
    // What the driver outside writes when it runs.
    QString outsideRan() const { return path("outside-ran"); }
    QByteArray outsideDriver() const { return "#!/bin/sh\necho \"$@\" >>'" + outsideRan().toUtf8() + "'\n"; }

    // A fresh root with the outside file and folder that the links lead to; the folder holds
    // files named as the package's, its driver one that records its run.
    void reset()
    {
        form.reset();
        media.clear();
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        write(outside() + "/victim", "keep");
        QFile::setPermissions(outside() + "/victim", QFile::ReadOwner | QFile::WriteOwner);
        for (const char *name : {"kaliver", "KV_systemspecs.sys", "setup.exe", "ST6UNST.LOG"})
            write(outside() + "/folder/" + name, "keep");
        write(outside() + "/folder/hadrel", outsideDriver(), true);
    }
    void expectOutsideUnchanged()
    {
        EXPECT_EQ(read(outside() + "/victim"), QByteArray("keep"));
        EXPECT_EQ(QFileInfo(outside() + "/victim").permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        EXPECT_FALSE(QFileInfo::exists(outsideRan())) << "the driver outside ran: " << read(outsideRan()).constData();
        QStringList all;
        QDirIterator it(outside(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            all << QDir(outside()).relativeFilePath(f);
            if (QFileInfo(f).isFile()) {
                EXPECT_EQ(read(f), f.endsWith("/hadrel") ? outsideDriver() : QByteArray("keep")) << f.toStdString();
            }
        }
        all.sort();
        EXPECT_EQ(all.join(", ").toStdString(),
                  "folder, folder/KV_systemspecs.sys, folder/ST6UNST.LOG, folder/hadrel, folder/kaliver, "
                  "folder/setup.exe, victim");
    }

    // The pump package in the setup folder, its driver the real one unless another is given.
    QString package(const QString &server = QString(HADREL_PROGRAM))
    {
        const QString pkg = path("BrevokSetup/monitor8_63");
        write(path("fixtures/kaliver"), "#!/bin/sh\n", true);
        write(path("fixtures/st6unst"), "#!/bin/sh\n", true);
        write(path("fixtures/setup.exe"), "#!/bin/sh\n", true);
        write(path("fixtures/KV_systemspecs.sys"), "modes\r\n");
        installer::SetupList l;
        l.title = "BrevokKaliver";
        l.programFolder = Program;
        l.menuEntry = "BrevokKaliver";
        l.menuProgram = "kaliver";
        l.archive = "Kaliver.CAB";
        const QList<installer::PackageFile> files = {{server, "hadrel", "Windows/SysWOW64", true},
                                                     {path("fixtures/st6unst"), "st6unst", "Windows", false},
                                                     {path("fixtures/kaliver"), "kaliver", Program, false},
                                                     {path("fixtures/KV_systemspecs.sys"), "KV_systemspecs.sys", Program, false}};
        QString error;
        EXPECT_TRUE(installer::writePackage(pkg, path("fixtures/setup.exe"), l, files, &error)) << error.toStdString();
        return pkg;
    }
    bool runSetup(const QString &pkg, std::function<void(const QString &)> progress = nullptr)
    {
        installer::SetupRun run;
        run.progress = std::move(progress);
        const installer::SetupResult r = run.run(pkg);
        said = r.error;
        logFile = r.logFile;
        return r.ok;
    }

    // The copy from a medium with one version and a manual.
    void runCopy()
    {
        const QString medium = stick();
        write(medium + "/BrevokInstall.exe", "installer", true);
        const QString v = medium + "/donotusethis/monitor8_63";
        write(v + "/setup.exe", "setup", true);
        write(v + "/SETUP.LST", "list");
        write(v + "/Kaliver.CAB", "archive");
        write(v + "/pump.pdf", "manual");
        installer::Manifest m;
        for (const char *f : {"BrevokInstall.exe", "donotusethis/monitor8_63/setup.exe", "donotusethis/monitor8_63/SETUP.LST",
                              "donotusethis/monitor8_63/Kaliver.CAB", "donotusethis/monitor8_63/pump.pdf"})
            m.set(f, installer::sha256OfFile(medium + "/" + f));
        ASSERT_TRUE(m.write(medium + "/SHA256SUMS", medium));
        start(medium).installfromusbbutton_Click();
    }

    QString said, logFile;
};

TEST_F(Links, ALinkOnTheWayFailsTheRunALinkAtTheNameIsReplacedNothingOutsideChanges)
{
    enum class Route { Setup, Copy };
    struct Case {
        const char *what;
        Route route;
        QString link;      // below the root
        QString to;        // below the outside folder: "victim", "folder" or "none" (a dangling link)
        bool replaced;     // afterwards a real file stands there; else the link stays
        QString written;   // what that file then holds
    };
    const QString service = "share/dbus-1/services/com.brevok.Hadrel.service";
    const Case cases[] = {
        {"install target", Route::Setup, Program + "/KV_systemspecs.sys", "victim", true, "modes\r\n"},
        {"menu entry", Route::Setup, "applications/BrevokKaliver/BrevokKaliver.desktop", "victim", true, "[Desktop Entry]"},
        {"removal program", Route::Setup, "Windows/st6unst", "victim", true, "#!/bin/sh\n"},
        {"program folder", Route::Setup, Program, "folder", false, ""},
        {"a folder on the way of the driver", Route::Setup, "Windows/SysWOW64", "folder", false, ""},
        {"the driver's service file", Route::Setup, service, "victim", true, "[D-BUS Service]\nName=com.brevok.Hadrel\n"},
        {"a dangling link at the service file", Route::Setup, service, "none", true, "[D-BUS Service]\n"},
        {"the bus's services folder", Route::Setup, "share/dbus-1/services", "folder", false, ""},
        {"the bus's folder", Route::Setup, "share/dbus-1", "folder", false, ""},
        {"copied setup", Route::Copy, "BrevokSetup/monitor8_63/setup.exe", "victim", true, "setup"},
        {"a file of the setup folder", Route::Copy, "BrevokSetup/breTHISMAPcontent.txt", "victim", true,
         "This map contains the Brevok Installer program,"},
        {"the installer's copy", Route::Copy, "BrevokSetup/BrevokInstall.exe", "victim", true, "installer"},
        {"the sums of a copied version", Route::Copy, "BrevokSetup/monitor8_63/SHA256SUMS", "victim", true, ""},
        {"the manuals folder", Route::Copy, "BrevokLN2pump/manuals", "folder", false, ""},
        {"a version folder", Route::Copy, "BrevokSetup/monitor8_63", "folder", false, ""},
        {"the setup folder", Route::Copy, "BrevokSetup", "folder", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        const QString at = path(c.link);
        QDir().mkpath(QFileInfo(at).path());
        ASSERT_TRUE(QFile::link(outside() + "/" + c.to, at));
        if (c.route == Route::Setup) {
            const bool ok = runSetup(package());
            EXPECT_EQ(ok, c.replaced) << said.toStdString();
            if (!c.replaced) {
                EXPECT_TRUE(said.contains(at + " is a symbolic link")) << said.toStdString();
            }
        } else {
            runCopy();
            // The copy keeps its texts and says why, once for each refusal.
            if (!c.replaced) {
                const QStringList l = lines(form->filecopybox);
                EXPECT_TRUE(l.contains("------ file NOT FOUND ---------")
                            || form->errorlabel->text() == "error in making maps on C:");
                EXPECT_TRUE(l.contains(at + " is a symbolic link")) << l.join("\n").toStdString();
            }
        }
        EXPECT_EQ(QFileInfo(at).isSymLink(), !c.replaced);
        if (c.replaced) {
            EXPECT_TRUE(installer::isPlainFile(at));
            EXPECT_TRUE(read(at).startsWith(c.written.toUtf8())) << read(at).constData();
        }
        expectOutsideUnchanged();
    }
}

// A folder exchanged for a link to the outside folder while a run goes on: the hook stands where
// a racing program acts, after the walk to the folder and before the work in it. The work goes
// into the real folder, now moved aside below the root (the undo's and the removal's included),
// the driver that runs is the one opened there, and nothing outside changes.
TEST_F(Links, AFolderSwappedDuringTheRunChangesNothingOutside)
{
    // A failed setup: its driver fails to register. An undone one: the driver registers, then
    // the start-menu entry cannot be written.
    enum class Route { Setup, FailedSetup, UndoneSetup, Removal, Copy };
    struct Case {
        const char *what;
        Route route;
        QString folder;   // exchanged ...
        QString after;    // ... when a walk reaches it after this step was shown (empty: the first time)
        int pass;         // ... or after this many walks reached it (the copy shows no steps)
        bool older;       // an older package's files stand there before
        QStringList moved;   // what the real folder holds afterwards
    };
    const QString kaliver = path(Program + "/kaliver"), driver = path("Windows/SysWOW64/hadrel");
    const auto aside = [](const QString &name) {
        return QString(".%1.setup-old-%2").arg(name).arg(QCoreApplication::applicationPid());
    };
    // The setup walks to a folder once to make it, then again to write into it.
    const Case cases[] = {
        {"the setup writing a program", Route::Setup, Program, "Installing " + kaliver, 1, false,
         {"kaliver", "ST6UNST.LOG"}},
        {"the setup replacing the driver", Route::Setup, "Windows/SysWOW64", "Installing " + driver, 1, true,
         {aside("hadrel"), "hadrel"}},
        {"the registration of the driver", Route::Setup, "Windows/SysWOW64", "Registering " + driver, 0, false,
         {"hadrel"}},
        {"the undo of a new driver", Route::FailedSetup, "Windows/SysWOW64", "Undoing this setup", 0, false, {}},
        {"the undo unregistering the driver", Route::UndoneSetup, "Windows/SysWOW64", "Undoing this setup", 0, false,
         {"hadrel"}},
        {"the undo registering the older driver again", Route::UndoneSetup, "Windows/SysWOW64", "Undoing this setup", 0,
         true, {"hadrel"}},
        // Its first walk there puts the older list back; the later ones, for the program and
        // the log, find the link and leave the folder alone.
        {"the undo putting back a replaced program", Route::FailedSetup, Program, "Undoing this setup", 0, true,
         {aside("kaliver"), "kaliver", "KV_systemspecs.sys", "ST6UNST.LOG"}},
        {"the removal of a program", Route::Removal, Program, "Deleting " + kaliver, 0, false,
         {"KV_systemspecs.sys", "ST6UNST.LOG"}},
        {"the removal unregistering the driver", Route::Removal, "Windows/SysWOW64", "Unregistering " + driver, 0,
         false, {"hadrel"}},
        {"the removal of the driver", Route::Removal, "Windows/SysWOW64", "Deleting " + driver, 0, false, {}},
        {"the copy of a version", Route::Copy, "BrevokSetup/monitor8_63", QString(), 1, false, {"SETUP.LST"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        if (c.older) {
            write(kaliver, "older kaliver", true);
            write(path(Program + "/KV_systemspecs.sys"), "older modes");
            write(driver, "#!/bin/sh\nexit 0\n", true);
        }
        const QString folder = path(c.folder);
        const QString moved = path("moved");
        bool armed = c.after.isEmpty(), swapped = false;
        int passes = c.pass;
        installer::setOpenedHook([&](const QString &reached) {
            if (swapped || !armed || reached != folder || passes-- > 0)
                return;
            swapped = QDir().rename(folder, moved) && QFile::link(outside() + "/folder", folder);
        });
        const auto unhook = qScopeGuard([] { installer::setOpenedHook(nullptr); });
        const auto progress = [&](const QString &step) { armed = armed || step == c.after; };

        if (c.route == Route::Copy) {
            runCopy();
        } else if (c.route == Route::Removal) {
            ASSERT_TRUE(runSetup(package())) << said.toStdString();
            installer::RemovalRun removal;
            removal.progress = progress;
            removal.run(logFile);
        } else {
            const QString pkg = package(c.route == Route::FailedSetup ? fakeServer("hadrel", 3, 0) : QString(HADREL_PROGRAM));
            if (c.route == Route::UndoneSetup)
                QDir().mkpath(path("applications/BrevokKaliver/BrevokKaliver.desktop"));
            // Only a swap after the registration's walk leaves the setup whole: the driver opened
            // in the real folder registers, under the path it was installed at.
            const bool whole = c.route == Route::Setup && c.after.startsWith("Registering");
            EXPECT_EQ(runSetup(pkg, progress), whole) << said.toStdString();
            if (whole) {
                EXPECT_TRUE(read(serviceFile()).contains("Exec='" + driver.toUtf8() + "'\n")) << read(serviceFile()).constData();
            }
        }
        EXPECT_TRUE(swapped);
        EXPECT_EQ(QDir(moved).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase),
                  c.moved);
        if (c.moved.contains("KV_systemspecs.sys") && c.older && c.route == Route::FailedSetup) {
            EXPECT_EQ(read(moved + "/KV_systemspecs.sys"), QByteArray("older modes"));
        }
        expectOutsideUnchanged();
    }
}

} // namespace
