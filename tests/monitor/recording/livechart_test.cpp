// The live chart on its picture: rows, colours, grid, state bars, set-point lines, minute marks,
// the shift past column 600, the notes, and the set-point arithmetic.
#include "livechart.h"

#include <gtest/gtest.h>

#include <set>

using namespace recording;
namespace colours = recording::livecolours;

namespace {

constexpr QRgb bg = ChartImage::background;

// The rows of column x that hold colour c.
std::set<int> rowsOf(const ChartImage &chart, int x, QRgb c)
{
    // Scans the whole height of one column, so a trace, a grid row and a bar that share a colour
    // are all collected.
    std::set<int> rows;
    for (int y = 0; y < chart.height(); ++y)
        if (chart.pixel(x, y) == c)
            rows.insert(y);
    return rows;
}

// A chart cleared with its grid, the traces starting on the rows of `seed`.
struct Fixture {
    // image is declared before live so that it is built first. live is bound to it, and swapping
    // the two members would hand live an unconstructed picture.
    ChartImage image;
    LiveChart live{image};

    explicit Fixture(const LiveSample &seed = {})
    {
        // reset and a grid from column 0 come first. The last rows are then set from the seed, so
        // a first sample equal to the seed draws flat segments on its own rows, and absent
        // temperatures start at row 0.
        live.reset();
        live.grid(0);
        live.lastmainy = seed.maintemp ? *temperatureRow(*seed.maintemp) : 0;
        live.lastextray = seed.extratemp ? *temperatureRow(*seed.extratemp) : 0;
        // These rows are dereferenced without a check, so every seed's pressure, heater, flow and
        // set point must map to a row.
        live.lastpressurey = *pressureRow(seed.pressure);
        live.lastheatery = *heaterRow(seed.heaterpercent);
        live.lastflowy = *flowRow(seed.flowpercent);
        live.lastsetpointy = *setpointRow(seed.graphsetpoint);
    }
    // One sample; returns the column it completed.
    int sample(const LiveSample &s)
    {
        // advance moves to the next column before drawing, so the first sample completes column 0,
        // as the tests expect.
        live.advance();
        live.draw(s);
        return live.plotcolumn - 1;
    }
};

} // namespace

TEST(LiveChartRows, EachTraceOnItsScaleHalvesToEven)
{
    // Each row is a fixed line minus a scaled value, with halves rounded to even. Temperature and
    // set point use 85 - t, so -0.5 gives 85.5 and then 86. Pressure uses 382 - 0.8 p, so 1.875
    // gives 380.5 and then 380. Heater uses 382 - 0.4 h, and flow uses 84 - 0.3 f, so 15 gives
    // 4.5, which rounds to 4, and row 80.
    const struct {
        const char *what;
        std::optional<qint16> row;
        int expected;
    } cases[] = {
        {"+50 C", temperatureRow(50), 35},
        {"0 C", temperatureRow(0), 85},
        {"-196 C", temperatureRow(-196), 281},
        {"-0.5 C", temperatureRow(-0.5), 86},
        {"+0.5 C", temperatureRow(0.5), 84},
        {"0 mbar", pressureRow(0), 382},
        {"50 mbar", pressureRow(50), 342},
        {"100 mbar", pressureRow(100), 302},
        {"0.625 mbar", pressureRow(0.625), 382},
        {"1.875 mbar", pressureRow(1.875), 380},
        {"heater 0 %", heaterRow(0), 382},
        {"heater 100 %", heaterRow(100), 342},
        {"heater 1.25 %", heaterRow(1.25), 382},
        {"heater 3.75 %", heaterRow(3.75), 380},
        {"flow 0 %", flowRow(0), 84},
        {"flow 100 %", flowRow(100), 54},
        {"flow 5 % (0.3 x 5 rounds to 2 first)", flowRow(5), 82},
        {"flow 15 %", flowRow(15), 80},
        {"set point -190", setpointRow(-190), 275},
        {"no set point", setpointRow(-500), 585},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.row) << c.what;
        EXPECT_EQ(*c.row, c.expected) << c.what;
    }
    // Rows beyond the qint16 range give no value: a set point of -32768 gives 85 + 32768 = 32853,
    // which is past 32767.
    EXPECT_FALSE(temperatureRow(40000));
    EXPECT_FALSE(pressureRow(1e6));
    EXPECT_FALSE(setpointRow(-32768));
}

