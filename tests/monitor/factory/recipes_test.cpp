// The factory setup's recipes as data, the check of their values, the runner and the procedure
// around it, on fake handlers and the fake driver.
#include "factorysetup.h"
#include "recipes.h"

#include "pumpbackups.h"

#include "corefixture.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace factory;

namespace {

// Flattens a recipe into one describe() string per step, in step order, so the tests can compare
// whole recipes as text lists.
QStringList described(const Recipe &r)
{
    QStringList out;
    for (const RecipeStep &step : r.steps)
        out << describe(step);
    return out;
}

// Builds a check context with only the firmware set; 863 by default. The tests then set model
// flags, sliders or handler rules on it as each case needs.
RecipeContext designcontext(qint16 firmware = 863)
{
    RecipeContext c;
    c.firmware = firmware;
    return c;
}

// Wraps a single step in a recipe named "test" under the ISM20 flag. Any model-specific limit
// therefore comes from the context the caller passes, such as its ISM26.
Recipe onestep(StepKind kind, const QString &value)
{
    return {QStringLiteral("test"), &core::FrmPumpState::ISM20, {{kind, value}}};
}

} // namespace

// Written from the recipe list, step by step; the M20 and M23 keep their own order of hold, box
// and write.
TEST(FactoryRecipes, EachRecipeIsTheStepListOfItsModel)
{
    // The PID steps of the M26 recipe, kept apart and spliced in after its second "queue" and
    // before "pressure zero".
    const QStringList pid{QStringLiteral("PID boost 4"), QStringLiteral("PID steady 12"), QStringLiteral("PID burst 15"),
                          QStringLiteral("PID P 16"), QStringLiteral("PID I 8"), QStringLiteral("PID D 0"),
                          QStringLiteral("PID after-boost 1"), QStringLiteral("PID write")};
    // The expected step texts per model. A model missing here yields an empty list from value(),
    // which fails the comparison rather than passing silently.
    const QHash<QString, QStringList> expected{
        {QStringLiteral("M20"),
         {"main double", "extra 1", "temp 50", "flow 296", "heighthold", "heightbox \"00\"", "wait", "lengthhold",
          "heightwrite", "lengthbox \"1\"", "lengthwrite", "refill \"0 - 00:00\"", "long-pump \"59\"",
          "long-pump \"59\"", "pressure zero"}},
        {QStringLiteral("M21"),
         {"main 33", "extra 33", "temp 50", "flow 77", "wait", "height \"20\"", "length \"2\"",
          "refill \"0 - 00:20\"", "wait", "pressure zero"}},
        {QStringLiteral("M22"),
         {"main 1", "extra 33", "temp 82", "flow 77", "wait", "height \"20\"", "length \"2\"", "pressure zero"}},
        {QStringLiteral("M23"),
         {"main 33", "extra 33", "temp 50", "flow 77", "wait", "height \"20\"", "lengthbox \"2\"", "lengthhold",
          "lengthwrite", "refill \"0 - 04:00\"", "long-pump \"30\"", "long-pump \"30\"", "safety \"0d\"", "wait",
          "autoflow off", "pressure zero", "delay 80"}},
        {QStringLiteral("M24"),
         {"main 33", "extra 33", "flow 77", "wait", "height \"20\"", "length \"2\"", "refill \"0 - 03:00\"",
          "repeat \"10 - 00\"", "wait", "power-up off", "pressure zero"}},
        {QStringLiteral("M25"),
         {"main 33", "extra 33", "standby 0", "temp 50", "flow 149", "wait", "height \"20\"", "length \"2\"",
          "pressure zero"}},
        {QStringLiteral("M26"),
         QStringList{"main 33", "temp 50", "flow 77", "queue", "wait", "extra 33", "length \"1.25\"", "height \"30\"",
                     "refill \"0 - 00:20\"", "long-pump \"0\"", "queue"}
             + pid + QStringList{"pressure zero"}},
        {QStringLiteral("L30"), {"height \"20\"", "length \"2\"", "pressure zero", "queue", "wait", "argon"}},
        {QStringLiteral("L31"), {"height \"20\"", "length \"2\"", "pressure zero", "queue", "wait"}},
    };
    QStringList order;
    // Besides each recipe's steps, the loop records the models in the order recipes() yields them;
    // the last check pins that order.
    for (const Recipe &r : recipes()) {
        order << r.model;
        SCOPED_TRACE(r.model.toStdString());
        EXPECT_EQ(described(r), expected.value(r.model));
    }
    EXPECT_EQ(order, QStringList({"M20", "M21", "M22", "M23", "M24", "M25", "M26", "L30", "L31"}));
}

