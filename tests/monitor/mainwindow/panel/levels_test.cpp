// The preset table on the main window: markers, prepressure, feeding height and dewar level.
#include "levels.h"
#include "paneltest.h"

#include <gtest/gtest.h>

namespace {

using paneltest::PanelTest;
using namespace panel;

// Fixture for the preset table's tests; every test here reads and sets the panel through the `m`
// and `state()` that `PanelTest` provides.
class Levels : public PanelTest {
protected:
    // Wraps the value in a local QVariant, so a caller never sees how `Preset` rewrites it;
    // `ValueIsReplacedByItsWholeNumber` calls `Preset` directly for that.
    core::Status preset(int row, int column, double value)
    {
        QVariant v = value;
        return Preset(m, v, row, column);
    }
};

// Rows 2 and 3 place the pair of markers beside the main bars. Row 0, row 1 and rows 4 and 5 place
// the service display's markers.
TEST_F(Levels, MarkersBesideTheBars)
{
    // BarMain: 82..517 at top 2580, 2460 high; markers 195 high.
    struct Case {
        // Row picks the bar and column picks which of its two markers moves.
        int row, column;
        double value;
        const char *marker;
        // Expected top: the bar's bottom (2580 + 2460) less the scaled value and half the marker
        // (195 / 2 = 97.5). A value inside 82..517 is lifted a further 40. One out of range is
        // clamped to an end without the 40.
        double top;
    } cases[] = {
        {3, 0, 82, "lblSens2PresC", 2580 + 2460 - 97.5 - 40},    // at Min: bottom end, 40 higher
        {3, 1, 81, "lblSens2PresW", 2580 + 2460 - 97.5},         // below Min: bottom end
        {3, 0, 518, "lblSens2PresC", 2580 - 97.5},               // above Max: top end
        {3, 0, 517, "lblSens2PresC", 2580 - 97.5 - 40},
        {3, 1, 299.5, "lblSens2PresW", 2580 + 2460 - 218 * 2460 / 435.0 - 97.5 - 40},   // 300
        {2, 0, 82, "lblSens1PresC", 1680 + 2460 - 97.5 - 40},
        {2, 1, 600, "lblSens1PresW", 1680 - 97.5},
    };
    // Cases run in order on one panel, so each marker keeps the previous case's place until it is
    // set again.
    for (const Case &c : cases) {
        // Labels a failure with the case's value, since several cases share a marker.
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(preset(c.row, c.column, c.value).ok());
        EXPECT_DOUBLE_EQ(m.top(QLatin1String(c.marker)), c.top);
    }

    // The service display's markers (its own units), without the 40.
    const core::ServiceState &s = state().service;
    // The service bar's top is 256 and it is 184 high, with half a marker of 6.5. 184.5 lands on
    // the bottom end.
    ASSERT_TRUE(preset(0, 0, 184.5).ok());
    EXPECT_DOUBLE_EQ(s.lblVessPresC, 256 + 184 - 6.5);
    // 700 is clamped to the service bar's top end.
    ASSERT_TRUE(preset(0, 1, 700).ok());
    EXPECT_DOUBLE_EQ(s.lblVessPresW, 256 - 6.5);
    ASSERT_TRUE(preset(4, 0, 420.25).ok());   // rounded to 420 first
    // With the range 184.5..656: (420 - 184.5) * 184 / (656 - 184.5) ≈ 91.9. The marker's top is
    // then 440 - 91.9 - 6.5 ≈ 341.6.
    EXPECT_DOUBLE_EQ(s.lblVessPresHotC, 256 + 184 - (420 - 184.5) * 184 / (656 - 184.5) - 6.5);
    ASSERT_TRUE(preset(5, 1, 123).ok());
    // The TMB bar's top is 56 and it is 160 high; 123 puts its marker at the bottom end.
    EXPECT_DOUBLE_EQ(s.lblTMBcoldW, 56 + 160 - 6.5);
    // The TMB row puts both markers 20 above the bar's bottom for any value.
    for (double v : {0.0, 200.0, 5000.0}) {
        ASSERT_TRUE(preset(1, 0, v).ok());
        ASSERT_TRUE(preset(1, 1, v).ok());
        // Whole-number comparison: the fixed place 56 + 160 - 20 = 196 does not depend on v.
        EXPECT_EQ(s.lblTMBhotC, 56 + 160 - 20);
        EXPECT_EQ(s.lblTMBhotW, 56 + 160 - 20);
    }
}

TEST_F(Levels, ValueIsReplacedByItsWholeNumber)
{
    QVariant v = 12.5;
    // Row 6, column 0 stores the offset; the QVariant passed in is overwritten with the stored
    // whole number.
    ASSERT_TRUE(Preset(m, v, 6, 0).ok());
    EXPECT_EQ(v.toInt(), 12);
    EXPECT_EQ(state().frmPump.OmbarOffset, 12);
    // Other rows and columns do nothing.
    m.takeDirty();
    for (auto [row, column] : {std::pair{8, 0}, std::pair{3, 2}, std::pair{-1, 1}}) {
        QVariant w = 300;
        // Rows and columns outside the table still report success; they just change nothing.
        ASSERT_TRUE(Preset(m, w, row, column).ok());
    }
    EXPECT_FALSE(m.isDirty());
    QVariant huge = 1e12;
    // A value too large for the stored whole number is refused with a failed status instead of
    // being stored.
    EXPECT_FALSE(Preset(m, huge, 3, 0).ok());
}

TEST_F(Levels, Prepressure)
{
    // The scale and feeding-height offset are fixed inputs shared by every case below.
    state().live.pressurescale = 1;
    state().frmPump.OpvoerhoogteOffset = 35;
    struct Case {
        double warm;
        bool gas;
        const char *label;
        // voordruk is the warm reading less the offset of 50: 90 gives 40 and 47 gives 0, because
        // it never goes below zero.
        qint16 prepressure, voordruk;
        // Uses the unclamped difference: 47 - 50 = -3, and -3 × 0.542888 = -1.628664.
        double vdrukmbar;
    } cases[] = {
        {90, false, "22 mBar", 22, 40, 40 * 0.542888},
        {52, false, "1 mBar", 1, 2, 2 * 0.542888},
        {51, false, "?? mBar", 0, 1, 0.542888},
        {51, true, "0 mBar", 0, 1, 0.542888},
        {47, false, "?? mBar", 0, 0, -1.628664},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.warm);
        state().frmPump.GASPUMP = c.gas;
        // Sets the offset first, so that the warm reading in column 1 is measured from it.
        ASSERT_TRUE(preset(6, 0, 50).ok());
        ASSERT_TRUE(preset(6, 1, c.warm).ok());
        EXPECT_EQ(m.text(QStringLiteral("prepressurelabel")), QLatin1String(c.label));
        EXPECT_EQ(state().live.prepressure, c.prepressure);
        EXPECT_EQ(state().frmPump.VoorDruk, c.voordruk);
        EXPECT_DOUBLE_EQ(state().frmPump.vdrukmbar, c.vdrukmbar);
    }
}

