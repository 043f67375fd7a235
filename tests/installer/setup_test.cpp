#include "installfixture.h"
#include "checkedfiles.h"
#include "fileowner.h"
#include "removallog.h"
#include "roothome.h"
#include "socketstandin.h"

#include <QDirIterator>
#include <QHash>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QTest>
#include <QUuid>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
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
    // Runs program unattended; its private folders go into the scratch root's own temporary
    // folder. extra adds to its environment, without takes from it.
    int run(const QString &program, const QStringList &args, const QProcessEnvironment &extra = {},
            const QStringList &without = {})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BREVOK_SETUP_UNATTENDED", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TMPDIR", temp());
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.insert(extra);
        for (const QString &name : without)
            env.remove(name);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(root());
        // The login uid of the session the program is run from, when given (root only): the
        // child ends with exit status CannotSetLoginUid when the kernel refuses it.
        const QByteArray uid = loginUid;
        if (!uid.isEmpty())
            p.setChildProcessModifier([uid] {
                const int fd = ::open("/proc/self/loginuid", O_WRONLY | O_CLOEXEC);
                if (fd < 0 || ::write(fd, uid.constData(), size_t(uid.size())) != uid.size() || ::close(fd) != 0)
                    ::_exit(CannotSetLoginUid);
            });
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        said = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    static constexpr int CannotSetLoginUid = 77;
    QByteArray loginUid;
    int setup() { return run(pkg() + "/setup.exe", {}); }
    int removal(const QString &log) { return run(path("Windows/st6unst"), {"-n", log}); }
    QString temp()
    {
        QDir().mkpath(path("tmp"));
        return path("tmp");
    }
    // What stands in the root besides the package, its fixtures and the temporary folder.
    QStringList installed() const
    {
        QStringList all;
        for (const QString &e : entries(root()))
            if (!e.startsWith("BrevokSetup") && !e.startsWith("fixtures") && !e.startsWith("tmp"))
                all << e;
        return all;
    }
    // Every entry below folder, the hidden ones too, relative to it.
    static QStringList entries(const QString &folder)
    {
        QStringList all;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << QDir(folder).relativeFilePath(it.next());
        all.sort();
        return all;
    }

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
    EXPECT_EQ(log->remover, path("Windows/st6unst"));
    EXPECT_EQ(log->removerSum, installer::sha256OfFile(ST6UNST_PROGRAM));
    EXPECT_TRUE(log->folders.contains(path("applications/BrevokKaliver")));
    EXPECT_TRUE(log->folders.contains(path(Program)));

    // A second setup over the first: its log takes the next free name.
    ASSERT_EQ(setup(), 0) << said.toStdString();
    ASSERT_TRUE(QFileInfo::exists(path(Program + "/ST6UNST.000")));
    EXPECT_TRUE(QDir(path(Program)).entryList(QDir::Hidden | QDir::Files).filter("setup-old").isEmpty());

    // Named from the folder it is started in (the root folder), as a terminal may.
    QFile::remove(path(Program + "/ST6UNST.LOG"));
    ASSERT_EQ(removal(Program + "/ST6UNST.000"), 0) << said.toStdString();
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
    EXPECT_TRUE(said.contains("Nothing of this setup stays installed.")) << said.toStdString();
    EXPECT_EQ(read(path(Program + "/kaliver")), QByteArray("old kaliver"));
    EXPECT_FALSE(QFileInfo::exists(path("Windows")));
    EXPECT_FALSE(QFileInfo::exists(path("applications")));
    EXPECT_EQ(QDir(path(Program)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"kaliver"});
}

