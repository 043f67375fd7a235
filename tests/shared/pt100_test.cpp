/*
 * Checks the stored Pt100 table in three ways: entry by entry against a typed listing, for strict
 * rise, and for its departures from the IEC 60751 curve. It also checks the lookup from ohms back
 * to degrees. listing() and the two hundredths helpers feed the table tests. The lookup tests
 * check temperatureText for the texts at the edges and degreesForResistance for the bisection.
 * Differences are taken in whole hundredths of an ohm, so that the floating-point values compare
 * as integers.
 */
#include "pt100.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

// The table as the pump's calibration sheet lists it: first degree of each row, ten values.
const std::map<int, std::vector<double>> &listing()
{
    // The rows start at -200 and go up in tens to 110, with ten values each, and the last row
    // stops after 126. That gives 32 × 10 + 7 = 327 entries, covering -200 to 126 °C.
    static const std::map<int, std::vector<double>> rows = {
        {-200, {18.49, 18.93, 19.36, 19.79, 20.22, 20.65, 21.08, 21.51, 21.94, 22.37}},
        {-190, {22.80, 23.23, 23.66, 24.09, 24.52, 24.94, 25.37, 25.80, 26.23, 26.65}},
        {-180, {27.08, 27.50, 27.93, 28.35, 28.78, 29.20, 29.63, 30.05, 30.47, 30.90}},
        {-170, {31.32, 31.74, 32.16, 32.59, 33.01, 33.43, 33.85, 34.27, 34.69, 35.11}},
        {-160, {35.53, 35.95, 36.37, 36.79, 37.21, 37.63, 38.04, 38.46, 38.88, 39.30}},
        {-150, {39.71, 40.13, 40.55, 40.96, 41.38, 41.79, 42.21, 42.63, 43.04, 43.45}},
        {-140, {43.87, 44.28, 44.70, 45.11, 45.52, 45.94, 46.35, 46.76, 47.18, 47.59}},
        {-130, {48.00, 48.41, 48.82, 49.23, 49.64, 50.06, 50.47, 50.88, 51.29, 51.70}},
        {-120, {52.11, 52.52, 52.92, 53.33, 53.74, 54.15, 54.56, 54.97, 55.38, 55.78}},
        {-110, {56.19, 56.60, 57.00, 57.41, 57.82, 58.22, 58.63, 59.04, 59.44, 59.85}},
        {-100, {60.25, 60.66, 61.06, 61.47, 61.87, 62.28, 62.68, 63.09, 63.49, 63.90}},
        {-90, {64.30, 64.70, 65.11, 65.51, 65.91, 66.31, 66.72, 67.12, 67.52, 67.92}},
        {-80, {68.33, 68.73, 69.13, 69.53, 69.93, 70.33, 70.73, 71.13, 71.53, 71.93}},
        {-70, {72.33, 72.73, 73.13, 73.53, 73.93, 74.33, 74.73, 75.13, 75.53, 75.93}},
        {-60, {76.33, 76.73, 77.13, 77.52, 77.92, 78.32, 78.72, 79.11, 79.51, 79.91}},
        {-50, {80.31, 80.70, 81.10, 81.50, 81.89, 82.29, 82.69, 83.08, 83.48, 83.88}},
        {-40, {84.27, 84.67, 85.06, 85.46, 85.85, 86.25, 86.64, 87.04, 87.43, 87.83}},
        {-30, {88.22, 88.62, 89.01, 89.40, 89.80, 90.19, 90.59, 90.98, 91.37, 91.77}},
        {-20, {92.16, 92.55, 92.95, 93.34, 93.73, 94.12, 94.52, 94.91, 95.30, 95.69}},
        {-10, {96.09, 96.48, 96.87, 97.26, 97.65, 98.04, 98.44, 98.83, 99.22, 99.61}},
        {0, {100.00, 100.39, 100.78, 101.17, 101.56, 101.95, 102.34, 102.73, 103.12, 103.51}},
        {10, {103.90, 104.29, 104.68, 105.07, 105.46, 105.85, 106.24, 106.63, 107.02, 107.40}},
        {20, {107.79, 108.18, 108.57, 108.96, 109.35, 109.73, 110.12, 110.51, 110.90, 111.28}},
        {30, {111.67, 112.06, 112.45, 112.83, 113.22, 113.61, 113.99, 114.38, 114.77, 115.15}},
        {40, {115.54, 115.93, 116.31, 116.70, 117.08, 117.47, 117.85, 118.24, 118.62, 119.01}},
        {50, {119.40, 119.79, 120.18, 120.57, 120.96, 121.35, 121.74, 122.13, 122.51, 122.90}},
        {60, {123.29, 123.68, 124.07, 124.46, 124.85, 125.23, 125.62, 126.01, 126.40, 126.78}},
        {70, {127.17, 127.56, 127.94, 128.33, 128.72, 129.11, 129.49, 129.88, 130.26, 130.65}},
        {80, {131.03, 131.42, 131.81, 132.19, 132.58, 132.96, 133.35, 133.73, 134.12, 134.50}},
        {90, {134.89, 135.27, 135.65, 136.03, 136.42, 136.80, 137.18, 137.56, 137.94, 138.32}},
        {100, {138.70, 139.11, 139.49, 139.88, 140.26, 140.65, 141.03, 141.42, 141.81, 142.19}},
        {110, {142.58, 142.96, 143.35, 143.73, 144.12, 144.50, 144.89, 145.27, 145.65, 146.03}},
        {120, {146.42, 146.80, 147.18, 147.56, 147.94, 148.32, 148.66}},
    };
    // A function-local static, so the map is built on the first call and shared by every later
    // one.
    return rows;
}