TEST(FactoryRecipes, TheModelFlagChoosesTheRecipeAndM27HasNone)
{
    // A pointer to a flag member of the pump state, paired with the model it should select; a null
    // model means no recipe is expected.
    struct Case {
        bool core::FrmPumpState::*flag;
        const char *model;
    };
    const Case cases[] = {
        {&core::FrmPumpState::ISM20, "M20"}, {&core::FrmPumpState::ISM21, "M21"},
        {&core::FrmPumpState::ISM22, "M22"}, {&core::FrmPumpState::ISM23, "M23"},
        {&core::FrmPumpState::ISM24, "M24"}, {&core::FrmPumpState::ISM25, "M25"},
        {&core::FrmPumpState::ISM26, "M26"}, {&core::FrmPumpState::ISL30, "L30"},
        {&core::FrmPumpState::ISL31, "L31"}, {&core::FrmPumpState::ISM27, nullptr},
    };
    for (const Case &c : cases) {
        core::FrmPumpState f;
        // Only this one flag is set on a default state, so each case shows that flag alone chooses
        // the recipe.
        f.*(c.flag) = true;
        const Recipe *r = recipefor(f);
        if (!c.model) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->model, QString::fromLatin1(c.model));
    }
    // With no model flag set at all, there is no recipe.
    EXPECT_EQ(recipefor(core::FrmPumpState()), nullptr);
}

// Every value of every recipe is one its handler takes, on the pump each recipe is for
// (firmware 8.63, the windows' design ranges) and on older firmware.
TEST(FactoryRecipes, EveryStepValueIsAcceptedByItsHandler)
{
    // Each recipe is checked under every listed firmware value, since some limits depend on it.
    // For example, the temperature maximum is 255 at 860 and 511 at 861.
    for (const qint16 firmware : {qint16(700), qint16(852), qint16(860), qint16(863)}) {
        for (const Recipe &r : recipes()) {
            RecipeContext c = designcontext(firmware);
            core::FrmPumpState f;
            // The context gets the model flags implied by the recipe's own flag. Model-dependent
            // limits, such as the M26 length range, then apply as they would on that pump.
            f.*(r.flag) = true;
            c.ISM23 = f.ISM23;
            c.ISM24 = f.ISM24;
            c.ISM26 = f.ISM26;
            const RecipeCheck check = checkrecipe(r, c);
            EXPECT_TRUE(check.ok()) << r.model.toStdString() << " fw " << firmware << ": " << check.why.toStdString();
        }
    }
}

