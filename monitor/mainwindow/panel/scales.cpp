/*
 * Converts pump pressures with the pressure-sensor height calibration, applies the dewar type to
 * the level picture and chooses the pressure bar display factor. setdewartype stores its scale
 * factor in live.dewarscale and moves the labels and lines of the picture from it.
 * setpressurescale turns shared pressure settings into a slider value and hands it to
 * Slider1_Click2, which stores live.pressurescale and then places the prepressure marks.
 */
#include "scales.h"

#include "levels.h"

#include "numbers.h"

#include "sharedstate.h"

#include <array>

namespace panel {

namespace {

constexpr double MbarPerCount = 0.542888;

struct Dewar {
    qint16 code;
    const char *caption;
    double height;   // cm
};

// Code 15 has no entry here, because setdewartype derives its height from the pump's calibration.
constexpr std::array<Dewar, 11> dewars = {{
    {0, "35 liter dewar", 52.6},
    {1, "50 liter dewar", 60.5},
    {2, "75 liter dewar", 68.5},
    {3, "90 liter dewar", 76.5},
    {4, "120 liter dewar", 86.5},
    {6, "60 liter dewar", 69},
    {7, "100 liter dewar", 98},
    {8, "25 liter dewar", 62},
    {9, "35 liter KDdewar", 65},
    {10, "60 liter KDdewar", 80},
    {11, "100 liter KDdewar", 98},
}};

} // namespace

float schaalbarplus(double p)
{
    const core::SharedState &st = core::shared();
    const qint16 hcal = st.calibrateform.pressensHcalibration;
    // Both calibration values must be nonzero. For example, p 100 with a live height calibration
    // of 110 over a stored 100 gives 110.
    if (hcal != 0 && st.pump.firmwareversioncopy >= 860)
        return float(p * st.live.pressensheightcal / hcal);
    return float(p);
}

float schaalbarmin(double p)
{
    const core::SharedState &st = core::shared();
    const qint16 cal = st.live.pressensheightcal;
    // This divides by the live value that schaalbarplus multiplies with, so 110 goes back to 100
    // under the same calibrations.
    if (cal != 0 && st.pump.firmwareversioncopy >= 860)
        return float(p * st.calibrateform.pressensHcalibration / cal);
    return float(p);
}

core::Status setdewartype(PanelModel &m)
{
    core::SharedState &st = core::shared();
    const qint16 type = st.pump.dewartype;
    QString caption;
    double height = 0;
    if (type == 15) {
        // The height in cm comes from the pump's dewar calibration: a value of 69 gives 69 / 1.38
        // + 18 = 68 cm.
        const core::Expected<qint32> h = clng(st.live.pumpdewarcal / 1.38 + 18);
        if (!h.ok())
            return h.error();
        height = *h;
        caption = st.pump.firmwareversion >= 862
                    ? QStringLiteral("Dewar  ") + QString::number(st.live.pumpdewarliters) + QStringLiteral(" liter ")
                          + QString::number(*h) + QStringLiteral(" cm")
                    : QStringLiteral("special dewar ") + QString::number(*h) + QStringLiteral("cm");
    } else {
        const auto it = std::find_if(dewars.begin(), dewars.end(), [&](const Dewar &d) { return d.code == type; });
        // An unknown type returns success and leaves the caption, scale and lines as they were.
        if (it == dewars.end())
            return {};
        caption = QLatin1String(it->caption);
        height = it->height;
    }
    if (height == 0)
        return core::Error::divisionByZero();
    // The 35 liter dewar's 52.6 cm is the reference and gives 1.0, while a 75 liter dewar gives
    // 52.6 / 68.5 ≈ 0.77.
    const double factor = 52.6 / height;
    m.setText(QStringLiteral("dewarlabel"), caption);
    st.live.dewarscale = factor;

    // A factor under 0.7 doubles the ruler steps: the 100 liter dewar's 0.54 labels 20 to 120 cm
    // instead of 10 to 60 cm.
    const int s = factor < 0.7 ? 2 : 1;
    for (int k = 1; k <= 6; ++k)
        m.setText(indexed("vollabel", k), QString::number(k * 10 * s) + QStringLiteral(" cm"));

    // This is the neck's vertical place in picture units; with factor 1 it is 18 / 52.6 * 3840 +
    // 2880 ≈ 4194, and the lines below are offset from it.
    const double n = st.live.dewarscale * 18 / 52.6 * 3840 + 2880;
    m.setY1(QStringLiteral("Line25"), n);
    m.setY1(QStringLiteral("Line53"), n);
    for (int i : {10, 11}) {
        m.setY2(indexed("Line54", i), n);
        m.setY1(indexed("Line54", i), n + 960);
    }
    // This picture's walls follow the neck: outer sides and neck, inner sides.
    for (int i : {0, 1})
        m.setY1(indexed("dewarwall", i), n + 240);
    for (int i : {3, 4})
        m.setY2(indexed("dewarwall", i), n - 820);
    for (int i : {5, 6})
        m.setY1(indexed("dewarwall", i), n + 960);
    m.setY1(indexed("Line4", 0), n + 240);
    m.setY2(indexed("Line4", 0), n - 820);
    m.setY2(indexed("Line4", 1), n + 240);
    m.setY1(indexed("Line4", 1), n - 820);

    // The distance between ruler marks is 726 for the 35 liter dewar and about 779 for the 100
    // liter one, where the doubled step makes up for the smaller factor.
    const double step = 726 * factor * s;
    static const char *const ticks[] = {"Line43", "Line19", "Line44", "Line18", "Line63(0)", "Line63(1)"};
    for (int k = 1; k <= 6; ++k) {
        m.setTop(indexed("vollabel", k), k * step + 90);
        m.setY1(QLatin1String(ticks[k - 1]), k * step + 180);
        m.setY2(QLatin1String(ticks[k - 1]), k * step + 180);
    }
    return {};
}

core::Status setpressurescale(PanelModel &m, qint16 &flow)
{
    const core::SharedState &st = core::shared();
    if (flow < 10)
        flow = 10;
    double v = st.frmPump.vdrukmbar;
    if (v == 0)
        v = 31;
    double sum = 10 + flow + v + MbarPerCount * st.frmPump.OpvoerhoogteOffset;
    // The cool-down boost only adds for option values of 512 or more. Older firmware takes it from
    // a label's text, with non-numeric text counting as 0; newer firmware scales the boost counts
    // like any pump pressure.
    if (st.live.pumpoptionbits >= 512) {
        if (st.pump.firmwareversion < 860) {
            sum += numeric(st.calibrateform.cooldownlabel).value_or(0);
        } else {
            const core::Expected<qint32> boost = clng(schaalbarplus(MbarPerCount * st.live.boostcounts.toDouble()));
            if (!boost.ok())
                return boost.error();
            sum += *boost;
        }
    }
    if (sum == 0)
        return core::Error::divisionByZero();
    // For example, flow 10, prepressure 31 and no offset or boost give 3000 / 51 ≈ 59, which is
    // capped to 40; flow 200 gives 3000 / 241 ≈ 12.
    const core::Expected<qint32> n = clng(3000 / sum);
    if (!n.ok())
        return n.error();
    return Slider1_Click2(m, std::min(*n, 40));
}

core::Status Slider1_Click2(PanelModel &m, qint32 newslidervalue)
{
    const QString slider = QStringLiteral("Slider1");
    // A value outside the slider's range is refused before anything changes.
    if (newslidervalue < m.min(slider) || newslidervalue > m.max(slider))
        return core::Error::invalidArgument();
    m.setValue(slider, newslidervalue);
    core::shared().live.pressurescale = m.value(slider) / 10;
    // The marks the scale places follow it (whichever of the pump's values came first).
    return placeprepressure(m);
}

} // namespace panel
