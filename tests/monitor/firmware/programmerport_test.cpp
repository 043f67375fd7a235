// The programmer's serial device held for the whole of an avrdude run.
#include "programmerport.h"

#include "comports.h"
#include "devicelock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

// Only a serial device is held, without its exclusive mark (avrdude, which takes no lock, still
// opens it); one that another program holds is waited for, and refused with its holder when it
// stays held.
TEST(ProgrammerPort, HoldsASerialDeviceAndWaitsForOneHeldElsewhere)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const QString device = QString::fromLocal8Bit(name);
    ASSERT_TRUE(platform::registerComPort(3, device));

    struct Case {
        const char *what;
        QString avrport;
        int heldMs;   // by another program: 0 not, -1 throughout
        bool ok;
        bool held;
    };
    const Case cases[] = {
        {"a USB programmer", "usb", 0, true, false},
        {"a COM number without a device", "com9", 0, true, false},
        {"a free COM port", "com3", 0, true, true},
        {"a device path", device, 0, true, true},
        {"held elsewhere a while", "COM3", 300, true, true},
        {"held elsewhere throughout", "com3", -1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::DeviceLock other;
        if (c.heldMs != 0) {
            ASSERT_TRUE(other.tryLock(device));
        }
        if (c.heldMs > 0)
            QTimer::singleShot(c.heldMs, [&other] { other.release(); });
        const firmware::ProgrammerPortHold hold(c.avrport, 1500);
        EXPECT_EQ(hold.ok(), c.ok);
        EXPECT_EQ(hold.held(), c.held);
        if (!c.ok) {
            EXPECT_EQ(hold.refusal(), QStringLiteral("com3 (%1) held by another program (PID %2): avrdude not started")
                                          .arg(device)
                                          .arg(::getpid()));
        }
        if (c.held) {
            EXPECT_EQ(platform::deviceHolder(device), qint64(::getpid()));
            const int avrdude = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            EXPECT_GE(avrdude, 0) << "the hold keeps a program without locks out";
            if (avrdude >= 0)
                ::close(avrdude);
        }
    }
    ::close(master);
    ::close(slave);
    qunsetenv("BREVOK_ROOT");
}

} // namespace