TEST(LiveChart, EachTraceInItsColourOnItsRow)
{
    // The base rows are: -185 C gives 270, 20 C gives 65, 25 mbar gives 362, heater 40 % gives
    // 366, flow 60 % gives 66, and set point -190 gives 275.
    LiveSample base;
    base.maintemp = -185;
    base.extratemp = 20;
    base.pressure = 25;
    base.heaterpercent = 40;
    base.flowpercent = 60;
    base.graphsetpoint = -190;
    const struct {
        const char *what;
        void (*change)(LiveSample &);
        int row;
        QRgb colour;
    } cases[] = {
        {"main temperature", [](LiveSample &) {}, 270, colours::black},
        {"extra temperature", [](LiveSample &) {}, 65, colours::extra},
        {"pressure", [](LiveSample &) {}, 362, colours::pressure},
        {"heater, rough", [](LiveSample &) {}, 366, colours::blue},
        {"heater, fine", [](LiveSample &s) { s.fineheat = true; }, 366, colours::fineheat},
        {"flow", [](LiveSample &) {}, 66, colours::blue},
        {"set point", [](LiveSample &) {}, 275, colours::setpoint},
        // Drawn last of the traces, the heater at 100 % lies on the 50 mbar grid row.
        {"heater 100 %", [](LiveSample &s) { s.heaterpercent = 100; }, 342, colours::blue},
        {"flow 100 %", [](LiveSample &s) { s.flowpercent = 100; }, 54, colours::blue},
        {"-196 C", [](LiveSample &s) { s.maintemp = -196; }, 281, colours::black},
    };
    for (const auto &c : cases) {
        LiveSample s = base;
        c.change(s);
        // The fixture is seeded with the very sample that is drawn, so each trace runs flat on one
        // row from column 0.
        Fixture f(s);
        const int x = f.sample(s);
        EXPECT_EQ(x, 0) << c.what;
        EXPECT_EQ(f.image.pixel(x, c.row), c.colour) << c.what;
        // The segment leaves out its end point: the new column holds none of the traces.
        EXPECT_NE(f.image.pixel(x + 1, c.row), c.colour) << c.what;
    }
}

TEST(LiveChart, GridFromItsStartColumnToColumn599)
{
    ChartImage image;
    LiveChart live(image);
    // Temperature grid rows lie every 50 from 35 (+50 C) to 235, plus 281 for -196 C. Pressure
    // rows 302, 342 and 382 are 100, 50 and 0 mbar.
    live.grid(570);
    for (int row : {35, 85, 135, 185, 235, 281})
        EXPECT_EQ(rowsOf(image, 570, colours::temperatureGrid).count(row), 1u) << row;
    EXPECT_EQ(rowsOf(image, 599, colours::pressureGrid), (std::set<int>{302, 342, 382}));
    // Columns 569 and 600 stay background, because the grid runs only from its start column to
    // 599.
    EXPECT_EQ(image.pixel(569, 85), bg);
    EXPECT_EQ(image.pixel(600, 85), bg);
    EXPECT_EQ(rowsOf(image, 570, colours::temperatureGrid).size(), 6u);
}

