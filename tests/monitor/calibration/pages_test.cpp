// The calibration window's pages as a function of the pump: which frames a tab shows, where,
// and the texts it fills; and the load's adaptation to each pump model.
#include "pagelayout.h"

#include "qtprint.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace calibration;

namespace {

// Base inputs for most cases: no model flag set, firmware 863 and mode as given. Firmware 863
// clears the 860 floor the autoflow page needs. The 9000 by 6200 calibration frame is what tab 7's
// window size is computed from in the sizes test.
PageInputs r62(qint16 mode)
{
    PageInputs in;
    in.mode = mode;
    in.firmware = 863;
    in.calibrationframe = QSize(9000, 6200);
    return in;
}

// Turns on one model flag through a pointer to member, on top of the base inputs; a null flag
// leaves every flag clear, so "unknownflow" lays out exactly like the base inputs.
PageInputs model(bool PageInputs::*flag, qint16 mode = 5)
{
    PageInputs in = r62(mode);
    // The null check is required because dereferencing a null pointer to member is undefined
    // behaviour.
    if (flag)
        in.*flag = true;
    return in;
}

// Inputs with ISM00 set; the rows using it expect the fixed-mode text on tab 1 and the flow frame
// on tab 2.
PageInputs m00(qint16 mode = 5)
{
    return model(&PageInputs::ISM00, mode);
}

// One row of the table: the tab index given to pagelayout, the one frame expected on that tab, its
// left edge, and the texts certain controls must hold.
struct PageCase {
    const char *name;
    PageInputs in;
    int tab;
    const char *frame;   // nullptr: not available
    // Expected left edge of the single frame; rows that expect no frame put 0 here, and it is not
    // checked for them.
    int left;
    // Defaults to empty so rows that check no texts can leave it out; only the controls listed
    // here are compared.
    QList<QPair<QString, QString>> texts = {};
};

class PageTable : public ::testing::TestWithParam<PageCase> {};

// Every available page in the table lays out exactly one frame, at top 300.
TEST_P(PageTable, ShowsTheFrameOfThePumpAtItsPlace)
{
    const PageCase &c = GetParam();
    const PageLayout p = pagelayout(c.tab, c.in);
    // A null frame name means the page must be flagged not available and lay out no frames at all.
    if (!c.frame) {
        EXPECT_TRUE(p.notavailable);
        EXPECT_TRUE(p.frames.isEmpty());
        return;
    }
    EXPECT_FALSE(p.notavailable);
    // ASSERT rather than EXPECT, so that front() is never called on an empty list.
    ASSERT_EQ(p.frames.size(), 1);
    EXPECT_EQ(p.frames.front().name, QString::fromLatin1(c.frame));
    EXPECT_EQ(p.frames.front().left, c.left);
    EXPECT_EQ(p.frames.front().top, 300);
    // The control name is streamed into the failure message so a wrong text names its control.
    for (const auto &[control, text] : c.texts)
        EXPECT_EQ(p.text(control), text) << control.toStdString();
}

// Compared verbatim with what pagelayout fills in, including spelling, line breaks and the
// trailing space of the RS232 text.
const QString fixedmode = QStringLiteral("In this model pump the working mode is fixed.");
const QString potmeter = QStringLiteral("In this working mode the wanted temperature is adjusted by the potmeter on the pomp "
                                        "housing, or by external 0-5 Volt signal");
const QString rstemp = QStringLiteral("In this working mode the wanted temperature can bet set with the RS232 command RStemp ");

// Mode 2 base with the three inputs that gate tabs 4 and 5 overridden: the firmware number, the
// option bits and the factory window's box.
PageInputs autoflow(qint16 firmware, qint16 bits, bool factorybox)
{
    PageInputs in = r62(2);
    in.firmware = firmware;
    in.optionbits = bits;
    in.factoryautoflow = factorybox;
    return in;
}

// Rows grouped by tab: 1 mode, 2 flow, 3 temperature, 4 boost, 5 autoflow, 8 password, 10 factory.
// Mode 2 shows bare, but 14 and 255 get their hex switch position appended (14 is E, 255 is FF);
// with ISM00 set, 14 shows bare again. The name generator uses each row's name, so names must stay
// unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageTable,
    ::testing::Values(
        PageCase{"R62mode2", r62(2), 1, "modeframe", 80,
                 {{QStringLiteral("currmodelabel"), QStringLiteral("2")}, {QStringLiteral("modelabel"), modeexplanation()}}},
        PageCase{"R62mode14", r62(14), 1, "modeframe", 80, {{QStringLiteral("currmodelabel"), QStringLiteral("14 ( switch=E)")}}},
        PageCase{"R62unread", r62(255), 1, "modeframe", 80,
                 {{QStringLiteral("currmodelabel"), QStringLiteral("255 ( switch=FF)")}}},
        PageCase{"M20fixed", m00(14), 1, "modeframe", 80,
                 {{QStringLiteral("modelabel"), fixedmode}, {QStringLiteral("currmodelabel"), QStringLiteral("14")}}},
        PageCase{"L30mode", model(&PageInputs::ISL30), 1, nullptr, 0},
        PageCase{"M27mode", model(&PageInputs::ISM27), 1, nullptr, 0},
        PageCase{"L31mode", model(&PageInputs::ISL31), 1, nullptr, 0},
        PageCase{"R62flow", r62(2), 2, "thumbframe", 580},
        PageCase{"unknownflow", model(nullptr), 2, "thumbframe", 580},
        PageCase{"M24flow", m00(), 2, "flowframe", 580},
        PageCase{"L31flow", model(&PageInputs::ISL31), 2, "flowframe", 580,
                 {{QStringLiteral("Label66"), QStringLiteral("    The maximum pumping pressure    (= flow rate) can be set here")}}},
        PageCase{"L30flow", model(&PageInputs::ISL30), 2, nullptr, 0},
        PageCase{"M27flow", model(&PageInputs::ISM27), 2, nullptr, 0},
        PageCase{"mode8temp", r62(8), 3, "temppotframe", 1580, {{QStringLiteral("temppotlabel"), potmeter}}},
        PageCase{"mode10temp", r62(10), 3, "temppotframe", 1580, {{QStringLiteral("temppotlabel"), potmeter}}},
        PageCase{"mode12temp", r62(12), 3, "temppotframe", 1580, {{QStringLiteral("temppotlabel"), potmeter}}},
        PageCase{"mode14temp", r62(14), 3, "temppotframe", 1580, {{QStringLiteral("temppotlabel"), rstemp}}},
        PageCase{"mode18temp", r62(18), 3, "tempframe", 1580},
        PageCase{"mode2temp", r62(2), 3, nullptr, 0},
        PageCase{"mode15temp", r62(15), 3, nullptr, 0},
        PageCase{"unreadtemp", r62(255), 3, nullptr, 0},
        PageCase{"boostbit", autoflow(863, 0x200, false), 4, "cooldownboostframe", 2580},
        PageCase{"noboostbit", autoflow(863, 0x40, true), 4, nullptr, 0},
        PageCase{"autoflow860", autoflow(860, 0x40, true), 5, "autoflowframe", 3880,
                 {{QStringLiteral("autofllabel2"), QStringLiteral("default: OFF")}}},
        PageCase{"autoflow859", autoflow(859, 0x40, true), 5, nullptr, 0},
        PageCase{"autoflowNoBox", autoflow(863, 0x40, false), 5, nullptr, 0},
        PageCase{"autoflowNoBit", autoflow(863, 0x200, true), 5, nullptr, 0},
        PageCase{"password", r62(2), 8, "passwordframe", 6230},
        PageCase{"factory", r62(2), 10, "factoryframe", 2480}),
    [](const ::testing::TestParamInfo<PageCase> &info) { return std::string(info.param.name); });

