#include "comports.h"
#include "devicelock.h"
#include "exclusivemark.h"
#include "serialport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

TEST(SerialSettings, ParsesTheClassicSettingsText)
{
    struct Case { const char *text; bool ok; qint32 baud; char parity; int data; int stop; };
    const Case cases[] = {
        {"19200,N,8,1", true, 19200, 'N', 8, 1},
        {"9600,e,7,2", true, 9600, 'E', 7, 2},
        {" 19200 , N , 8 , 1 ", true, 19200, 'N', 8, 1},
        {"19200,N,8", false, 0, 0, 0, 0},
        {"fast,N,8,1", false, 0, 0, 0, 0},
        {"19200,X,8,1", false, 0, 0, 0, 0},
        {"19200,N,9,1", false, 0, 0, 0, 0},
        {"19200,N,8,3", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        platform::SerialSettings s;
        ASSERT_EQ(platform::parseSerialSettings(c.text, &s), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(s.baud, c.baud) << c.text;
        EXPECT_EQ(s.parity, c.parity) << c.text;
        EXPECT_EQ(s.dataBits, c.data) << c.text;
        EXPECT_EQ(s.stopBits, c.stop) << c.text;
    }
    platform::SerialPort port;
    EXPECT_FALSE(port.setSettings("19200;N;8;1"));
    EXPECT_EQ(port.error(), platform::SerialError::BadSettings);
    EXPECT_EQ(port.settings(), QString("19200,N,8,1"));  // the last good settings stay
}

// A pseudo-terminal whose master side plays the pump.
class PtyPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        device = QString::fromLocal8Bit(name);
        ASSERT_TRUE(platform::registerComPort(4, device));
    }
    void TearDown() override
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        qunsetenv("BREVOK_ROOT");
    }
    QByteArray readMaster(int want, int timeoutMs)
    {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < want && !deadline.hasExpired()) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, int(n));
        }
        return got;
    }
    QByteArray readPort(platform::SerialPort &port, int want, int timeoutMs)
    {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < want && !deadline.hasExpired()) {
            got += port.readAll();
            if (got.size() < want)
                port.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        return got;
    }

    QTemporaryDir root;
    int master = -1;
    int slave = -1;
    QString device;
};

TEST_F(PtyPort, OpensByComNumberAndCarriesBytesBothWays)
{
    platform::SerialPort port;
    port.setComPort(4);
    ASSERT_TRUE(port.setSettings("19200,N,8,1"));
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    EXPECT_EQ(port.devicePath(), device);

    ASSERT_EQ(port.write("rm 80 10\r"), 9);
    EXPECT_EQ(readMaster(9, 2000), QByteArray("rm 80 10\r"));

    const QByteArray reply = "rm 80 10\r\n01 02\r\nReady\r\n";
    ASSERT_EQ(::write(master, reply.constData(), size_t(reply.size())), reply.size());
    EXPECT_EQ(readPort(port, reply.size(), 2000), reply);
    // Nothing more arrived: reading again gives nothing and does not block.
    EXPECT_TRUE(port.readAll().isEmpty());
    EXPECT_EQ(port.error(), platform::SerialError::None);
}

TEST_F(PtyPort, AQuietPortStillHandsOverEveryByte)
{
    platform::SerialPort port;
    port.setComPort(4);
    ASSERT_TRUE(port.open());
    port.setQuietReading(true);
    QSignalSpy ready(&port, &platform::SerialPort::readyRead);
    QByteArray reply = "i\r\n";
    reply += QByteArray(82, 'x') + "\r\n\r\nReady\r\n";
    for (int i = 0; i < reply.size(); i += 7) {   // arriving in pieces
        const QByteArray piece = reply.mid(i, 7);
        ASSERT_EQ(::write(master, piece.constData(), size_t(piece.size())), piece.size());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(readPort(port, int(reply.size()), 2000), reply);
    // Not told of the bytes while quiet, however they came: neither by the event loop nor from
    // inside the reads (which wait for the rest when the line has not passed it on yet).
    EXPECT_EQ(ready.count(), 0);

    port.setQuietReading(false);
    ASSERT_EQ(::write(master, "x", 1), 1);
    EXPECT_TRUE(ready.wait(2000));
}

TEST_F(PtyPort, MissingDevicesAreNotFound)
{
    platform::SerialPort port;
    port.setComPort(999);   // no entry, and far beyond the system's devices
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.error(), platform::SerialError::NotFound);

    port.setDevicePath("/dev/does-not-exist");
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.error(), platform::SerialError::NotFound);
    EXPECT_EQ(port.write("i\r"), -1);
    EXPECT_EQ(port.error(), platform::SerialError::NotOpen);
}