// The removal runs the driver to unregister it only as the setup installed it. When it fails,
// or the driver is not that one, or the log holds no sum to tell, the driver stays and the log is
// written again with what stayed, for a removal once that has been seen to.
TEST_F(SetupPrograms, ADriverNotUnregisteredStaysWithItsLog)
{
    const QString driver = path("Windows/SysWOW64/hadrel"), log = path(Program + "/ST6UNST.LOG");
    struct Case {
        const char *what;
        int unregserver;   // the driver's answer
        std::function<void(SetupPrograms &)> spoil;
        const char *said;
    };
    const Case cases[] = {
        {"its unregistration fails", 1, nullptr, "/unregserver failed"},
        {"the driver is another one", 0,
         [](SetupPrograms &t) {
             t.write(t.path("Windows/SysWOW64/hadrel"), "#!/bin/sh\ntouch '" + t.path("other-ran").toUtf8() + "'\n", true);
         },
         "does not match its sum"},
        {"the log holds no sum", 0,
         [](SetupPrograms &t) {
             const QString l = t.path(Program + "/ST6UNST.LOG");
             t.write(l, QString::fromUtf8(read(l)).replace(QRegularExpression(" [0-9a-f]{64}\n"), "\n").toUtf8());
         },
         "holds no sum"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        makePackage(files(fakeServer("hadrel", 0, c.unregserver)));
        ASSERT_EQ(setup(), 0) << said.toStdString();
        if (c.spoil)
            c.spoil(*this);
        // The installer's copy of the log it hands over would bring back a log of what is gone.
        write(path(Program + "/ST6UNSz.bak"), read(log));
        const QString removerSum = installer::RemovalLog::parse(read(log), nullptr)->removerSum;
        EXPECT_EQ(removal(log), 1);
        EXPECT_TRUE(said.contains("could not be unregistered") && said.contains(c.said)) << said.toStdString();
        EXPECT_TRUE(QFileInfo::exists(driver));
        EXPECT_FALSE(QFileInfo::exists(path("other-ran")));
        EXPECT_FALSE(QFileInfo::exists(path(Program + "/kaliver")));
        EXPECT_FALSE(QFileInfo::exists(path("applications/BrevokKaliver")));
        const auto rest = installer::RemovalLog::parse(read(log), nullptr);
        ASSERT_TRUE(rest);
        EXPECT_EQ(rest->files, QStringList{driver});
        EXPECT_EQ(rest->servers, QStringList{driver});
        // The next removal, from the installer, starts the removal program the log names.
        EXPECT_EQ(rest->remover, path("Windows/st6unst"));
        EXPECT_EQ(rest->removerSum, removerSum);
        EXPECT_FALSE(QFileInfo::exists(path(Program + "/ST6UNSz.bak")));
        QFile::remove(driver);
        QFile::remove(log);
    }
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

// Run as root, the setup, the removal and the driver's registration work only in folders that
// no other user may change. Each of these stops them before anything is made; a folder below
// the root folder on the way to a target stops the setup.
TEST_F(SetupPrograms, AsRootRefusesFoldersOtherUsersMayChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root is refused";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    makePackage(files());
    const QString home = path("home");
    const auto other = [](const QString &folder) {
        QDir().mkpath(folder);
        return ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
    };
    struct Case {
        const char *what;
        std::function<bool()> spoil;
        QString named;   // the folder the refusal names
        bool base;       // a folder all three look at before they start
    };
    const Case cases[] = {
        {"a home another user owns", [&] { return other(home); }, home, true},
        {"a root folder every user may write", [&] { return ::chmod(QFile::encodeName(home).constData(), 01777) == 0; },
         home, true},
        {"a data folder another user owns", [&] { return other(home + "/share"); }, home + "/share", true},
        {"a folder a user made beforehand on the way", [&] { return other(home + "/Windows"); }, home + "/Windows",
         false},
    };
    const QByteArray saved = qgetenv("BREVOK_ROOT");
    const auto restore = qScopeGuard([saved] { qputenv("BREVOK_ROOT", saved); });
    qputenv("BREVOK_ROOT", home.toUtf8());
    const QProcessEnvironment data = [&] {
        QProcessEnvironment e;
        e.insert("XDG_DATA_HOME", home + "/share");
        return e;
    }();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(home).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(c.spoil());
        const QStringList before = entries(home);
        const QString refusal = c.named + " may be changed by users other than root";
        EXPECT_EQ(run(pkg() + "/setup.exe", {}, data), 1);
        EXPECT_TRUE(said.contains(refusal)) << said.toStdString();
        if (c.base) {
            EXPECT_TRUE(said.contains("This program runs as root, but " + refusal + ".\nNothing was changed. Please run "
                                      "it as the user whose folder that is, or as root in root's own home: from a root "
                                      "login on its own display, with sudo (the window then shows on your display), or "
                                      "after \"su -\" without a display, unattended (BREVOK_SETUP_UNATTENDED=1 "
                                      "QT_QPA_PLATFORM=offscreen before the command of the setup or of the removal)."))
                << said.toStdString();
        }
        if (c.base) {
            EXPECT_EQ(run(ST6UNST_PROGRAM, {"-n", home + "/log"}, data), 1);
            EXPECT_TRUE(said.contains(refusal)) << said.toStdString();
            EXPECT_EQ(run(HADREL_PROGRAM, {"/regserver"}, data), 1);
            EXPECT_TRUE(said.contains(refusal)) << said.toStdString();
        }
        EXPECT_EQ(entries(home).join(", ").toStdString(), before.join(", ").toStdString());
    }
    // A package in a folder another user may change: the refusal says where to run it from.
    QDir(home).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(home));
    const QString users = path("users-package");
    ASSERT_TRUE(other(users));
    for (const QString &f : {QString("setup.exe"), QString("SETUP.LST"), QString("Kaliver.CAB")})
        ASSERT_TRUE(QFile::copy(pkg() + "/" + f, users + "/" + f));
    ASSERT_TRUE(QFile::setPermissions(users + "/setup.exe", QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(run(users + "/setup.exe", {}, data), 1);
    EXPECT_TRUE(said.contains("this setup runs as root, but " + users
                              + " may be changed by users other than root. Run it from a folder that only root may "
                                "change (the installer, run as root, copies the packages into "
                              + home + "/BrevokSetup), or as the user whose folder it is, without sudo"))
        << said.toStdString();
    EXPECT_TRUE(entries(home).isEmpty());

    // The refusal shows the root folder's path as paths are shown, each line it means on its own.
    const QString odd = path("home\x1b]0;owned\x07\nx"), shown = path("home\\x1b]0;owned\\x07\\x0ax");
    ASSERT_TRUE(QDir().mkpath(odd));
    ASSERT_EQ(::chmod(QFile::encodeName(odd).constData(), 01777), 0);
    QProcessEnvironment oddRoot;
    oddRoot.insert("BREVOK_ROOT", odd);
    oddRoot.insert("XDG_DATA_HOME", odd + "/share");
    EXPECT_EQ(run(pkg() + "/setup.exe", {}, oddRoot), 1);
    EXPECT_FALSE(said.contains('\x1b') || said.contains('\x07')) << said.toStdString();
    EXPECT_TRUE(said.contains("Setup: This program runs as root, but " + shown + " may be changed by users other than "
                              "root.\nNothing was changed. Please run it as the user"))
        << said.toStdString();

    // In root's own folders root installs as any user does.
    EXPECT_TRUE(installer::whyNotHere().isEmpty());
    EXPECT_EQ(run(pkg() + "/setup.exe", {}, data), 0) << said.toStdString();
}

// A home whose path is no valid UTF-8 would be read as another folder, with U+FFFD for the odd
// byte: the setup, the removal and the driver's registration refuse it and make nothing.
TEST_F(SetupPrograms, AHomeThatIsNoUtf8GetsNothing)
{
    makePackage(files());
    const QByteArray home = QFile::encodeName(root()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(home.constData(), 0755), 0);
    // Qt reads the name as another one and could not remove it.
    const auto removeHome = qScopeGuard([&] { ::rmdir(home.constData()); });
    const QByteArray savedHome = qgetenv("HOME"), savedRoot = qgetenv("BREVOK_ROOT"), savedData = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        qputenv("BREVOK_ROOT", savedRoot);
        qputenv("XDG_DATA_HOME", savedData);
    });
    qputenv("HOME", home);
    qunsetenv("BREVOK_ROOT");
    qunsetenv("XDG_DATA_HOME");
    const QStringList before = installed();
    struct Case { QString program; QStringList args; };
    const Case cases[] = {{pkg() + "/setup.exe", {}},
                          {ST6UNST_PROGRAM, {"-n", path("ST6UNST.LOG")}},
                          {HADREL_PROGRAM, {"/regserver"}},
                          {HADREL_PROGRAM, {"/unregserver"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE((c.program + " " + c.args.join(' ')).toStdString());
        EXPECT_EQ(run(c.program, c.args), 1);
        EXPECT_TRUE(said.contains(root() + "/caf\\xe9 in HOME is no valid UTF-8")) << said.toStdString();
    }
    EXPECT_EQ(installed().join(", ").toStdString(), before.join(", ").toStdString());
}

// A setup killed at any of its first writes can be removed whole: its log and then the removal
// program are the first files it puts in place, and the removal clears what stands under a
// temporary name. Killed at the log itself, it has nothing to remove; the next setup clears the
// log's temporary name and logs the folders as its own. The private folders the killed setups
// unpacked into go at the next start.
TEST_F(SetupPrograms, ASetupKilledAtAnyOfItsFirstWritesIsRemovedWhole)
{
    makePackage(files());
    const QString log = path(Program + "/ST6UNST.LOG");
    const QStringList stays = {"Windows", "Windows/st6unst", "share", "share/dbus-1", "share/dbus-1/services"};
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        QProcessEnvironment killer;
        killer.insert("LD_PRELOAD", FSYNC_KILLER);
        killer.insert("BREVOK_KILL_AT_FSYNC", QString::number(n));
        EXPECT_EQ(run(pkg() + "/setup.exe", {}, killer), -1) << said.toStdString();
        ASSERT_EQ(QFileInfo::exists(log), n > 1);
        EXPECT_EQ(QFileInfo::exists(path("Windows/st6unst")), n > 2);
        if (n == 1) {
            EXPECT_FALSE(installed().filter(QRegularExpression("/\\.ST6UNST\\.LOG\\.new-")).isEmpty());
            ASSERT_EQ(setup(), 0) << said.toStdString();
        }
        EXPECT_EQ(run(ST6UNST_PROGRAM, {"-n", log}), 0) << said.toStdString();
        for (const QString &e : installed())
            EXPECT_TRUE(stays.contains(e)) << e.toStdString();
        QDir(path("Windows")).removeRecursively();
    }
    // Each killed setup left its private folder; the next one clears them.
    EXPECT_FALSE(QDir(temp()).entryList({"brevok-setup-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
    ASSERT_EQ(setup(), 0) << said.toStdString();
    EXPECT_TRUE(QDir(temp()).entryList({"brevok-setup-*"}, QDir::Dirs | QDir::Hidden).isEmpty());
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
    EXPECT_TRUE(said.contains("\nLeft alone, as the removal log " + log + " names them (not below the program folders, "
                              "or not a plain file):\n"))
        << said.toStdString();
    // The log now names what stayed and nothing of what went.
    const auto rest = installer::RemovalLog::parse(read(log), nullptr);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->files.size(), 6);
    EXPECT_FALSE(rest->files.contains(path(Program + "/kaliver")));
    EXPECT_TRUE(rest->servers.isEmpty());
    EXPECT_TRUE(rest->folders.contains(path(Program)));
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

// A driver whose registration the undo cannot take back stays, with what the next removal needs:
// the log, written anew with just that driver, and the removal program. The setup says so.
TEST_F(SetupPrograms, AnUndoThatCannotUnregisterTheDriverKeepsItWithItsLog)
{
    const QString refuses = path("fixtures/refuse-unregistration");
    write(refuses, "");
    const QString server = path("fixtures/hadrel");
    write(server, ("#!/bin/sh\ncase \"$1\" in /regserver) exit 0;; /unregserver) [ -e '" + refuses.toUtf8()
                      + "' ] && exit 1; exit 0;; esac\nexit 9\n"),
          true);
    makePackage(files(server));
    // The start-menu entry cannot be written, after the driver has registered.
    QDir().mkpath(path("applications/BrevokKaliver/BrevokKaliver.desktop"));
    EXPECT_EQ(setup(), 1);
    const QString driver = path("Windows/SysWOW64/hadrel"), log = path(Program + "/ST6UNST.LOG");
    EXPECT_FALSE(said.contains("Nothing of this setup stays installed")) << said.toStdString();
    EXPECT_TRUE(said.contains(driver + " could not be unregistered and stays installed, with the removal log " + log))
        << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(driver));
    EXPECT_TRUE(QFileInfo::exists(path("Windows/st6unst")));
    EXPECT_FALSE(QFileInfo::exists(path(Program + "/kaliver")));
    const auto rest = installer::RemovalLog::parse(read(log), nullptr);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->servers, QStringList{driver});
    EXPECT_EQ(rest->serverSums.value(driver), installer::sha256OfFile(server));
    EXPECT_EQ(rest->remover, path("Windows/st6unst"));
    EXPECT_EQ(rest->removerSum, installer::sha256OfFile(path("Windows/st6unst")));

    // Once the driver lets go, the removal takes it all.
    QFile::remove(refuses);
    ASSERT_EQ(removal(log), 0) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(driver));
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_FALSE(QFileInfo::exists(path(Program)));
}

// A relative path in the environment would name a folder below whatever folder is current: the
// setup, the removal and the driver's registration refuse it as they refuse one that is no UTF-8.
TEST_F(SetupPrograms, ARelativeRootOrDataFolderGetsNothing)
{
    makePackage(files());
    struct Variable { const char *name, *value; };
    const Variable variables[] = {{"BREVOK_ROOT", "rel"}, {"XDG_DATA_HOME", "rel/share"}};
    struct Program { QString program; QStringList args; };
    const Program programs[] = {{pkg() + "/setup.exe", {}},
                                {ST6UNST_PROGRAM, {"-n", path("ST6UNST.LOG")}},
                                {HADREL_PROGRAM, {"/regserver"}}};
    const QStringList before = installed();
    for (const Variable &v : variables) {
        for (const Program &p : programs) {
            SCOPED_TRACE((QString(v.name) + " " + p.program + " " + p.args.join(' ')).toStdString());
            QProcessEnvironment env;
            env.insert(v.name, v.value);
            EXPECT_EQ(run(p.program, p.args, env), 1);
            EXPECT_TRUE(said.contains(QString("path %1 in %2 is not absolute").arg(v.value, v.name)))
                << said.toStdString();
        }
    }
    EXPECT_EQ(installed().join(", ").toStdString(), before.join(", ").toStdString());
}

// A package the packer cannot write whole is a failure that says why, never a package without
// its setup program.
TEST_F(SetupPrograms, ThePackerSaysWhyItWritesNoPackage)
{
    struct Case {
        const char *name;
        QString setup;   // the setup program given
        QString why;
    };
    const Case cases[] = {
        {"a setup program that is missing", path("fixtures/missing"), path("fixtures/missing") + " is missing"},
        {"a folder for a setup program", path("fixtures"), path("fixtures") + " is no regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(pkg()).removeRecursively();
        QString error;
        EXPECT_FALSE(installer::writePackage(pkg(), c.setup, list(), files(), &error));
        EXPECT_EQ(error, c.why);
        EXPECT_FALSE(QFileInfo::exists(pkg()));
    }
}

// Neither a tar earlier in the caller's PATH nor the caller's TAR_OPTIONS change the unpack of
// the setup or the packing: the system's tar runs by its path, with an environment of its own.
TEST_F(SetupPrograms, TheCallersEnvironmentChangesNothingAboutTar)
{
    const QString bin = path("callers-bin"), ran = path("callers-bin/ran");
    write(bin + "/tar", "#!/bin/sh\necho \"$@\" >>'" + ran.toUtf8() + "'\nexit 0\n", true);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(bin).constData(), 65534, 65534), 0);
    }
    struct Case { const char *name; QString value; };
    const Case cases[] = {{"PATH", bin + ":" + qEnvironmentVariable("PATH")},
                          {"TAR_OPTIONS", "--to-command=" + bin + "/tar"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray saved = qgetenv(c.name);
        const auto restore = qScopeGuard([&] { qputenv(c.name, saved); });
        qputenv(c.name, c.value.toUtf8());
        QDir(pkg()).removeRecursively();
        makePackage(files());
        QProcessEnvironment env;
        env.insert(c.name, c.value);
        ASSERT_EQ(run(pkg() + "/setup.exe", {}, env), 0) << said.toStdString();
        EXPECT_EQ(read(path(Program + "/KV_systemspecs.sys")), QByteArray("modes\r\n"));
        ASSERT_EQ(removal(path(Program + "/ST6UNST.LOG")), 0) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(ran)) << read(ran).constData();
    }
}

