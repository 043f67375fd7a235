/*
 * Tests how Windows-style paths and special folders map under the root folder, which BREVOK_ROOT
 * names and which otherwise is the home folder, or the account's home from the password database
 * when HOME is unset.
 */
#include "paths.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RootFolder : public ::testing::Test {
protected:
    // Each test of the fixture points BREVOK_ROOT at its own temporary folder; root() cleans that
    // path so it can be compared with the mapped results.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("BREVOK_ROOT", dir.path().toUtf8());
    }
    void TearDown() override { qunsetenv("BREVOK_ROOT"); }
    QString root() const { return QDir::cleanPath(dir.path()); }
    QTemporaryDir dir;
};

TEST_F(RootFolder, WindowsPathsMapBelowTheRoot)
{
    struct Case { const char *windows; const char *expected; };
    const Case cases[] = {
        {"c:\\BrevokLN2pump\\Breport.sys", "/BrevokLN2pump/Breport.sys"},
        {"C:\\BrevokLN2pump\\", "/BrevokLN2pump/"},
        {"C:\\ximbrel\\SerialNr.inc", "/ximbrel/SerialNr.inc"},
        {"C:\\BrevokSetup\\8.63\\setup.exe", "/BrevokSetup/8.63/setup.exe"},
        {"c:\\BrevokLN2pump\\PumpDataFiles\\x.frc", "/BrevokLN2pump/PumpDataFiles/x.frc"},
        {"C:/BrevokLN2pump/avrdude/thispumpcalibr.sys", "/BrevokLN2pump/avrdude/thispumpcalibr.sys"},
        {"C:\\", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::fromWindowsPath(QString::fromUtf8(c.windows)),
                  root() + QString::fromUtf8(c.expected))
            << c.windows;
}

TEST_F(RootFolder, RelativeAndLinuxPathsStayAsTheyAre)
{
    // Paths without a drive get only their backslashes turned; they are not put below the root.
    EXPECT_EQ(platform::fromWindowsPath("PumpDataFiles\\a.frc"), QString("PumpDataFiles/a.frc"));
    EXPECT_EQ(platform::fromWindowsPath("/tmp/x.hex"), QString("/tmp/x.hex"));
}

TEST_F(RootFolder, SpecialFoldersHangBelowTheRoot)
{
    EXPECT_EQ(platform::dataFolder(), root() + "/BrevokLN2pump");
    EXPECT_EQ(platform::windowsFolder(), root() + "/Windows");
    EXPECT_EQ(platform::system32Folder(), root() + "/Windows/System32");
    EXPECT_EQ(platform::programFilesFolder(), root() + "/Program Files");
    EXPECT_EQ(platform::programFilesX86Folder(), root() + "/Program Files (x86)");
    EXPECT_EQ(platform::desktopFolder(), root() + "/Desktop");
    EXPECT_EQ(platform::startMenuFolder(), root() + "/applications");
    EXPECT_EQ(platform::allUsersStartMenuFolder(), root() + "/ProgramData/applications");
}

TEST(Paths, BusServicesFolderFollowsXdgDataHome)
{
    // XDG_DATA_HOME is saved and put back only if it held something, after both the set and the
    // unset case are checked.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_EQ(platform::userBusServicesFolder(), QString("/tmp/xdg-data/dbus-1/services"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::userBusServicesFolder(), QDir::homePath() + "/.local/share/dbus-1/services");
    if (!saved.isEmpty())
        qputenv("XDG_DATA_HOME", saved);
    // With BREVOK_ROOT unset, the all-users start menu is the system folder, not one below the
    // home root.
    qunsetenv("BREVOK_ROOT");
    EXPECT_EQ(platform::allUsersStartMenuFolder(), QString("/usr/share/applications"));
}

TEST(Paths, RootIsTheHomeFolderWithoutBrevokRoot)
{
    qunsetenv("BREVOK_ROOT");
    EXPECT_EQ(platform::rootFolder(), QDir::cleanPath(QDir::homePath()));
    EXPECT_EQ(platform::fromWindowsPath("c:\\BrevokLN2pump\\a"),
              QDir::cleanPath(QDir::homePath()) + "/BrevokLN2pump/a");
}

TEST(Paths, WithoutHomeTheRootIsTheAccountsHomeNeverTheTopFolder)
{
    qunsetenv("BREVOK_ROOT");
    // With HOME removed, the root must come from the effective user's password entry; HOME is put
    // back afterwards.
    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    const passwd *pw = getpwuid(geteuid());
    ASSERT_TRUE(pw && pw->pw_dir && *pw->pw_dir);
    EXPECT_EQ(platform::rootFolder(), QDir::cleanPath(QString::fromLocal8Bit(pw->pw_dir)));
    qputenv("HOME", home);
}

} // namespace