TEST(FactoryRecipes, TheCheckRefusesWhatAHandlerWouldNotTake)
{
    struct Case {
        StepKind kind;
        const char *value;
        qint16 firmware;
        bool m26;
        bool accepted;
    };
    // Boundary cases per step kind: the last value accepted and the first refused. Length shows
    // the model effect: "1.25" passes with M26 at 863 while "0.75" and "2.5" fail, yet "3" passes
    // with M26 at firmware 852.
    const Case cases[] = {
        {StepKind::temp, "255", 860, false, true},
        {StepKind::temp, "256", 860, false, false},
        {StepKind::temp, "511", 861, false, true},
        {StepKind::temp, "512", 861, false, false},
        {StepKind::temp, "-1", 863, false, false},
        {StepKind::flow, "511", 863, false, true},
        {StepKind::flow, "512", 863, false, false},
        {StepKind::height, "0", 863, false, true},
        {StepKind::height, "410", 863, false, true},
        {StepKind::height, "411", 863, false, false},
        {StepKind::height, "-1", 863, false, false},
        {StepKind::height, "??", 863, false, false},
        {StepKind::heightbox, "00", 863, false, true},
        {StepKind::length, "1", 863, false, true},
        {StepKind::length, "10", 863, false, true},
        {StepKind::length, "0", 863, false, false},
        {StepKind::length, "11", 863, false, false},
        {StepKind::length, "1.25", 863, true, true},
        {StepKind::length, "2.5", 863, true, false},
        {StepKind::length, "0.75", 863, true, false},
        {StepKind::length, "3", 852, true, true},
        {StepKind::refill, "0 - 00:20", 863, false, true},
        {StepKind::refill, "twenty", 863, false, false},
        {StepKind::refill, "30 - 00:00", 863, false, false},
        {StepKind::longpump, "0", 863, false, true},
        {StepKind::longpump, "255", 863, false, true},
        {StepKind::longpump, "256", 863, false, false},
        {StepKind::repeat, "10 - 00", 863, false, true},
        {StepKind::repeat, "10", 863, false, false},
        {StepKind::safety, "0d", 863, false, true},
        {StepKind::safety, "d", 863, false, false},
        {StepKind::delay, "100", 863, false, true},
        {StepKind::delay, "101", 863, false, false},
        {StepKind::delay, "1", 863, false, false},
        {StepKind::pidboost, "31", 863, false, false},
        {StepKind::pidsteady, "3", 863, false, false},
        {StepKind::pidburst, "9", 863, false, false},
        {StepKind::pidP, "24", 863, false, true},
        {StepKind::pidP, "25", 863, false, false},
        {StepKind::pidD, "-1", 863, false, false},
        {StepKind::pidafterboost, "4", 863, false, true},
        {StepKind::pidafterboost, "5", 863, false, false},
        {StepKind::wait, "1", 863, false, false},
    };
    for (const Case &c : cases) {
        // The trace names the step, firmware and M26 marker, so a failing row of the table can be
        // identified.
        SCOPED_TRACE(testing::Message() << describe({c.kind, QString::fromLatin1(c.value)}).toStdString() << " fw "
                                        << c.firmware << (c.m26 ? " M26" : ""));
        RecipeContext context = designcontext(c.firmware);
        context.ISM26 = c.m26;
        // Each case is checked as a one-step recipe, so the verdict depends on that value alone.
        const RecipeCheck check = checkrecipe(onestep(c.kind, QString::fromLatin1(c.value)), context);
        EXPECT_EQ(check.ok(), c.accepted) << check.why.toStdString();
    }

    // The flow preset is checked as the height scaling writes it, and the PID window's vertical
    // sliders against their maxima as they stand.
    RecipeContext scaled = designcontext();
    // With the scaling doubling the preset, flow 149 is checked as 298, within the 511 flow limit.
    // Flow 296 is checked as 592, beyond it.
    scaled.schaalbarmin = [](double p) { return float(p * 2); };
    EXPECT_TRUE(checkrecipe(onestep(StepKind::flow, QStringLiteral("149")), scaled).ok());
    EXPECT_FALSE(checkrecipe(onestep(StepKind::flow, QStringLiteral("296")), scaled).ok());
    // Where a window gives its handler's own rule, that rule decides.
    RecipeContext own = designcontext();
    // A window rule that refuses "2" makes M22 fail at its length step. The check reports that
    // step's index, which the next lines look up.
    own.lengthaccepted = [](const QString &text) { return text != QLatin1String("2"); };
    const RecipeCheck length = checkrecipe(*recipenamed(QStringLiteral("M22")), own);
    ASSERT_FALSE(length.ok());
    EXPECT_EQ(describe(recipenamed(QStringLiteral("M22"))->steps.at(length.step)), QStringLiteral("length \"2\""));
    RecipeContext narrow = designcontext();
    // A P slider with maximum 10 refuses "PID P 16". The boost, steady and burst steps before it
    // still pass, so the reported step is the P step.
    narrow.Pslider = {0, 10};
    const RecipeCheck refused = checkrecipe(*recipenamed(QStringLiteral("M26")), narrow);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(describe(recipenamed(QStringLiteral("M26"))->steps.at(refused.step)), QStringLiteral("PID P 16"));
}

