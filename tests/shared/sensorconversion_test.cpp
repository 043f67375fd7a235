/*
 * Checks how ADC turns a Readings snapshot into a value in the asked unit, along with
 * circuitconstants, temperaturetocount and the rounding helpers. A Readings carries calibration
 * counts in ln2 and warm, one analog count per sensor, and set-point registers. Most tests start
 * from calibrated() or a bare Readings, change one count with withCount, and compare ADC's
 * optional QVariant against exact values and types. An empty result means the unit does not apply
 * to that sensor, while MemberError codes read through errorCode mark a bad sensor, a division by
 * zero, a bad argument or an overflow.
 */
#include "membererrors.h"
#include "sensorconversion.h"

#include "driverenums.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace sensorconversion;

namespace {

// A calibrated pump: vessel and main sensor both with ratio 1, the main sensor on the
// 5 V / 133 ohm divider.
Readings calibrated()
{
    Readings r;
    // Both arrays are indexed by calibration entry; the divider test further down shows that an
    // ln2 count above 110 selects the 5 V / 133 ohm divider, which 135 meets, and a warm-minus-ln2
    // span of 331 equals the gap between that divider's e and f (135 and 466).
    r.ln2 = {135, 0, 0, 135};
    r.warm = {470, 0, 0, 466};
    return r;
}

// Takes the Readings by value, so each case gets a fresh copy and calibrated() is never changed.
Readings withCount(Readings r, int sensor, qint16 count)
{
    r.analogcounts[sensor] = count;
    return r;
}

} // namespace

// Every value compares exactly: the figures must match the pump's tools to the last digit.
TEST(SensorConversion, CountsToEveryUnit)
{
    // desired is a unit code; expected carries its type as well as its value, because ADC answers
    // some units with a string, some with qint16 and others with a double.
    const struct {
        int sensor;
        qint16 count;
        int desired;
        QVariant expected;
    } cases[] = {
        {snVessel, 442, rsVolt, 2.16},
        {snVessel, 442, rsResistance, 99.79},
        {snVessel, 442, rsTemprature, QStringLiteral("-1")},
        {snVessel, 512, rsVolt, 2.502},
        {snVessel, 512, rsResistance, 131.41},
        {snVessel, 512, rsTemprature, QStringLiteral("80")},
        {snMain, 135, rsVolt, 0.66},
        {snMain, 135, rsResistance, 20.23},
        {snMain, 135, rsTemprature, QStringLiteral("-196")},
        {snMain, 135, rsTempratureF, QVariant::fromValue<qint16>(-321)},
        {snMain, 458, rsVolt, 2.239},
        {snMain, 458, rsResistance, 107.85},
        {snMain, 458, rsTemprature, QStringLiteral("20")},
        {snMain, 461, rsTemprature, QStringLiteral("23")},
        {snMain, 461, rsTempratureF, QVariant::fromValue<qint16>(73)},
        {snTMB, 200, rsVolt, 1.225},
        {snTMB, 200, rsResistance, 56.77},
        {snTMB, 200, rsTemprature, QStringLiteral("-109")},
        {snTMB, 300, rsVolt, 2.203},
        {snTMB, 300, rsResistance, QVariant::fromValue<qint16>(150)},
        {snTMB, 300, rsTemprature, QStringLiteral("> 125")},
        {snTMB, 300, rsTempratureF, QStringLiteral("> 250")},
        {snTMB, 0, rsTemprature, QStringLiteral("< -200")},
        {snTMB, 0, rsTempratureF, QStringLiteral("< -330")},
        {snPower, 770, rsVolt, 24.02},
        {snPower, 700, rsVolt, 19.3},
        {snPressure, 100, rsVolt, 0.489},
        {snPressure, 100, rskPa, 0.489 * 25 / 4.5},
        {snPressure, 100, rsMbar, 27.17},
        {snPressure, 100, rsPsi, 0.39},
        {snFlowgewenst, 100, rsMbar, 27.17},
        {snMain, 512, rsPercent, 50.0},
        {snMain, 64, rsPercent, 6.2},   // 6.25: the half goes to the even neighbour
        {snMain, 512, rsHex, QStringLiteral("200")},
        {snMain, 0, rsHex, QStringLiteral("0")},
        {snPressure, -2, rsHex, QStringLiteral("FFFE")},
        {snPresINT, 300, rsInt, QVariant::fromValue<qint16>(300)},
        {snExternAnalog, 1023, rsVolt, 5.0},
    };
    // The loop runs every row under one test, so the trace labels any failure with the row that
    // caused it.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "sensor " << c.sensor << " count " << c.count
                                        << " unit " << c.desired);
        const auto result = ADC(withCount(calibrated(), c.sensor, c.count), c.sensor, c.desired);
        ASSERT_TRUE(result.has_value());
        // QVariant equality compares numbers across types, so the type is checked separately;
        // otherwise a double 150 would pass for the qint16 150 given for an out-of-range
        // resistance.
        EXPECT_EQ(result->metaType(), c.expected.metaType());
        EXPECT_EQ(*result, c.expected) << result->toString().toStdString();
    }
}

