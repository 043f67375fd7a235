#include "installfixture.h"
#include "checkedfiles.h"
#include "removallog.h"
#include "roothome.h"

#include <QProcessEnvironment>
#include <QScopeGuard>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Program = "Program Files (x86)/BrevokKaliver";

class SetupPrograms : public ScratchRoot {
public:
    QString pkg() const { return path("BrevokSetup/monitor8_63"); }

    installer::SetupList list() const
    {
        installer::SetupList l;
        l.title = "BrevokKaliver";
        l.programFolder = Program;
        l.menuEntry = "BrevokKaliver";
        l.menuProgram = "kaliver";
        l.menuIcon = "brevok.svg";
        l.archive = "Kaliver.CAB";
        return l;
    }
    QList<installer::PackageFile> files(const QString &server = QString(HADREL_PROGRAM))
    {
        write(path("fixtures/kaliver"), "#!/bin/sh\necho kaliver\n", true);
        write(path("fixtures/KV_systemspecs.sys"), "modes\r\n");
        write(path("fixtures/brevok.svg"), "<svg/>");
        return {{server, "hadrel", "Windows/SysWOW64", true},
                {ST6UNST_PROGRAM, "st6unst", "Windows", false},
                {path("fixtures/kaliver"), "kaliver", Program, false},
                {path("fixtures/KV_systemspecs.sys"), "KV_systemspecs.sys", Program, false},
                {path("fixtures/brevok.svg"), "brevok.svg", Program, false}};
    }
    void makePackage(const QList<installer::PackageFile> &f)
    {
        QString error;
        ASSERT_TRUE(installer::writePackage(pkg(), SETUP_PROGRAM, list(), f, &error)) << error.toStdString();
    }
    // Replaces the archive with one made of stage's entries, the list staying as it is.
    void repack(const QString &stage, const QStringList &args)
    {
        QProcess tar;
        tar.start("tar", QStringList{"-cf", pkg() + "/Kaliver.CAB", "-C", stage} + args);
        ASSERT_TRUE(tar.waitForFinished());
        ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().constData();
    }
    int run(const QString &program, const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BREVOK_SETUP_UNATTENDED", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(root());
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        said = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    int setup() { return run(pkg() + "/setup.exe", {}); }
    int removal(const QString &log) { return run(path("Windows/st6unst"), {"-n", log}); }

    // Nothing of a package is installed.
    void expectNothingInstalled()
    {
        for (const char *f : {"Windows", "Program Files (x86)", "applications"})
            EXPECT_FALSE(QFileInfo::exists(path(f))) << f;
        EXPECT_FALSE(QFileInfo::exists(serviceFile()));
    }

    QString said;
};

TEST_F(SetupPrograms, SetupInstallsRegistersAndLogsAndTheRemovalTakesItAllAway)
{
    makePackage(files());
    ASSERT_EQ(setup(), 0) << said.toStdString();

    const QString driver = path("Windows/SysWOW64/hadrel");
    EXPECT_EQ(installer::sha256OfFile(driver), installer::sha256OfFile(HADREL_PROGRAM));
    EXPECT_TRUE(QFileInfo(driver).isExecutable());
    EXPECT_TRUE(QFileInfo(path(Program + "/kaliver")).isExecutable());
    EXPECT_FALSE(QFileInfo(path(Program + "/KV_systemspecs.sys")).isExecutable());
    EXPECT_EQ(read(path(Program + "/KV_systemspecs.sys")), QByteArray("modes\r\n"));
    EXPECT_TRUE(QFileInfo(path("Windows/st6unst")).isExecutable());
    EXPECT_TRUE(read(serviceFile()).contains(driver.toUtf8())) << read(serviceFile()).constData();
    const QString entry = path("applications/BrevokKaliver/BrevokKaliver.desktop");
    EXPECT_EQ(read(entry), QStringLiteral("[Desktop Entry]\nType=Application\nName=BrevokKaliver\n"
                                          "Exec=\"%1\"\nPath=%2\nIcon=%3\nTerminal=false\n")
                               .arg(path(Program + "/kaliver"), path(Program), path(Program + "/brevok.svg"))
                               .toUtf8());

    const auto log = installer::RemovalLog::parse(read(path(Program + "/ST6UNST.LOG")), nullptr);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->title, QString("BrevokKaliver"));
    EXPECT_EQ(log->servers, QStringList{driver});
    EXPECT_TRUE(log->files.contains(entry));
    EXPECT_TRUE(log->files.contains(path(Program + "/kaliver")));
    EXPECT_FALSE(log->files.contains(path("Windows/st6unst")));   // the removal program serves every package
    EXPECT_TRUE(log->folders.contains(path("applications/BrevokKaliver")));
    EXPECT_TRUE(log->folders.contains(path(Program)));