TEST(FactoryRecipes, BarsGrowFromTwoToSevenAndWrap)
{
    // Starting from one bar, nextbars grows the caption to seven bars and then wraps back to two.
    QString bars = QStringLiteral("|");
    QStringList seen;
    for (int i = 0; i < 8; ++i)
        seen << (bars = nextbars(bars));
    EXPECT_EQ(seen, QStringList({"||", "|||", "||||", "|||||", "||||||", "|||||||", "||", "|||"}));
}

class RecipeRunner : public coretest::CoreTest {
protected:
    // Handlers that log "kind value" and the caption the button showed meanwhile.
    StepHandlers logging()
    {
        // Every step kind used by any recipe gets a handler that succeeds with a default Status.
        // Each call logs the step with the caption shown at that moment, which proves the caption
        // changes before the step runs.
        StepHandlers h;
        for (const Recipe &r : recipes()) {
            for (const RecipeStep &step : r.steps) {
                h[step.kind] = [this](const RecipeStep &st) {
                    log << describe(st) + QStringLiteral(" @") + caption;
                    return core::Status();
                };
            }
        }
        return h;
    }

    QStringList log;
    QString caption;
};

TEST_F(RecipeRunner, StepsRunInOrderThroughTheirHandlersWithTheBarsAdvancing)
{
    const Recipe &m24 = *recipenamed(QStringLiteral("M24"));
    // The caption callback stores what the runner shows, so the log pairs each M24 step with its
    // bars: "||" for the first step, wrapping after "|||||||".
    runrecipe(m24, logging(), [this](const QString &c) { caption = c; });
    EXPECT_EQ(log, QStringList({"main 33 @||", "extra 33 @|||", "flow 77 @||||", "wait @|||||",
                                "height \"20\" @||||||", "length \"2\" @|||||||", "refill \"0 - 03:00\" @||",
                                "repeat \"10 - 00\" @|||", "wait @||||", "power-up off @|||||",
                                "pressure zero @||||||"}));
    // A recipe whose handlers all succeed shows no dialog.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(RecipeRunner, AFailingOrMissingStepShowsTheBoxAndTheRecipeGoesOn)
{
    // Three ways for a step to fail: flow returns an error, height has no handler, and refill
    // throws. Each shows its own box and the run goes on to the next step.
    StepHandlers h = logging();
    h[StepKind::flow] = [](const RecipeStep &) { return core::Status(core::Error::overflow()); };
    h.erase(StepKind::height);
    h[StepKind::refill] = [](const RecipeStep &) -> core::Status { throw std::runtime_error("broken"); };
    // With no caption callback the caption stays empty, hence the bare "@" in every log entry.
    runrecipe(*recipenamed(QStringLiteral("M21")), h, nullptr);
    EXPECT_EQ(log, QStringList({"main 33 @", "extra 33 @", "temp 50 @", "wait @", "length \"2\" @", "wait @",
                                "pressure zero @"}));
    // One box per failed step: flow, height and refill, all with the same text and title.
    ASSERT_EQ(dialogs.shown().size(), 3);
    for (const auto &box : dialogs.shown()) {
        EXPECT_EQ(box.text, QStringLiteral("error in calibrate"));
        EXPECT_EQ(box.title, QStringLiteral("Kaliver"));
    }
}

// The procedure on a fake calibration window.
class FakeSetupWindow : public SetupWindow {
public:
    // The fake window records every caption set, in order, so the tests can see the bars and the
    // restored caption.
    QString setupcaption() const override { return caption; }
    void setsetupcaption(const QString &c) override
    {
        caption = c;
        captions << c;
    }
    void setsetupenabled(bool on) override { enabled = on; }
    // The armed delay starts at -1, so a test can tell that arming never happened.
    void armdeferred(int ms) override { armed = ms; }
    // These three record, under fixed names, the actions the procedure runs after the recipe.
    void temppresetzero() override { calls << QStringLiteral("temppresetslider 0"); }
    void readflow() override { calls << QStringLiteral("readflowbutton_Click"); }
    void setsliders() override { calls << QStringLiteral("PIDform.setsliders"); }
    // Same handlers as the runner fixture, logging each step into calls. The optional onstep hook
    // lets a test inspect state, or throw, inside a step.
    StepHandlers stephandlers() override
    {
        StepHandlers h;
        for (const Recipe &r : recipes()) {
            for (const RecipeStep &step : r.steps)
                h[step.kind] = [this](const RecipeStep &st) {
                    calls << describe(st);
                    if (onstep)
                        onstep(st);
                    return core::Status();
                };
        }
        return h;
    }

    // The caption before the procedure; it must be back in place when the procedure ends.
    QString caption = QStringLiteral("factory defaults\nCalibrate ALL M24 parameters, while pump is OUT of LN2");
    QStringList captions, calls;
    bool enabled = true;
    int armed = -1;
    std::function<void(const RecipeStep &)> onstep;
};

class FactorySetup : public coretest::CoreTest {
protected:
    // The firmware folder is the temporary directory, so backup files from the tests stay inside
    // it. maintickon starts true so the tests can see it held and restored.
    FactorySetup()
    {
        link();
        state().paths.avrdudedir = dir.path() + QLatin1Char('/');
        state().scheduler.maintickon = true;
        state().pump.firmwareversion = 863;
    }
    QTemporaryDir dir;
    FakeSetupWindow w;
};

// The set-up pump's calibration changed: its backups go (the next start backs up the new
// values), while the backup of another pump that thispumpcalibr.sys held is kept as its own.
TEST_F(FactorySetup, TheSetUpPumpsBackupsGoAnotherPumpsStays)
{
    namespace pb = firmware::pumpbackups;
    // "set" stands for the pump the driver reports through its serial number, "other" for a
    // different pump. The calibration backup file holds other's data.
    const QByteArray set = QByteArray::fromHex("4319060042210102");
    const QByteArray other = QByteArray::fromHex("4319060043210102");
    const QByteArray otherbackup = "re 80 8;sernr*43 19 06 00 43 21 01 02 \r\n";
    driver.serialnumber = QStringLiteral("C 19 06 00 42 21 01 02");
    state().frmPump.ISM24 = true;
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(calibrationbackup(), otherbackup);
    write(pb::path(dir.path(), set), "re 80 8;sernr*43 19 06 00 42 21 01 02 \r\n");
    // Afterwards both of the set pump's backups are gone. Other's data, which the test wrote only
    // to the calibration backup, must now lie at other's own backup path with the same bytes.
    doeM00factsetup(w);
    EXPECT_FALSE(QFile::exists(calibrationbackup()));
    EXPECT_FALSE(QFile::exists(pb::path(dir.path(), set)));
    QFile kept(pb::path(dir.path(), other));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), otherbackup);
}