TEST(SensorConversion, KiloPascalIsNotRounded)
{
    const auto kPa = ADC(withCount(calibrated(), snPressure, 100), snPressure, rskPa);
    ASSERT_TRUE(kPa.has_value());
    // The same 2.7166 the table builds as 0.489 * 25 / 4.5.
    EXPECT_NEAR(kPa->toDouble(), 2.7166666, 1e-6);
    // The mbar and psi results are cut to two places; kPa must keep the full quotient, and this
    // line catches a rounding added later.
    EXPECT_NE(kPa->toDouble(), 2.72);
}

// Set-point and compensation sensors read their registers, not the analog counts.
TEST(SensorConversion, SetPointSensorsReadTheRegisters)
{
    Readings r = calibrated();
    r.temPreset = 458;
    r.temComp = 135;
    // A count that would give a different voltage and temperature if ADC read it.
    r.analogcounts[snTempSetpoint] = 999;   // never looked at
    // Register 458 gives the same 2.239 V and 20 degrees as main-sensor count 458 in the table,
    // and 135 below gives the main sensor's 0.66 V and -196, so both registers go through the main
    // sensor's conversion.
    EXPECT_EQ(ADC(r, snTempSetpoint, rsVolt), QVariant(2.239));
    EXPECT_EQ(ADC(r, snTempSetpoint, rsTemprature), QVariant(QStringLiteral("20")));
    EXPECT_EQ(ADC(r, snExttempsetvalue, rsTemprature), QVariant(QStringLiteral("20")));
    EXPECT_EQ(ADC(r, snTEMcomp, rsVolt), QVariant(0.66));
    EXPECT_EQ(ADC(r, snTEMcomp, rsTemprature), QVariant(QStringLiteral("-196")));
}

// Unit codes 0, 11 and -1 are outside the known units and, like a unit the sensor lacks, return an
// empty optional rather than throwing.
TEST(SensorConversion, UnitsThatDoNotApplyGiveNothing)
{
    const struct {
        int sensor;
        int desired;
    } cases[] = {
        {snPressure, rsTemprature}, {snVessel, rsMbar},       {snTempSetpoint, rsResistance},
        {snPower, rsTempratureF},   {snMain, rskPa},          {snPresINT, rsPsi},
        {snMain, 0},                {snMain, 11},             {snMain, -1},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(ADC(calibrated(), c.sensor, c.desired).has_value())
            << "sensor " << c.sensor << " unit " << c.desired;
}

TEST(SensorConversion, SensorOutsideTheRangeIsAnErrorWhateverTheUnit)
{
    // Sensors -1 and 13 lie just outside the range; the error comes before any unit check, so even
    // units 0 and 99, which give nothing on a valid sensor, still raise WrongSensor.
    for (int sensor : {-1, 13})
        for (int desired : {int(rsInt), int(rsTemprature), 0, 99})
            EXPECT_EQ(errorCode([&] { ADC(calibrated(), sensor, desired); }), MemberError::WrongSensor);
    // The loop above has already shown that this call throws; this block only pins the text of the
    // error.
    try {
        ADC(calibrated(), 13, rsInt);
    } catch (const MemberError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("Wrong sensor request"));
    }
}

// A divider voltage equal to the supply has no resistance: the error reaches the caller.
TEST(SensorConversion, DividerAtTheSupplyIsADivisionByZero)
{
    for (int sensor : {snVessel, snMain}) {
        // Count 1023 is full scale, the divider voltage at the supply the comment above describes.
        const Readings r = withCount(calibrated(), sensor, 1023);
        EXPECT_EQ(errorCode([&] { ADC(r, sensor, rsResistance); }), MemberError::DivisionByZero);
        EXPECT_EQ(errorCode([&] { ADC(r, sensor, rsTemprature); }), MemberError::DivisionByZero);
        // Volts need no division by the remaining resistance, so errorCode reports 0: nothing
        // thrown.
        EXPECT_EQ(errorCode([&] { ADC(r, sensor, rsVolt); }), 0);
    }
}

