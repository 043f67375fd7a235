/*
 * Tests the removable-media list: the real list leaves out fixed volumes, device paths outside
 * /dev are refused, and a list from a replaced source is sorted and maps each path to the deepest
 * mount point holding it.
 */
#include "media.h"
#include "paths.h"

#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(Media, TheRealListNeverHoldsTheSystemHomeOrRootVolume)
{
    QTemporaryDir root;
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    // The volumes holding /, the home folder and the test root are fixed, so none of their roots
    // may appear in the list.
    const QStringList fixed = {QStorageInfo(QStringLiteral("/")).rootPath(),
                               QStorageInfo(QDir::homePath()).rootPath(),
                               QStorageInfo(root.path()).rootPath()};
    for (const platform::Volume &v : platform::media()) {
        EXPECT_NE(v.rootPath, QString("/"));
        EXPECT_FALSE(fixed.contains(v.rootPath)) << v.rootPath.toStdString();
    }
    EXPECT_FALSE(platform::mediumOf(QStringLiteral("/")));
    EXPECT_FALSE(platform::mediumOf(root.path()));
    qunsetenv("BREVOK_ROOT");
}

TEST(Media, DevicesOutsideDevAreNeverRemovable)
{
    for (const char *d : {"", "tmpfs", "/proc/self", "/dev/does-not-exist", "overlay"})
        EXPECT_FALSE(platform::isRemovableDevice(QString::fromLatin1(d))) << d;
}

TEST(Media, AFakeListIsSortedAndAPathBelongsToItsDeepestMountPoint)
{
    platform::setMediaSource([] {
        // Given unsorted; media() returns them ordered by root path, so /media/a comes first and
        // /media/stick second.
        return QList<platform::Volume>{{"/media/stick", "BREVOK"}, {"/media/a", ""},
                                       {"/media/stick/inner", "IN"}};
    });
    const QList<platform::Volume> m = platform::media();
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[0].rootPath, QString("/media/a"));
    EXPECT_EQ(m[1].label, QString("BREVOK"));

    struct Case { const char *path; const char *medium; };
    // /media/stickier shares a prefix with /media/stick but is not below it, so it has no medium;
    // /media/stick/inner/x takes the deeper mount.
    const Case cases[] = {
        {"/media/stick", "/media/stick"},
        {"/media/stick/donotusethis/monitor8_63", "/media/stick"},
        {"/media/stick/inner/x", "/media/stick/inner"},
        {"/media/stickier", ""},
        {"/home/user", ""},
    };
    for (const Case &c : cases) {
        const auto v = platform::mediumOf(QString::fromLatin1(c.path));
        EXPECT_EQ(v ? v->rootPath : QString(), QString::fromLatin1(c.medium)) << c.path;
    }
    platform::setMediaSource({});
}

} // namespace
