// The viewer's lists on a temporary data folder: the model filters, the folder list, the order
// and the enlarged size; and the cursor lines kept beside the chart's picture.
#include "cursoroverlay.h"
#include "filelists.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace recording;

namespace {

// Creates an empty file. An ASSERT inside this void helper returns only from the helper, so a
// failed open lets the calling test run on and fail later at its list checks.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
}

} // namespace

TEST(ViewerLists, FiltersAndOrder)
{
    QTemporaryDir root;
    const QString d = root.path() + QLatin1Char('/');
    // The names mix dated files, one starting with "No", a lowercase start, upper and mixed-case
    // extensions, a hidden file and near-miss extensions. The directory named folder.frc below is
    // in none of the expected lists.
    for (const char *name : {"2024_01_02__09_00.frc", "2023_12_31__23_59.frc", "No24_01_02__10_00.frc",
                             "no_lower_case.frc", "COPY.FRC", "Zeta.Frc", ".hidden.frc", "notes.txt", "x.frcx"})
        touch(d + QString::fromLatin1(name));
    QDir().mkpath(d + QStringLiteral("folder.frc"));

    struct Case {
        bool isM26, filesM00R00;
        QStringList expected;
    };
    // Expected lists are in plain code-point order, so digits come before capitals and capitals
    // before lowercase. The "No" file appears only when isM26 is set, and with filesM00R00 clear
    // it is then the only file.
    const Case cases[] = {
        {false, true, {"2023_12_31__23_59.frc", "2024_01_02__09_00.frc", "COPY.FRC", "Zeta.Frc", "no_lower_case.frc"}},
        {false, false, {"2023_12_31__23_59.frc", "2024_01_02__09_00.frc", "COPY.FRC", "Zeta.Frc", "no_lower_case.frc"}},
        {true, false, {"No24_01_02__10_00.frc"}},
        {true, true, {"2023_12_31__23_59.frc", "2024_01_02__09_00.frc", "COPY.FRC", "No24_01_02__10_00.frc", "Zeta.Frc",
                      "no_lower_case.frc"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recordingFileList(d, c.isM26, c.filesM00R00), c.expected) << c.isM26 << c.filesM00R00;
    // A missing folder yields an empty list rather than an error.
    EXPECT_TRUE(recordingFileList(d + QStringLiteral("missing/"), false, true).isEmpty());
}

TEST(ViewerLists, OnlyTheDirectSubfoldersOfTheRoot)
{
    QTemporaryDir root;
    const QString d = root.path() + QLatin1Char('/');
    // Creating b/deeper makes b, yet only b is expected, not deeper. The loose file is left out
    // and the dangling link is listed.
    for (const char *folder : {"IMPORTANT", "b/deeper", "-dash", "a"})
        QDir().mkpath(d + QString::fromLatin1(folder));
    touch(d + QStringLiteral("2024_01_01__00_00.frc"));
    QFile::link(d + QStringLiteral("nowhere"), d + QStringLiteral("broken"));
    // The "..BACK.." entry sorts among the names by code point: '-' comes before '.', which comes
    // before capitals.
    EXPECT_EQ(folderList(d), QStringList({"-dash", "..BACK..", "IMPORTANT", "a", "b", "broken"}));
}

TEST(ViewerLists, SortedPlaceAndEnlargedSize)
{
    const QStringList lines = {"2024_01_01__00_00.frc", "2024_01_01__00_05.frc", "No24_01_01__00_00.frc"};
    // The result is the index a new name would be inserted at: 00_03 lands between 00_00 and
    // 00_05, giving 1, and "Zeta" after "No..." gives 3.
    EXPECT_EQ(sortedPosition(lines, QStringLiteral("2024_01_01__00_03.frc")), 1);
    EXPECT_EQ(sortedPosition(lines, QStringLiteral("Zeta.frc")), 3);
    EXPECT_EQ(sortedPosition(lines, QStringLiteral("0.frc")), 0);

    struct Case {
        int lines, top, height;
    };
    // The bottom edge stays at 449; 33 lines or more reach the largest size, 420.
    const Case cases[] = {{0, 420, 29}, {1, 408, 41}, {3, 384, 65}, {32, 36, 413}, {33, 29, 420}, {200, 29, 420}};
    // Height is 29 plus 12 per line. For example, 3 lines give 65 and top 449 - 65 = 384, while 33
    // lines would give 425 and are held at 420.
    for (const Case &c : cases) {
        const ListPlace p = enlargedPlace(c.lines);
        EXPECT_EQ(p.top, c.top) << c.lines;
        EXPECT_EQ(p.height, c.height) << c.lines;
        EXPECT_EQ(p.top + p.height, 449);
    }
}

TEST(CursorOverlay, LinesDrawnTwiceAreGoneAndThePictureIsNeverTouched)
{
    ChartImage chart;
    // The chart is filled and copied first so that the final comparison proves the overlay never
    // writes into it.
    chart.fillBox(0, 0, 604, 407, qRgb(10, 200, 30));
    const QImage before = chart.image();
    CursorOverlay o;
    const QRgb grey = qRgb(128, 128, 128);
    o.xorLine(50, 0, 50, 400, grey);
    o.xorLine(0, 100, 600, 100, grey);
    // A shown pixel is the chart colour XORed with the line colour, so each channel becomes, for
    // example, 10 ^ 128 = 138.
    EXPECT_EQ(o.shownPixel(chart, 50, 10), qRgb(10 ^ 128, 200 ^ 128, 30 ^ 128));
    EXPECT_EQ(o.shownPixel(chart, 50, 400), qRgb(10, 200, 30));    // without its end point
    EXPECT_EQ(o.shownPixel(chart, 50, 100), qRgb(10, 200, 30));    // where they cross they cancel
    EXPECT_EQ(o.shownPixel(chart, 600, 100), qRgb(10, 200, 30));
    // The returned picture covers only the rect, so its pixel (10, 5) is chart pixel (50, 5) on
    // the vertical line.
    EXPECT_EQ(o.shown(chart, QRect(40, 0, 20, 20)).pixel(10, 5), qRgb(10 ^ 128, 200 ^ 128, 30 ^ 128));
    EXPECT_EQ(chart.image(), before);
    // Drawing both lines again, in the other order, XORs every pixel back, since XOR does not
    // depend on order, so nothing stays stored.
    o.xorLine(0, 100, 600, 100, grey);
    o.xorLine(50, 0, 50, 400, grey);
    EXPECT_TRUE(o.isEmpty());
    EXPECT_EQ(o.shown(chart, chart.image().rect()), before);
    // A line wholly outside the picture stores nothing.
    o.xorLine(-5, 500, 700, 500, grey);   // outside the picture
    EXPECT_TRUE(o.isEmpty());
}
