#include "comports.h"
#include "serialport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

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

} // namespace
