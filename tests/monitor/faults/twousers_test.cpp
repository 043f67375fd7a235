// Two normal users on one computer share the pump's line, as a lab's service and factory accounts
// do: whatever one user's programs leave when they are killed must not keep the line from the
// other. Run as root, the test makes two throw-away users and runs the programs as them; run as
// anybody else it is skipped.

#include "devicelock.h"
#include "pumpsim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <cstdlib>
#include <memory>
#include <vector>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#if !defined(HADREL_TESTCLIENT) || !defined(FAULT_TESTS) || !defined(DBUS_SERVICE_DIR)
#error "HADREL_TESTCLIENT, FAULT_TESTS and DBUS_SERVICE_DIR must be defined"
#endif

namespace {

constexpr int CommandMs = 30000;
constexpr int DriverMs = 30000;      // a driver started by the bus, its search and first polls
constexpr int EndMs = 10000;
// The fault cases that kill drivers, and the whole suite, several at once (the cases mostly wait
// on the line, as under CTest); their time on a loaded machine.
const QString KillingCases = QStringLiteral("*DriverKilled*:*NewDriversKilled*:*AKeyTypedDuringATick*");
constexpr int KillingParallel = 2;
constexpr int KillingCasesMs = 8 * 60 * 1000;
constexpr int WholeSuiteParallel = 4;
constexpr int WholeSuiteMs = 15 * 60 * 1000;
const QString UserPrefix = QStringLiteral("brvk-");

int run(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(CommandMs)) {
        p.kill();
        p.waitForFinished(CommandMs);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || (line[close + 2] != 'Z' && line[close + 2] != 'X');
}

uid_t ownerOf(qint64 pid)
{
    struct stat st {};
    return ::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// "PID n (uid u): command line", for a failure's message.
std::string describe(qint64 pid)
{
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    const QByteArray line = cmd.open(QIODevice::ReadOnly) ? cmd.readAll().replace('\0', ' ') : QByteArray("gone");
    return QStringLiteral("PID %1 (uid %2): %3").arg(pid).arg(ownerOf(pid)).arg(QString::fromLocal8Bit(line)).toStdString();
}

// Whether the line carries an exclusive mark (root opens it past the mark to look).
bool marked(const QString &line)
{
    const int fd = ::open(QFile::encodeName(line).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    int mark = 0;
    const bool set = ::ioctl(fd, TIOCGEXCL, &mark) != 0 || mark != 0;
    ::close(fd);
    return set;
}

// Throw-away users of an earlier run that was killed before it could remove them.
void removeLeftUsers()
{
    QFile passwd(QStringLiteral("/etc/passwd"));
    if (!passwd.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : passwd.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line.left(line.indexOf(':')));
        if (!name.startsWith(UserPrefix))
            continue;
        const qint64 pid = name.section(QLatin1Char('-'), 2, 2).toLongLong();
        if (!alive(pid))
            run(QStringLiteral("userdel"), {QStringLiteral("-f"), name});
    }
}

// A normal user of its own, with a private folder for its home, temporary files and data, and
// nothing else: no group that root's files would let it into.
class ThrowawayUser {
public:
    ThrowawayUser(const QString &tag, const QString &base)
    {
        name = UserPrefix + tag + QLatin1Char('-') + QString::number(::getpid());
        folder = QDir(base).filePath(tag);
        QString out;
        if (run(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                            QStringLiteral("--user-group"), QStringLiteral("--home-dir"), folder,
                                            QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"), name},
                &out)
            != 0) {
            error = QStringLiteral("useradd %1: %2").arg(name, out);
            return;
        }
        made = true;
        const passwd *pw = ::getpwnam(name.toLocal8Bit().constData());
        if (!pw) {
            error = QStringLiteral("%1 not found after useradd").arg(name);
            return;
        }
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        for (const QString &sub : {QString(), QStringLiteral("/tmp"), QStringLiteral("/run"), QStringLiteral("/root"),
                                   QStringLiteral("/root/BrevokLN2pump"), QStringLiteral("/root/BrevokLN2pump/ports")}) {
            const QByteArray path = QFile::encodeName(folder + sub);
            if (!QDir().mkpath(folder + sub) || ::chown(path.constData(), uid, gid) != 0 || ::chmod(path.constData(), 0700) != 0) {
                error = QStringLiteral("cannot make %1").arg(folder + sub);
                return;
            }
        }
    }
    ~ThrowawayUser()
    {
        if (made)
            run(QStringLiteral("userdel"), {QStringLiteral("-f"), name});
    }
    ThrowawayUser(const ThrowawayUser &) = delete;
    ThrowawayUser &operator=(const ThrowawayUser &) = delete;

    // COM1 of this user's data folder names the line.
    bool linkCom1(const QString &line) const
    {
        const QString entry = folder + QStringLiteral("/root/BrevokLN2pump/ports/COM1");
        QFile::remove(entry);
        return QFile::link(line, entry) && ::lchown(QFile::encodeName(entry).constData(), uid, gid) == 0;
    }

    // program with args as this user, in a clean environment of its own (and env, "NAME=value").
    void start(QProcess &p, const QString &program, const QStringList &args, const QStringList &env = {}) const
    {
        QStringList all{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                        QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("env"), QStringLiteral("-i"),
                        QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin"), QStringLiteral("LANG=C.UTF-8"),
                        QStringLiteral("HOME=") + folder, QStringLiteral("USER=") + name,
                        QStringLiteral("TMPDIR=") + folder + QStringLiteral("/tmp"),
                        QStringLiteral("XDG_RUNTIME_DIR=") + folder + QStringLiteral("/run"),
                        QStringLiteral("BREVOK_ROOT=") + folder + QStringLiteral("/root"),
                        QStringLiteral("QT_QPA_PLATFORM=offscreen")};
        all += env;
        all << program;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("setpriv"), all + args);
    }

    // A client of the driver on a session bus of the user's own, whose first call starts the
    // build's driver (hadrel_testclient: "READY", then an "EVENT" line per reply of the pump).
    void startClient(QProcess &p) const
    {
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile f(config);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                   "<busconfig>\n"
                                   "  <type>session</type>\n"
                                   "  <listen>unix:dir=%1/run</listen>\n"
                                   "  <servicedir>%2</servicedir>\n"
                                   "  <policy context=\"default\">\n"
                                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                   "    <allow eavesdrop=\"true\"/>\n"
                                   "    <allow own=\"*\"/>\n"
                                   "  </policy>\n"
                                   "</busconfig>\n")
                        .arg(folder, QStringLiteral(DBUS_SERVICE_DIR))
                        .toUtf8());
            f.close();
        }
        start(p, QStringLiteral("dbus-run-session"),
              {QStringLiteral("--config-file=") + config, QStringLiteral("--"), QStringLiteral(HADREL_TESTCLIENT)});
    }

    QString name;
    QString folder;
    uid_t uid = 0;
    gid_t gid = 0;
    bool made = false;
    QString error;
};

class TwoUsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "makes throw-away users: runs as root only";
        removeLeftUsers();
        QByteArray templ = "/tmp/brevok-twousers-XXXXXX";
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        base = QString::fromLocal8Bit(templ);
        ASSERT_EQ(::chmod(templ.constData(), 0711), 0);
        a = std::make_unique<ThrowawayUser>(QStringLiteral("a"), base);
        ASSERT_TRUE(a->error.isEmpty()) << a->error.toStdString();
        b = std::make_unique<ThrowawayUser>(QStringLiteral("b"), base);
        ASSERT_TRUE(b->error.isEmpty()) << b->error.toStdString();
        // The users run the build's programs: the build must be open to them, as CI's is.
        QProcess look;
        a->start(look, QStringLiteral("test"), {QStringLiteral("-x"), QStringLiteral(HADREL_TESTCLIENT)});
        ASSERT_TRUE(look.waitForFinished(CommandMs));
        ASSERT_EQ(look.exitCode(), 0) << "another user cannot run " HADREL_TESTCLIENT;
    }
    void TearDown() override
    {
        for (const auto &p : started) {
            if (p->state() != QProcess::NotRunning) {
                p->closeWriteChannel();
                if (!p->waitForFinished(EndMs)) {
                    p->kill();
                    p->waitForFinished(EndMs);
                }
            }
        }
        for (const qint64 pid : drivers) {
            if (alive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
        a.reset();
        b.reset();
        if (!base.isEmpty())
            QDir(base).removeRecursively();
    }

    // Waits for a line of the client's output that starts with prefix.
    static bool waitForLine(QProcess &p, const QString &prefix, QStringList &lines, int ms)
    {
        const auto found = [&] {
            while (p.canReadLine())
                lines << QString::fromUtf8(p.readLine()).trimmed();
            return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(prefix); });
        };
        return QTest::qWaitFor([&] { return found() || p.state() == QProcess::NotRunning; }, ms) && found();
    }

    QString base;
    std::unique_ptr<ThrowawayUser> a;
    std::unique_ptr<ThrowawayUser> b;
    // A process of the test's, ended at its end.
    QProcess &process()
    {
        started.push_back(std::make_unique<QProcess>());
        return *started.back();
    }
    std::vector<std::unique_ptr<QProcess>> started;
    QList<qint64> drivers;
};