// Runs all 16 combinations of firmware 859 or 860, four option bit sets and the box. For example,
// bits 0x240 with the box set on 859 keep the boost page but lose autoflow.
TEST(Pages, OptionBitsEitherSideOfFirmware860)
{
    // The boost page follows its option bit alone; the autoflow page also needs 8.60 and the
    // factory window's box.
    for (qint16 firmware : {859, 860}) {
        for (qint16 bits : {0x0, 0x40, 0x200, 0x240}) {
            for (bool box : {false, true}) {
                // Names the failing combination in the output, since the loop body is otherwise
                // the same for every case.
                SCOPED_TRACE(testing::Message() << firmware << " bits " << bits << " box " << box);
                const PageInputs in = autoflow(firmware, bits, box);
                const PageLayout boost = pagelayout(4, in);
                // Boost is unavailable exactly when bit 0x200 is clear, whatever the firmware and
                // box.
                EXPECT_EQ(boost.notavailable, !(bits & 0x200));
                if (!boost.notavailable) {
                    ASSERT_EQ(boost.frames.size(), 1);
                    EXPECT_EQ(boost.frames.front().name, QStringLiteral("cooldownboostframe"));
                }
                const PageLayout flow = pagelayout(5, in);
                // Autoflow needs all three at once: bit 0x40, the factory box, and firmware of at
                // least 860.
                EXPECT_EQ(flow.notavailable, !((bits & 0x40) && box && firmware >= 860));
                if (!flow.notavailable) {
                    ASSERT_EQ(flow.frames.size(), 1);
                    EXPECT_EQ(flow.frames.front().name, QStringLiteral("autoflowframe"));
                }
            }
        }
    }
}