// Puts a link to target at the name of every folder made in folder, as that folder's owner
// could while a program works in it (the folder itself is moved aside).
class LinkAtEveryNewFolder {
public:
    LinkAtEveryNewFolder(const QString &folder, const QString &target)
        : m_folder(QFile::encodeName(folder)), m_target(QFile::encodeName(target))
    {
        m_watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        EXPECT_GE(::inotify_add_watch(m_watch, m_folder.constData(), IN_CREATE | IN_MOVED_TO), 0);
        EXPECT_EQ(::pipe2(m_stop, O_CLOEXEC), 0);
        m_thread = std::thread([this] { watch(); });
    }
    ~LinkAtEveryNewFolder()
    {
        [[maybe_unused]] const ssize_t n = ::write(m_stop[1], "x", 1);
        m_thread.join();
        ::close(m_stop[0]);
        ::close(m_stop[1]);
        ::close(m_watch);
    }
    int swapped() const { return m_swapped; }

private:
    void watch()
    {
        pollfd fds[2] = {{m_watch, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) >= 0 && !(fds[1].revents & POLLIN)) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(m_watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                if (!(e->mask & IN_ISDIR) || e->len == 0 || e->name[0] == '.')
                    continue;
                const QByteArray name = m_folder + "/" + e->name;
                if (::rename(name.constData(), (m_folder + "/." + e->name).constData()) == 0
                    && ::symlink(m_target.constData(), name.constData()) == 0)
                    ++m_swapped;
            }
        }
    }
    QByteArray m_folder, m_target;
    int m_watch = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<int> m_swapped{0};
    std::thread m_thread;
};

// Run as root with TMPDIR a folder a user owns, the setup and the packer work in a private folder
// of root's elsewhere: nothing is made in the user's folder (Qt's runtime folder neither), so a
// link the user puts at the name of what would be made there leads nowhere, and nothing outside
// changes.
TEST_F(SetupPrograms, AsRootATemporaryFolderOfAUserIsNotWorkedIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    const QString users = path("users-tmp"), outside = path("outside");
    ASSERT_TRUE(QDir().mkpath(users));
    ASSERT_EQ(::chown(QFile::encodeName(users).constData(), 65534, 65534), 0);
    write(outside + "/victim", "keep");
    makePackage(files());
    {
        LinkAtEveryNewFolder user(users, outside);
        QProcessEnvironment env;
        env.insert("TMPDIR", users);
        EXPECT_EQ(run(pkg() + "/setup.exe", {}, env), 0) << said.toStdString();
        EXPECT_EQ(read(path(Program + "/KV_systemspecs.sys")), QByteArray("modes\r\n"));

        const QByteArray saved = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", saved); });
        qputenv("TMPDIR", QFile::encodeName(users));
        QString error;
        EXPECT_TRUE(installer::writePackage(path("repacked"), SETUP_PROGRAM, list(), files(), &error)) << error.toStdString();
        EXPECT_EQ(user.swapped(), 0);
    }
    EXPECT_TRUE(entries(users).isEmpty()) << entries(users).join(", ").toStdString();
    EXPECT_EQ(entries(outside), QStringList{"victim"});
    EXPECT_EQ(read(outside + "/victim"), QByteArray("keep"));
    // The private folders went with their runs.
    EXPECT_TRUE(QDir(root()).entryList({"brevok-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    QStringList packed = QDir(path("repacked")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    packed.sort();
    EXPECT_EQ(packed, QStringList({"Kaliver.CAB", "SETUP.LST", "setup.exe"}));

    // A root folder that is not there yet is made first, and the setup works in it.
    const QString fresh = path("fresh/root");
    QProcessEnvironment env;
    env.insert("TMPDIR", users);
    env.insert("BREVOK_ROOT", fresh);
    env.insert("XDG_DATA_HOME", fresh + "/share");
    EXPECT_EQ(run(pkg() + "/setup.exe", {}, env), 0) << said.toStdString();
    EXPECT_EQ(read(fresh + "/" + Program + "/KV_systemspecs.sys"), QByteArray("modes\r\n"));
    EXPECT_TRUE(QDir(fresh).entryList({"brevok-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_TRUE(entries(users).isEmpty()) << entries(users).join(", ").toStdString();

    // The packer writes no package into a folder another user may change, and says what to do.
    QString error;
    EXPECT_FALSE(installer::writePackage(users + "/package", SETUP_PROGRAM, list(), files(), &error));
    EXPECT_EQ(error, "run as root, the packer writes only into a folder that only root may change, but " + users
                         + " may be changed by users other than root. Build as root in a folder of root's alone, or "
                           "as a normal user");
    EXPECT_TRUE(entries(users).isEmpty()) << entries(users).join(", ").toStdString();
}

// What happens in the folders watched (opened, read, made, written), as the kernel queues it.
class Touches {
public:
    Touches() : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {}
    ~Touches() { ::close(m_fd); }
    void watch(const QString &folder)
    {
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                           IN_OPEN | IN_ACCESS | IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_MOVED_TO
                                               | IN_DELETE);
        EXPECT_GE(wd, 0) << folder.toStdString();
        m_folders.insert(wd, folder);
    }
    // What happened since the last call, a line each.
    QStringList taken()
    {
        QStringList seen;
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                seen << QStringLiteral("%1/%2 (event 0x%3)")
                            .arg(m_folders.value(e->wd), e->len ? QString::fromLocal8Bit(e->name) : QString())
                            .arg(e->mask, 0, 16);
            }
        return seen;
    }

private:
    int m_fd;
    QHash<int, QString> m_folders;
};

// Run as root, the setup and the removal do not look for Qt's plugins in folders the caller's
// environment names: Qt would load what it finds there into them. Nothing opens those folders.
TEST_F(SetupPrograms, AsRootThePluginFoldersOfTheCallerAreNotLookedInto)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    makePackage(files());
    const QString plugins = path("callers-plugins");
    ASSERT_TRUE(QDir().mkpath(plugins + "/platforms"));
    QProcessEnvironment env;
    env.insert("QT_PLUGIN_PATH", plugins);
    env.insert("QT_QPA_PLATFORM_PLUGIN_PATH", plugins + "/platforms");
    Touches touches;
    touches.watch(plugins);
    touches.watch(plugins + "/platforms");
    for (const QString &program : {pkg() + "/setup.exe", QString(ST6UNST_PROGRAM)}) {
        SCOPED_TRACE(program.toStdString());
        run(program, {}, env);
        EXPECT_EQ(touches.taken().join("\n").toStdString(), "") << said.toStdString();
    }
}

// A virtual screen of its own: its display name, empty when it cannot start. Given a user, the
// server runs as that user, with the cookies of the file it is given. It does not reset when its
// last client goes, as a desktop's, which always has some, never does: a server that resets turns
// away a client that connects meanwhile (the programs one after another, the checks of what it
// shows).
class VirtualScreen {
public:
    explicit VirtualScreen(uid_t user = 0, const QString &cookies = {})
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        if (xvfb.isEmpty())
            return;
        QStringList args{"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
        if (!cookies.isEmpty())
            args << "-auth" << cookies;
        if (user != 0)
            m_server.setChildProcessModifier([user] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                    ::_exit(1);
            });
        m_server.start(xvfb, args);
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(15000))
            number += m_server.readAllStandardOutput();
        if (number.trimmed().toInt() > 0 || number.trimmed() == "0")
            display = ":" + QString::fromLatin1(number.trimmed());
        m_cookies = cookies;
    }
    ~VirtualScreen()
    {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
    // Whether a window whose name holds title stands on the screen.
    bool shows(const QString &title) const
    {
        QProcess list;
        if (!m_cookies.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XAUTHORITY", m_cookies);
            list.setProcessEnvironment(env);
        }
        list.start("xwininfo", {"-root", "-tree", "-display", display});
        return list.waitForFinished(10000) && QString::fromLocal8Bit(list.readAllStandardOutput()).contains(title);
    }
    QString display;

private:
    QProcess m_server;
    QString m_cookies;
};

// Starts the installer's window with env added to this process's (its temporary files in temp),
// and ends it once it stands on screen; false, with what it said, when it does not within 30 s.
bool windowShows(const QString &window, const VirtualScreen &screen, const QProcessEnvironment &env,
                 const QString &temp, QByteArray *said)
{
    QProcess installer;
    QProcessEnvironment windowEnv = QProcessEnvironment::systemEnvironment();
    windowEnv.insert("TMPDIR", temp);
    windowEnv.remove("DBUS_SESSION_BUS_ADDRESS");
    windowEnv.insert(env);
    installer.setProcessEnvironment(windowEnv);
    installer.start(window, {});
    const bool shown = QTest::qWaitFor([&] { return screen.shows("BrevokInstaller"); }, 30000);
    installer.kill();
    installer.waitForFinished(10000);
    *said = installer.readAllStandardError();
    return shown;
}

// Run as root from a user's environment (su without "-"): the setup, the removal and the
// installer's window, on the X11 screen, take nothing of it. With the user's folder first in PATH
// and no bus address, no program of the user's runs (libdbus would start the user's dbus-launch);
// the user's fontconfig file names a font folder and a cache folder, and neither it nor they are
// read or written; a bus address of the user's listener is never connected to. Every entry of the
// user's folder is watched: nothing there is opened, made or changed.
TEST_F(SetupPrograms, AsRootNothingTheCallersEnvironmentNamesIsReadWrittenStartedOrReached)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    if (QStandardPaths::findExecutable("xwininfo").isEmpty())
        GTEST_SKIP() << "needs xwininfo and Xvfb (scripts/deps.sh --headless)";
    const VirtualScreen screen;
    if (screen.display.isEmpty())
        GTEST_SKIP() << "needs Xvfb (scripts/deps.sh --headless)";
    makePackage(files());
    const QString window = path("BrevokSetup/BrevokInstall.exe");
    ASSERT_TRUE(QFile::copy(BREVOKINSTALL_PROGRAM, window));
    ASSERT_TRUE(QFile::setPermissions(window, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                  | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));

    // The user's folder: programs, configuration, the folders it names, a cache, a bus.
    const QString user = path("user"), ran = user + "/ran";
    for (const char *program : {"dbus-launch", "dbus-daemon", "tar"})
        write(user + "/bin/" + program, "#!/bin/sh\necho \"$0 $*\" >>'" + ran.toUtf8() + "'\nexit 1\n", true);
    write(user + "/config/fontconfig/fonts.conf",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>"
              + QFile::encodeName(user) + "/named/fonts</dir>\n  <cachedir>" + QFile::encodeName(user)
              + "/named/cache</cachedir>\n</fontconfig>\n");
    QDirIterator fonts("/usr/share/fonts", {"*.ttf"}, QDir::Files, QDirIterator::Subdirectories);
    if (fonts.hasNext())
        write(user + "/named/fonts/font.ttf", read(fonts.next()));
    for (const char *folder : {"named/fonts", "named/cache", "cache"})
        ASSERT_TRUE(QDir().mkpath(user + "/" + folder));
    socklen_t size = 0;
    const sockaddr_storage at = SocketStandIn::unixAddress(QFile::encodeName(user + "/bus"), &size);
    SocketStandIn bus(at, size, SocketStandIn::Then::Close);
    ASSERT_TRUE(bus.listening);
    QProcess owner;
    owner.start("chown", {"-R", "65534:65534", user});
    ASSERT_TRUE(owner.waitForFinished(10000) && owner.exitCode() == 0);
    Touches touches;
    for (const char *folder : {"", "/bin", "/config", "/config/fontconfig", "/named", "/named/fonts", "/named/cache", "/cache"})
        touches.watch(user + folder);

    struct Case {
        const char *name;
        QString busAddress;   // empty: none
    };
    const Case cases[] = {{"no bus address", {}}, {"the bus address of the user's listener", "unix:path=" + user + "/bus"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env;
        env.insert("PATH", user + "/bin:" + qEnvironmentVariable("PATH"));
        env.insert("XDG_CONFIG_HOME", user + "/config");
        env.insert("XDG_CACHE_HOME", user + "/cache");
        env.insert("FONTCONFIG_FILE", user + "/config/fontconfig/fonts.conf");
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", screen.display);
        if (!c.busAddress.isEmpty())
            env.insert("DBUS_SESSION_BUS_ADDRESS", c.busAddress);
        const auto expectNothingOfTheUsers = [&](const char *program) {
            SCOPED_TRACE(program);
            EXPECT_FALSE(QFileInfo::exists(ran)) << read(ran).constData();
            EXPECT_EQ(touches.taken().join("\n").toStdString(), "");
            EXPECT_EQ(bus.connections(), 0);
        };

        EXPECT_EQ(run(pkg() + "/setup.exe", {}, env), 0) << said.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path(Program + "/kaliver")));
        expectNothingOfTheUsers("setup.exe");

        // The window stands on the screen, then is ended.
        QByteArray windowSaid;
        EXPECT_TRUE(windowShows(window, screen, env, temp(), &windowSaid)) << windowSaid.constData();
        expectNothingOfTheUsers("the installer's window");

        EXPECT_EQ(run(path("Windows/st6unst"), {"-n", path(Program + "/ST6UNST.LOG")}, env), 0) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(Program)));
        expectNothingOfTheUsers("st6unst");
    }
    for (const char *folder : {"/named/cache", "/cache"}) {
        EXPECT_TRUE(QDir(user + folder).isEmpty()) << folder;
    }
}

