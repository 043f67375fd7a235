// The relay that the seeded line run puts between the driver and its pumps: what a pump sends
// reaches the driver's side whole and in order, however its hand-over is changed meanwhile.

#include "linerelay.h"
#include "serialport.h"

#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pump's end of a line that the test writes itself, piece by piece: a pseudo-terminal whose
// device the relay opens as it opens a pump's.
struct PumpEnd {
    int master = -1;
    int watch = -1;   // the device, kept open to set it raw before the relay opens it
    QString path;
    bool open()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return false;
        path = QString::fromLocal8Bit(::ptsname(master));
        watch = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (watch < 0 || ::tcgetattr(watch, &t) != 0)
            return false;
        ::cfmakeraw(&t);
        return ::tcsetattr(watch, TCSANOW, &t) == 0;
    }
    bool send(const QByteArray &bytes) { return ::write(master, bytes.constData(), size_t(bytes.size())) == bytes.size(); }
    ~PumpEnd()
    {
        if (watch >= 0)
            ::close(watch);
        if (master >= 0)
            ::close(master);
    }
};

// A pump's replies handed over in chunks (a USB-serial converter's), then the hand-over changed
// while a reply passes, as a pace drawn anew for the pump does: the reply reaches the driver as
// the pump sent it. (Bytes read after the chunks ended went on at once, ahead of those still held
// for the last chunk: a reply's tail before its middle, its prompt torn apart, which the driver
// took for a reply cut short or for one that passed the request it answers.)
TEST(LineRelay, APumpsRepliesKeepTheirOrderWhenItsChunksChange)
{
    struct Case {
        int before;   // chunks every ms while the reply begins
        int after;    // from its middle on
    };
    // Chunks far longer than the case takes, so that the first part is still held at the change.
    const Case cases[] = {{1000, 0}, {1000, 3}, {0, 1000}};
    const QByteArray head = "rm 100 4\r\n00 01";
    const QByteArray tail = " 02 03\r\nReady\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "chunks every " << c.before << " ms, then " << c.after);
        PumpEnd pump;
        ASSERT_TRUE(pump.open());
        sim::LineRelay relay;
        QString error;
        ASSERT_TRUE(relay.start({pump.path}, 0, &error)) << error.toStdString();
        relay.setChunks(0, c.before);
        platform::SerialPort port;
        port.setDevicePath(relay.devicePath());
        ASSERT_TRUE(port.open()) << port.errorString().toStdString();
        ASSERT_TRUE(pump.send(head));
        // Held for the chunk, or passed on at once.
        QByteArray got;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            got += port.readAll();
            return relay.heldBytes() == head.size() || got == head;
        }, 2000));
        relay.setChunks(0, c.after);
        ASSERT_TRUE(pump.send(tail));
        QDeadlineTimer deadline(c.before + c.after + 3000);
        while (!got.endsWith("Ready\r\n") && !deadline.hasExpired()) {
            port.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            got += port.readAll();
        }
        EXPECT_EQ(got, head + tail);
        port.close();
        relay.stop();
    }
}

// The line's record dates each reply by its prompt and tells when its first byte passed: a run
// judges the line's silence by that (a reply that takes its time on the line ended the silence
// with its first byte). A line end after a prompt begins no reply; a reply that follows a prompt
// in the same piece begins there.
TEST(LineRelay, TheRecordOfAReplyTellsWhenItsFirstBytePassed)
{
    PumpEnd pump;
    ASSERT_TRUE(pump.open());
    sim::LineRelay relay;
    QString error;
    ASSERT_TRUE(relay.start({pump.path}, 0, &error)) << error.toStdString();
    relay.keepTraffic(true);
    platform::SerialPort port;
    port.setDevicePath(relay.devicePath());
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    QByteArray got;
    const auto passed = [&](const QByteArray &end) {
        return QTest::qWaitFor([&] {
            got += port.readAll();
            return got.endsWith(end);
        }, 2000);
    };
    // A reply whose rest comes 200 ms after its beginning, then a line end, and 200 ms later a
    // reply and the beginning of the next one in one piece.
    ASSERT_TRUE(pump.send("rm 100 4\r\n00"));
    ASSERT_TRUE(passed("00"));
    QTest::qWait(200);
    ASSERT_TRUE(pump.send(" 01\r\nReady\r\n"));
    ASSERT_TRUE(passed("Ready\r\n"));
    QTest::qWait(200);
    ASSERT_TRUE(pump.send("rm 95 4\r\n00\r\nReady\r\nrm 9"));
    ASSERT_TRUE(passed("rm 9"));
    QTest::qWait(200);
    ASSERT_TRUE(pump.send("b 2\r\n00\r\nReady\r\n"));
    ASSERT_TRUE(passed("Ready\r\n"));
    std::vector<sim::LineRelay::Traffic> replies;
    for (const sim::LineRelay::Traffic &t : relay.takeTraffic()) {
        if (t.reply)
            replies.push_back(t);
    }
    ASSERT_EQ(replies.size(), 3u);
    struct Expect {
        qint64 least;   // its prompt after its first byte, at the least
        qint64 most;
    };
    const Expect expected[] = {{180, 1000}, {0, 60}, {180, 1000}};
    for (size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(replies[i].text.toStdString());
        ASSERT_GE(replies[i].firstMs, 0);
        EXPECT_GE(replies[i].atMs - replies[i].firstMs, expected[i].least);
        EXPECT_LE(replies[i].atMs - replies[i].firstMs, expected[i].most);
    }
    port.close();
    relay.stop();
}

} // namespace

// The stamp of a lost line is what the line run dates a loss by against the driver's settle: it
// comes only once the terminal is gone, so a driver that reads the line after it finds it hung
// up, never still there.
TEST(LineRelay, ALostLineIsStampedOnlyOnceItsTerminalIsGone)
{
    PumpEnd pump;
    ASSERT_TRUE(pump.open());
    sim::LineRelay relay;
    QString error;
    ASSERT_TRUE(relay.start({pump.path}, 0, &error)) << error.toStdString();
    platform::SerialPort port;
    port.setDevicePath(relay.devicePath());
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    EXPECT_EQ(relay.lostAtMs(), -1);
    const qint64 asked = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch()).count();
    relay.loseLine(60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.lostAtMs() >= 0; }, 2000));
    EXPECT_GE(relay.lostAtMs(), asked);
    port.readAll();
    EXPECT_FALSE(port.isOpen()) << "the line was still there after its stamp";
}