TEST_F(Levels, PressureMarks)
{
    state().live.pressurescale = 1;
    state().frmPump.OpvoerhoogteOffset = 35;
    ASSERT_TRUE(preset(6, 0, 50).ok());
    ASSERT_TRUE(preset(6, 1, 90).ok());
    const double top = m.top(QStringLiteral("BarPA4")), height = m.height(QStringLiteral("BarPA6"));
    // The pressure bar spans 525 counts over BarPA6's height.
    const double perCount = height / 525;
    // 75 = the feeding-height offset 35 plus the voordruk 40 (90 - 50).
    EXPECT_DOUBLE_EQ(m.top(QStringLiteral("BarPA6")), top - perCount * 75);
    // The zero line sits 20 above the bar's bottom. The prepressure line and the feeding-height
    // line are raised from it by their counts.
    const double y0 = height + top - 20;
    EXPECT_DOUBLE_EQ(m.at(QStringLiteral("nulline")).y1, y0);
    EXPECT_DOUBLE_EQ(m.at(QStringLiteral("nulline")).y2, y0);
    EXPECT_DOUBLE_EQ(m.at(QStringLiteral("voordrukline")).y1, y0 - perCount * 40);
    EXPECT_DOUBLE_EQ(m.at(QStringLiteral("opvoerline")).y2, y0 - perCount * 75);
    // A prepressure below the narrow bar's minimum puts it back at the pressure bar's top.
    m.setMin(QStringLiteral("BarPA6"), 50);
    ASSERT_TRUE(preset(6, 1, 90).ok());
    EXPECT_EQ(m.top(QStringLiteral("BarPA6")), top);
}