TEST_F(FactorySetup, TheClickDrainsTheDriverAndHandsOverToTheDeferredAction)
{
    state().frmPump.ISM24 = true;
    // The click only prepares the run. It blocks pump commands, disables the window, selects
    // deferred action 2 and arms the 200 ms timer, after draining the driver's polls.
    EXPECT_TRUE(CalM00button_Click(w));
    EXPECT_TRUE(state().link.blockpumpcommands);
    EXPECT_FALSE(w.enabled);
    EXPECT_EQ(state().link.deferredaction, 2);
    EXPECT_EQ(w.armed, 200);
    EXPECT_TRUE(driver.calls.contains(QStringLiteral("SetInalleenReceivePolls")));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(FactorySetup, ARecipeWithAValueItsHandlerRefusesRunsNothing)
{
    state().frmPump.ISM26 = true;
    state().PIDform.Ifacslider.max = 5;   // "I 8" counts from a maximum of 5: no position
    // A refused value makes the click return false and leave all of that untouched: window
    // enabled, nothing armed, no drain.
    EXPECT_FALSE(CalM00button_Click(w));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().at(0).text, QStringLiteral("error in calibrate"));
    EXPECT_EQ(dialogs.shown().at(0).title, QStringLiteral("Kaliver"));
    EXPECT_TRUE(w.enabled);
    EXPECT_EQ(w.armed, -1);
    EXPECT_FALSE(state().link.blockpumpcommands);
    EXPECT_EQ(state().link.deferredaction, 0);
    EXPECT_TRUE(driver.calls.filter(QStringLiteral("SetInalleenReceivePolls")).isEmpty());
}