    // A second setup over the first: its log takes the next free name.
    ASSERT_EQ(setup(), 0) << said.toStdString();
    ASSERT_TRUE(QFileInfo::exists(path(Program + "/ST6UNST.000")));
    EXPECT_TRUE(QDir(path(Program)).entryList(QDir::Hidden | QDir::Files).filter("setup-old").isEmpty());

    QFile::remove(path(Program + "/ST6UNST.LOG"));
    ASSERT_EQ(removal(path(Program + "/ST6UNST.000")), 0) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(driver));
    EXPECT_FALSE(QFileInfo::exists(serviceFile()));
    EXPECT_FALSE(QFileInfo::exists(path(Program)));
    EXPECT_FALSE(QFileInfo::exists(path("applications/BrevokKaliver")));
    EXPECT_TRUE(QFileInfo::exists(path("Windows/st6unst")));
    EXPECT_TRUE(QFileInfo::exists(path("Windows")));   // the removal never deletes its own base folders
}

TEST_F(SetupPrograms, ADamagedPackageInstallsNothing)
{
    struct Case {
        const char *what;
        std::function<void(SetupPrograms &, const QString &stage)> spoil;
        const char *said;
    };
    const Case cases[] = {
        {"a byte changed in a member",
         [](SetupPrograms &t, const QString &stage) {
             write(stage + "/KV_systemspecs.sys", "modez\r\n");
             t.repack(stage, {"hadrel", "st6unst", "kaliver", "KV_systemspecs.sys", "brevok.svg"});
         },
         "KV_systemspecs.sys in Kaliver.CAB is damaged"},
        {"a listed member missing",
         [](SetupPrograms &t, const QString &stage) { t.repack(stage, {"hadrel", "st6unst", "kaliver"}); },
         "cannot be unpacked"},
        {"a listed member that is a link",
         [](SetupPrograms &t, const QString &stage) {
             QFile::remove(stage + "/kaliver");
             QFile::link("/bin/sh", stage + "/kaliver");
             t.repack(stage, {"hadrel", "st6unst", "kaliver", "KV_systemspecs.sys", "brevok.svg"});
         },
         "kaliver in Kaliver.CAB is damaged"},
        {"the archive missing", [](SetupPrograms &t, const QString &) { QFile::remove(t.pkg() + "/Kaliver.CAB"); },
         "archive Kaliver.CAB is missing"},
        {"a list naming ../x",
         [](SetupPrograms &t, const QString &) {
             QByteArray l = read(t.pkg() + "/SETUP.LST");
             write(t.pkg() + "/SETUP.LST", l.replace("=kaliver,", "=../x,"));
         },
         "is no plain file name"},
        {"the list missing", [](SetupPrograms &t, const QString &) { QFile::remove(t.pkg() + "/SETUP.LST"); },
         "SETUP.LST is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(pkg()).removeRecursively();
        makePackage(files());
        QTemporaryDir stage;
        QProcess tar;
        tar.start("tar", {"-xf", pkg() + "/Kaliver.CAB", "-C", stage.path()});
        ASSERT_TRUE(tar.waitForFinished());
        c.spoil(*this, stage.path());
        EXPECT_EQ(setup(), 1);
        EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
        expectNothingInstalled();
    }
}

TEST_F(SetupPrograms, UnlistedMembersAreIgnored)
{
    makePackage(files());
    QTemporaryDir stage;
    QProcess tar;
    tar.start("tar", {"-xf", pkg() + "/Kaliver.CAB", "-C", stage.path()});
    ASSERT_TRUE(tar.waitForFinished());
    write(stage.path() + "/evil", "evil");
    repack(stage.path(), {"--transform", "s,^evil$,../evil,", "evil", "hadrel", "st6unst", "kaliver",
                          "KV_systemspecs.sys", "brevok.svg", "--transform", "s,^extra$,extra,"});
    ASSERT_EQ(setup(), 0) << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(Program + "/kaliver")));
    EXPECT_FALSE(QFileInfo::exists(path("BrevokSetup/evil")));
    EXPECT_FALSE(QFileInfo::exists(path("evil")));
}

