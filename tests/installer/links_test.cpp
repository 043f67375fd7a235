// Symbolic links placed where the setup or the copy from the medium writes: each run either
// fails there or replaces only the link, and the files and folders outside stay as they were.

#include "formfixture.h"
#include "installerdialogs.h"
#include "setuprun.h"

#include <QDirIterator>

namespace {

const QString Program = "Program Files (x86)/BrevokKaliver";

class Links : public InstallerWindow {
public:
    enum class Route { Setup, Copy };

    QString outside() const { return path("outside"); }

    // A fresh root with the outside file and folder that the links lead to.
    void reset()
    {
        form.reset();
        media.clear();
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        write(outside() + "/victim", "keep");
        QFile::setPermissions(outside() + "/victim", QFile::ReadOwner | QFile::WriteOwner);
        QDir().mkpath(outside() + "/folder");
    }
    void expectOutsideUnchanged()
    {
        EXPECT_EQ(read(outside() + "/victim"), QByteArray("keep"));
        EXPECT_EQ(QFileInfo(outside() + "/victim").permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QStringList all;
        QDirIterator it(outside(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(outside()).relativeFilePath(it.next());
        all.sort();
        EXPECT_EQ(all.join(", ").toStdString(), "folder, victim");
    }

    // The pump package in the setup folder, with a driver that registers without a bus.
    bool runSetup()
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
        const QList<installer::PackageFile> files = {{fakeServer("hadrel", 0, 0), "hadrel", "Windows/SysWOW64", true},
                                                     {path("fixtures/st6unst"), "st6unst", "Windows", false},
                                                     {path("fixtures/kaliver"), "kaliver", Program, false},
                                                     {path("fixtures/KV_systemspecs.sys"), "KV_systemspecs.sys", Program, false}};
        QString error;
        EXPECT_TRUE(installer::writePackage(pkg, path("fixtures/setup.exe"), l, files, &error)) << error.toStdString();
        installer::SetupRun run;
        const installer::SetupResult r = run.run(pkg);
        said = r.error;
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

    QString said;
};

TEST_F(Links, ALinkOnTheWayFailsTheRunALinkAtTheNameIsReplacedNothingOutsideChanges)
{
    struct Case {
        const char *what;
        Route route;
        QString link;      // below the root
        bool toFolder;     // it leads to the outside folder, else to the outside file
        bool replaced;     // afterwards a real file stands there; else the link stays
        QString written;   // what that file then holds
    };
    const Case cases[] = {
        {"install target", Route::Setup, Program + "/KV_systemspecs.sys", false, true, "modes\r\n"},
        {"menu entry", Route::Setup, "applications/BrevokKaliver/BrevokKaliver.desktop", false, true, "[Desktop Entry]"},
        {"removal program", Route::Setup, "Windows/st6unst", false, true, "#!/bin/sh\n"},
        {"program folder", Route::Setup, Program, true, false, ""},
        {"a folder on the way of the driver", Route::Setup, "Windows/SysWOW64", true, false, ""},
        {"copied setup", Route::Copy, "BrevokSetup/monitor8_63/setup.exe", false, true, "setup"},
        {"a file of the setup folder", Route::Copy, "BrevokSetup/breTHISMAPcontent.txt", false, true,
         "This map contains the Brevok Installer program,"},
        {"the installer's copy", Route::Copy, "BrevokSetup/BrevokInstall.exe", false, true, "installer"},
        {"the sums of a copied version", Route::Copy, "BrevokSetup/monitor8_63/SHA256SUMS", false, true, ""},
        {"the manuals folder", Route::Copy, "BrevokLN2pump/manuals", true, false, ""},
        {"a version folder", Route::Copy, "BrevokSetup/monitor8_63", true, false, ""},
        {"the setup folder", Route::Copy, "BrevokSetup", true, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        const QString at = path(c.link);
        QDir().mkpath(QFileInfo(at).path());
        ASSERT_TRUE(QFile::link(c.toFolder ? outside() + "/folder" : outside() + "/victim", at));
        if (c.route == Route::Setup) {
            const bool ok = runSetup();
            EXPECT_EQ(ok, c.replaced) << said.toStdString();
            if (!c.replaced) {
                EXPECT_TRUE(said.contains("symbolic link")) << said.toStdString();
            }
        } else {
            runCopy();
            if (!c.replaced) {
                EXPECT_TRUE(lines(form->filecopybox).contains("------ file NOT FOUND ---------")
                            || form->errorlabel->text() == "error in making maps on C:");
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

} // namespace