TEST_F(FactorySetup, TheProcedureHoldsThePeriodicWorkRunsTheRecipeAndPutsEverythingBack)
{
    state().frmPump.ISM24 = true;
    // The counters start at 0 and StartupTeller at 17. The values seen inside the step (counter 5,
    // StartupTeller 0) therefore come from the procedure. The empty backup file lets the test see
    // it removed.
    state().refresh.refreshcounters.fill(0);
    state().PIDform.StartupTeller = 17;
    QFile backup(calibrationbackup());
    ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
    backup.close();

    QStringList during;
    // Sampled at the "main 33" step, the first M24 step, to see the state while the recipe runs.
    w.onstep = [&](const RecipeStep &st) {
        const core::SharedState &s = state();
        if (st.kind == StepKind::main33) {
            during << QStringLiteral("blocktickevent %1 maintickon %2 factsetuprunning %3 StartupTeller %4 counter %5 "
                                     "blockpumpcommands %6")
                          .arg(s.link.blocktickevent)
                          .arg(s.scheduler.maintickon)
                          .arg(s.replies.factsetuprunning)
                          .arg(s.PIDform.StartupTeller)
                          .arg(s.refresh.refreshcounters[13])
                          .arg(s.link.blockpumpcommands);
        }
    };
    doeM00factsetup(w);

    EXPECT_EQ(during, QStringList({"blocktickevent 1 maintickon 0 factsetuprunning 1 StartupTeller 0 counter 5 "
                                   "blockpumpcommands 0"}));
    // The M24 steps in recipe order, then the three closing actions, always after the recipe.
    EXPECT_EQ(w.calls, QStringList({"main 33", "extra 33", "flow 77", "wait", "height \"20\"", "length \"2\"",
                                    "refill \"0 - 03:00\"", "repeat \"10 - 00\"", "wait", "power-up off",
                                    "pressure zero", "temppresetslider 0", "readflowbutton_Click",
                                    "PIDform.setsliders"}));
    // The first caption is one bar, set before the recipe. Each step then advances it, wrapping to
    // two bars at the eighth.
    EXPECT_EQ(w.captions.first(), QStringLiteral("|"));
    EXPECT_EQ(w.captions.mid(1, 7), QStringList({"||", "|||", "||||", "|||||", "||||||", "|||||||", "||"}));
    EXPECT_EQ(w.caption, QStringLiteral("factory defaults\nCalibrate ALL M24 parameters, while pump is OUT of LN2"));
    EXPECT_FALSE(state().link.blocktickevent);
    EXPECT_TRUE(state().scheduler.maintickon);
    EXPECT_FALSE(state().replies.factsetuprunning);
    EXPECT_FALSE(QFile::exists(calibrationbackup()));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // The driver's queue was waited for before and after the recipe.
    EXPECT_EQ(driver.calls.count(QStringLiteral("SendCommandWaiting")), 2);
}

TEST_F(FactorySetup, WithoutARecipeTheRestStillRunsAndAnAbsentBackupIsNoFailure)
{
    // M27 has no recipe. Only the closing actions run, and the caption goes from one bar straight
    // back to the original.
    state().frmPump.ISM27 = true;
    doeM00factsetup(w);
    EXPECT_EQ(w.calls, QStringList({"temppresetslider 0", "readflowbutton_Click", "PIDform.setsliders"}));
    EXPECT_EQ(w.captions, QStringList({"|", w.caption}));
    EXPECT_TRUE(state().scheduler.maintickon);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(FactorySetup, AFailureInsideTheRecipeStillPutsThePeriodicWorkBack)
{
    state().frmPump.ISL31 = true;
    // The hook throws after the length step was logged. The remaining L31 steps and the closing
    // actions still run, and one box reports the failure.
    w.onstep = [](const RecipeStep &st) {
        if (st.kind == StepKind::length)
            throw std::runtime_error("handler failed");
    };
    doeM00factsetup(w);
    EXPECT_EQ(w.calls, QStringList({"height \"20\"", "length \"2\"", "pressure zero", "queue", "wait",
                                    "temppresetslider 0", "readflowbutton_Click", "PIDform.setsliders"}));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().at(0).text, QStringLiteral("error in calibrate"));
    EXPECT_FALSE(state().link.blocktickevent);
    EXPECT_TRUE(state().scheduler.maintickon);
    EXPECT_FALSE(state().replies.factsetuprunning);
}