TEST(SensorConversion, UncalibratedPumpStillGivesNumbers)
{
    // No calibration counts set at all; the conversion still falls back to a divider and returns
    // numbers instead of failing.
    Readings r;
    r.analogcounts[snMain] = 300;
    EXPECT_EQ(ADC(r, snMain, rsResistance), QVariant(64.91));
    EXPECT_EQ(ADC(r, snMain, rsTemprature), QVariant(QStringLiteral("-89")));
}

// Each pair of rows holds both ends of one band of ln2 counts: above 110, 61 to 110, 21 to 60, and
// 0 to 20, each with its own supply, divider resistance and e/f counts.
TEST(CircuitConstants, DividerChosenByTheLn2Count)
{
    const struct {
        qint16 ln2;
        double U, Rd;
        int e, f;
    } cases[] = {
        {1023, 5, 133, 135, 466},        {111, 5, 133, 135, 466},
        {110, 52.73, 2403.557, 90, 479}, {61, 52.73, 2403.557, 90, 479},
        {60, 10.6566, 1081.86, 39, 204}, {21, 10.6566, 1081.86, 39, 204},
        {20, 5, 131, 39, 204},           {0, 5, 131, 39, 204},
    };
    for (const auto &c : cases) {
        Readings r;
        r.ln2[reextra] = c.ln2;
        // warm equal to ln2 on every row, and every row expects ratio 1.0.
        r.warm[reextra] = c.ln2;
        const CircuitConstants cc = circuitconstants(r, reextra);
        EXPECT_EQ(cc.U, c.U) << c.ln2;
        EXPECT_EQ(cc.Rd, c.Rd) << c.ln2;
        EXPECT_EQ(cc.e, c.e) << c.ln2;
        EXPECT_EQ(cc.f, c.f) << c.ln2;
        EXPECT_EQ(cc.ratio, 1.0) << c.ln2;
    }
    Readings r;
    r.ln2[reMain] = 140;
    // A span of 662, twice the 331 between e and f on this divider, gives ratio 0.5.
    r.warm[reMain] = 140 + 662;
    EXPECT_DOUBLE_EQ(circuitconstants(r, reMain).ratio, 0.5);
}

TEST(TemperatureToCount, InvertsTheMainSensor)
{
    const Readings r = calibrated();
    // 20 and -196 degrees map back to the counts 458 and 135 that the table converts forward.
    EXPECT_EQ(temperaturetocount(r, 20), 458);
    EXPECT_EQ(temperaturetocount(r, -196), 135);
    EXPECT_EQ(temperaturetocount(r, 100), 522);
    // Round trip over the whole set-point range: the count reads back as the same degree
    // or its neighbour (a count step is larger than a degree at some temperatures).
    for (int t = -200; t <= 100; ++t) {
        const qint16 count = temperaturetocount(r, t);
        const int back = ADC(withCount(r, snMain, count), snMain, rsTemprature)->toString().toInt();
        EXPECT_LE(std::abs(back - t), 1) << t;
    }
    // The round trip accepts -200 to 100; 127 and -201 are refused with InvalidArgument rather
    // than clamped.
    EXPECT_EQ(errorCode([&] { temperaturetocount(r, 127); }), MemberError::InvalidArgument);
    EXPECT_EQ(errorCode([&] { temperaturetocount(r, -201); }), MemberError::InvalidArgument);
}

TEST(Rounding, HalvesGoToTheEvenNeighbour)
{
    // 0.125 and 0.375 sit exactly halfway in binary, so the even neighbour decides: 0.12 down,
    // 0.38 up.
    EXPECT_EQ(roundHalfEven(0.125, 2), 0.12);
    EXPECT_EQ(roundHalfEven(0.375, 2), 0.38);
    EXPECT_EQ(roundHalfEven(2.5, 0), 2.0);
    EXPECT_EQ(roundHalfEven(3.5, 0), 4.0);
    EXPECT_EQ(roundHalfEven(-2.5, 0), -2.0);
    EXPECT_EQ(toInt16(409.2), 409);
    // 184.5 lies halfway and goes to the even 184; -32768.4 rounds to -32768, which still fits.
    EXPECT_EQ(toInt16(184.5), 184);
    EXPECT_EQ(toInt16(-32768.4), -32768);
    // 32767.5 rounds to the even 32768 and -32768.6 to -32769, both outside qint16, so toInt16
    // throws Overflow instead of wrapping.
    EXPECT_EQ(errorCode([] { toInt16(32767.5); }), MemberError::Overflow);
    EXPECT_EQ(errorCode([] { toInt16(-32768.6); }), MemberError::Overflow);
}