TEST_F(Levels, FeedingHeight)
{
    state().refresh.refreshenabled = true;
    state().live.prepressure = 22;
    ASSERT_TRUE(preset(7, 0, 35).ok());
    // Row 7, column 0 stores the feeding-height offset and marks it as read.
    EXPECT_EQ(state().frmPump.OpvoerhoogteOffset, 35);
    EXPECT_TRUE(state().frmPump.feedingheightread);
    EXPECT_EQ(m.text(QStringLiteral("feedingheightlabel")), QStringLiteral("H=76 cm."));
    EXPECT_EQ(state().opvoerform.opvoerhoogtebox, QStringLiteral("76"));
    EXPECT_EQ(state().opvoerform.opvoerhoogtelabel3, QStringLiteral("= + 19"));
    EXPECT_EQ(m.text(QStringLiteral("opvoerhoogtelabel2")), QStringLiteral("Height   +19\r\nPrepress+22"));
    EXPECT_EQ(m.text(QStringLiteral("pumplabel(0)")), QStringLiteral("Extra Sensor  *"));

    // The feeding-height window's holds count down and keep the box.
    state().tools.heightboxhold = 2;
    state().tools.lengthboxhold = 1;
    ASSERT_TRUE(preset(7, 0, 40).ok());
    EXPECT_EQ(state().opvoerform.opvoerhoogtebox, QStringLiteral("76"));
    EXPECT_EQ(m.text(QStringLiteral("feedingheightlabel")), QStringLiteral("H=87 cm."));
    EXPECT_EQ(state().tools.heightboxhold, 1);
    EXPECT_EQ(state().tools.lengthboxhold, 0);

    // While the feeding-height window holds item 4 nothing changes.
    state().refresh.refreshcounters[4] = 5;
    state().frmPump.feedingheightread = false;
    ASSERT_TRUE(preset(7, 0, 99).ok());
    EXPECT_EQ(state().frmPump.OpvoerhoogteOffset, 40);
    EXPECT_FALSE(state().frmPump.feedingheightread);
    state().refresh.refreshcounters[4] = 0;

    state().tools.heightboxhold = 0;
    // A negative result shows in both the label and the box, and sets `negativeheightseen`.
    ASSERT_TRUE(preset(7, 0, -10).ok());
    EXPECT_EQ(m.text(QStringLiteral("feedingheightlabel")), QStringLiteral("H=-22 cm."));
    EXPECT_EQ(state().opvoerform.opvoerhoogtebox, QStringLiteral("-22"));
    EXPECT_TRUE(state().tools.negativeheightseen);
}