// Tab 6 is 300 taller than the standard strip: window 5750 against 5450, frame 4920 against 4620.
// Modes 14 and 15 place the frame at 2630 and show set-point frames. Modes 2 and 255 place it at
// 3280 and hide all three.
TEST(Pages, TheRemotePageIsTallerAndShowsTheSetPointsOfItsMode)
{
    // One mode's expectations: frame left edge, controls that must be shown, controls that must be
    // hidden, and the flow label's text.
    struct Case {
        qint16 mode;
        int left;
        QStringList shown, hidden;
        QString flowtext;
    };
    const QStringList all = {QStringLiteral("rstemperaturesetframe"), QStringLiteral("rscontrolsetframe"),
                             QStringLiteral("rsflowsetframe")};
    // Mode 15 hides only the temperature set frame and describes flow in mBar; the modes without
    // set points expect an empty flow text.
    const QList<Case> cases = {
        {14, 2630, all, {}, QStringLiteral("0 - 100% from setting on pump")},
        {15, 2630, {QStringLiteral("rscontrolsetframe"), QStringLiteral("rsflowsetframe")},
         {QStringLiteral("rstemperaturesetframe")}, QStringLiteral("0 - 250 mBar.")},
        {2, 3280, {}, all, {}},
        {255, 3280, {}, all, {}},
    };
    for (const Case &c : cases) {
        const PageLayout p = pagelayout(6, r62(c.mode));
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(p.windowsize(), QSize(9550, 5750));
        ASSERT_EQ(p.frames.size(), 1);
        EXPECT_EQ(p.frames.front().name, QStringLiteral("RS232frame"));
        EXPECT_EQ(p.frames.front().left, c.left);
        EXPECT_EQ(p.frames.front().height, 4920);
        // Each control is checked against both lists, so a control listed as both shown and hidden
        // fails.
        for (const QString &s : c.shown)
            EXPECT_TRUE(p.shown.contains(s) && !p.hidden.contains(s)) << s.toStdString();
        for (const QString &h : c.hidden)
            EXPECT_TRUE(p.hidden.contains(h) && !p.shown.contains(h)) << h.toStdString();
        EXPECT_EQ(p.text(QStringLiteral("flowsetlabel2")), c.flowtext);
    }
}

// Uses mode 18 for every tab. A tab that lays out no frames passes the height loop without
// checking anything.
TEST(Pages, SizesFollowTheStandardStripExceptTheCalibrationPage)
{
    for (int tab : {1, 2, 3, 4, 5, 8, 9, 10}) {
        const PageLayout p = pagelayout(tab, r62(18));
        EXPECT_EQ(p.windowsize(), QSize(9550, 5450)) << tab;
        for (const FramePlace &f : p.frames)
            EXPECT_EQ(f.height, 4620) << tab;
    }
    // The calibration page sizes itself from the input frame: 9000 + 80 + 150 = 9230 wide and 6200
    // + 320 + 450 = 6970 high, with no frame height set.
    const PageLayout cal = pagelayout(7, r62(2));
    EXPECT_EQ(cal.windowsize(), QSize(9000 + 80 + 150, 6200 + 320 + 450));
    ASSERT_EQ(cal.frames.size(), 1);
    EXPECT_EQ(cal.frames.front().name, QStringLiteral("calibrationframe"));
    EXPECT_EQ(cal.frames.front().left, 80);
    EXPECT_FALSE(cal.frames.front().height.has_value());
    // Any other number lays out nothing.
    for (int tab : {-1, 11}) {
        const PageLayout none = pagelayout(tab, r62(2));
        EXPECT_TRUE(none.frames.isEmpty());
        EXPECT_FALSE(none.notavailable);
    }
}

