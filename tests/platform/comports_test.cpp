#include "comports.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ComPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("BREVOK_ROOT", dir.path().toUtf8());
    }
    void TearDown() override { qunsetenv("BREVOK_ROOT"); }
    QTemporaryDir dir;
};

TEST_F(ComPorts, EntriesWinOverSystemDevices)
{
    ASSERT_TRUE(platform::registerComPort(3, "/dev/pts/77"));
    EXPECT_EQ(platform::comPortDevice(3), QString("/dev/pts/77"));

    // A text file holding the device path serves as well; blanks and the line end are dropped.
    QFile f(platform::portsFolder() + "/COM12");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("  /dev/ttyUSB4 \nignored\n");
    f.close();
    EXPECT_EQ(platform::comPortDevice(12), QString("/dev/ttyUSB4"));

    // Registering again repoints the entry (a pump that came back on another pty).
    ASSERT_TRUE(platform::registerComPort(3, "/dev/pts/78"));
    EXPECT_EQ(platform::comPortDevice(3), QString("/dev/pts/78"));

    ASSERT_TRUE(platform::unregisterComPort(3));
    EXPECT_FALSE(QFile::exists(platform::portsFolder() + "/COM3"));
}

TEST_F(ComPorts, WithoutEntryTheNthSystemDeviceServes)
{
    const QStringList devices = platform::systemSerialDevices();
    EXPECT_TRUE(std::is_sorted(devices.begin(), devices.end()));
    for (int n = 1; n <= devices.size() + 1; ++n) {
        const QString expected = n <= devices.size() ? devices[n - 1] : QString();
        EXPECT_EQ(platform::comPortDevice(n), expected) << "COM" << n;
    }
    EXPECT_EQ(platform::comPortDevice(0), QString());
    EXPECT_EQ(platform::comPortDevice(-2), QString());
}

// BREVOK_COM_ONLY=n (the demo's programs): COMn through its entry alone, nothing else, whatever
// the ports folder names and the system lists.
TEST_F(ComPorts, OnlyTheGivenComNumberLeadsAnywhere)
{
    platform::setSerialDeviceLister([] {
        QList<platform::SerialDeviceInfo> devices;
        for (const char *path : {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1"}) {
            platform::SerialDeviceInfo d;
            d.path = QString::fromLatin1(path);
            devices << d;
        }
        return devices;
    });
    ASSERT_TRUE(platform::registerComPort(1, "/dev/serial/by-id/usb-real-pump"));
    ASSERT_TRUE(platform::registerComPort(2, "/dev/pts/9"));
    struct Case {
        const char *only;
        QStringList devices;   // COM1 to COM4
    };
    const Case cases[] = {
        {nullptr, {"/dev/serial/by-id/usb-real-pump", "/dev/pts/9", "/dev/ttyUSB1", ""}},
        {"2", {"", "/dev/pts/9", "", ""}},
        {" 2 ", {"", "/dev/pts/9", "", ""}},
        // Given a number without an entry: not the system's n-th device either.
        {"3", {"", "", "", ""}},
        {"two", {"", "", "", ""}},
        {"0", {"", "", "", ""}},
        {"", {"/dev/serial/by-id/usb-real-pump", "/dev/pts/9", "/dev/ttyUSB1", ""}},
    };
    for (const Case &c : cases) {
        if (c.only)
            qputenv("BREVOK_COM_ONLY", c.only);
        else
            qunsetenv("BREVOK_COM_ONLY");
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(platform::comPortDevice(n), c.devices.at(n - 1)) << "BREVOK_COM_ONLY=" << (c.only ? c.only : "(unset)") << " COM" << n;
    }
    qunsetenv("BREVOK_COM_ONLY");
    platform::setSerialDeviceLister({});
}

} // namespace