TEST_F(Levels, FeedingHeightOfTheM26)
{
    // On an M26 the height comes from the RAM value, length, factor and correction, not from the
    // prepressure. The first pump label reads "Injector".
    state().frmPump.ISM26 = true;
    struct Case {
        qint16 ram293, length, factor, correction;
        const char *box;
        const char *label;
    } cases[] = {
        {0, 10, 15, 0, "??", "H=?? cm."},
        {23, 4, 15, 0, "72", "H=72 cm."},       // length below 5: no correction
        {23, 20, 15, 0, "-153", "H=-153 cm."},  // (35 - 11 - 75) x 3
        {23, 4, 15, 30, "102", "H=102 cm."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        state().live.ram293value = c.ram293;
        state().live.feedinglength = c.length;
        state().live.lengthfactor = c.factor;
        state().live.feedingheightcorr = c.correction;
        ASSERT_TRUE(preset(7, 0, 35).ok());
        EXPECT_EQ(state().opvoerform.opvoerhoogtebox, QLatin1String(c.box));
        EXPECT_EQ(m.text(QStringLiteral("feedingheightlabel")), QLatin1String(c.label));
        EXPECT_EQ(m.text(QStringLiteral("pumplabel(0)")), QStringLiteral("Injector"));
    }
}

class DewarLevel : public Levels {
protected:
    // Both scales are set to 1 and the offset to 50, so each row 7, column 1 reading below is 50
    // plus its counts.
    DewarLevel()
    {
        state().live.dewarscale = 1;
        state().live.pressurescale = 1;
        EXPECT_TRUE(preset(6, 0, 50).ok());
    }
    // The top of the ln2levelok shape; a smaller value is a fuller dewar.
    double filling() const { return m.top(QStringLiteral("ln2levelok")); }
};

TEST_F(DewarLevel, NotYetDetermined)
{
    state().live.sleepingflag = 0;
    m.setTop(QStringLiteral("kolomshape"), 4000);   // where the analog replies put it
    ASSERT_TRUE(preset(7, 1, 50).ok());
    // The level base is 6683. The filling is clamped at 6600, and its height is 6735 - 6600 = 135.
    EXPECT_EQ(state().live.levelbasey, 6683);
    EXPECT_EQ(m.text(QStringLiteral("levellabel")), QStringLiteral("LN2 level   ??cm"));
    EXPECT_EQ(m.text(QStringLiteral("levelnotyetdeterlabel")),
              QStringLiteral("LN2 level  not yet determined, please wait 30 seconds"));
    EXPECT_TRUE(m.visible(QStringLiteral("undeflevelshape")));
    EXPECT_TRUE(m.visible(QStringLiteral("levelnotyetdeterlabel")));
    // Awake, the label is widened to 1280..4280. Asleep, it keeps 3120 and 1095.
    EXPECT_EQ(m.left(QStringLiteral("levelnotyetdeterlabel")), 1280);
    EXPECT_EQ(m.width(QStringLiteral("levelnotyetdeterlabel")), 3000);
    EXPECT_EQ(filling(), 6600);   // levelbasey, held at the lowest Top
    EXPECT_EQ(m.height(QStringLiteral("ln2levelok")), 135);
    EXPECT_EQ(state().live.dewarlevel, 0);
    // No level known: the column stays at the pressure's height.
    EXPECT_EQ(m.top(QStringLiteral("kolomshape")), 4000);

    // Asleep, the label keeps its small size; on argon the texts say so.
    state().live.sleepingflag = 1;
    state().pump.mediumtype = 1;
    ASSERT_TRUE(preset(7, 1, 20).ok());
    EXPECT_EQ(m.left(QStringLiteral("levelnotyetdeterlabel")), 3120);
    EXPECT_EQ(m.width(QStringLiteral("levelnotyetdeterlabel")), 1095);
    EXPECT_EQ(m.text(QStringLiteral("levellabel")), QStringLiteral("LAr level   ??cm"));
}

TEST_F(DewarLevel, NitrogenAndArgonLevels)
{
    struct Case {
        qint16 medium;
        double counts;
        float level;
        const char *label;
        bool warning;
        const char *warningtext;
    } cases[] = {
        {0, 5, 4.4f, "LN2 level   4.4cm", true, "LN2 level   low"},
        {1, 10, 4.4f, "LAr level   4.4cm", true, "AR level   low"},
        {0, 50, 34.6f, "LN2 level   34.6cm", false, "AR level   low"},
        {1, 50, 19.9f, "LAr level   19.9cm", false, "AR level   low"},
        {0, 7, 5.7f, "LN2 level   5.7cm", false, "AR level   low"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        state().pump.mediumtype = c.medium;
        ASSERT_TRUE(preset(7, 1, 50 + c.counts).ok());
        // The case order matters, because the warning text is not reset when hidden. Once the
        // argon case writes "AR level   low", it stays for the later cases.
        EXPECT_FLOAT_EQ(state().live.dewarlevel, c.level);
        EXPECT_EQ(m.text(QStringLiteral("levellabel")), QLatin1String(c.label));
        EXPECT_EQ(m.visible(QStringLiteral("txtWarning(1)")), c.warning);
        EXPECT_EQ(m.text(QStringLiteral("txtWarning(1)")), QLatin1String(c.warningtext));
        EXPECT_FALSE(m.visible(QStringLiteral("undeflevelshape")));
        const double mbar = c.counts * 0.542888;
        // Nitrogen: 5 counts give 5 × 0.542888 ≈ 2.714, and 6683 - 90 × 2.714 ≈ 6438.7. Argon also
        // scales by 0.808 / 1.4.
        const double top = c.medium == 1 ? 6683 - 90 * 0.808 * mbar / 1.4 : 6683 - 90 * mbar;
        EXPECT_DOUBLE_EQ(filling(), std::min(top, 6600.0));
        EXPECT_DOUBLE_EQ(m.height(QStringLiteral("ln2levelok")), 6735 - filling());
    }
}

TEST_F(DewarLevel, OverfillHoldsTheFillingAndRaisesTheAlarm)
{
    // 90 counts would put the top near 2286; it is held at 2950, and alarm 7 is raised with
    // OverRuleAlarm set.
    ASSERT_TRUE(preset(7, 1, 50 + 90).ok());
    EXPECT_EQ(filling(), 2950);
    EXPECT_EQ(state().frmPump.OverRuleAlarm, 1);
    EXPECT_EQ(state().frmPump.alarmm, 7);
    EXPECT_TRUE(m.visible(QStringLiteral("txtAlarm")));
    EXPECT_TRUE(m.text(QStringLiteral("txtAlarm")).contains(QLatin1String("or dewar is overfilled")));
    // 40 counts clear OverRuleAlarm, and the filling drops back below the hold.
    ASSERT_TRUE(preset(7, 1, 50 + 40).ok());
    EXPECT_EQ(state().frmPump.OverRuleAlarm, 0);
    EXPECT_GT(filling(), 2950);
}

TEST_F(DewarLevel, Column)
{
    state().frmPump.tussendruk = 30;
    ASSERT_TRUE(preset(7, 1, 100).ok());
    // The column's top is 90 per unit of tussendruk below 6683: 30 × 90 = 2700. Its bottom stays
    // at 6735.
    EXPECT_EQ(m.top(QStringLiteral("kolomshape")), 6683 - 2700);
    EXPECT_EQ(m.height(QStringLiteral("kolomshape")), 6735 - 3983);
    // Within 5 twips the column stays.
    state().frmPump.tussendruk = 30.05f;
    // 30.05 moves it by only 4.5, which is under the 5 it needs, so the previous top of 3983 is
    // kept.
    ASSERT_TRUE(preset(7, 1, 100).ok());
    EXPECT_EQ(m.top(QStringLiteral("kolomshape")), 3983);
    // The pressure-sensor height scales it from firmware 8.60 on.
    state().live.pressensheightcal = 50;
    state().calibrateform.pressensHcalibration = 40;
    state().pump.firmwareversioncopy = 860;
    state().frmPump.tussendruk = 20;
    ASSERT_TRUE(preset(7, 1, 100).ok());
    // From firmware 860, the ratio of the two calibrations (50 / 40 = 1.25) scales 20 × 90.
    EXPECT_DOUBLE_EQ(m.top(QStringLiteral("kolomshape")), 6683 - 1.25 * 1800);
    // Argon and a low column.
    state().live.pressensheightcal = 0;
    state().pump.mediumtype = 1;
    state().frmPump.tussendruk = 0.5f;
    ASSERT_TRUE(preset(7, 1, 100).ok());
    // Argon at 0.5 computes a top below 6600 and is clamped there, leaving a height of 135.
    EXPECT_DOUBLE_EQ(m.top(QStringLiteral("kolomshape")), 6600);
    EXPECT_DOUBLE_EQ(m.height(QStringLiteral("kolomshape")), 135);
}

TEST_F(DewarLevel, TextsOverThePicture)
{
    state().frmPump.GASPUMP = true;
    state().frmPump.tussendruk = 30;
    m.setTop(QStringLiteral("kolomshape"), 4000);
    ASSERT_TRUE(preset(7, 1, 100).ok());
    EXPECT_EQ(m.text(QStringLiteral("levellabel")), QStringLiteral("LN2level for gaspump not available"));
    EXPECT_TRUE(m.visible(QStringLiteral("levelnotyetdeterlabel")));
    // A gas pump shows a fixed filling 500 above the base and leaves the column where it was set.
    EXPECT_EQ(filling(), 6683 - 500);
    EXPECT_EQ(m.top(QStringLiteral("kolomshape")), 4000);   // a gas pump's column is the pressure's
    state().frmPump.GASPUMP = false;

    state().frmPump.ISM26 = true;
    state().live.sleepingflag = 1;
    state().frmPump.FlushMinutes = 12;
    // The M26 asleep shows the flushing text in place of a level, with FlushMinutes of 12 shown as
    // 120 minutes.
    ASSERT_TRUE(preset(7, 1, 100).ok());
    EXPECT_EQ(m.text(QStringLiteral("levelnotyetdeterlabel")),
              QStringLiteral("Flushing         injector           120 minutes"));
    EXPECT_TRUE(m.visible(QStringLiteral("levelnotyetdeterlabel")));

    state().live.sleepingflag = 0;
    state().live.pumpingflag = 1;
    ASSERT_TRUE(preset(7, 1, 100).ok());
    EXPECT_EQ(m.text(QStringLiteral("levelnotyetdeterlabel")),
              QStringLiteral("LN2 level during pumping theoretically updated"));
    state().frmPump.ISM26 = false;
    ASSERT_TRUE(preset(7, 1, 100).ok());
    EXPECT_EQ(m.text(QStringLiteral("levelnotyetdeterlabel")), QStringLiteral("LN2 level not updated during pumping"));
    state().live.pumpingflag = 0;
    // With neither sleeping nor pumping flagged, and on a pump that is neither a gas pump nor an
    // M26, the extra label is hidden.
    ASSERT_TRUE(preset(7, 1, 100).ok());
    EXPECT_FALSE(m.visible(QStringLiteral("levelnotyetdeterlabel")));
}

} // namespace