TEST(LiveChart, StateBarsOneTwoOrThree)
{
    const struct {
        qint16 sleeping, pumping;
        std::set<int> bars;
        const char *caption;
        // The sleeping flag wins over pumping. Bars sit on every second row upwards from 390, and
        // the legend top is 5 above the highest bar, e.g. 386 gives 381.
        int top;
    } cases[] = {
        {1, 0, {390}, "sleep       -- ", 385},
        {1, 1, {390}, "sleep       -- ", 385},
        {0, 0, {388, 390}, "standby   -- ", 383},
        {0, 1, {386, 388, 390}, "pumping  -- ", 381},
    };
    for (const auto &c : cases) {
        LiveSample s;
        s.sleepingflag = c.sleeping;
        s.pumpingflag = c.pumping;
        Fixture f(s);
        const int x = f.sample(s);
        std::set<int> bars;
        // In black, the rows from 386 down hold only the bars, which leaves the other traces out.
        for (int y : rowsOf(f.image, x, colours::black))
            if (y >= 386)
                bars.insert(y);
        EXPECT_EQ(bars, c.bars) << c.caption;
        const Legend l = statuslegend(c.sleeping, c.pumping);
        EXPECT_EQ(l.caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(l.top, c.top);
    }
}

TEST(LiveChart, TheSetPointStepsAndRunsAheadToTheBoxEdge)
{
    LiveSample s;
    s.graphsetpoint = -190;   // row 275
    Fixture f(s);
    // Two samples complete columns 0 and 1, leaving plotcolumn at 2, so the line ahead starts at
    // column 4.
    f.sample(s);
    f.sample(s);
    EXPECT_EQ(f.live.plotcolumn, 2);
    // The line ahead from plotcolumn + 2 to the box's edge.
    EXPECT_EQ(f.image.pixel(4, 275), colours::setpoint);
    EXPECT_EQ(f.image.pixel(604, 275), colours::setpoint);

    s.graphsetpoint = -180;   // row 265
    // -180 maps to 85 + 180 = 265, ten rows above the old line.
    const int x = f.sample(s);
    EXPECT_EQ(x, 2);
    // The step from the old row towards the new one, over this column and the next; its end
    // point is left out.
    for (int y = 266; y <= 275; ++y)
        EXPECT_TRUE(f.image.pixel(2, y) == colours::setpoint || f.image.pixel(3, y) == colours::setpoint) << y;
    EXPECT_EQ(f.image.pixel(3, 265), bg);
    // Ahead, the old row is erased and the new one drawn from plotcolumn + 2; column 4 keeps
    // the old line ahead, which the next record stores.
    EXPECT_EQ(f.image.pixel(4, 275), colours::setpoint);
    EXPECT_EQ(f.image.pixel(5, 275), bg);
    EXPECT_EQ(f.image.pixel(604, 275), bg);
    EXPECT_EQ(f.image.pixel(4, 265), bg);
    EXPECT_EQ(f.image.pixel(5, 265), colours::setpoint);
    EXPECT_EQ(f.image.pixel(604, 265), colours::setpoint);
    EXPECT_EQ(f.live.lastsetpointy, 265);

    // Boost and autoflow lines only when their gates let them, from where they last ended.
    s.boostsetpoint = -150;
    // Only boostline is set, so the boost line is drawn at 85 + 150 = 235. The autoflow line,
    // which would be at 255, stays at its reset row 0.
    s.AutoFlsetpoint = -170;
    s.boostline = true;
    f.sample(s);
    EXPECT_EQ(f.live.lastboosty, 235);
    EXPECT_EQ(f.image.pixel(604, 235), colours::setpoint);
    EXPECT_EQ(f.live.lastautoflowy, 0);
    EXPECT_EQ(f.image.pixel(604, 255), bg);
}

TEST(LiveChart, AnUnplottedTemperatureKeepsItsLastRow)
{
    LiveSample s;
    s.maintemp = -100;   // row 185
    Fixture f(s);
    f.sample(s);
    // An absent temperature draws nothing in its column and keeps lastmainy, so the next segment
    // joins from that row.
    s.maintemp.reset();
    const int x = f.sample(s);
    EXPECT_TRUE(rowsOf(f.image, x, colours::black).count(185) == 0);
    EXPECT_EQ(f.live.lastmainy, 185);
    s.maintemp = -90;    // row 175: the segment starts from 185 in the column before
    const int y = f.sample(s);
    EXPECT_EQ(f.image.pixel(y, 185), colours::black);
    EXPECT_EQ(f.live.lastmainy, 175);
}

TEST(LiveChart, RecordingClearsTheNoteBandAroundThePlus50Row)
{
    LiveSample s;
    Fixture f(s);
    // A red block in the top-left corner shows which rows a recording sample clears.
    f.image.fillBox(0, 0, 10, 70, 0xffff0000);
    s.recording = true;
    f.sample(s);
    EXPECT_EQ(f.image.pixel(0, 4), 0xffff0000u);
    // Column 0 is cleared from row 5 to 53 except row 35, the +50 C row. Rows 4 and 54, and column
    // 1, keep the red.
    EXPECT_EQ(f.image.pixel(0, 5), bg);
    EXPECT_EQ(f.image.pixel(0, 34), bg);
    EXPECT_EQ(f.image.pixel(0, 35), 0xffff0000u);
    EXPECT_EQ(f.image.pixel(0, 36), bg);
    EXPECT_EQ(f.image.pixel(0, 53), bg);
    EXPECT_EQ(f.image.pixel(0, 54), 0xffff0000u);
    EXPECT_EQ(f.image.pixel(1, 20), 0xffff0000u);
}

TEST(LiveChart, MinuteMarkUnderTheNewestColumn)
{
    Fixture f;
    f.sample({});
    // After one sample plotcolumn is 1, so the mark lands in column 1 on rows 382 to 384, starting
    // at the 0 mbar row.
    f.live.minutemark();
    EXPECT_EQ(rowsOf(f.image, 1, colours::black), (std::set<int>{382, 383, 384}));
}

TEST(LiveChart, PastColumn600TheChartMoves30ColumnsLeft)
{
    Fixture f;
    // 600 advances fill the columns up to 600 without a shift. Each column gets a colour derived
    // from its number so that the shift can be traced.
    for (int i = 1; i <= 600; ++i) {
        EXPECT_FALSE(f.live.advance());
        // A mark of each column's own.
        f.image.setPixel(i, 100, qRgb(0, i / 3, i % 3));
    }
    f.image.setPixel(604, 100, 0xffff0000);
    EXPECT_EQ(f.live.plotcolumn, 600);
    // The 601st advance shifts the chart: plotcolumn drops by 30 to 570, and column c then holds
    // what column c + 30 held, e.g. the red mark at 604 shows at 574. Columns from 575 on are
    // cleared, and the grid is drawn again.
    EXPECT_TRUE(f.live.advance());
    EXPECT_EQ(f.live.plotcolumn, 570);
    for (int c = 0; c < 575; ++c)
        ASSERT_EQ(f.image.pixel(c, 100), c == 574 ? 0xffff0000 : c + 30 <= 600 ? qRgb(0, (c + 30) / 3, (c + 30) % 3) : bg) << c;
    for (int c = 575; c < 605; ++c)
        EXPECT_EQ(f.image.pixel(c, 100), bg) << c;
    EXPECT_EQ(f.image.pixel(0, 85), colours::temperatureGrid);
}

TEST(LiveChart, NotesPrintedAgainFor160Columns)
{
    ChartNotes notes;
    notes.clear();
    // The note is placed at column 1000, with its own text width as its extent.
    notes.add(QStringLiteral("XXXX"), 1000, 1000 + ChartImage::noteExtent(QStringLiteral("XXXX")));
    // printed builds a fresh chart. The current column is viewfirstrecord + plotcolumn, and the
    // note is searched for at chart column 1000 - viewfirstrecord, in the first text line from row
    // 5.
    const auto printed = [&](qint16 plotcolumn, qint32 viewfirstrecord) {
        ChartImage image;
        LiveChart live(image);
        live.plotcolumn = plotcolumn;
        live.printnotes(notes, viewfirstrecord);
        const int x = 1000 - viewfirstrecord;
        for (int y = 5; y < 5 + ChartImage::lineHeight(); ++y)
            for (int dx = 0; dx < 20; ++dx)
                if (image.pixel(x + dx, y) == colours::black)
                    return true;
        return false;
    };
    // Worked through: 600 + 559 = 1159, which is 159 columns after 1000 and still printed. 600 +
    // 560 = 1160 is not printed. With viewfirstrecord 570 the limit falls at plotcolumn 590.
    EXPECT_TRUE(printed(500, 600));    // column 1100: placed 100 columns ago
    EXPECT_TRUE(printed(559, 600));    // 159 columns ago
    EXPECT_FALSE(printed(560, 600));   // 160
    EXPECT_TRUE(printed(589, 570));    // the same column after a shift
    EXPECT_FALSE(printed(590, 570));
    // Free entries print nothing, whatever the columns.
    notes.clear();
    ChartImage image;
    const ChartImage empty;
    LiveChart live(image);
    live.plotcolumn = 100;
    live.printnotes(notes, -300);
    EXPECT_TRUE(image.image() == empty.image());
}

TEST(LiveChartSetpoints, WorkingModeTable)
{
    using S = SetpointSource;
    const struct {
        std::vector<qint16> modes;
        bool main, extra;
        S source;
    } rows[] = {
        {{2, 4, 11, 19}, true, false, S::MainPreset},   {{3}, false, true, S::ExtraPreset},
        {{5, 15, 16, 21}, true, true, S::MainPreset},   {{6, 8, 10, 17}, true, false, S::PumpSetpoint},
        {{12, 14, 18, 22}, true, true, S::PumpSetpoint}, {{0, 1, 7, 9, 13, 20, 23, 25, 255}, false, false, S::None},
    };
    // The last row lists the modes outside the other rows, including 255; they map to no set point
    // and neither trace.
    for (const auto &r : rows) {
        for (qint16 mode : r.modes) {
            const SetpointMode m = setpointmode(mode);
            EXPECT_EQ(m.plotmain, r.main) << mode;
            EXPECT_EQ(m.plotextra, r.extra) << mode;
            EXPECT_EQ(m.source, r.source) << mode;
        }
    }
}

TEST(LiveChartSetpoints, BoostAndAutoflowCounts)
{
    // 25 beyond the set point, then 1/5.35 of the distance left to 444.
    EXPECT_EQ(berekenboostsetpoint(100), qint16(185));   // 125 + 319 / 5.35 = 184.63
    EXPECT_EQ(berekenboostsetpoint(400), qint16(429));   // 425 + 19 / 5.35 = 428.55
    EXPECT_EQ(berekenboostsetpoint(418), qint16(443));   // 443 + 1 / 5.35 = 443.19
    EXPECT_EQ(berekenboostsetpoint(419), qint16(444));   // from 444 on only the 25
    EXPECT_EQ(berekenboostsetpoint(500), qint16(525));
    // 32742 + 25 = 32767 is the largest qint16, so one more has no value, as does 32760 + 10 for
    // autoflow.
    EXPECT_EQ(berekenboostsetpoint(32742), qint16(32767));
    EXPECT_FALSE(berekenboostsetpoint(32743));
    // Autoflow adds its offset to the set point: 300 - 12 = 288.
    EXPECT_EQ(berekenautoflowsetpoint(300, -12), qint16(288));
    EXPECT_FALSE(berekenautoflowsetpoint(32760, 10));
}

TEST(LiveChartSetpoints, LineGatesAndLegends)
{
    // In the cases shown, boost needs 763 or more with 0x200, and autoflow needs 860 or more with
    // its flag true and 0x40. Swapping the masks shows neither line.
    EXPECT_FALSE(boostlineshown(762, 0x200));
    EXPECT_TRUE(boostlineshown(763, 0x200));
    EXPECT_FALSE(boostlineshown(863, 0x40));
    EXPECT_FALSE(autoflowlineshown(859, true, 0x40));
    EXPECT_TRUE(autoflowlineshown(860, true, 0x40));
    EXPECT_FALSE(autoflowlineshown(860, false, 0x40));
    EXPECT_FALSE(autoflowlineshown(863, true, 0x200));

    const QString degree(QChar(0xb0));
    // Legend tops lie 10 rows above the line's row: -190 is row 275 with top 265, -50 is row 135
    // with top 125, and -500 is row 585 with top 575.
    EXPECT_EQ(setpointlegend(-190).caption, QStringLiteral("_ -190 setpoint"));
    EXPECT_EQ(setpointlegend(-190).top, 265);
    EXPECT_EQ(boostlegend(-50, degree).caption, QStringLiteral("_  boost setpoint -50") + degree + QStringLiteral("C"));
    EXPECT_EQ(boostlegend(-50, degree).top, 125);
    EXPECT_EQ(autoflowlegend(-175, degree).caption, QStringLiteral("_  autoflow setpoint -175") + degree + QStringLiteral("C"));
    // No set point lies far below the box.
    EXPECT_EQ(setpointlegend(-500).top, 575);
}