// Run as root, a home another user may change, and a temporary folder named by a relative path,
// are refused as for any user rather than passed over: the home holds the settings and caches
// the libraries read and write, the relative path would name another folder. A root folder with a
// file on its way is said to be in the way, not missing.
TEST_F(SetupPrograms, AsRootTheCallersHomeAndTemporaryFolderAreCheckedNotPassedOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    makePackage(files());
    const QString home = path("users-home");
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    struct Case {
        const char *name, *variable;
        QString value, refusal;
    };
    const Case cases[] = {
        {"a home another user owns", "HOME", home, home + " may be changed by users other than root"},
        {"a relative temporary folder", "TMPDIR", "rel/tmp", "path rel/tmp in TMPDIR is not absolute"},
        {"a root folder below a file", "BREVOK_ROOT", path("fixtures/kaliver/root"),
         path("fixtures/kaliver") + " is no folder, but stands in the way of " + path("fixtures/kaliver/root")},
    };
    struct Run {
        QString program;
        QStringList args;
    };
    const Run programs[] = {{pkg() + "/setup.exe", {}},
                                {ST6UNST_PROGRAM, {"-n", path(Program + "/ST6UNST.LOG")}},
                                {HADREL_PROGRAM, {"/regserver"}}};
    const QStringList before = installed();
    for (const Case &c : cases) {
        for (const Run &p : programs) {
            SCOPED_TRACE((QString(c.name) + ": " + p.program).toStdString());
            QProcessEnvironment env;
            env.insert(c.variable, c.value);
            EXPECT_EQ(run(p.program, p.args, env), 1);
            EXPECT_TRUE(said.contains(c.refusal)) << said.toStdString();
        }
    }
    EXPECT_EQ(installed().join(", ").toStdString(), before.join(", ").toStdString());
    EXPECT_TRUE(entries(home).isEmpty());
}

// An X cookie file whose one cookie serves every display of every host.
QByteArray cookieFile(const QByteArray &cookie)
{
    QByteArray f("\xff\xff", 2);   // any family
    for (const QByteArray &field : {QByteArray(), QByteArray(), QByteArray("MIT-MAGIC-COOKIE-1"), cookie})
        f.append(char(field.size() >> 8)).append(char(field.size() & 0xff)).append(field);
    return f;
}

// A display number that nothing answers at: no X socket of this computer, nothing at its port.
int freeDisplay(int from)
{
    for (int n = from; n < from + 400; ++n) {
        const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(n);
        socklen_t size = 0;
        bool taken = QFileInfo::exists(QFile::decodeName(name));
        for (const sockaddr_storage &at :
             {SocketStandIn::unixAddress("@" + name, &size), SocketStandIn::tcpAddress(quint16(6000 + n), &size)}) {
            const int fd = ::socket(at.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const socklen_t length = at.ss_family == AF_UNIX
                                         ? socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + 1)
                                         : socklen_t(sizeof(sockaddr_in));
            taken = taken || ::connect(fd, reinterpret_cast<const sockaddr *>(&at), length) == 0;
            ::close(fd);
        }
        if (!taken)
            return n;
    }
    return -1;
}

// A free display of this computer for stand-ins of its X server: its number (-1 when none is
// free), its socket's path in /tmp/.X11-unix (made as an X server makes it, when missing) and its
// name; a socket left at the path goes with it.
struct FreeX11Display {
    explicit FreeX11Display(int from)
    {
        if (!QFileInfo::exists("/tmp/.X11-unix")
            && (!QDir().mkpath("/tmp/.X11-unix") || ::chmod("/tmp/.X11-unix", 01777) != 0))
            return;
        number = freeDisplay(from);
        path = "/tmp/.X11-unix/X" + QByteArray::number(number);
        display = QStringLiteral(":%1").arg(number);
    }
    ~FreeX11Display()
    {
        if (number >= 0)
            ::unlink(path.constData());
    }
    FreeX11Display(const FreeX11Display &) = delete;
    FreeX11Display &operator=(const FreeX11Display &) = delete;

    int number = -1;
    QByteArray path;
    QString display;
};

// Without a display the programs with windows say in one line why and what to do, with exit status
// 1, instead of Qt's abort; the commands that line gives run without a display, as written.
TEST_F(SetupPrograms, WithoutADisplayTheProgramsSayInOneLineWhatToDo)
{
    makePackage(files());
    const int nothing = freeDisplay(150);
    ASSERT_GE(nothing, 0);
    const QString log = path(Program + "/ST6UNST.LOG");
    struct Case {
        const char *name;
        QString display;   // empty: none
        QString platform;  // empty: none named
        QString why;
    };
    const QString unreached = QStringLiteral(":%1").arg(nothing);
    // A value is shown as paths are, its control characters as \xNN, and judged whole.
    const QString withLineEnd = unreached + "\n", withEscapes = "\x1b]0;owned\x07" + unreached;
    const auto oddDisplay = [&](const QString &shown) {
        return ::geteuid() == 0 ? "run as root, it shows windows only on a display of this computer, :N, not on DISPLAY="
                                      + shown
                                : "the display " + shown + " cannot be reached";
    };
    const Case cases[] = {
        {"no display", {}, {}, "DISPLAY is not set"},
        {"the X platform named without a display", {}, "xcb", "DISPLAY is not set"},
        {"a display nothing answers at", unreached, "xcb",
         ::geteuid() == 0 ? "no X server of this computer answers at DISPLAY=" + unreached
                          : "the display " + unreached + " cannot be reached"},
        {"a display with a line end after it", withLineEnd, "xcb", oddDisplay(unreached + "\\x0a")},
        {"a display with a terminal's escape sequences", withEscapes, "xcb",
         oddDisplay("\\x1b]0;owned\\x07" + unreached)},
    };
    struct Shown {
        QString file;
        QStringList args;
        QString what, todo;
    };
    const QString unattended = "BREVOK_SETUP_UNATTENDED=1 QT_QPA_PLATFORM=offscreen ";
    const Shown programs[] = {
        {pkg() + "/setup.exe", {}, "the setup", "Without one, run it unattended: " + unattended + "\"" + pkg() + "/setup.exe\""},
        {ST6UNST_PROGRAM, {"-n", log}, "the removal",
         "Without one, run it unattended: " + unattended + "\"" + ST6UNST_PROGRAM + "\" -n \"" + log + "\""},
        {BREVOKINSTALL_PROGRAM, {}, "the installer's window",
         "Without one, the setups copied into " + path("BrevokSetup") + " run unattended: " + unattended + "\""
             + path("BrevokSetup/<version>/setup.exe") + "\", and so does the removal: " + unattended + "\""
             + path("Windows/st6unst") + "\" -n \"<removal log>\""},
    };
    for (const Case &c : cases) {
        for (const Shown &p : programs) {
            SCOPED_TRACE((QString(c.name) + ": " + p.file).toStdString());
            QProcessEnvironment env;
            if (!c.display.isEmpty())
                env.insert("DISPLAY", c.display);
            if (!c.platform.isEmpty())
                env.insert("QT_QPA_PLATFORM", c.platform);
            QStringList without{"DISPLAY", "WAYLAND_DISPLAY", "BREVOK_SETUP_UNATTENDED"};
            if (c.platform.isEmpty())
                without << "QT_QPA_PLATFORM";
            for (const QString &name : env.keys())
                without.removeAll(name);
            EXPECT_EQ(run(p.file, p.args, env, without), 1);
            EXPECT_EQ(said, QFileInfo(p.file).fileName() + ": there is no display to show " + p.what + " on (" + c.why
                                + "). " + p.todo + "\n");
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("Windows")));

    // The setup's and the removal's own commands, as a terminal runs them.
    for (const Shown &p : {programs[0], programs[1]}) {
        SCOPED_TRACE(p.file.toStdString());
        static const QRegularExpression command("unattended: BREVOK_SETUP_UNATTENDED=1 QT_QPA_PLATFORM=offscreen "
                                                "\"([^\"]+)\"(?: -n \"([^\"]+)\")?$");
        const auto m = command.match(p.todo);
        ASSERT_TRUE(m.hasMatch());
        QProcessEnvironment env;
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("BREVOK_SETUP_UNATTENDED", "1");
        EXPECT_EQ(run(m.captured(1), m.captured(2).isEmpty() ? QStringList() : QStringList{"-n", m.captured(2)}, env,
                      {"DISPLAY", "WAYLAND_DISPLAY"}),
                  0)
            << said.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path(Program)));
    EXPECT_FALSE(QFileInfo::exists(path("Windows/SysWOW64/hadrel")));
}

