// Sensor conversions of the monitor, against the driver's own conversion of the same counts.
#include "conversions.h"
#include "corefixture.h"

#include "driverenums.h"
#include "membererror.h"
#include "sensorconversion.h"

#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;

class Conversions : public CoreTest {
protected:
    void calibrate(int sensor, int ln2, int warm)
    {
        state().calibration.ln2[std::size_t(sensor)] = qint16(ln2);
        state().calibration.warm[std::size_t(sensor)] = qint16(warm);
    }
    // The driver's image with the same calibration and one count on a sensor.
    sensorconversion::Readings driverImage(int sensor, int count)
    {
        sensorconversion::Readings r;
        for (int row = 0; row < 4; ++row) {
            r.ln2[std::size_t(row)] = state().calibration.ln2[std::size_t(row)];
            r.warm[std::size_t(row)] = state().calibration.warm[std::size_t(row)];
        }
        r.analogcounts[std::size_t(sensor)] = qint16(count);
        return r;
    }
    // The driver's ohms and text, or nothing when it divides by zero.
    std::optional<std::pair<double, QString>> driverOhms(int sensor, int count)
    {
        try {
            const auto r = driverImage(sensor, count);
            return std::make_pair(sensorconversion::ADC(r, sensor, rsResistance)->toDouble(),
                                  sensorconversion::ADC(r, sensor, rsTemprature)->toString());
        } catch (const MemberError &) {
            return std::nullopt;
        }
    }
};

TEST_F(Conversions, VoltsRoundedToThreeDecimals)
{
    EXPECT_DOUBLE_EQ(core::adctovolt(0, 1023), 5.0);
    EXPECT_DOUBLE_EQ(core::adctovolt(7, 512), 2.502);
    EXPECT_DOUBLE_EQ(core::adctovolt(0, 0), 0.0);
}

// Every count on every sensor over a table of calibrations: the monitor's ohms and degrees
// equal the driver's, except on the main sensor with an LN2 count of 111 to 120, where the
// monitor keeps the 52.73 V divider.
TEST_F(Conversions, AgreeWithTheDriverExceptTheMainSensorFrom111To120)
{
    const std::pair<int, int> calibrations[] = {
        {0, 0},     {135, 470}, {135, 466}, {20, 204},  {21, 204},  {60, 479},  {61, 479}, {90, 479},
        {110, 466}, {111, 466}, {115, 446}, {120, 466}, {121, 466}, {140, 430}, {300, 300}, {15, 15},
    };
    int differing = 0;
    for (auto [ln2, warm] : calibrations) {
        for (int sensor : {0, 2, 3}) {
            calibrate(sensor, ln2, warm);
            const bool mainDiffers = sensor == 3 && ln2 >= 111 && ln2 <= 120;
            for (int count = 0; count <= 1023; ++count) {
                const auto monitorOhms = core::adctoresistance(sensor, qint16(count));
                const auto monitorText = core::adctotemperature(sensor, qint16(count));
                const auto driver = driverOhms(sensor, count);
                ASSERT_EQ(monitorOhms.ok(), driver.has_value()) << sensor << " " << ln2 << " " << count;
                if (!driver)
                    continue;
                if (mainDiffers) {
                    differing += *monitorOhms != driver->first;
                    continue;
                }
                ASSERT_EQ(*monitorOhms, driver->first) << "sensor " << sensor << " ln2 " << ln2 << " count " << count;
                ASSERT_EQ(*monitorText, driver->second) << "sensor " << sensor << " ln2 " << ln2 << " count " << count;
            }
        }
    }
    EXPECT_GT(differing, 0);
}

TEST_F(Conversions, MainSensorBetween111And120KeepsTheSecondDivider)
{
    calibrate(3, 115, 446);
    EXPECT_DOUBLE_EQ(core::adctoresistance(3, 458).valueOr(0), 115.15);
    EXPECT_EQ(core::adctotemperature(3, 458).valueOr({}), QStringLiteral("39"));
    const auto driver = driverOhms(3, 458);
    ASSERT_TRUE(driver);
    EXPECT_DOUBLE_EQ(driver->first, 116.70);
    EXPECT_EQ(driver->second, QStringLiteral("43"));
}