// Qt's warnings while a test runs.
class CapturedWarnings {
public:
    CapturedWarnings() { s_lines = &lines; m_previous = qInstallMessageHandler(&CapturedWarnings::handle); }
    ~CapturedWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines;

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (s_lines)
            s_lines->append(text);
    }
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous;
};

TEST_F(PtyPort, AVanishedDeviceIsReportedAsLostOnce)
{
    const CapturedWarnings warnings;
    platform::SerialPort port;
    port.setComPort(4);
    ASSERT_TRUE(port.open());
    QSignalSpy lost(&port, &platform::SerialPort::deviceLost);

    // Unplugging the converter: the other side of the line goes away.
    ::close(master);
    master = -1;
    ::close(slave);
    slave = -1;

    QDeadlineTimer deadline(3000);
    while (port.error() != platform::SerialError::DeviceLost && !deadline.hasExpired()) {
        port.readAll();
        if (port.error() != platform::SerialError::DeviceLost)
            lost.wait(50);
    }
    EXPECT_EQ(port.error(), platform::SerialError::DeviceLost);
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(lost.count(), 1);
    // Reading on after the loss is quiet about it.
    EXPECT_TRUE(port.readAll().isEmpty());
    EXPECT_FALSE(port.waitForReadyRead(10));
    EXPECT_TRUE(warnings.lines.isEmpty()) << warnings.lines.join(QLatin1Char('\n')).toStdString();
}

// Another program's hold: the port is refused with that program's PID, and the refused open
// leaves the line as it found it (its speed, and no exclusive mark of ours). Once the holder has
// let go, the port opens. A driver holds with its exclusive mark; the firmware windows hold the
// programmer's port for avrdude with the lock alone.
TEST_F(PtyPort, AHeldPortIsRefusedWithItsHolderAndLeftUntouched)
{
    struct Case {
        const char *holder;
        std::function<std::shared_ptr<void>(const QString &)> hold;
    };
    const Case cases[] = {
        {"another port",
         [](const QString &device) -> std::shared_ptr<void> {
             auto other = std::make_shared<platform::SerialPort>();
             other->setDevicePath(device);
             return other->open() ? other : nullptr;
         }},
        {"the programmer's lock",
         [](const QString &device) -> std::shared_ptr<void> {
             auto lock = std::make_shared<platform::DeviceLock>();
             return lock->tryLock(device) ? lock : nullptr;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.holder);
        std::shared_ptr<void> held = c.hold(device);
        ASSERT_TRUE(held);
        termios before{};
        ASSERT_EQ(::tcgetattr(slave, &before), 0);
        ::cfsetispeed(&before, B9600);
        ::cfsetospeed(&before, B9600);
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);
        int markedBefore = -1;
        ASSERT_EQ(::ioctl(slave, TIOCGEXCL, &markedBefore), 0);

        platform::SerialPort port;
        port.setComPort(4);
        EXPECT_FALSE(port.open());
        EXPECT_EQ(port.error(), platform::SerialError::PermissionDenied);
        EXPECT_EQ(port.holder(), qint64(::getpid()));
        EXPECT_EQ(port.errorString(), QStringLiteral("held by another program (PID %1)").arg(::getpid()));
        EXPECT_EQ(platform::deviceHolder(device), qint64(::getpid()));
        termios after{};
        ASSERT_EQ(::tcgetattr(slave, &after), 0);
        EXPECT_EQ(::cfgetospeed(&after), speed_t(B9600));
        int markedAfter = -1;
        ASSERT_EQ(::ioctl(slave, TIOCGEXCL, &markedAfter), 0);
        EXPECT_EQ(markedAfter, markedBefore);

        held.reset();
        EXPECT_EQ(platform::deviceHolder(device), 0);
        ASSERT_TRUE(port.open()) << port.errorString().toStdString();
        termios set{};
        ASSERT_EQ(::tcgetattr(slave, &set), 0);
        EXPECT_EQ(::cfgetospeed(&set), speed_t(B19200));
    }
}