// The line said without a display shows the caller's values in it as it shows the display: the
// root folder, the program's own path and the removal log named on its command line, every byte
// that is no printable ASCII as \xNN, so that none of them reaches the terminal as a control
// character or as a line of its own.
TEST_F(SetupPrograms, WithoutADisplayTheLineShowsTheCallersValuesEscaped)
{
    const QString odd = QStringLiteral("\x1b]0;owned\x07\nx"), shown = QStringLiteral("\\x1b]0;owned\\x07\\x0ax");
    const QString setup = path("setup" + odd + "/setup.exe");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(setup).path()));
    ASSERT_TRUE(QFile::copy(SETUP_PROGRAM, setup));
    const QString unattended = "BREVOK_SETUP_UNATTENDED=1 QT_QPA_PLATFORM=offscreen \"";
    struct Case {
        const char *name;
        QString program;
        QStringList args;
        QString root, shows;
    };
    const Case cases[] = {
        {"the root folder", BREVOKINSTALL_PROGRAM, {}, path("root" + odd),
         "the setups copied into " + path("root") + shown + "/BrevokSetup run unattended: " + unattended + path("root")
             + shown + "/BrevokSetup/<version>/setup.exe\", and so does the removal: " + unattended + path("root")
             + shown + "/Windows/st6unst\" -n \"<removal log>\"\n"},
        {"the program's path", setup, {}, root(), "run it unattended: " + unattended + path("setup") + shown + "/setup.exe\"\n"},
        {"the removal log named", ST6UNST_PROGRAM, {"-n", path("log" + odd)}, root(),
         "run it unattended: " + unattended + ST6UNST_PROGRAM + "\" -n \"" + path("log") + shown + "\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env;
        env.insert("BREVOK_ROOT", c.root);
        EXPECT_EQ(run(c.program, c.args, env, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "BREVOK_SETUP_UNATTENDED"}), 1);
        EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
        EXPECT_FALSE(said.contains('\x1b') || said.contains('\x07')) << said.toStdString();
        EXPECT_TRUE(said.contains("there is no display to show ") && said.endsWith(c.shows)) << said.toStdString();
    }
}

// The other lines on the error output show the caller's values in them as the line said without
// a display does: the removal log named on st6unst's command line and the paths it names, the
// folder setup.exe runs from. Each line the program means stands on a line of its own, and nothing
// of the values reaches the terminal as a control character or a line end.
TEST_F(SetupPrograms, TheLinesOnTheErrorOutputShowTheCallersValuesEscaped)
{
    const QString odd = QStringLiteral("\x1b]0;owned\x07\nx"), shown = QStringLiteral("\\x1b]0;owned\\x07\\x0ax");
    const QString setup = path("setup" + odd + "/setup.exe");   // without its list
    ASSERT_TRUE(QDir().mkpath(QFileInfo(setup).path()));
    ASSERT_TRUE(QFile::copy(SETUP_PROGRAM, setup));
    write(path("damaged" + odd + "/ST6UNST.LOG"), "garbage");
    // A log keeps a path a line: what it names holds no line end.
    const QString victim = path("outside/victim\x1b]0;owned\x07");
    write(victim, "keep");
    installer::RemovalLog named;
    named.title = "BrevokKaliver";
    named.files << victim;
    write(path("named" + odd + "/ST6UNST.LOG"), named.text());
    struct Case {
        const char *name;
        QString program;
        QStringList args;
        QString shows;   // the lines said, in part
    };
    const Case cases[] = {
        {"a log that cannot be read", ST6UNST_PROGRAM, {"-n", path("missing" + odd)},
         "st6unst: The removal log " + path("missing") + shown + " cannot be read"},
        {"a damaged log", ST6UNST_PROGRAM, {"-n", path("damaged" + odd + "/ST6UNST.LOG")},
         "st6unst: The removal log " + path("damaged") + shown + "/ST6UNST.LOG is damaged: this is no removal log.\n"},
        {"what a log names, left alone", ST6UNST_PROGRAM, {"-n", path("named" + odd + "/ST6UNST.LOG")},
         "st6unst: BrevokKaliver was removed.\nLeft alone, as the removal log " + path("named") + shown
             + "/ST6UNST.LOG names them (not below the program folders, or not a plain file):\n" + path("outside/victim")
             + "\\x1b]0;owned\\x07\n"},
        {"the setup's own folder", setup, {},
         "setup: Brevok Setup failed: " + path("setup") + shown + "/SETUP.LST is missing\nNothing of this setup stays "
         "installed.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.program, c.args), 1);
        EXPECT_FALSE(said.contains('\x1b') || said.contains('\x07')) << said.toStdString();
        EXPECT_TRUE(said.contains(c.shows)) << said.toStdString();
    }
    EXPECT_EQ(read(victim), QByteArray("keep"));
}

// A session bus on the network (tcp:) is tried as libdbus begins, as one of this computer's
// sockets is: one that never answers is left within seconds with a line that says so, and the
// setup, the removal and the window go on without it.
TEST_F(SetupPrograms, ASilentSessionBusOnTheNetworkIsLeftWithinSeconds)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "run as root, the programs take root's own bus, never the caller's";
    makePackage(files());
    const quint16 port = SocketStandIn::freePort();
    ASSERT_NE(port, 0);
    socklen_t size = 0;
    const sockaddr_storage at = SocketStandIn::tcpAddress(port, &size);
    SocketStandIn bus(at, size, SocketStandIn::Then::Hold);
    ASSERT_TRUE(bus.listening);
    const QString address = QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(port);
    const QString left = "the session bus at " + address + " did not answer within 5 s, so this run goes on without a "
                         "session bus";
    QProcessEnvironment env;
    env.insert("DBUS_SESSION_BUS_ADDRESS", address + ",guid=0123456789abcdef0123456789abcdef");
    const QStringList programs{pkg() + "/setup.exe", path("Windows/st6unst")};
    for (const QString &program : programs) {
        SCOPED_TRACE(program.toStdString());
        const QDeadlineTimer within(30000);
        EXPECT_EQ(run(program, program == programs.last() ? QStringList{"-n", path(Program + "/ST6UNST.LOG")} : QStringList(),
                      env),
                  0)
            << said.toStdString();
        EXPECT_FALSE(within.hasExpired());
        EXPECT_TRUE(said.contains(left)) << said.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path(Program)));
    EXPECT_EQ(bus.connections(), 2);

    // The window on the X platform, whose accessibility bridge connects to the bus as it starts.
    const VirtualScreen screen;
    if (screen.display.isEmpty() || QStandardPaths::findExecutable("xwininfo").isEmpty())
        return;
    const QString window = path("BrevokSetup/BrevokInstall.exe");
    ASSERT_TRUE(QFile::copy(BREVOKINSTALL_PROGRAM, window));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", screen.display);
    QByteArray windowSaid;
    const QDeadlineTimer within(30000);
    EXPECT_TRUE(windowShows(window, screen, env, temp(), &windowSaid)) << windowSaid.constData();
    EXPECT_FALSE(within.hasExpired());
    EXPECT_TRUE(windowSaid.contains(left.toUtf8())) << windowSaid.constData();
}

// A setup over an installed package takes into its log only what the earlier logs' own removal
// would take as the package's. A line of an earlier log that names anything else is none of the
// package's: another program's file in a folder below the Windows folder, a file directly in the
// Windows folder or in SysWOW64 that the package does not install, a server it does not register
// (which the removal would run), a file outside the root folder, a link in the program folder.
// No log names it after the setup, and the removal neither deletes nor runs it, nor is left
// unfinished by it.
TEST_F(SetupPrograms, AnEarlierLogsLineOutsideThePackagesFoldersIsNotTakenIn)
{
    makePackage(files());
    ASSERT_EQ(setup(), 0) << said.toStdString();
    const QString log = path(Program + "/ST6UNST.LOG");
    const QString server = path("Windows/SysWOW64/other-server"), ran = path("ran");
    const QStringList foreign{path("Windows/System32/other.dll"), path("outside/victim"), path("Windows/other.dll"),
                              path("Windows/SysWOW64/other.dll")};
    for (const QString &f : foreign)
        write(f, "not the package's");
    write(server, "#!/bin/sh\necho \"$@\" >>'" + QFile::encodeName(ran) + "'\n", true);
    const QString link = path(Program + "/link");
    ASSERT_TRUE(QFile::link(path("outside/victim"), link));
    auto earlier = installer::RemovalLog::parse(read(log), nullptr);
    ASSERT_TRUE(earlier);
    earlier->files << foreign << server << link;
    earlier->folders << path("Windows/System32");
    for (const QString &s : {server, link}) {
        earlier->servers << s;
        earlier->serverSums.insert(s, installer::sha256OfFile(server));
    }
    write(log, earlier->text());

    ASSERT_EQ(setup(), 0) << said.toStdString();
    for (const char *name : {"ST6UNST.LOG", "ST6UNST.000"}) {
        SCOPED_TRACE(name);
        const auto whole = installer::RemovalLog::parse(read(path(Program + "/" + name)), nullptr);
        ASSERT_TRUE(whole);
        EXPECT_TRUE(whole->files.contains(path(Program + "/kaliver")));
        EXPECT_TRUE(whole->files.contains(log));
        for (const QString &f : foreign + QStringList{server, link})
            EXPECT_FALSE(whole->files.contains(f)) << f.toStdString();
        EXPECT_EQ(whole->servers.join(", ").toStdString(), path("Windows/SysWOW64/hadrel").toStdString());
        EXPECT_FALSE(whole->folders.contains(path("Windows/System32")));
    }
    EXPECT_EQ(removal(path(Program + "/ST6UNST.000")), 0) << said.toStdString();
    for (const QString &f : foreign)
        EXPECT_EQ(read(f), QByteArray("not the package's")) << f.toStdString();
    EXPECT_TRUE(QFileInfo::exists(server));
    EXPECT_FALSE(QFileInfo::exists(ran)) << read(ran).constData();
    // The link stays, and with it its folder.
    EXPECT_EQ(entries(path(Program)).join(", ").toStdString(), "link");
    EXPECT_FALSE(QFileInfo::exists(path("Windows/SysWOW64/hadrel")));
}