// On tab 1 ISM00 hides three of the mode-view controls but keeps the D connector button. On tab 2
// only ISL31 shows the logarithm box and sets a flow range of 70 to 255.
TEST(Pages, ModeViewsAndScaleBoxFollowTheModel)
{
    const PageLayout r = pagelayout(1, r62(5));
    for (const char *c : {"thispumpkanmodeslabel", "viewmodesbutton", "showprintbutton", "Dconnectorbutton"})
        EXPECT_TRUE(r.shown.contains(QLatin1String(c))) << c;
    const PageLayout m = pagelayout(1, m00());
    for (const char *c : {"thispumpkanmodeslabel", "viewmodesbutton", "showprintbutton"})
        EXPECT_TRUE(m.hidden.contains(QLatin1String(c))) << c;
    EXPECT_TRUE(m.shown.contains(QStringLiteral("Dconnectorbutton")));

    const PageLayout l31 = pagelayout(2, model(&PageInputs::ISL31));
    EXPECT_TRUE(l31.shown.contains(QStringLiteral("logaritmcheck")));
    ASSERT_TRUE(l31.flowrange.has_value());
    EXPECT_EQ(*l31.flowrange, qMakePair(70, 255));
    const PageLayout m24 = pagelayout(2, m00());
    EXPECT_FALSE(m24.shown.contains(QStringLiteral("logaritmcheck")));
    EXPECT_FALSE(m24.flowrange.has_value());
}

// On tab 10 the standby pressure frame is in exactly one of the shown and hidden lists for every
// mode 0 to 25. It is shown only in the eight listed modes; mode 255 hides it too.
TEST(Pages, TheStandbyPressureFrameShowsInItsModesOnly)
{
    for (qint16 mode = 0; mode <= 25; ++mode) {
        const bool expected = QList<qint16>{4, 9, 10, 11, 12, 14, 15, 16}.contains(mode);
        const PageLayout p = pagelayout(10, r62(mode));
        EXPECT_EQ(p.shown.contains(QStringLiteral("standbypressframe")), expected) << mode;
        EXPECT_EQ(p.hidden.contains(QStringLiteral("standbypressframe")), !expected) << mode;
    }
    EXPECT_TRUE(pagelayout(10, r62(255)).hidden.contains(QStringLiteral("standbypressframe")));
}

TEST(Pages, FirmwareTextTakesThePcDecimalSign)
{
    // A default-constructed QLocale is the current default, restored at the end. EXPECT never
    // returns early, so the restore is always reached.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The firmware number is printed as hundredths, 863 as 8,63, with the default locale's decimal
    // sign.
    EXPECT_TRUE(firmwaretext(863).startsWith(QStringLiteral("For this firmwareversion 8,63 this firmware can be upgraded "
                                                            "with the bootloader function")));
    QLocale::setDefault(QLocale::c());
    EXPECT_TRUE(firmwaretext(863).startsWith(QStringLiteral("For this firmwareversion 8.63 this firmware can be upgraded")));
    EXPECT_TRUE(firmwaretext(860).contains(QStringLiteral("bootloader function")));
    // Below 860 the text switches to the programmer-board wording, with CRLF line breaks through
    // it.
    const QString old = firmwaretext(859);
    EXPECT_TRUE(old.startsWith(QStringLiteral("For this firmwareversion 8.59 this firmware can only be upgraded with an AVR "
                                              "programmerboard. \r\n")));
    EXPECT_TRUE(old.contains(QStringLiteral("\r\nContact BREVOK for details.\r\n")));
    EXPECT_TRUE(old.endsWith(QStringLiteral("\r\n\r\nYou need a password from BREVOK to proceed")));
    // No pump yet.
    EXPECT_TRUE(firmwaretext(0).startsWith(QStringLiteral("For this firmwareversion 0.00 this firmware can only")));
    QLocale::setDefault(saved);
}