// IEC 60751 (Callendar-Van Dusen, R0 = 100) in hundredths of an ohm.
long standardHundredths(int t)
{
    // The C term applies only below zero, as the standard curve has it. Worked: at t = -200 the
    // quadratic gives 19.524 and the C term takes off 1.004, leaving 18.520 ohm, which is 1852
    // hundredths. The listing's 18.49 is 1849, a departure of -3, the lowest the first band
    // allows.
    const double A = 3.9083e-3, B = -5.775e-7, C = -4.183e-12;
    double r = 100 * (1 + A * t + B * t * t);
    if (t < 0)
        r += 100 * C * (t - 100) * std::pow(t, 3);
    // Rounding to whole hundredths lets the standard be compared with the listing's two decimals
    // without floating-point noise.
    return std::lround(r * 100);
}

// Rounds the stored value the same way as standardHundredths, so each difference is an exact whole
// number.
long storedHundredths(int t)
{
    return std::lround(pt100::pt100table(t) * 100);
}

} // namespace

TEST(Pt100Table, MatchesTheListingEntryForEntry)
{
    int entries = 0;
    for (const auto &[first, values] : listing()) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int t = first + static_cast<int>(i);
            // The comparison is exact, so the table must return the same double as the listed
            // literal.
            EXPECT_EQ(pt100::pt100table(t), values[i]) << "at " << t << " °C";
            ++entries;
        }
    }
    // The count of listed entries must equal the declared size, and table() must hold exactly the
    // 327 entries the listing has.
    EXPECT_EQ(entries, pt100::TableSize);
    EXPECT_EQ(pt100::table().size(), 327u);
}

TEST(Pt100Table, RisesStrictly)
{
    // Each neighbour pair must rise strictly, which a bisection over the table needs to find one
    // degree per value.
    for (int t = pt100::LowestDegree; t < pt100::HighestDegree; ++t)
        EXPECT_LT(pt100::pt100table(t), pt100::pt100table(t + 1)) << "at " << t << " °C";
}

