// Pump identity and model: the identity string's serial number and dewar type, the model table
// with its flags and texts, the energy window on a new M26, the factory window's model box and
// the mimic's cup and line rules.

#include "decodertest.h"

#include "identity.h"

#include "sharedstate.h"

#include <QShowEvent>

namespace {

using replydecoder::MimicWrite;

// "C 13 05 01 23 17 02 03" with the code, serial pairs and dewar byte of a case.
QString identity(const QString &code, const QString &serialhigh = QStringLiteral("01"),
                 const QString &seriallow = QStringLiteral("23"), const QString &dewar = QStringLiteral("03"))
{
    // With the defaults this gives "C 13 05 01 23 17 02 03", which is 22 characters. left(15) cuts
    // it inside the seventh pair, and left(20) drops the dewar byte.
    return code + QStringLiteral(" 13 05 ") + serialhigh + QLatin1Char(' ') + seriallow + QStringLiteral(" 17 02 ") + dewar;
}

// The count is static because the forms code creates its own instance through the registered
// factory. Each test that reads the count must reset it first.
class ShowCounter : public core::Form {
public:
    static inline int shows = 0;

protected:
    void showEvent(QShowEvent *e) override
    {
        ++shows;
        core::Form::showEvent(e);
    }
};

class DecoderIdentity : public decodertest::DecoderTest {
protected:
    // The manufacturer text ends in a space, so the info texts below read "Brevok  Model" with two
    // spaces.
    DecoderIdentity()
    {
        pump();
        state().frmPump.manuf = QStringLiteral("Brevok ");
        state().frmPump.PUMPINGMOODE = 1;
    }
    // The reply data stays the same each time. The identity comes from the driver's serialnumber,
    // so tests change only that text.
    void serial(const QString &text)
    {
        driver.serialnumber = text;
        reply(prcPumpSerial, QStringLiteral("re 80 8"), QStringLiteral("43 13 05 01 23 17 02 03"));
    }
    // The order of these flags matches the flags column of ModelTableRows.
    QList<bool> flags()
    {
        const core::FrmPumpState &f = state().frmPump;
        return {f.GASPUMP, f.ISM00, f.ISM20, f.ISM21, f.ISM22, f.ISM23, f.ISM24, f.ISM25, f.ISM26, f.ISL30, f.ISM27, f.ISL31};
    }
};

TEST_F(DecoderIdentity, AShortIdentityChangesNothing)
{
    state().pump.serialletter = QStringLiteral("C");
    // An identity of only 15 characters is ignored as a whole. The letter stays at C and the panel
    // is not marked dirty.
    serial(identity(QStringLiteral("5")).left(15));
    EXPECT_EQ(state().pump.serialletter, QStringLiteral("C"));
    EXPECT_FALSE(m.isDirty());
}

TEST_F(DecoderIdentity, SerialNumberTakesTheLeadingDigitsOfTheSerialPairs)
{
    struct Case {
        const char *high, *low;
        qint16 number;
    };
    // The two pairs are read as four characters, and the number is their leading digits. "01" "23"
    // gives 123, and "00" "07" gives 7. "1E" "05" gives 1, so the digits stop at the first letter.
    // "--" gives 0.
    for (const Case &c : {Case{"01", "23", 123}, Case{"00", "07", 7}, Case{"12", "AB", 12}, Case{"1E", "05", 1},
                          Case{"1D", "99", 1}, Case{"99", "99", 9999}, Case{"--", "12", 0}}) {
        SCOPED_TRACE(c.high);
        serial(identity(QStringLiteral("C"), QLatin1String(c.high), QLatin1String(c.low)));
        EXPECT_EQ(state().pump.pumpserialnr, c.number);
        EXPECT_TRUE(state().frmPump.decodererrorlog.isEmpty());
        // The model is recognised all the same.
        EXPECT_EQ(m.text(QStringLiteral("PumpInfoBox")), QStringLiteral("Brevok  Model #R62 LN2 pump"));
    }
}

TEST_F(DecoderIdentity, DewarTypeIsTheLastHexDigit)
{
    // The last character of the dewar byte is read as one hexadecimal digit. B is 11 and F is 15.
    // A character that is not hexadecimal, such as Z, gives 0.
    for (const auto &[code, type] : {std::pair{"0B", 11}, std::pair{"0F", 15}, std::pair{"03", 3}, std::pair{"0Z", 0}}) {
        SCOPED_TRACE(code);
        serial(identity(QStringLiteral("C"), QStringLiteral("01"), QStringLiteral("23"), QLatin1String(code)));
        EXPECT_EQ(state().pump.dewartype, type);
    }
    // Cut to 20 characters, there is no dewar byte left, and the type drops to 0.
    serial(identity(QStringLiteral("C")).left(20));
    EXPECT_EQ(state().pump.dewartype, 0);
}

TEST_F(DecoderIdentity, ModelTableRows)
{
    struct Case {
        const char *code;
        QList<bool> flags;   // GASPUMP ISM00 ISM20..26 ISL30 ISM27 ISL31
        const char *label;
        const char *info;
        const char *modes;
        bool extinput;
        bool datalog;
    };
    const Case cases[] = {
        {"F", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "#P42 2013 05 01 23 17", "Brevok  Model #P42 N2 pump", "This pump can work in mode 0 to F", true, false},
        {"A", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "#R60 2013 05 01 23 17", "Brevok  Model #R60 LN2 pump", "This pump can work in mode 0 to 7", true, false},
        {"8", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "#P51 2013 05 01 23 17", "Brevok  Model #P51 N2 pump", "This pump can work in mode 0 to F", true, false},
        {"1", {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "#M20 2013 05 01 23 17", "Brevok  Model #M20 LN2 pump", nullptr, false, false},
        {"4", {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, "#M23 2013 05 01 23 17", "Brevok  Model #M23 LN2 pump", nullptr, false, true},
        {"5", {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, "#M24 2013 05 01 23 17", "Brevok  Model #M24 LN2 pump", nullptr, false, false},
        {"6", {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, "#M25 2013 05 01 23 17", "Brevok  Model #M25 LN2 pump", nullptr, false, false},
        {"G", {0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, "#M26 2013 05 01 23 17", "Brevok  Model #M26 LN2 pump", nullptr, false, true},
        {"H", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, "#L30 2013 05 01 23 17", "Brevok  Model #L30 Ar/LN2 pump", nullptr, true, false},
        {"I", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, "#M27 2013 05 01 23 17", "Brevok  Model #M27 LN2 pump", nullptr, true, false},
        {"J", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "#L31 2013 05 01 23 17", "Brevok  Model #L31 LN2 pump", nullptr, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Each case gets a fresh design panel, so the visibility and text checks do not see the
        // last case's writes.
        m = panel::designpanel();
        state().calibrateform.thispumpkanmodeslabel = QStringLiteral("before");
        serial(identity(QLatin1String(c.code)));
        EXPECT_EQ(flags(), c.flags);
        EXPECT_EQ(m.text(QStringLiteral("serialnumberlabel")), QLatin1String(c.label));
        EXPECT_EQ(m.text(QStringLiteral("PumpInfoBox")), QLatin1String(c.info));
        // Another model than the last case's: nothing of that one's range of modes stays.
        EXPECT_EQ(state().calibrateform.thispumpkanmodeslabel, c.modes ? QLatin1String(c.modes) : QString());
        // The same pump read again: a model without a range of its own leaves the text.
        state().calibrateform.thispumpkanmodeslabel = QStringLiteral("before");
        serial(identity(QLatin1String(c.code)));
        EXPECT_EQ(state().calibrateform.thispumpkanmodeslabel, c.modes ? QLatin1String(c.modes) : QStringLiteral("before"));
        EXPECT_EQ(m.visible(QStringLiteral("extinputframe")), c.extinput);
        // Only the data-log models, code 4 (M23) and code G (M26), leave autorecordcheck at 1.
        EXPECT_EQ(m.value(QStringLiteral("autorecordcheck")) == 1, c.datalog);
        EXPECT_EQ(state().facsetform.pumpmodelbox, QLatin1String(c.code));
        EXPECT_EQ(state().facsetform.pumpmodellabel, QLatin1String(c.info));
    }
}

TEST_F(DecoderIdentity, ACodeOutsideTheTableClearsTheFlagsAndLeavesTheTexts)
{
    serial(identity(QStringLiteral("4")));
    const QString label = m.text(QStringLiteral("serialnumberlabel"));
    const QString info = m.text(QStringLiteral("PumpInfoBox"));
    const double cuptop = m.top(QStringLiteral("bakjelevel"));
    // An unknown code clears every model flag but still stores its letter. The labels, the cup's
    // top and Line1(0) keep their last values.
    serial(identity(QStringLiteral("Z")));
    EXPECT_EQ(flags(), QList<bool>(12, false));
    EXPECT_EQ(m.text(QStringLiteral("serialnumberlabel")), label);
    EXPECT_EQ(m.text(QStringLiteral("PumpInfoBox")), info);
    EXPECT_EQ(m.top(QStringLiteral("bakjelevel")), cuptop);
    EXPECT_EQ(m.at(panel::indexed("Line1", 0)).y2, 6675);
    EXPECT_EQ(state().pump.serialletter, QStringLiteral("Z"));
}

TEST_F(DecoderIdentity, TheEnergyWindowShowsOnceWhenTheCodeTurnsToG)
{
    // The counter is reset because it is static and shared by every ShowCounter.
    ShowCounter::shows = 0;
    state().forms.registerWindow(QStringLiteral("Energyform"), [] { return new ShowCounter; });
    serial(identity(QStringLiteral("1")));
    // Going from code 1 to G shows the energy window once.
    serial(identity(QStringLiteral("G")));
    EXPECT_EQ(ShowCounter::shows, 1);
    state().forms.loaded(QStringLiteral("Energyform"))->hide();
    // After a manual hide, reading G again is no change from G, so the window stays hidden and the
    // count stays at 1.
    serial(identity(QStringLiteral("G")));
    EXPECT_EQ(ShowCounter::shows, 1);
    EXPECT_FALSE(state().forms.isVisible(QStringLiteral("Energyform")));
}

TEST_F(DecoderIdentity, TheFactoryModelBoxWaitsForItsEditAndItsHold)
{
    // While the box is being edited, the read leaves the typed text and does not show the list.
    state().facsetform.pumpmodelbox = QStringLiteral("typed");
    state().tools.pumpmodelboxedit = true;
    serial(identity(QStringLiteral("C")));
    EXPECT_EQ(state().facsetform.pumpmodelbox, QStringLiteral("typed"));
    EXPECT_FALSE(state().facsetform.modelistboxvisible);

    state().tools.pumpmodelboxedit = false;
    // A refresh counter of 5 at item 14 also holds the box, even with no edit going on.
    state().refresh.refreshcounters[14] = 5;
    serial(identity(QStringLiteral("C")));
    EXPECT_EQ(state().facsetform.pumpmodelbox, QStringLiteral("typed"));
    // The list for G is shown because the box, held at C, still decides it.
    state().facsetform.pumpmodelbox = QStringLiteral("C");
    serial(identity(QStringLiteral("G")));
    // The list goes by the box's code, which the hold kept at C.
    EXPECT_TRUE(state().facsetform.modelistboxvisible);
    EXPECT_TRUE(state().facsetform.overrulelabelvisible);

    // Firmware 8.60 leaves the list as it is.
    state().refresh.refreshcounters[14] = 0;
    // Once the hold is gone, the box takes G. At firmware 860 the list keeps the visibility it
    // already had.
    state().pump.firmwareversion = 860;
    serial(identity(QStringLiteral("G")));
    EXPECT_EQ(state().facsetform.pumpmodelbox, QStringLiteral("G"));
    EXPECT_TRUE(state().facsetform.modelistboxvisible);
}

// The mimic's rules on their own.
class DecoderMimic : public ::testing::Test {
protected:
    core::FrmPumpState f;
    replydecoder::M20Memory memory;
    // Sensors missing from the map read as 0, because operator[] inserts a zero entry.
    std::map<int, double> readings;

    std::vector<MimicWrite> layout(const QString &timpre = QStringLiteral("0 - 00:00"), const QString &timcur = QStringLiteral("0 - 00:00"),
                                   qint16 firmware = 863)
    {
        std::vector<MimicWrite> writes;
        // The layout rules append their writes to a vector and never touch a panel, so each test
        // looks at the writes alone.
        replydecoder::mimiclayout(f, firmware, timpre, timcur, memory, [this](int s) { return readings[s]; }, writes);
        return writes;
    }
    // The cup's last Top and Height in the writes; nothing when the rules leave it.
    static std::optional<std::pair<double, double>> cup(const std::vector<MimicWrite> &writes)
    {
        // Later writes override earlier ones, so the cup's final Top and Height are what count.
        std::optional<double> top, height;
        for (const MimicWrite &w : writes) {
            if (w.control == QLatin1String("bakjelevel") && w.what == MimicWrite::Top)
                top = w.value;
            if (w.control == QLatin1String("bakjelevel") && w.what == MimicWrite::Height)
                height = w.value;
        }
        if (!top)
            return std::nullopt;
        return std::pair{*top, *height};
    }
    // A write matches only when its control, property, number and text are all equal.
    static bool has(const std::vector<MimicWrite> &writes, const MimicWrite &w)
    {
        return std::find(writes.begin(), writes.end(), w) != writes.end();
    }
};

TEST_F(DecoderMimic, TheM20CupFollowsTheRefillTimer)
{
    f.ISM00 = f.ISM20 = true;
    f.PUMPINGMOODE = 1;
    struct Case {
        const char *timcur;
        double h;
    };
    // The current time reads as days, hours and minutes. For example, "2 - 08:40" is 2×1440+520 =
    // 3400 minutes. The height is 750 − minutes/3300×750 + 30, so 3300 minutes gives 30. "2 -
    // 10:20" is 3500 minutes, which would give about −15, so the height is held at 5.
    for (const Case &c : {Case{"2 - 07:00", 30}, Case{"0 - 00:01", 750 - 750.0 / 3300 + 30}, Case{"2 - 08:40", 750 - 3400.0 / 3300 * 750 + 30},
                          Case{"2 - 10:20", 5}}) {
        SCOPED_TRACE(c.timcur);
        // The memory is cleared so that each case stands alone, without a timer left from the case
        // before.
        memory = {};
        const auto writes = layout(QStringLiteral("3 - 00:00"), QLatin1String(c.timcur));
        ASSERT_TRUE(cup(writes));
        // The cup's top is 6370 minus its height.
        EXPECT_NEAR(cup(writes)->first, 6370 - c.h, 0.01);
        EXPECT_NEAR(cup(writes)->second, c.h, 0.01);
        EXPECT_TRUE(has(writes, {QStringLiteral("Shape9"), MimicWrite::Left, 6360, {}}));
        EXPECT_TRUE(has(writes, {QStringLiteral("bakjelevel"), MimicWrite::Width, 1625, {}}));
    }
}

TEST_F(DecoderMimic, TheM20ShowsThePreviousTimersWhenTheCurrentOneStartsOver)
{
    f.ISM00 = f.ISM20 = true;
    const MimicWrite previousshown{QStringLiteral("vorigetijdlabel"), MimicWrite::Visible, 1, {}};
    EXPECT_FALSE(has(layout(QStringLiteral("0 - 04:00"), QStringLiteral("0 - 02:00")), previousshown));
    EXPECT_FALSE(has(layout(QStringLiteral("0 - 04:10"), QStringLiteral("0 - 02:10")), previousshown));
    // The current time drops from 02:10 to 00:02, which counts as the timer starting over. Only
    // then is the previous label shown, with the pair from the call before.
    const auto third = layout(QStringLiteral("0 - 04:20"), QStringLiteral("0 - 00:02"));
    EXPECT_TRUE(has(third, previousshown));
    EXPECT_TRUE(has(third, {QStringLiteral("vorigetijdlabel"), MimicWrite::Caption, 0, QStringLiteral("previous  0 - 04:10  0 - 02:10")}));
    // The memory keeps the current minutes, 2, to compare with on the next call.
    EXPECT_EQ(memory.lasttimcurminutes, 2);
}

TEST_F(DecoderMimic, SetPointCupsClampTheirHeight)
{
    f.ISM00 = f.ISM21 = true;
    struct Case {
        double main, setpoint, top;
    };
    // The top is 5590 plus 10 for each degree that the main reading lies above the set point, held
    // between 5510 and 6300. −180 against −190 gives 5690. −150 against −196 gives 6050. −196
    // against −180 would give 5430 and is held at 5510. The height is 6375 minus the top.
    for (const Case &c : {Case{-180, -190, 5690}, Case{-150, -196, 6050}, Case{-196, -180, 5510}, Case{100, -196, 6300}}) {
        SCOPED_TRACE(c.main);
        readings = {{snMain, c.main}, {snTempSetpoint, c.setpoint}};
        const auto writes = layout();
        EXPECT_EQ(cup(writes)->first, c.top);
        EXPECT_EQ(cup(writes)->second, 6375 - c.top);
    }
    // The M26 measures against the compensated set point from firmware 8.60.
    f.ISM21 = false;
    f.ISM26 = true;
    // From firmware 860, the M26 measures against the compensated −185, so the 5 degrees give
    // 5640. At 859 it uses −190 and gives 5690.
    readings = {{snMain, -180}, {snTempSetpoint, -190}, {snTEMcomp, -185}};
    EXPECT_EQ(cup(layout(QString(), QString(), 860))->first, 5640);
    EXPECT_EQ(cup(layout(QString(), QString(), 859))->first, 5690);
    EXPECT_TRUE(has(layout(), {QStringLiteral("autoheightlabel"), MimicWrite::Visible, 1, {}}));
}

TEST_F(DecoderMimic, TheM22CupFollowsTheExtraSensorAndTheM23TheTimer)
{
    f.ISM00 = f.ISM22 = true;
    readings = {{snextra, -196}};
    // The extra sensor at −196 gives a cup of 950. At −100 it gives 390.
    EXPECT_EQ(cup(layout())->first, 6300 - 950);
    readings = {{snextra, -100}};
    EXPECT_EQ(cup(layout())->first, 6300 - 390);
    EXPECT_TRUE(has(layout(), {panel::indexed("line30", 4), MimicWrite::X1, 6260, {}}));

    f.ISM22 = false;
    f.ISM23 = true;
    // With 100 minutes before and 200 now, the M23 cup is 700. With 50 minutes now it is 390.
    EXPECT_EQ(cup(layout(QStringLiteral("0 - 01:40"), QStringLiteral("0 - 03:20")))->first, 6300 - 700);
    EXPECT_EQ(cup(layout(QStringLiteral("0 - 01:40"), QStringLiteral("0 - 00:50")))->first, 6300 - 390);
}

TEST_F(DecoderMimic, WhichRulesRun)
{
    // An M24 has no cup; a P42 in working mode 6 gets the set-point cup and the gas lines.
    f.ISM00 = f.ISM24 = true;
    f.PUMPINGMOODE = 1;
    EXPECT_FALSE(cup(layout()));
    // The state is reset to defaults between scenarios, so no flag from the M24 carries over.
    f = {};
    f.GASPUMP = true;
    f.PUMPINGMOODE = 6;
    readings = {{snMain, -180}, {snTempSetpoint, -190}};
    const auto writes = layout();
    // The gas pump in mode 6 gets the same set-point rule as the M21: −180 against −190 gives
    // 5690.
    EXPECT_EQ(cup(writes)->first, 5690);
    EXPECT_TRUE(has(writes, {panel::indexed("Line1", 0), MimicWrite::Y2, 3155, {}}));
    EXPECT_TRUE(has(writes, {panel::indexed("Line54", 8), MimicWrite::Y1, 4000, {}}));
    EXPECT_TRUE(has(writes, {QStringLiteral("feedingheightlabel"), MimicWrite::Visible, 0, {}}));
    // Mode 6 runs no timer cup, even on an M20.
    f = {};
    f.ISM00 = f.ISM20 = true;
    f.PUMPINGMOODE = 6;
    EXPECT_FALSE(has(layout(), {QStringLiteral("Shape9"), MimicWrite::Left, 6360, {}}));
    // A liquid pump's lines.
    EXPECT_TRUE(has(layout(), {panel::indexed("Line1", 1), MimicWrite::Y2, 6615, {}}));
}

TEST_F(DecoderIdentity, TheMimicLandsOnThePanel)
{
    driver.adc[{snMain, rsTemprature}] = QStringLiteral("-180");
    driver.adc[{snTempSetpoint, rsTemprature}] = QStringLiteral("< -200");
    serial(identity(QStringLiteral("2")));
    // -180 against 0 (out of the table) clamps at 710.
    EXPECT_EQ(m.top(QStringLiteral("bakjelevel")), 5590 - 80);
    EXPECT_TRUE(m.visible(QStringLiteral("bakjelevel")));

    // A reading that fails keeps what the rules did before it.
    state().frmPump.PUMPINGMOODE = 6;
    // The model flags are set before the failed reading, so ISM22 holds while the error count goes
    // up by one.
    driver.failing[QStringLiteral("ADC")] = core::Error{91, QStringLiteral("failed")};
    serial(identity(QStringLiteral("3")));
    EXPECT_EQ(state().frmPump.decodererrorcount, 1);
    EXPECT_TRUE(state().frmPump.ISM22);
}

} // namespace