TEST_F(Conversions, DividerChosenAtTheMonitorsBounds)
{
    // Variant A anchors 135 at the LN2 count: with a ratio of 1, the LN2 count itself gives the
    // anchor's resistance. Variant B anchors 90.
    struct Case {
        int sensor, ln2;
        bool variantA;
    };
    const Case cases[] = {{2, 111, true}, {2, 110, false}, {3, 121, true}, {3, 120, false}};
    for (const Case &c : cases) {
        calibrate(c.sensor, c.ln2, c.ln2);
        const auto cc = sensorconversion::dividerconstants(c.ln2, c.ln2, c.variantA ? 0 : 1000);
        const double expected = sensorconversion::roundHalfEven(
            sensorconversion::dividerresistance(core::adctovolt(0, qint16(c.ln2)), float(cc.U), float(cc.Rd), cc.e, 1,
                                                c.ln2),
            2);
        EXPECT_DOUBLE_EQ(core::adctoresistance(c.sensor, qint16(c.ln2)).valueOr(0), expected)
            << "sensor " << c.sensor << " ln2 " << c.ln2;
    }
}

TEST_F(Conversions, LowCalibrationZeroesTheTemperaturePresetSlider)
{
    int zeroed = 0;
    QObject::connect(&state().events, &core::CoreEvents::temppresetsliderToZero, [&] { ++zeroed; });
    calibrate(3, 20, 204);
    calibrate(2, 21, 204);
    calibrate(0, 10, 10);
    core::adctoresistance(3, 100);
    core::adctotemperature(3, 200);
    EXPECT_EQ(zeroed, 2);   // at every conversion of that sensor
    core::adctoresistance(2, 100);
    core::adctoresistance(0, 100);
    EXPECT_EQ(zeroed, 2);   // not for a sensor above 20, nor for the vessel
}

TEST_F(Conversions, DegreesBySelector)
{
    calibrate(0, 135, 470);
    calibrate(3, 135, 466);
    calibrate(2, 135, 466);
    // Vessel count 442 reads -1 degree; main count 458 reads 20.
    EXPECT_EQ(core::adctodegrees(442, 10).valueOr({}), std::optional<double>(-1));
    EXPECT_EQ(core::adctodegrees(458, 3).valueOr({}), std::optional<double>(20));
    EXPECT_EQ(core::adctodegrees(458, 2).valueOr({}), std::optional<double>(20));
    EXPECT_EQ(core::adctodegrees(135, 3).valueOr({}), std::optional<double>(-196));
    for (qint16 selector : {0, 1, 4, 11}) {
        const auto v = core::adctodegrees(458, selector);
        ASSERT_TRUE(v.ok());
        EXPECT_FALSE(v->has_value()) << selector;
    }
    // Outside the table: no value, not 0 degrees.
    EXPECT_EQ(core::adctotemperature(3, 1000).valueOr({}), QStringLiteral("> 125"));
    EXPECT_EQ(core::adctotemperature(3, 0).valueOr({}), QStringLiteral("< -200"));
    for (qint16 count : {0, 1000}) {
        const auto v = core::adctodegrees(count, 3);
        ASSERT_TRUE(v.ok());
        EXPECT_FALSE(v->has_value()) << count;
    }
}

TEST_F(Conversions, ErrorsReachTheCaller)
{
    // The vessel divider at its supply: 5 V with the LN2 count at the anchor.
    calibrate(0, 135, 135);
    const auto zero = core::adctoresistance(0, 1023);
    ASSERT_FALSE(zero.ok());
    EXPECT_EQ(zero.error().number, core::Error::DivisionByZero);
    EXPECT_FALSE(core::adctotemperature(0, 1023).ok());
    EXPECT_FALSE(core::adctodegrees(1023, 10).ok());
    // Only sensors 0, 2 and 3 convert.
    for (qint32 sensor : {1, 4, -1, 12})
        EXPECT_EQ(core::adctoresistance(sensor, 300).error().number, core::Error::InvalidArgument) << sensor;
}

TEST_F(Conversions, ColoursAsTheWindowSystemKeepsThem)
{
    core::initdisplaytables();
    const core::DisplayState &d = state().display;
    EXPECT_EQ(core::toQColor(d.colourred), QColor(255, 0, 0));
    EXPECT_EQ(core::toQColor(d.colourgreen), QColor(0, 255, 0));
    EXPECT_EQ(core::toQColor(d.colouryellow), QColor(255, 255, 0));
    EXPECT_EQ(core::toQColor(d.colourgrey), QColor(192, 192, 192));
    EXPECT_EQ(core::toQColor(d.colourlightred), QColor(255, 128, 128));
    EXPECT_EQ(core::rgb(255, 122, 122), 0x7A7AFFu);
}

} // namespace
