// The PID window's parameter sets and dosing settings: which set the sliders show, the holds
// of items 8 to 12, the dosing-speed list under its guard and the check boxes that write back.

#include "decodertest.h"
#include "scopedlocale.h"

#include "sharedstate.h"

using decodertest::dump;

namespace {

class DecoderPID : public decodertest::DecoderTest {
protected:
    DecoderPID() { pump(); }
    decodertest::ScopedLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    void other(const QString &command, const QString &data) { reply(prcOther, command, data); }
    qint32 errors() { return state().frmPump.decodererrorcount; }
    core::PIDformState &pid() { return state().PIDform; }
    void parameters()
    {
        other(QStringLiteral("rm f8 6"), dump({5, 14, 20, 4, 11, 21}));
        other(QStringLiteral("rm 137 4"), dump({2, 3, 8, 10}));
        other(QStringLiteral("rm 2a0 5"), dump({16, 8, 8, 9, 10}));
    }
};

TEST_F(DecoderPID, TheSlidersShowTheSetOfTheWorkingMode)
{
    struct Shown {
        const char *tdboost, *tdsteady, *burst, *p, *i, *d, *afterboost;
        qint32 pslider, islider, dslider, afterboostslider;
    };
    const Shown set8{"5", "14", "20", "8", "9", "10", "3", 16, 15, 14, 2};
    const Shown set6{"4", "11", "21", "16", "8", "8", "2", 8, 16, 16, 3};
    for (const auto &[mode, shown] : {std::pair{qint16(8), set8}, std::pair{qint16(0), set8}, std::pair{qint16(3), set8},
                                      std::pair{qint16(6), set6}, std::pair{qint16(17), set6}, std::pair{qint16(22), set6}}) {
        SCOPED_TRACE(mode);
        state().frmPump.PUMPINGMOODE = mode;
        parameters();
        const core::PIDformState &p = pid();
        EXPECT_EQ(p.TD_Binpumplabel, QLatin1String(shown.tdboost));
        EXPECT_EQ(p.TD_S_Linpumplabel, QLatin1String(shown.tdsteady));
        EXPECT_EQ(p.TD_Burstinpumplabel, QLatin1String(shown.burst));
        EXPECT_EQ(p.PfacInPumpLabel, QLatin1String(shown.p));
        EXPECT_EQ(p.IfacInPumpLabel, QLatin1String(shown.i));
        EXPECT_EQ(p.ColdcapInPumpLabel, QLatin1String(shown.d));
        EXPECT_EQ(p.AfterboostInPumpLabel, QLatin1String(shown.afterboost));
        EXPECT_EQ(p.TB_Bslider.value, QByteArray(shown.tdboost).toInt());
        EXPECT_EQ(p.TB_S_Lslider.value, QByteArray(shown.tdsteady).toInt());
        EXPECT_EQ(p.TB_Burstslider.value, QByteArray(shown.burst).toInt());
        EXPECT_EQ(p.Pfacslider.value, shown.pslider);
        EXPECT_EQ(p.Ifacslider.value, shown.islider);
        EXPECT_EQ(p.Coldcapslider.value, shown.dslider);
        EXPECT_EQ(p.afterboostslider.value, shown.afterboostslider);
        // The grey labels hold what a write would send.
        EXPECT_EQ(p.Pfaclabel, p.PfacInPumpLabel);
        EXPECT_EQ(p.TB_S_LsliderLabel, p.TD_S_Linpumplabel);
        EXPECT_EQ(p.afterboostlabel, p.AfterboostInPumpLabel);
        EXPECT_TRUE(p.injectorslidersvisible);
    }
    EXPECT_EQ(errors(), 0);
    // Setting the sliders from a reply holds nothing.
    EXPECT_EQ(counter(8), 0);
}

TEST_F(DecoderPID, InjectorSlidersAndTheDosingModeLabel)
{
    other(QStringLiteral("rm 292 3"), dump({16, 23, 16}));
    EXPECT_EQ(pid().injInfluenceval, 16);
    EXPECT_EQ(pid().injInfluenceSlider.value, 9);
    EXPECT_EQ(pid().InjecInfluencelabel, QStringLiteral("16"));
    EXPECT_EQ(pid().Sens1boostminslider.value, 24);
    EXPECT_EQ(pid().sens1boostminlabel, QStringLiteral("16"));
    EXPECT_EQ(pid().singlelabel, QStringLiteral("Single mode"));
    EXPECT_EQ(pid().singlelabelcolour, core::rgb(0, 250, 0));

    // The dosing mode shows at the next setsliders.
    other(QStringLiteral("rm 2a5 1"), dump({1}));
    EXPECT_EQ(pid().AutoDoseMode, 1);
    EXPECT_EQ(pid().singlelabel, QStringLiteral("Single mode"));
    other(QStringLiteral("rm 292 3"), dump({16, 23, 16}));
    EXPECT_EQ(pid().singlelabel, QStringLiteral("Auto mode"));
    EXPECT_EQ(pid().singlelabelcolour, core::rgb(180, 180, 180));

    // The speed frame shows with "show values" in mode 22.
    EXPECT_FALSE(pid().speedframe);
    pid().showvaluesbutton = true;
    state().frmPump.PUMPINGMOODE = 22;
    other(QStringLiteral("rm 292 3"), dump({16, 23, 16}));
    EXPECT_TRUE(pid().speedframe);
}

TEST_F(DecoderPID, HoldsOfItemsEightAndNine)
{
    parameters();
    const QString factors = pid().PfacInPumpLabel;

    // Item 8 held, 9 free: only the single dose, on its inverted slider.
    state().refresh.refreshcounters[8] = 5;
    other(QStringLiteral("rm 2a0 5"), dump({1, 2, 3, 4, 11}));
    EXPECT_EQ(pid().PID_P_fac8, 8);
    EXPECT_EQ(pid().PfacInPumpLabel, factors);
    EXPECT_EQ(pid().inflsingledoseslider.value, 14);
    EXPECT_EQ(pid().inflsingledoselabel, QStringLiteral("11"));
    other(QStringLiteral("rm f8 6"), dump({1, 2, 3, 4, 5, 6}));
    other(QStringLiteral("rm 137 4"), dump({1, 2, 3, 4}));
    EXPECT_EQ(pid().PID_TD1, 5);
    EXPECT_EQ(pid().Afterboostcorr6, 2);

    // Item 9 held, 8 free: only the factors, and setsliders shows them.
    state().refresh.refreshcounters[8] = 0;
    state().refresh.refreshcounters[9] = 5;
    other(QStringLiteral("rm 2a0 5"), dump({1, 2, 3, 4, 12}));
    EXPECT_EQ(pid().PID_P_fac8, 3);
    EXPECT_EQ(pid().PfacInPumpLabel, QStringLiteral("3"));
    EXPECT_EQ(pid().inflsingledoseslider.value, 14);

    // "rm 292 3" under item 9 changes nothing and does not run setsliders.
    pid().PID_P_fac8 = 7;
    other(QStringLiteral("rm 292 3"), dump({3, 0, 3}));
    EXPECT_EQ(pid().injInfluenceval, 11);
    EXPECT_EQ(pid().PfacInPumpLabel, QStringLiteral("3"));

    // Item 8 held by an edit not yet written, 9 free: "rm 292 3" shows its own values and
    // leaves the edited set (what "write" sends) as the user left it.
    state().refresh.refreshcounters[9] = 0;
    state().refresh.refreshcounters[8] = 5;
    pid().TB_S_Lslider.value = 40;
    pid().TB_S_LsliderLabel = QStringLiteral("40");
    other(QStringLiteral("rm 292 3"), dump({6, 0, 9}));
    EXPECT_EQ(pid().injInfluenceval, 6);
    EXPECT_EQ(pid().InjecInfluencelabel, QStringLiteral("6"));
    EXPECT_EQ(pid().TB_S_Lslider.value, 40);
    EXPECT_EQ(pid().TB_S_LsliderLabel, QStringLiteral("40"));
    // Free again, the next reply shows the pump's set.
    state().refresh.refreshcounters[8] = 0;
    other(QStringLiteral("rm 292 3"), dump({6, 0, 9}));
    EXPECT_NE(pid().TB_S_LsliderLabel, QStringLiteral("40"));
    EXPECT_EQ(errors(), 0);
}

TEST_F(DecoderPID, AValueBeyondASliderPutsItAtItsEndAndTheLabelsShowThePump)
{
    // Td steady 3 is below its slider's 4: the slider stops at 4, the rest of the set is shown
    // and both labels hold the pump's 3, which a write sends back.
    other(QStringLiteral("rm f8 6"), dump({2, 3, 20, 4, 11, 21}));
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(pid().TD_S_Linpumplabel, QStringLiteral("3"));
    EXPECT_EQ(pid().TB_S_LsliderLabel, QStringLiteral("3"));
    EXPECT_EQ(pid().TB_Bslider.value, 2);
    EXPECT_EQ(pid().TB_S_Lslider.value, 4);
    EXPECT_EQ(pid().TB_BurstsliderLabel, QStringLiteral("20"));

    // A single-dose influence of 26 would put its slider below 0.
    state().refresh.refreshcounters[8] = 5;
    other(QStringLiteral("rm 2a0 5"), dump({8, 8, 8, 8, 26}));
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(pid().inflsingledoseslider.value, 0);
    EXPECT_EQ(pid().inflsingledoselabel, QStringLiteral("26"));
}

TEST_F(DecoderPID, SensorLevelsHoldTheirItemOnAChange)
{
    other(QStringLiteral("rm 298 2"), dump({20, 60}));
    EXPECT_EQ(pid().baselevelSbox, QStringLiteral("20"));
    EXPECT_EQ(pid().blocklevelbox, QStringLiteral("60"));
    EXPECT_EQ(counter(12), 5);
    other(QStringLiteral("rm 298 2"), dump({21, 61}));
    EXPECT_EQ(pid().baselevelSbox, QStringLiteral("20"));
    state().refresh.refreshcounters[12] = 0;
    other(QStringLiteral("rm 298 2"), dump({20, 60}));
    EXPECT_EQ(counter(12), 0) << "the same texts hold nothing";
}

TEST_F(DecoderPID, TheDosingSpeedFollowsThePumpWithoutWritingIt)
{
    struct Case {
        int code;
        qint16 position;
    };
    for (const Case &c : {Case{6, 0}, Case{10, 1}, Case{14, 2}, Case{4, 0}, Case{0, 0}, Case{30, 6}, Case{12, 2}}) {
        SCOPED_TRACE(c.code);
        state().refresh.refreshcounters = {};
        pid().dosingspeedcombox = 3;
        driver.clear();
        other(QStringLiteral("rm 2a6 6"), dump({0, c.code, 0, 0, 0, 0}));
        EXPECT_EQ(pid().dosingspeedcombox, c.position);
        EXPECT_EQ(driver.writes(), QStringList());
        EXPECT_FALSE(state().paths.dosingeventsblocked);
    }
}

TEST_F(DecoderPID, ASpeedCodeThatNamesNoEntryLeavesTheListAndTheUsersWritesWork)
{
    pid().dosingspeedcombox = 2;
    for (int code : {0xff, 34, 40}) {
        SCOPED_TRACE(code);
        other(QStringLiteral("rm 2a6 6"), dump({0, code, 1, 0, 0, 1}));
        EXPECT_EQ(pid().dosingspeedcombox, 2);
        EXPECT_FALSE(state().paths.dosingeventsblocked);
        EXPECT_FALSE(pid().primecheck) << "the reply ends at the list";
    }
    EXPECT_EQ(errors(), 3);
    EXPECT_EQ(driver.writes(), QStringList());

    // The user's later choices are written: code, copies + 2, then item 10 is read.
    for (const auto &[index, code, copy] : {std::tuple{0, "6", "8"}, std::tuple{6, "1e", "20"}, std::tuple{3, "12", "14"}}) {
        driver.clear();
        ASSERT_TRUE(pid().setdosingspeedcombox(qint16(index)).ok());
        EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("wm 2a7 ") + code, QStringLiteral("we e7 ") + code,
                                                QStringLiteral("wm 29e ") + copy, QStringLiteral("wm 29f ") + copy,
                                                QStringLiteral("wm 390 ") + copy, QStringLiteral("rm 2a6 6")}));
    }
    EXPECT_FALSE(pid().setdosingspeedcombox(7).ok());
}