TEST_F(SetupPrograms, AFailingRegistrationUndoesTheRun)
{
    write(path(Program + "/kaliver"), "old kaliver", true);
    makePackage(files(fakeServer("hadrel", 3, 0)));
    EXPECT_EQ(setup(), 1);
    EXPECT_TRUE(said.contains("/regserver failed")) << said.toStdString();
    EXPECT_EQ(read(path(Program + "/kaliver")), QByteArray("old kaliver"));
    EXPECT_FALSE(QFileInfo::exists(path("Windows")));
    EXPECT_FALSE(QFileInfo::exists(path("applications")));
    EXPECT_EQ(QDir(path(Program)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"kaliver"});
}

TEST_F(SetupPrograms, AFailedUnregistrationKeepsTheDriverAndTheLog)
{
    makePackage(files(fakeServer("hadrel", 0, 1)));
    ASSERT_EQ(setup(), 0) << said.toStdString();
    const QString log = path(Program + "/ST6UNST.LOG");
    EXPECT_EQ(removal(log), 1);
    EXPECT_TRUE(said.contains("could not be unregistered")) << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("Windows/SysWOW64/hadrel")));
    EXPECT_TRUE(QFileInfo::exists(log));
    EXPECT_FALSE(QFileInfo::exists(path(Program + "/kaliver")));
    EXPECT_FALSE(QFileInfo::exists(path("applications/BrevokKaliver")));
}

// A setup killed midway (here by its driver's registration, once every file is in place) has
// written its removal log before the first file, so the removal takes it all away, with what a
// killed copy or replacement left under a temporary name. The next setup clears those as well.
TEST_F(SetupPrograms, ASetupKilledMidwayIsRemovable)
{
    write(path(Program + "/.kaliver.new-Ab12Cd"), QByteArray(1 << 20, 'x'));
    const QString killer = path("fixtures/hadrel");
    write(killer, "#!/bin/sh\ncase \"$1\" in /regserver) kill -9 \"$PPID\"; exit 0;; /unregserver) exit 0;; esac\nexit 9\n",
          true);
    makePackage(files(killer));
    EXPECT_EQ(setup(), -1);
    const QString log = path(Program + "/ST6UNST.LOG");
    ASSERT_TRUE(QFileInfo::exists(log));
    EXPECT_TRUE(QFileInfo::exists(path(Program + "/kaliver")));
    EXPECT_FALSE(QFileInfo::exists(path(Program + "/.kaliver.new-Ab12Cd")));
    const auto planned = installer::RemovalLog::parse(read(log), nullptr);
    ASSERT_TRUE(planned);
    EXPECT_TRUE(planned->files.contains(path("applications/BrevokKaliver/BrevokKaliver.desktop")));
    EXPECT_EQ(planned->servers, QStringList{path("Windows/SysWOW64/hadrel")});

    write(path(Program + "/.KV_systemspecs.sys.new-Zz9Zz9"), "half a copy");
    write(path("Windows/SysWOW64/.hadrel.setup-old-4242"), "the driver it replaced");
    write(path(Program + "/.ST6UNST.LOG.new-q1w2e3"), "half a log");
    write(path(Program + "/.other.new-Ab12Cd"), "not the package's");
    ASSERT_EQ(removal(log), 0) << said.toStdString();
    EXPECT_EQ(QDir(path("Windows")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"st6unst"});
    EXPECT_EQ(QDir(path(Program)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{".other.new-Ab12Cd"});
    EXPECT_FALSE(QFileInfo::exists(path("applications")));
}

// The removal log keeps one path a line: a root whose path holds a line end gets nothing.
TEST_F(SetupPrograms, ARootWithALineEndGetsNothing)
{
    makePackage(files());
    const QByteArray saved = qgetenv("BREVOK_ROOT");
    const auto restore = qScopeGuard([saved] { qputenv("BREVOK_ROOT", saved); });
    for (const char *end : {"\n", "\r"}) {
        SCOPED_TRACE(end[0] == '\n' ? "LF" : "CR");
        const QString odd = path(QStringLiteral("odd%1root").arg(QLatin1String(end)));
        ASSERT_TRUE(QDir().mkpath(odd));
        qputenv("BREVOK_ROOT", odd.toUtf8());
        EXPECT_EQ(setup(), 1);
        EXPECT_TRUE(said.contains("holds a line end")) << said.toStdString();
        EXPECT_TRUE(QDir(odd).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(serviceFile()));
    }
}

// Folders the setup and the registration make are 0755 whatever the umask; files keep their modes.
TEST_F(SetupPrograms, TheUmaskDoesNotOpenTheFolders)
{
    makePackage(files());
    const mode_t saved = ::umask(0);
    const auto restore = qScopeGuard([saved] { ::umask(saved); });
    ASSERT_EQ(setup(), 0) << said.toStdString();
    const auto mode = [](const QString &p) {
        struct stat st {};
        ::lstat(QFile::encodeName(p).constData(), &st);
        return st.st_mode & 07777;
    };
    for (const QString &folder : {path("Windows"), path("Windows/SysWOW64"), path("Program Files (x86)"), path(Program),
                                  path("applications"), path("applications/BrevokKaliver"), path("share/dbus-1"),
                                  path("share/dbus-1/services")})
        EXPECT_EQ(mode(folder), 0755u) << folder.toStdString();
    EXPECT_EQ(mode(path("Windows/SysWOW64/hadrel")), 0755u);
    EXPECT_EQ(mode(path(Program + "/KV_systemspecs.sys")), 0644u);
    EXPECT_EQ(mode(serviceFile()), 0644u);
}

// Run as root on a home that another user owns, the setup and the removal stop and change nothing.
TEST_F(SetupPrograms, RootOnAnotherUsersHomeStops)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can be stopped";
    makePackage(files());
    const QString home = path("home");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    const QByteArray saved = qgetenv("BREVOK_ROOT");
    const auto restore = qScopeGuard([saved] { qputenv("BREVOK_ROOT", saved); });
    qputenv("BREVOK_ROOT", home.toUtf8());
    EXPECT_TRUE(installer::rootOnAnotherUsersHome().contains(home));
    EXPECT_EQ(setup(), 1);
    EXPECT_TRUE(said.contains("belongs to another user")) << said.toStdString();
    write(home + "/log", "Brevok removal log\n");
    EXPECT_EQ(run(ST6UNST_PROGRAM, {"-n", home + "/log"}), 1);
    EXPECT_TRUE(said.contains("belongs to another user")) << said.toStdString();
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"log"});
    EXPECT_FALSE(QFileInfo::exists(serviceFile()));
    qputenv("BREVOK_ROOT", saved);
    EXPECT_TRUE(installer::rootOnAnotherUsersHome().isEmpty());
}