// A's driver killed with SIGKILL on the pump's line: B's driver finds the pump there at once,
// although the lock file that the old scheme would have left (A's, which B may not remove from
// the shared lock folder) stands; B's driver says once that it passed it over.
TEST_F(TwoUsers, AKilledDriversLineServesTheNextUsersDriverAtOnce)
{
    sim::PumpSim::Options options;
    options.profile = QStringLiteral("R62");
    options.lineTiming = false;
    options.liveValues = false;
    sim::PumpSim pump(options);
    ASSERT_TRUE(pump.start()) << pump.errorString().toStdString();
    const QString line = pump.devicePath();
    // Both users may open the line, as the dialout group lets them open a converter.
    ASSERT_EQ(::chmod(QFile::encodeName(line).constData(), 0666), 0);
    ASSERT_TRUE(a->linkCom1(line));
    ASSERT_TRUE(b->linkCom1(line));

    QProcess &clientA = process();
    a->startClient(clientA);
    QStringList linesA;
    ASSERT_TRUE(waitForLine(clientA, QStringLiteral("EVENT "), linesA, DriverMs))
        << linesA.join('\n').toStdString() << clientA.readAllStandardError().toStdString();
    const qint64 driverA = platform::deviceHolder(line);
    drivers << driverA;
    ASSERT_GT(driverA, 0);
    EXPECT_EQ(ownerOf(driverA), a->uid);

    ASSERT_EQ(::kill(pid_t(driverA), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alive(driverA); }, EndMs));
    const QStringList lockFiles = platform::oldLockFiles(line);
    for (const QString &file : lockFiles)
        EXPECT_FALSE(QFileInfo::exists(file)) << "left by the killed driver: " << file.toStdString();
    // The kernel let go of the driver's lock with it. Its exclusive mark a converter's device
    // drops with its last close; the simulated line, whose far end stays open, lifts it once it
    // has seen the close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !marked(line); }, EndMs));

    // What the old scheme left: A's lock file naming its dead driver, in the sticky lock folder
    // (where the system has one).
    const QString oldLock = lockFiles.value(0);
    const auto removeOldLock = qScopeGuard([&] {
        if (!oldLock.isEmpty())
            QFile::remove(oldLock);
    });
    if (oldLock.isEmpty()) {
        std::cout << "no lock folder on this system: A's old lock file is not staged\n";
    } else {
        QFile f(oldLock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << oldLock.toStdString();
        f.write(QByteArray::number(driverA) + "\nhadrel\nhost\n");
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(oldLock).constData(), a->uid, a->gid), 0);
    }

    QProcess &clientB = process();
    b->startClient(clientB);
    QStringList linesB;
    ASSERT_TRUE(waitForLine(clientB, QStringLiteral("EVENT "), linesB, DriverMs))
        << linesB.join('\n').toStdString() << clientB.readAllStandardError().toStdString()
        << "\nthe line's holder: " << describe(platform::deviceHolder(line));
    const qint64 driverB = platform::deviceHolder(line);
    drivers << driverB;
    EXPECT_EQ(ownerOf(driverB), b->uid);
    if (!oldLock.isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(oldLock)) << "B removed A's file: the folder is not the shared one";
    }

    // B's driver ends with its client; what it said on the way is in the session's output.
    clientB.closeWriteChannel();
    ASSERT_TRUE(clientB.waitForFinished(EndMs));
    const QString said = QString::fromLocal8Bit(clientB.readAllStandardError());
    if (oldLock.isEmpty())
        return;
    EXPECT_EQ(said.count(QStringLiteral("stale lock file %1 (PID %2, gone) cannot be removed: the port is used all the same")
                             .arg(oldLock)
                             .arg(driverA)),
              1)
        << said.toStdString();
}