// A setup over an installed package takes in what the earlier log's own removal would take as the
// package's, whatever folders the new version installs to: an older version's folder of its own
// below the program folder, its start-menu entry, and the start-menu folder the first setup made.
// The removal of the log the installer keeps then leaves nothing of either, also after a setup
// of the same version again.
TEST_F(SetupPrograms, ASetupOverAnInstalledPackageLeavesNothingOfEitherToTheRemoval)
{
    const QList<installer::PackageFile> newer = files();
    write(path("fixtures/legacy2.txt"), "only the older version has this");
    const QList<installer::PackageFile> older
        = newer + QList<installer::PackageFile>{{path("fixtures/legacy2.txt"), "legacy2.txt", Program + "/help", false}};
    installer::SetupList olderList = list();
    olderList.menuEntry = "BrevokKaliver862";
    struct Case {
        const char *name;
        installer::SetupList list;
        QList<installer::PackageFile> files;
    };
    const Case cases[] = {
        {"the same version again", list(), newer},
        {"an older version with a folder and a start-menu entry of its own", olderList, older},
    };
    const QStringList stays = {"Windows", "Windows/st6unst", "share", "share/dbus-1", "share/dbus-1/services"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *f : {"Windows", "Program Files (x86)", "applications", "share"})
            QDir(path(f)).removeRecursively();
        QString error;
        ASSERT_TRUE(installer::writePackage(pkg(), SETUP_PROGRAM, c.list, c.files, &error)) << error.toStdString();
        ASSERT_EQ(setup(), 0) << said.toStdString();
        ASSERT_TRUE(QFileInfo::exists(path("applications/" + c.list.menuEntry)));
        makePackage(newer);
        ASSERT_EQ(setup(), 0) << said.toStdString();
        EXPECT_EQ(removal(path(Program + "/ST6UNST.000")), 0) << said.toStdString();
        for (const QString &e : installed())
            EXPECT_TRUE(stays.contains(e)) << e.toStdString();
    }
}

// Run as root with the caller's display variables: nothing of root's, nor of another user's, goes
// to a display that is not root's own. A display on the network, or one of this computer that no X
// server answers at (libxcb would go on to port 6000 + N, where any user may listen), is not used
// at all; at a user's server neither root's cookie file named by XAUTHORITY (nor a user's link to
// it), nor root's own ~/.Xauthority, nor a second user's cookie file (nor a link to that) is read
// for it. A Wayland name with a folder in it, which would name a user's socket from the runtime
// folder, is not used either. Each program then says that there is no display. A user's cookie
// for the user's own screen still works: the setup, the window and the removal show there.
TEST_F(SetupPrograms, AsRootNothingOfRootsGoesToTheCallersDisplay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xwininfo").isEmpty())
        GTEST_SKIP() << "needs Xvfb and xwininfo (scripts/deps.sh --headless)";
    makePackage(files());
    const QByteArray cookie = "root's cookie 16", othersCookie = "another's cookie";
    const QString roots = path("roots"), users = path("users"), others = path("others");
    write(roots + "/cookies", cookieFile(cookie));
    write(roots + "/home/.Xauthority", cookieFile(cookie));
    write(others + "/cookies", cookieFile(othersCookie));
    for (const QString &f : {roots + "/cookies", roots + "/home/.Xauthority", others + "/cookies"})
        ASSERT_TRUE(QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QDir().mkpath(users));
    ASSERT_TRUE(QFile::link(roots + "/cookies", users + "/link"));
    ASSERT_TRUE(QFile::link(others + "/cookies", users + "/others-link"));
    for (const QString &f : {users, users + "/link", users + "/others-link"})
        ASSERT_EQ(::lchown(QFile::encodeName(f).constData(), 65534, 65534), 0);
    for (const QString &f : {others, others + "/cookies"})
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 65533, 65533), 0);

    const int network = freeDisplay(300);
    ASSERT_GE(network, 0);
    const FreeX11Display usersDisplay(network + 1);
    ASSERT_GE(usersDisplay.number, 0);
    const FreeX11Display nameAlone(usersDisplay.number + 1);
    ASSERT_GE(nameAlone.number, 0);
    socklen_t size = 0;
    const sockaddr_storage port = SocketStandIn::tcpAddress(quint16(6000 + network), &size);
    SocketStandIn onTheNetwork(port, size, SocketStandIn::Then::Close);
    // A user's server listens at the display's abstract socket name and at its path.
    const sockaddr_storage xsocket = SocketStandIn::unixAddress("@" + usersDisplay.path, &size);
    SocketStandIn usersServer(xsocket, size, SocketStandIn::Then::Close, {}, 65534);
    const sockaddr_storage xpath = SocketStandIn::unixAddress(usersDisplay.path, &size);
    SocketStandIn usersServerPath(xpath, size, SocketStandIn::Then::Close, {}, 65534);
    // A user's program at a display's abstract name alone, with no server at its path.
    const sockaddr_storage alone = SocketStandIn::unixAddress("@" + nameAlone.path, &size);
    SocketStandIn usersNameAlone(alone, size, SocketStandIn::Then::Close, {}, 65534);
    ASSERT_TRUE(onTheNetwork.listening && usersServer.listening && usersServerPath.listening && usersNameAlone.listening);

    struct Case {
        const char *name;
        QString display, cookies;   // cookies empty: XAUTHORITY unset
        QString why;
    };
    const QString atNetwork = QStringLiteral("127.0.0.1:%1").arg(network), local = QStringLiteral(":%1").arg(network);
    const QString atUsers = usersDisplay.display;
    const Case cases[] = {
        {"a user's program at the display's abstract name alone", nameAlone.display, {},
         "a program listens at the abstract socket name of DISPLAY=" + nameAlone.display + ", but no X server at "
             + QString(nameAlone.path) + ", so who runs the display cannot be told"},
        {"a display on the network", atNetwork, roots + "/cookies",
         "run as root, it shows windows only on a display of this computer, :N, not on DISPLAY=" + atNetwork},
        {"a display no X server of this computer answers at", local, roots + "/cookies",
         "no X server of this computer answers at DISPLAY=" + local},
        {"a user's server, root's cookie file named", atUsers, roots + "/cookies", "the display " + atUsers + " cannot be reached"},
        {"a user's server, root's own cookies", atUsers, {}, "the display " + atUsers + " cannot be reached"},
        {"a user's server, a user's link to root's cookie file", atUsers, users + "/link",
         "the display " + atUsers + " cannot be reached"},
        {"a user's server, a second user's cookie file named", atUsers, others + "/cookies",
         "the display " + atUsers + " cannot be reached"},
        {"a user's server, a user's link to a second user's cookie file", atUsers, users + "/others-link",
         "the display " + atUsers + " cannot be reached"},
    };
    const QString log = path(Program + "/ST6UNST.LOG");
    const QStringList programs{pkg() + "/setup.exe", ST6UNST_PROGRAM, BREVOKINSTALL_PROGRAM};
    for (const Case &c : cases) {
        for (const QString &program : programs) {
            SCOPED_TRACE((QString(c.name) + ": " + program).toStdString());
            QProcessEnvironment env;
            env.insert("HOME", roots + "/home");
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", c.display);
            // Run by sudo from the session of the user whose server it is.
            env.insert("SUDO_UID", "65534");
            if (!c.cookies.isEmpty())
                env.insert("XAUTHORITY", c.cookies);
            EXPECT_EQ(run(program, program == ST6UNST_PROGRAM ? QStringList{"-n", log} : QStringList(), env,
                          c.cookies.isEmpty() ? QStringList{"XAUTHORITY"} : QStringList()),
                      1);
            EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
            EXPECT_TRUE(said.contains("there is no display to show ") && said.contains("(" + c.why + ")")
                        && said.contains("BREVOK_SETUP_UNATTENDED=1 QT_QPA_PLATFORM=offscreen"))
                << said.toStdString();
        }
    }
    // Nothing said there: no X client (a look whether a display number is free, by a test beside
    // this one, says nothing).
    EXPECT_EQ(onTheNetwork.taken().replace(SocketStandIn::Mark, ""), QByteArray());
    EXPECT_GT(usersServer.connections(), 0);
    EXPECT_FALSE(usersServer.taken().contains(cookie));
    EXPECT_FALSE(usersServer.taken().contains(othersCookie));
    EXPECT_FALSE(usersServer.taken().contains("MIT-MAGIC-COOKIE-1"));
    EXPECT_EQ(usersNameAlone.taken().replace(SocketStandIn::Mark, ""), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(path("Windows")));

    // Wayland: only a plain name, in a runtime folder of root's own.
    const QString runtime = path("runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    // A user's socket (listening as root: no other user may pass the temporary folder above it).
    const sockaddr_storage wl = SocketStandIn::unixAddress(QFile::encodeName(users + "/wl"), &size);
    SocketStandIn usersCompositor(wl, size, SocketStandIn::Then::Close);
    ASSERT_TRUE(usersCompositor.listening);
    ASSERT_EQ(::lchown(QFile::encodeName(users + "/wl").constData(), 65534, 65534), 0);
    struct Wayland {
        const char *name;
        QString runtime, display, why;
    };
    const QString fromTheTop = users.mid(1) + "/wl", upwards = QDir(runtime).relativeFilePath(users + "/wl");
    const Wayland names[] = {
        {"a name with folders, the runtime folder \"/\"", "/", fromTheTop,
         "run as root, it takes WAYLAND_DISPLAY only as a plain name in a runtime folder of root's, not " + fromTheTop},
        {"a name upwards from root's runtime folder", runtime, upwards,
         "run as root, it takes WAYLAND_DISPLAY only as a plain name in a runtime folder of root's, not " + upwards},
        {"a plain name in root's runtime folder", runtime, "wayland-9", "the display wayland-9 cannot be reached"},
    };
    for (const Wayland &c : names) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env;
        env.insert("HOME", roots + "/home");
        env.insert("XDG_RUNTIME_DIR", c.runtime);
        env.insert("WAYLAND_DISPLAY", c.display);
        EXPECT_EQ(run(pkg() + "/setup.exe", {}, env, {"DISPLAY", "QT_QPA_PLATFORM"}), 1);
        EXPECT_TRUE(said.contains("there is no display to show the setup on (" + c.why + ")")) << said.toStdString();
    }
    EXPECT_EQ(usersCompositor.connections(), 0);

    // The user's own screen with the user's cookie.
    write(users + "/cookies", cookieFile(QUuid::createUuid().toRfc4122()));
    ASSERT_EQ(::chown(QFile::encodeName(users + "/cookies").constData(), 65534, 65534), 0);
    ASSERT_TRUE(QFile::setPermissions(users + "/cookies", QFile::ReadOwner | QFile::WriteOwner));
    const VirtualScreen screen(65534, users + "/cookies");
    ASSERT_FALSE(screen.display.isEmpty());
    QProcessEnvironment env;
    env.insert("HOME", roots + "/home");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", screen.display);
    env.insert("SUDO_UID", "65534");
    env.insert("XAUTHORITY", users + "/cookies");
    EXPECT_EQ(run(pkg() + "/setup.exe", {}, env), 0) << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path(Program + "/kaliver")));
    const QString window = path("BrevokSetup/BrevokInstall.exe");
    ASSERT_TRUE(QFile::copy(BREVOKINSTALL_PROGRAM, window));
    QByteArray windowSaid;
    EXPECT_TRUE(windowShows(window, screen, env, temp(), &windowSaid)) << windowSaid.constData();
    EXPECT_EQ(run(path("Windows/st6unst"), {"-n", log}, env), 0) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(Program)));
}

