// The chart picture whose columns the recordings store.
#include "chartimage.h"

#include <QFontInfo>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

using namespace recording;

namespace {

constexpr QRgb red = 0xffff0000;

std::set<std::pair<int, int>> pixelsOf(const ChartImage &c, QRgb colour)
{
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.pixel(x, y) == colour)
                out.insert({x, y});
    return out;
}

} // namespace

TEST(ChartImage, IsTheGraphBoxOnAFixedBackground)
{
    ChartImage c;
    EXPECT_EQ(c.width(), 605);
    EXPECT_EQ(c.height(), 408);
    EXPECT_EQ(c.image().format(), QImage::Format_RGB32);
    EXPECT_EQ(pixelsOf(c, qRgb(240, 240, 240)).size(), 605u * 408u);
    c.setPixel(3, 4, red);
    c.setPixel(-1, 4, red);
    c.setPixel(605, 0, red);
    EXPECT_EQ(c.pixel(3, 4), red);
    EXPECT_EQ(c.pixel(700, 4), ChartImage::background);
    c.clear();
    EXPECT_EQ(c.pixel(3, 4), ChartImage::background);
}

TEST(ChartImage, LinesLeaveOutTheirEndPoint)
{
    using Points = std::set<std::pair<int, int>>;
    const struct {
        int x0, y0, x1, y1;
        Points drawn;
    } cases[] = {
        {0, 5, 3, 5, {{0, 5}, {1, 5}, {2, 5}}},
        {7, 9, 7, 6, {{7, 9}, {7, 8}, {7, 7}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {10, 10, 11, 14, {{10, 10}, {10, 11}, {11, 12}, {11, 13}}},
        {20, 20, 24, 21, {{20, 20}, {21, 20}, {22, 21}, {23, 21}}},
        {5, 5, 5, 5, {}},   // a point to itself draws nothing
        {1, 2, 2, 2, {{1, 2}}},
    };
    for (const auto &c : cases) {
        ChartImage img;
        img.line(c.x0, c.y0, c.x1, c.y1, red);
        EXPECT_EQ(pixelsOf(img, red), c.drawn) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
    // A line past the edge is cut: the set-point lines run on to column 620.
    ChartImage img;
    img.line(590, 100, 620, 100, red);
    EXPECT_EQ(pixelsOf(img, red).size(), 15u);
    EXPECT_EQ(img.pixel(604, 100), red);
}

TEST(ChartImage, BoxesAndColumns)
{
    ChartImage c;
    c.fillBox(12, 7, 10, 5, red);   // both corners included, in any order
    const auto box = pixelsOf(c, red);
    EXPECT_EQ(box.size(), 9u);
    EXPECT_TRUE(box.count({10, 5}) && box.count({12, 7}));
    c.fillBox(600, 400, 700, 500, red);
    EXPECT_EQ(c.pixel(604, 407), red);

    std::vector<qint32> col(401);
    for (int y = 0; y < 401; ++y)
        col[y] = ((y & 0xff) << 16) | 0x0000ff;   // 0x00BBGGRR: red, with blue y
    c.setStoredColumn(42, col);
    EXPECT_EQ(c.pixel(42, 3), qRgb(0xff, 0, 3));
    EXPECT_EQ(c.storedColumn(42, 401), col);
    const auto tall = c.storedColumn(42, 410);
    EXPECT_EQ(tall[409], 0x00f0f0f0);   // below the picture: the background
}

TEST(ChartImage, TextInTheChartFontWithoutBlending)
{
    const QFont &f = ChartImage::font();
    EXPECT_EQ(QFontInfo(f).family(), "DejaVu Sans");
    EXPECT_EQ(f.pixelSize(), ChartImage::fontPixelSize);

    EXPECT_EQ(ChartImage::textWidth(""), 0);
    const int w = ChartImage::textWidth("pump OFF");
    EXPECT_GT(w, 20);
    EXPECT_LT(w, 60);
    EXPECT_GT(ChartImage::textWidth("pump OFF pump OFF"), w);
    EXPECT_EQ(ChartImage::noteExtent("pump OFF"), w + 2);
    EXPECT_GE(ChartImage::lineHeight(), 10);
    EXPECT_LE(ChartImage::lineHeight(), 13);   // 18 readout lines fit rows 171..407

    ChartImage c;
    c.text(100, 50, "ALARM");
    const auto ink = pixelsOf(c, ChartImage::black);
    ASSERT_FALSE(ink.empty());
    // Only the text colour and the background: a stored column holds no blended colours.
    EXPECT_EQ(ink.size() + pixelsOf(c, ChartImage::background).size(), 605u * 408u);
    for (const auto &[x, y] : ink) {
        EXPECT_GE(x, 100);
        EXPECT_LT(x, 100 + ChartImage::textWidth("ALARM"));
        EXPECT_GE(y, 50);
        EXPECT_LT(y, 50 + ChartImage::lineHeight());
    }
}

TEST(ChartImage, EveryChangeMovesItsGenerationOn)
{
    // A box shows the picture again only when its generation moved on: a change that left it
    // would stay off the screen.
    const std::vector<std::pair<const char *, std::function<void(ChartImage &)>>> changes = {
        {"clear", [](ChartImage &c) { c.clear(); }},
        {"setPixel", [](ChartImage &c) { c.setPixel(1, 1, red); }},
        {"setStoredColumn", [](ChartImage &c) { c.setStoredColumn(2, {0x0000ff, 0x0000ff}); }},
        {"line", [](ChartImage &c) { c.line(0, 0, 5, 5, red); }},
        {"moveLeft", [](ChartImage &c) { c.moveLeft(3); }},
        {"fillBox", [](ChartImage &c) { c.fillBox(1, 1, 4, 4, red); }},
        {"text", [](ChartImage &c) { c.text(1, 1, QStringLiteral("8")); }},
    };
    ChartImage c(ChartImage::pidWidth, ChartImage::pidHeight, ChartImage::pidBackground);
    for (const auto &[name, change] : changes) {
        const quint64 before = c.generation();
        change(c);
        EXPECT_NE(c.generation(), before) << name;
    }
    // Reading leaves it; a copy carries it, and another picture never has it.
    const quint64 now = c.generation();
    (void)c.storedColumn(2, 4);
    (void)c.pixel(1, 1);
    EXPECT_EQ(c.generation(), now);
    const ChartImage copy = c;
    EXPECT_EQ(copy.generation(), now);
    ChartImage other(ChartImage::pidWidth, ChartImage::pidHeight, ChartImage::pidBackground);
    EXPECT_NE(other.generation(), now);
    c = other;
    EXPECT_EQ(c.generation(), other.generation());
}