TEST_F(DecoderPID, TheCheckBoxesWriteAChangedStateBackOnce)
{
    other(QStringLiteral("rm 2a6 6"), dump({0, 6, 1, 0, 0, 1}));
    EXPECT_TRUE(pid().primecheck);
    EXPECT_TRUE(pid().primecheckvisible);
    EXPECT_TRUE(pid().primevolboxvisible);
    EXPECT_TRUE(pid().extBlockingenabledCheck);
    EXPECT_EQ(driver.writes(), (QStringList{"wm 2a8 1", "we e8 1", "rm 2a6 6", "wm 2ab 1", "we eb 1", "rm 2a6 6"}));
    EXPECT_EQ(counter(10), 5);

    // Its own re-read comes within the hold and is skipped; once free, the same state writes
    // nothing.
    driver.clear();
    other(QStringLiteral("rm 2a6 6"), dump({0, 6, 1, 0, 0, 1}));
    state().refresh.refreshcounters[10] = 0;
    other(QStringLiteral("rm 2a6 6"), dump({0, 6, 1, 0, 0, 1}));
    EXPECT_EQ(driver.writes(), QStringList());

    // Byte 3 = 2 is no prime function: unticked and written back; the box stays visible.
    other(QStringLiteral("rm 2a6 6"), dump({0, 6, 2, 0, 0, 1}));
    EXPECT_FALSE(pid().primecheck);
    EXPECT_TRUE(pid().primecheckvisible);
    EXPECT_FALSE(pid().primevolboxvisible);
    EXPECT_EQ(driver.writes(), (QStringList{"wm 2a8 0", "we e8 0", "rm 2a6 6"}));

    // Item 10 held: nothing.
    driver.clear();
    other(QStringLiteral("rm 2a6 6"), dump({0, 18, 1, 0, 0, 0}));
    EXPECT_EQ(pid().dosingspeedcombox, 0);
    EXPECT_EQ(driver.writes(), QStringList());
}

TEST_F(DecoderPID, DosingSpeed)
{
    struct Case {
        qint16 index;
        float count;
        const char *text;
        quint32 colour;
    };
    const quint32 grey = core::rgb(192, 192, 192), white = core::rgb(255, 255, 255);
    for (const Case &c : {Case{0, 2048, "4++", grey}, Case{0, 1000, "1.95", white}, Case{0, 2047, "4", white},
                          Case{6, 8191, "16", white}, Case{6, 8192, "16++", grey}, Case{-1, 1024, "2++", grey},
                          Case{2, 0, "0", white}}) {
        SCOPED_TRACE(c.count);
        pid().dosingspeedcombox = c.index;
        pid().updatespeedlabel(c.count);
        EXPECT_EQ(pid().speedlabelbox, QLatin1String(c.text));
        EXPECT_EQ(pid().speedlabelboxcolour, c.colour);
    }
}

} // namespace