// The programmer's lock keeps our ports off the device without its exclusive mark: avrdude,
// which takes no lock, still opens it as a normal user.
TEST_F(PtyPort, TheProgrammersLockLetsAProgramWithoutLocksOpenTheDevice)
{
    platform::DeviceLock lock;
    ASSERT_TRUE(lock.tryLock(device)) << lock.errorString().toStdString();
    const int plain = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(plain, 0) << std::strerror(errno);
    if (plain >= 0)
        ::close(plain);
    platform::DeviceLock second;
    EXPECT_FALSE(second.tryLock(device));
    EXPECT_EQ(second.holder(), qint64(::getpid()));
    lock.release();
    EXPECT_TRUE(second.tryLock(device)) << second.errorString().toStdString();
}

// A user's pseudo-terminal (a user's simulated pump, a user's terminal that took a lost line's
// number) is that user's line: root opens no device a user owns, by the driver's port or the
// programmer's lock, whatever COM entry or path leads to it. Root's own devices it opens.
TEST_F(PtyPort, AsRootAUsersDeviceIsNotOpened)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root is kept from a user's device";
    const QByteArray path = QFile::encodeName(device);
    ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0) << std::strerror(errno);
    platform::SerialPort port;
    port.setComPort(4);
    EXPECT_FALSE(port.open());
    EXPECT_EQ(port.error(), platform::SerialError::PermissionDenied);
    EXPECT_EQ(port.errorString(), QStringLiteral("a user's device (owner uid 65534): not opened as root"));
    platform::DeviceLock lock;
    EXPECT_FALSE(lock.tryLock(device));
    EXPECT_EQ(readMaster(1, 100), QByteArray()) << "nothing of its line was touched";
    ASSERT_EQ(::chown(path.constData(), 0, 0), 0);
    EXPECT_TRUE(port.open()) << port.errorString().toStdString();
}

// Another program that marks the line exclusive without a lock (a terminal program): a normal
// user's open fails on the mark, root's would pass over it. Root is refused all the same, with
// the text of a held port, by the driver's port and the programmer's lock alike, and the other
// program's mark stands afterwards. Once it is gone the line is ours, and our own mark comes off
// with our close.
TEST_F(PtyPort, AsRootALineMarkedByAnotherProgramIsRefusedAndKeepsItsMark)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root passes over another program's exclusive mark";
    using testsupport::ExclusiveMarkHolder;
    struct Case {
        const char *taker;
        std::function<bool(QString *why)> take;
    };
    const Case cases[] = {
        {"the driver's port",
         [](QString *why) {
             platform::SerialPort port;
             port.setComPort(4);
             const bool opened = port.open();
             *why = port.errorString();
             EXPECT_EQ(port.error(), opened ? platform::SerialError::None : platform::SerialError::PermissionDenied);
             return opened;
         }},
        {"the programmer's lock",
         [this](QString *why) {
             platform::DeviceLock lock;
             const bool locked = lock.tryLock(device);
             *why = lock.errorString();
             return locked;
         }},
    };
    {
        const ExclusiveMarkHolder other(device);
        ASSERT_TRUE(other.holding());
        for (const Case &c : cases) {
            SCOPED_TRACE(c.taker);
            QString why;
            EXPECT_FALSE(c.take(&why));
            EXPECT_EQ(why, QStringLiteral("held by another program"));
            EXPECT_TRUE(ExclusiveMarkHolder::marked(slave));
        }
    }
    // The other program has ended; its mark stays while the far end keeps the line open, until
    // somebody takes it off.
    EXPECT_TRUE(ExclusiveMarkHolder::marked(slave));
    ASSERT_EQ(::ioctl(slave, TIOCNXCL), 0);
    platform::SerialPort port;
    port.setComPort(4);
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    EXPECT_TRUE(ExclusiveMarkHolder::marked(slave));
    port.close();
    EXPECT_FALSE(ExclusiveMarkHolder::marked(slave));
}