// Run as root on a display whose X server is root's and listens only at its path in
// /tmp/.X11-unix, root's cookie goes only to that server. libxcb tries the abstract name of the
// socket first, and connects anew after the programs have looked who answers: a user who binds
// that name the moment the programs look at the server would otherwise be the one libxcb talks
// to, and get root's cookie.
TEST_F(SetupPrograms, AsRootRootsCookieGoesOnlyToTheServerThatWasLookedAt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    makePackage(files());
    const QByteArray cookie = "root's cookie 16";
    write(path("roots/home/.Xauthority"), cookieFile(cookie));
    ASSERT_TRUE(QFile::setPermissions(path("roots/home/.Xauthority"), QFile::ReadOwner | QFile::WriteOwner));
    const FreeX11Display x(500);
    ASSERT_GE(x.number, 0);
    const QByteArray &name = x.path;
    // The stand-in of root's server tells of each connection; the user binds at the first.
    int told[2];
    ASSERT_EQ(::pipe2(told, O_CLOEXEC), 0);
    const auto closeTold = qScopeGuard([&] {
        ::close(told[0]);
        ::close(told[1]);
    });
    const QStringList programs{pkg() + "/setup.exe", ST6UNST_PROGRAM, BREVOKINSTALL_PROGRAM};
    for (const QString &program : programs) {
        SCOPED_TRACE(program.toStdString());
        ::unlink(name.constData());
        socklen_t pathSize = 0, abstractSize = 0;
        const sockaddr_storage atPath = SocketStandIn::unixAddress(name, &pathSize);
        const sockaddr_storage atAbstract = SocketStandIn::unixAddress("@" + name, &abstractSize);
        SocketStandIn rootsServer(atPath, pathSize, SocketStandIn::Then::Close, {}, 0, {-1, told[1]});
        ASSERT_TRUE(rootsServer.listening);
        SocketStandIn usersListener(atAbstract, abstractSize, SocketStandIn::Then::Close, {}, 65534, {told[0], -1});
        QProcessEnvironment env;
        env.insert("HOME", path("roots/home"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", x.display);
        EXPECT_EQ(run(program, program == ST6UNST_PROGRAM ? QStringList{"-n", path(Program + "/ST6UNST.LOG")}
                                                          : QStringList(),
                      env, {"XAUTHORITY"}),
                  1);
        EXPECT_TRUE(said.contains("there is no display to show ")) << said.toStdString();
        EXPECT_TRUE(rootsServer.taken().contains(cookie)) << rootsServer.taken().toHex().constData();
        EXPECT_FALSE(usersListener.taken().contains(cookie));
        EXPECT_FALSE(usersListener.taken().contains("MIT-MAGIC-COOKIE-1"));
        // What the stand-in told of the programs' connections, for the next program's user.
        pollfd p{told[0], POLLIN, 0};
        char byte;
        while (::poll(&p, 1, 0) == 1 && ::read(told[0], &byte, 1) == 1) {
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("Windows")));
}

// Run as root on a display whose X server is root's and listens only at its path, the display's
// abstract socket name is free, and any user may bind it: before the programs start, or once the
// installer's window has connected and let go of it. libxcb takes whoever listens there before
// the path, so that user would get root's windows and give their input. A listener there counts
// as the display only when the user who runs the server at the path runs it; otherwise the
// programs say there is no display, and nothing of theirs goes to it. A program the window starts
// is told whose server the window checked and shows only on a server of that user's, checked
// again: another user's server at the display since is none of it. And a display another user
// serves at the path and the name (a DISPLAY left from an earlier session, a number typed wrong)
// is taken only when that user is the caller, as far as it can be told: the user sudo names in
// SUDO_UID, else the login uid of the session; else root's windows would show on a third user's
// screen and take that user's input.
TEST_F(SetupPrograms, AsRootAUserAtTheDisplaysAbstractNameGetsNoneOfRootsWindows)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    makePackage(files());
    ASSERT_TRUE(QDir().mkpath(path("roots/home")));
    const FreeX11Display x(700);
    ASSERT_GE(x.number, 0);
    const QByteArray &name = x.path;
    const QString &display = x.display;
    QFile login("/proc/self/loginuid");
    const bool noLogin = login.open(QIODevice::ReadOnly) && login.readAll().trimmed() == "4294967295";
    // Whether the kernel lets root give a program it starts a login uid.
    loginUid = "65533";
    const bool setsLogin = run("/bin/true", {}) == 0;
    loginUid.clear();
    struct Case {
        const char *name;
        uid_t server;      // who runs the server at the path
        QString checked;   // whose server the starting window checked; empty: started directly
        QString why;       // empty: the display is taken
        QString sudo = {};        // SUDO_UID; empty: unset
        QByteArray login = {};    // the login uid the program runs with; empty: this test's own
    };
    const QString usersListener = "another user than the one who runs the X server at " + QString(name)
                                  + " listens at the abstract socket name of DISPLAY=" + display;
    const QString third = "the X server at DISPLAY=" + display + " is run by user 65534";
    const QString notTheCaller = third + ", not by the user who called this program as root (user 65533, by %1), so it "
                                         "does not show windows there";
    const Case cases[] = {
        {"root's server at the path, a user at the name, started directly", 0, {}, usersListener},
        {"the same, started by the window that checked root's server", 0, "0", usersListener},
        {"a user's server at the path and the name, started by the window that checked root's", 65534, "0",
         "the X server at DISPLAY=" + display + " is not run by the user whose server the program that started this "
         "one checked (user 0)"},
        {"a third user's server, sudo by a second user", 65534, {}, notTheCaller.arg("SUDO_UID"), "65533"},
        {"a third user's server, a login of a second user", 65534, {}, notTheCaller.arg("the login uid"), {}, "65533"},
        {"a third user's server, no caller to be told", 65534, {},
         third + ", and run as root, it shows windows only on root's own X server or the caller's, who cannot be told "
                 "(neither SUDO_UID nor a login uid is set)"},
        {"the user's server, sudo by that user", 65534, {}, {}, "65534"},
        {"the user's server, a login of that user", 65534, {}, {}, {}, "65534"},
    };
    const QStringList programs{pkg() + "/setup.exe", ST6UNST_PROGRAM, BREVOKINSTALL_PROGRAM};
    for (const Case &c : cases) {
        // Without a caller the rows need this test's session to have no login uid, and a login uid
        // given needs the kernel to let root give one.
        if ((c.checked.isEmpty() && c.sudo.isEmpty() && c.login.isEmpty() && c.server != 0 && !noLogin)
            || (!c.login.isEmpty() && !setsLogin))
            continue;
        ::unlink(name.constData());
        socklen_t pathSize = 0, abstractSize = 0;
        const sockaddr_storage atPath = SocketStandIn::unixAddress(name, &pathSize);
        const sockaddr_storage atName = SocketStandIn::unixAddress("@" + name, &abstractSize);
        SocketStandIn server(atPath, pathSize, SocketStandIn::Then::Close, {}, c.server);
        SocketStandIn user(atName, abstractSize, SocketStandIn::Then::Close, {}, 65534);
        ASSERT_TRUE(server.listening && user.listening);
        loginUid = c.login;
        const auto noLoginUid = qScopeGuard([this] { loginUid.clear(); });
        for (const QString &program : programs) {
            SCOPED_TRACE((QString(c.name) + ": " + program).toStdString());
            QProcessEnvironment env;
            env.insert("HOME", path("roots/home"));
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display);
            if (!c.checked.isEmpty())
                env.insert(installer::CheckedServerUser, c.checked);
            if (!c.sudo.isEmpty())
                env.insert("SUDO_UID", c.sudo);
            EXPECT_EQ(run(program, program == ST6UNST_PROGRAM ? QStringList{"-n", path(Program + "/ST6UNST.LOG")}
                                                              : QStringList(),
                          env, c.sudo.isEmpty() ? QStringList{"XAUTHORITY", "SUDO_UID"} : QStringList{"XAUTHORITY"}),
                      1);
            EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
            const QString why = c.why.isEmpty() ? "the display " + display + " cannot be reached" : c.why;
            EXPECT_TRUE(said.contains("there is no display to show ") && said.contains("(" + why + ")"))
                << said.toStdString();
        }
        // Refused, the programs looked who listens and said nothing there: no window, no X client.
        if (!c.why.isEmpty()) {
            EXPECT_EQ(user.taken().replace(SocketStandIn::Mark, ""), QByteArray());
            EXPECT_EQ(server.taken().replace(SocketStandIn::Mark, ""), QByteArray());
        } else {
            EXPECT_GT(user.connections() + server.connections(), 0);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path("Windows")));

    // On root's own screen the setup shows, and passes on whose server it checked to the programs
    // it starts (here the driver's registration).
    const VirtualScreen screen;
    if (screen.display.isEmpty())
        return;
    const QString seen = path("seen-environment");
    write(path("fixtures/env-server"), "#!/bin/sh\nenv >'" + QFile::encodeName(seen) + "'\n", true);
    makePackage(files(path("fixtures/env-server")));
    QProcessEnvironment env;
    env.insert("HOME", path("roots/home"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", screen.display);
    EXPECT_EQ(run(pkg() + "/setup.exe", {}, env, {"XAUTHORITY"}), 0) << said.toStdString();
    EXPECT_TRUE(read(seen).contains("\nDISPLAY=" + screen.display.toUtf8() + "\n")) << read(seen).constData();
    EXPECT_TRUE(read(seen).contains("\n" + QByteArray(installer::CheckedServerUser) + "=0\n")) << read(seen).constData();
}

// Run as root, the cookie file is read as the user who runs the X server, in a child process of
// that user's, which that user may stop (or hold in its open of the file): the programs wait for
// it a few seconds only, then go on without a cookie, and say so.
TEST_F(SetupPrograms, AsRootACookieReaderThatIsStoppedIsLeftWithinSeconds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    makePackage(files());
    const QByteArray cookie = "user's cookie 16";
    const QString cookies = path("users/cookies");
    write(cookies, cookieFile(cookie));
    for (const QString &f : {path("users"), cookies})
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 65534, 65534), 0);
    ASSERT_TRUE(QFile::setPermissions(cookies, QFile::ReadOwner | QFile::WriteOwner));
    const FreeX11Display x(900);
    ASSERT_GE(x.number, 0);
    socklen_t pathSize = 0, abstractSize = 0;
    const sockaddr_storage atPath = SocketStandIn::unixAddress(x.path, &pathSize);
    const sockaddr_storage atName = SocketStandIn::unixAddress("@" + x.path, &abstractSize);
    SocketStandIn usersPath(atPath, pathSize, SocketStandIn::Then::Close, {}, 65534);
    SocketStandIn usersServer(atName, abstractSize, SocketStandIn::Then::Close, {}, 65534);
    ASSERT_TRUE(usersPath.listening && usersServer.listening);
    const QString &display = x.display;
    const QStringList programs{pkg() + "/setup.exe", ST6UNST_PROGRAM, BREVOKINSTALL_PROGRAM};
    for (const QString &program : programs) {
        SCOPED_TRACE(program.toStdString());
        QProcessEnvironment env;
        env.insert("HOME", path("roots/home"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display);
        env.insert("XAUTHORITY", cookies);
        env.insert("SUDO_UID", "65534");
        env.insert("LD_PRELOAD", STOP_AS_USER);
        const QDeadlineTimer within(30000);
        EXPECT_EQ(run(program, program == ST6UNST_PROGRAM ? QStringList{"-n", path(Program + "/ST6UNST.LOG")}
                                                          : QStringList(),
                      env),
                  1);
        EXPECT_FALSE(within.hasExpired());
        EXPECT_TRUE(said.contains("the cookie file " + cookies + " was not read within 5 s as the user who runs the X "
                                  "server at DISPLAY=" + display + ", so no cookie goes to it\n"))
            << said.toStdString();
        EXPECT_TRUE(said.contains("there is no display to show ") && said.contains("(the display " + display
                                                                                   + " cannot be reached)"))
            << said.toStdString();
    }
    EXPECT_GT(usersServer.connections(), 0);
    EXPECT_FALSE(usersServer.taken().contains(cookie));
    EXPECT_FALSE(QFileInfo::exists(path("Windows")));
}

// Run as root, the session bus is root's own, in a runtime folder of root's, and only while it
// answers: one that never does, or answers the authentication and then nothing, is left after a
// few seconds with a line that says so, and the setup, the removal and the window go on without
// it; the setup and the removal say what the bus was not told of. A bus address the caller names,
// of a socket of root's though it be, is never tried.
TEST_F(SetupPrograms, AsRootASessionBusThatNeverAnswersIsLeftWithinSeconds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    makePackage(files());
    const QString silentRuntime = path("runtime"), mutedRuntime = path("muted-runtime");
    for (const QString &runtime : {silentRuntime, mutedRuntime}) {
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    }
    socklen_t size = 0;
    const sockaddr_storage silentAt = SocketStandIn::unixAddress(QFile::encodeName(silentRuntime + "/bus"), &size);
    SocketStandIn silentBus(silentAt, size, SocketStandIn::Then::Hold);
    const sockaddr_storage mutedAt = SocketStandIn::unixAddress(QFile::encodeName(mutedRuntime + "/bus"), &size);
    SocketStandIn mutedBus(mutedAt, size, SocketStandIn::Then::Answer, "OK 0123456789abcdef0123456789abcdef\r\n");
    const sockaddr_storage named = SocketStandIn::unixAddress(QFile::encodeName(path("named-bus")), &size);
    SocketStandIn namedBus(named, size, SocketStandIn::Then::Hold);
    ASSERT_TRUE(silentBus.listening && mutedBus.listening && namedBus.listening);
    const auto left = [](const QString &runtime) {
        return QStringList{"the session bus at " + runtime + "/bus did not answer within 5 s, so this run goes on "
                           "without a session bus",
                           "did not answer within 5 s, so it was not asked to read its configuration again"};
    };
    struct Case {
        const char *name;
        const char *variable;
        QString value;
        SocketStandIn &bus;
        int tries;   // connections to it by the setup and the removal
        QStringList said;
    };
    const Case cases[] = {
        {"root's own bus, in its runtime folder, never answering", "XDG_RUNTIME_DIR", silentRuntime, silentBus, 2,
         left(silentRuntime)},
        {"root's own bus, answering the authentication and then nothing", "XDG_RUNTIME_DIR", mutedRuntime, mutedBus, 2,
         left(mutedRuntime)},
        {"an address the caller names", "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path("named-bus"), namedBus, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env;
        env.insert(c.variable, c.value);
        const QDeadlineTimer within(30000);
        EXPECT_EQ(run(pkg() + "/setup.exe", {}, env), 0) << said.toStdString();
        for (const QString &line : c.said)
            EXPECT_TRUE(said.contains(line)) << said.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path(Program + "/kaliver")));
        EXPECT_EQ(run(path("Windows/st6unst"), {"-n", path(Program + "/ST6UNST.LOG")}, env), 0) << said.toStdString();
        for (const QString &line : c.said)
            EXPECT_TRUE(said.contains(line)) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(Program)));
        EXPECT_FALSE(within.hasExpired());
        EXPECT_EQ(c.bus.connections(), c.tries);
    }

    // The window on the X platform, whose accessibility bridge connects to the bus as it starts.
    const VirtualScreen screen;
    if (screen.display.isEmpty() || QStandardPaths::findExecutable("xwininfo").isEmpty())
        return;
    const QString window = path("BrevokSetup/BrevokInstall.exe");
    ASSERT_TRUE(QFile::copy(BREVOKINSTALL_PROGRAM, window));
    ASSERT_TRUE(QDir().mkpath(path("roots-home")));
    for (const QString &runtime : {silentRuntime, mutedRuntime}) {
        SCOPED_TRACE(runtime.toStdString());
        QProcessEnvironment env;
        env.insert("HOME", path("roots-home"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", screen.display);
        env.insert("XDG_RUNTIME_DIR", runtime);
        QByteArray windowSaid;
        EXPECT_TRUE(windowShows(window, screen, env, temp(), &windowSaid)) << windowSaid.constData();
        EXPECT_TRUE(windowSaid.contains("did not answer within 5 s")) << windowSaid.constData();
    }
}

// Run as root, a removal log that others may change is refused, as a folder they may change is:
// whoever may change it chooses what root deletes. The installer's copy of it too. The refusal,
// followed as it says (the setup again, then the same removal), removes the package and leaves
// nothing of it: the new setup writes its log over the refused one. A setup leaves such a log of
// another package as it is, rather than rewrite it as root's.
TEST_F(SetupPrograms, AsRootARemovalLogOthersMayChangeIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's runs are at stake";
    if (!platform::onlyRootMayChange(root()))
        GTEST_SKIP() << "the temporary folder (TMPDIR) must be one that only root may change";
    makePackage(files());
    const QString log = path(Program + "/ST6UNST.LOG"), copy = path(Program + "/ST6UNSz.bak");
    const QString victim = path("Windows/victim");
    struct Case {
        const char *name;
        QString file;
        std::function<bool(const QByteArray &)> spoil;
    };
    const Case cases[] = {
        {"every user may write it", log, [](const QByteArray &f) { return ::chmod(f.constData(), 0666) == 0; }},
        {"its group may write it", log, [](const QByteArray &f) { return ::chmod(f.constData(), 0664) == 0; }},
        {"another user's", log, [](const QByteArray &f) { return ::chown(f.constData(), 65534, 65534) == 0; }},
        {"the installer's copy, every user may write it", copy,
         [](const QByteArray &f) { return ::chmod(f.constData(), 0666) == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(setup(), 0) << said.toStdString();
        write(victim, "keep");
        auto named = installer::RemovalLog::parse(read(log), nullptr);
        ASSERT_TRUE(named);
        named->files << victim;
        write(log, named->text());
        write(copy, read(log));
        ASSERT_TRUE(c.spoil(QFile::encodeName(c.file)));
        EXPECT_EQ(removal(c.file), 1);
        const QString refusal = "This removal runs as root, but " + c.file + " may be changed by users other than "
                                "root, so what it names may not be what a setup installed.\nNothing was removed. "
                                "Install the software again (its setup writes a new removal log), then uninstall it.";
        EXPECT_TRUE(said.contains(refusal)) << said.toStdString();
        EXPECT_EQ(read(victim), QByteArray("keep"));
        EXPECT_TRUE(QFileInfo::exists(path("Windows/SysWOW64/hadrel")));
        EXPECT_TRUE(QFileInfo::exists(path(Program + "/kaliver")));

        // As it says: the setup again, then the removal as before.
        ASSERT_EQ(setup(), 0) << said.toStdString();
        EXPECT_EQ(removal(c.file), 0) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(Program))) << entries(path(Program)).join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("Windows/SysWOW64/hadrel")));
        EXPECT_FALSE(QFileInfo::exists(path("applications/BrevokKaliver")));
        QFile::remove(victim);
    }

    // Another package's logs: the one others may change stays as it was.
    installer::RemovalLog other;
    other.title = "BrevokJ70monitor";
    other.remover = path("Windows/st6unst");
    other.removerSum = QString(64, QLatin1Char('0'));
    const QString open = path("Program Files (x86)/BrevokJ70monitor/ST6UNST.LOG");
    const QString roots = path("Program Files/BrevokJ70monitor/ST6UNST.LOG");
    write(open, other.text());
    write(roots, other.text());
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0666), 0);
    ASSERT_EQ(setup(), 0) << said.toStdString();
    EXPECT_EQ(read(open), other.text());
    EXPECT_EQ(QFileInfo(open).permissions() & QFile::WriteOther, QFile::WriteOther);
    EXPECT_EQ(installer::RemovalLog::parse(read(roots), nullptr)->removerSum, installer::sha256OfFile(ST6UNST_PROGRAM));
}

} // namespace