TEST_F(SetupPrograms, TheRemovalTouchesNothingOutsideItsFoldersNorThroughLinks)
{
    makePackage(files());
    ASSERT_EQ(setup(), 0) << said.toStdString();
    write(path("outside/victim"), "keep");
    write(path("BrevokLN2pump/Breport.sys"), "keep");
    // Another program's files and start-menu entry are not this package's to remove.
    write(path("Program Files (x86)/Other/other"), "keep");
    write(path("applications/Other/Other.desktop"), "keep");
    QFile::link(path("outside"), path(Program + "/linked"));
    const QString log = path(Program + "/ST6UNST.LOG");
    QByteArray text = read(log);
    text += "File: \"" + path("outside/victim").toUtf8() + "\"\n";
    text += "File: \"" + path("BrevokLN2pump/Breport.sys").toUtf8() + "\"\n";
    text += "File: \"" + path("Program Files (x86)/Other/other").toUtf8() + "\"\n";
    text += "File: \"" + path("applications/Other/Other.desktop").toUtf8() + "\"\n";
    text += "File: \"" + path(Program + "/linked/victim").toUtf8() + "\"\n";
    text += "File: \"" + path("Windows/../outside/victim").toUtf8() + "\"\n";
    text += "Folder: \"" + path("outside").toUtf8() + "\"\n";
    write(log, text);
    EXPECT_EQ(removal(log), 1);
    EXPECT_TRUE(said.contains("Left alone")) << said.toStdString();
    EXPECT_EQ(read(path("outside/victim")), QByteArray("keep"));
    EXPECT_EQ(read(path("BrevokLN2pump/Breport.sys")), QByteArray("keep"));
    EXPECT_EQ(read(path("Program Files (x86)/Other/other")), QByteArray("keep"));
    EXPECT_EQ(read(path("applications/Other/Other.desktop")), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo::exists(path("applications/BrevokKaliver")));
    EXPECT_FALSE(QFileInfo::exists(path("Windows/SysWOW64/hadrel")));
    EXPECT_FALSE(QFileInfo::exists(path(Program + "/kaliver")));

    write(log, "garbage");
    EXPECT_EQ(removal(log), 1);
    EXPECT_TRUE(said.contains("is damaged")) << said.toStdString();
    EXPECT_EQ(run(path("Windows/st6unst"), {}), 2);
}

} // namespace