// The stored table keeps the calibration's departures from the standard curve; any other
// difference is a typing error.
TEST(Pt100Table, DepartsFromTheStandardOnlyWhereTheCalibrationDoes)
{
    // Band from -200 to -96 °C: 105 degrees, each from 0 to 3 hundredths below the standard, with
    // exactly 78 of them below.
    int lowRowsBelow = 0;
    for (int t = -200; t <= -96; ++t) {
        const long d = storedHundredths(t) - standardHundredths(t);
        EXPECT_TRUE(d >= -3 && d <= 0) << t << " °C differs by " << d;
        lowRowsBelow += d < 0;
    }
    EXPECT_EQ(lowRowsBelow, 78);

    // Band from -95 to 50 °C: equal to the standard except at these six degrees, each off by one
    // hundredth.
    const std::map<int, long> exceptions = {{-58, 1}, {-41, 1}, {29, -1}, {36, -1}, {46, -1}, {48, -1}};
    for (int t = -95; t <= 50; ++t) {
        const auto it = exceptions.find(t);
        EXPECT_EQ(storedHundredths(t) - standardHundredths(t), it == exceptions.end() ? 0 : it->second)
            << "at " << t << " °C";
    }

    // Band from 51 to 126 °C: stored higher by 1 to 37 hundredths. Worked at 100: the standard is
    // 138.5055, so 13851, and the stored 138.70 is 13870, a departure of 19.
    for (int t = 51; t <= 126; ++t) {
        const long d = storedHundredths(t) - standardHundredths(t);
        EXPECT_TRUE(d >= 1 && d <= 37) << t << " °C differs by " << d;
    }
    // These pin the band's shape: it starts at 1, reaches 37 at 124 and 125, and falls back to 33
    // at the top entry.
    EXPECT_EQ(storedHundredths(51) - standardHundredths(51), 1);
    EXPECT_EQ(storedHundredths(124) - standardHundredths(124), 37);
    EXPECT_EQ(storedHundredths(125) - standardHundredths(125), 37);
    EXPECT_EQ(storedHundredths(126) - standardHundredths(126), 33);
}

// A value equal to an entry gives that entry's degree, and a value between two entries gives the
// lower one. Below the -200 entry gives "< -200". Above the +125 entry gives "> 125", up to and
// past the +126 entry, since 126 only closes the last interval.
TEST(Pt100Lookup, TextsAtTheEdgesAndBetweenEntries)
{
    const struct {
        double ohms;
        const char *text;
    } cases[] = {
        {148.32, "125"},     // equal to the +125 entry
        {148.33, "> 125"},   // the +126 entry is only an upper edge
        {148.66, "> 125"},
        {18.48, "< -200"},
        {18.49, "-200"},
        {100.00, "0"},
        {46.76, "-133"},     // an entry belongs to its own degree
        {47.17, "-133"},
        {46.75, "-134"},
        {20.23, "-196"},
        {107.85, "20"},
        {-5.0, "< -200"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pt100::temperatureText(c.ohms), QString::fromUtf8(c.text)) << c.ohms;
}

// The bisection must find the same degree as a plain walk through the table: for every entry
// and for points inside every interval.
TEST(Pt100Lookup, BisectionAgreesWithALinearWalkEverywhere)
{
    // For each degree t, three points must all give t: the entry itself, the midpoint to the next
    // entry, and the largest double below the next entry. So each interval [table(t), table(t+1))
    // belongs to t; for -133 that is 46.76, 46.97 and just under 47.18.
    for (int t = pt100::LowestDegree; t <= pt100::HighestResult; ++t) {
        const double low = pt100::pt100table(t);
        const double next = pt100::pt100table(t + 1);
        std::vector<double> points = {low};
        if (t < pt100::HighestResult)   // above the +125 entry lies outside the table
            points.insert(points.end(), {(low + next) / 2, std::nextafter(next, 0.0)});
        for (double ohms : points) {
            const auto found = pt100::degreesForResistance(ohms);
            ASSERT_TRUE(found.has_value()) << ohms;
            EXPECT_EQ(*found, t) << ohms;
        }
    }
}

TEST(Pt100Lookup, NotANumberIsOutsideTheTable)
{
    // NaN compares false with every entry, and it must come out as no degree rather than as either
    // edge.
    EXPECT_FALSE(pt100::degreesForResistance(std::numeric_limits<double>::quiet_NaN()).has_value());
}