// Lock files of the old scheme (LCK..<device> in the lock folder, as serial libraries wrote them)
// refuse the port only while their process lives; a stale one is removed, or, where it cannot be
// (another user's file in the shared folder), passed over with one notice per process.
class OldLockFiles : public PtyPort {
protected:
    void SetUp() override
    {
        PtyPort::SetUp();
        ASSERT_TRUE(lockFolder.isValid());
        platform::setOldLockFolders({lockFolder.path()});
        lockFile = QDir(lockFolder.path()).filePath(QStringLiteral("LCK..") + device.mid(5).replace('/', '_'));
    }
    void TearDown() override
    {
        QFile::setPermissions(lockFolder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        platform::setOldLockFolders({});
        PtyPort::TearDown();
    }
    void writeLock(const QByteArray &content)
    {
        QFile f(lockFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // A PID no process has: one that has just ended.
    static qint64 deadPid()
    {
        QProcess p;
        p.start(QStringLiteral("true"), QStringList());
        if (!p.waitForStarted(5000))
            return 0;
        const qint64 pid = p.processId();
        p.waitForFinished(5000);
        return pid;
    }

    QTemporaryDir lockFolder;
    QString lockFile;
};

TEST_F(OldLockFiles, NamesTheDeviceAsSerialLibrariesDid)
{
    platform::setOldLockFolders({QStringLiteral("/run/lock")});
    struct Case { const char *device; QStringList files; };
    const Case cases[] = {
        {"/dev/ttyUSB0", {"/run/lock/LCK..ttyUSB0"}},
        {"/dev/pts/3", {"/run/lock/LCK..pts_3"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::oldLockFiles(QString::fromLatin1(c.device)), c.files) << c.device;
    EXPECT_EQ(lockFile.section('/', -1), QStringLiteral("LCK..pts_%1").arg(device.section('/', -1)));
}

TEST_F(OldLockFiles, OnlyALiveProcessHoldsThePortByItsLockFile)
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QByteArray self = comm.readAll().trimmed();
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    const QByteArray gone = QByteArray::number(deadPid());
    struct Case {
        const char *what;
        QByteArray content;
        bool opens;
        const char *notice;   // the start of the one notice, when one is given
    };
    const Case cases[] = {
        {"a live process, the PID alone", "      " + pid + "\n", false, nullptr},
        {"a live process named in the file", pid + "\n" + self + "\nhost\n", false, nullptr},
        {"a PID another program has now", pid + "\nnot-that-program\nhost\n", true, "stale lock file"},
        {"a process that is gone", gone + "\nhadrel\nhost\n", true, "stale lock file"},
        {"no PID at all", "garbage\n", true, "stale lock file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeLock(c.content);
        platform::SerialPort port;
        QSignalSpy notices(&port, &platform::SerialPort::notice);
        port.setComPort(4);
        EXPECT_EQ(port.open(), c.opens) << port.errorString().toStdString();
        if (c.opens) {
            EXPECT_FALSE(QFileInfo::exists(lockFile)) << "a stale lock file stayed";
            ASSERT_EQ(notices.count(), 1);
            EXPECT_TRUE(notices.first().first().toString().startsWith(QLatin1String(c.notice)));
            EXPECT_TRUE(notices.first().first().toString().endsWith(QLatin1String(": removed")));
        } else {
            EXPECT_EQ(port.holder(), qint64(::getpid()));
            EXPECT_EQ(port.errorString(), QStringLiteral("held by another program (PID %1)").arg(::getpid()));
            EXPECT_TRUE(QFileInfo::exists(lockFile));
            EXPECT_EQ(notices.count(), 0);
        }
        QFile::remove(lockFile);
    }
}

// A stale lock file that cannot be removed: the port is used all the same, and the log says so
// once however often the port is opened.
TEST_F(OldLockFiles, AStaleLockFileThatCannotBeRemovedIsPassedOverWithOneNotice)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes files from folders it may not write; the test of two users covers root";
    const qint64 gone = deadPid();
    writeLock(QByteArray::number(gone) + "\nhadrel\nhost\n");
    ASSERT_TRUE(QFile::setPermissions(lockFolder.path(), QFile::ReadOwner | QFile::ExeOwner));
    platform::SerialPort port;
    QSignalSpy notices(&port, &platform::SerialPort::notice);
    port.setComPort(4);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(port.open()) << port.errorString().toStdString();
        port.close();
    }
    EXPECT_TRUE(QFileInfo::exists(lockFile));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.first().first().toString(),
              QStringLiteral("stale lock file %1 (PID %2, gone) cannot be removed: the port is used all the same")
                  .arg(lockFile)
                  .arg(gone));
    EXPECT_EQ(platform::deviceHolder(device), 0);
}

} // namespace