// The set point appears twice in the first label, once for falling and once for rising. With ISM23
// set the second label reads ON, where the table row without it reads OFF.
TEST(Pages, AutoflowTextNamesTheSetPoint)
{
    PageInputs in = autoflow(863, 0x40, true);
    in.autoflsetpoint = -500;
    in.ISM23 = true;
    const PageLayout p = pagelayout(5, in);
    const QString t = p.text(QStringLiteral("autofllabel1"));
    EXPECT_EQ(t.count(QStringLiteral("-500")), 2);
    EXPECT_TRUE(t.startsWith(QStringLiteral("During filling, if the sensor is below -500, this will squeeze the flowrate "
                                            "slowly. (flow allowed xx%)\r\nIf the sensor temperature rises again to above "
                                            "-500, the flowrate will increase slowly again. \r\n")));
    EXPECT_TRUE(t.endsWith(QStringLiteral("so that the filling is gently. \r\n")));
    EXPECT_EQ(p.text(QStringLiteral("autofllabel2")), QStringLiteral("default: ON"));
}

// ---- The load's model blocks

const ModelBlock *block(bool core::FrmPumpState::*flag)
{
    // Linear search by pointer to member; returns null when no block carries the flag, which every
    // caller guards with ASSERT_TRUE before dereferencing.
    for (const ModelBlock &b : modelblocks()) {
        if (b.flag == flag)
            return &b;
    }
    return nullptr;
}

// There are exactly ten blocks, compared index by index; ISL30 comes before ISM27 in this order.
TEST(ModelBlocks, OneBlockPerModelInTheLoadsOrder)
{
    using F = core::FrmPumpState;
    const QList<bool F::*> order = {&F::ISM20, &F::ISM21, &F::ISM22, &F::ISM23, &F::ISM24,
                                    &F::ISM25, &F::ISM26, &F::ISL30, &F::ISM27, &F::ISL31};
    ASSERT_EQ(modelblocks().size(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_TRUE(modelblocks().at(i).flag == order.at(i)) << i;
}

// Blocks carry a model name, a calibration label, hidden control names and shown (control, text)
// pairs. A shown pair with an empty text, as for the nozzle calibration button, shows the control
// without giving it a text.
TEST(ModelBlocks, CaptionsTextsAndWhatTheyShow)
{
    using F = core::FrmPumpState;
    EXPECT_EQ(factorybuttoncaption(QStringLiteral("M22")),
              QStringLiteral("factory defaults\r\nCalibrate ALL M22 parameters, while pump is OUT of LN2"));

    const ModelBlock *m20 = block(&F::ISM20);
    ASSERT_TRUE(m20);
    EXPECT_EQ(m20->model, QStringLiteral("M20"));
    EXPECT_TRUE(m20->calllabel.startsWith(QStringLiteral("set sensor main 33 mA, sensor extra 1 mA, temppreset -85")));
    EXPECT_TRUE(m20->hidden.contains(QStringLiteral("facsetbutton")));
    EXPECT_TRUE(m20->shown.contains(qMakePair(QStringLiteral("Label9"),
                                              QStringLiteral("dual selfheating sensor (for level control)"))));

    const ModelBlock *m22 = block(&F::ISM22);
    ASSERT_TRUE(m22);
    EXPECT_TRUE(m22->shown.contains(qMakePair(QStringLiteral("main1"), QStringLiteral("main  5 ma"))));
    EXPECT_TRUE(m22->hidden.isEmpty());

    const ModelBlock *m24 = block(&F::ISM24);
    ASSERT_TRUE(m24);
    EXPECT_TRUE(m24->flowslidertick83);
    for (const char *c : {"extrasensorframe", "mainsensorframe", "cooldownboostframe", "setpointsframe", "Label48"})
        EXPECT_TRUE(m24->hidden.contains(QLatin1String(c))) << c;

    const ModelBlock *m26 = block(&F::ISM26);
    ASSERT_TRUE(m26);
    EXPECT_TRUE(m26->shown.contains(qMakePair(QStringLiteral("nozzcalibrbutton"), QString())));
    EXPECT_TRUE(m26->hidden.contains(QStringLiteral("frmPump.ExtraSensTypelabel")));

    // The M27 sets no caption and only hides the factory setup.
    const ModelBlock *m27 = block(&F::ISM27);
    ASSERT_TRUE(m27);
    EXPECT_TRUE(m27->model.isEmpty());
    EXPECT_TRUE(m27->calllabel.isEmpty());
    EXPECT_EQ(m27->hidden, QStringList{QStringLiteral("CalM00button")});

    const ModelBlock *l31 = block(&F::ISL31);
    ASSERT_TRUE(l31);
    EXPECT_EQ(l31->calllabel, QStringLiteral(" feeding height 20 cm, feeding lenght 2 m, cal.pressuresensor 0 mBar, reset "));
}

} // namespace