// The fault cases that kill drivers, run by A; then the whole fault suite, run by B, on lines
// that take the numbers of A's lines again. A's kills leave nothing in the lock folder.
TEST_F(TwoUsers, TheFaultSuiteRunsForOneUserAfterAnothersKills)
{
    // The suite's cases named by filter, run as user each in a process of its own as CTest runs
    // them (a case's left-overs never meet the next one), `parallel` at once: whether every case
    // passed, and what the failed ones said.
    const auto suite = [](const ThrowawayUser &user, const QString &filter, int parallel, int ms) {
        QStringList cases;
        {
            QProcess list;
            user.start(list, QStringLiteral(FAULT_TESTS),
                       {QStringLiteral("--gtest_list_tests"), QStringLiteral("--gtest_filter=") + filter});
            list.waitForFinished(CommandMs);
            QString group;
            for (const QString &line : QString::fromLocal8Bit(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("  ")))
                    cases << group + line.trimmed().section(QLatin1Char(' '), 0, 0);
                else if (!line.isEmpty())
                    group = line.trimmed().section(QLatin1Char(' '), 0, 0);
            }
        }
        if (cases.isEmpty())
            return std::make_pair(false, QStringLiteral("no case matches %1").arg(filter));

        struct Run {
            QString name;
            std::unique_ptr<QProcess> process;
            QByteArray out;
        };
        std::vector<Run> runs;
        runs.reserve(size_t(cases.size()));
        const auto running = [&] {
            return std::count_if(runs.cbegin(), runs.cend(),
                                 [](const Run &r) { return r.process->state() != QProcess::NotRunning; });
        };
        const auto startNext = [&] {
            while (runs.size() < size_t(cases.size()) && running() < parallel) {
                runs.push_back({cases.at(qsizetype(runs.size())), std::make_unique<QProcess>(), {}});
                Run &r = runs.back();
                r.process->setProcessChannelMode(QProcess::MergedChannels);
                user.start(*r.process, QStringLiteral(FAULT_TESTS), {QStringLiteral("--gtest_filter=") + r.name});
            }
            return runs.size() == size_t(cases.size()) && running() == 0;
        };
        const bool ended = QTest::qWaitFor([&] {
            for (Run &r : runs)
                r.out += r.process->readAll();
            return startNext();
        }, ms);
        bool passed = ended;
        QString said;
        for (Run &r : runs) {
            QProcess &p = *r.process;
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(EndMs);
            }
            r.out += p.readAll();
            const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            passed = passed && ok;
            said += QStringLiteral("%1 %2\n").arg(ok ? QStringLiteral("passed") : QStringLiteral("FAILED"), r.name);
            if (!ok)
                said += QString::fromLocal8Bit(r.out.right(8000)) + QLatin1Char('\n');
        }
        if (!ended)
            said += QStringLiteral("not over after %1 s\n").arg(ms / 1000);
        return std::make_pair(passed, said);
    };

    const auto [killedPassed, killedOut] =
        suite(*a, KillingCases, KillingParallel, KillingCasesMs);
    EXPECT_TRUE(killedPassed) << killedOut.toStdString();
    EXPECT_TRUE(killedOut.contains(QLatin1String("DriverKilled"))) << killedOut.toStdString();
    const QDir lockFolder(QStringLiteral("/run/lock"));
    for (const QFileInfo &file : lockFolder.entryInfoList({QStringLiteral("LCK..*")}, QDir::Files)) {
        EXPECT_NE(file.ownerId(), a->uid) << "left by A's run: " << file.filePath().toStdString();
    }

    const auto [wholePassed, wholeOut] = suite(*b, QStringLiteral("*"), WholeSuiteParallel, WholeSuiteMs);
    EXPECT_TRUE(wholePassed) << wholeOut.toStdString();
}

} // namespace
