// Firmware feature gating: the rule over a table of versions and model letters, and its
// application to registered windows.
#include "corefixture.h"
#include "gating.h"

#include "qtprint.h"

#include <QLabel>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;
using core::ControlAction;

// Finds the first ControlAction in the gate's ordered steps whose window and control names both
// match. GateBox steps never match. Returns nullopt when no step names that control, so a test can
// tell a control the gate leaves alone from one it sets to 0.
std::optional<ControlAction> action(const core::FeatureGate &g, const char *window, const char *control)
{
    for (const core::GateStep &s : g.steps) {
        // std::get_if yields null for the GateBox alternative of the step variant, so only control
        // actions reach the name check.
        if (const auto *a = std::get_if<ControlAction>(&s)) {
            if (a->window == QLatin1String(window) && a->control == QLatin1String(control))
                return *a;
        }
    }
    return std::nullopt;
}

// -1: no action; 0 hidden; 1 shown.
int visibility(const core::FeatureGate &g, const char *window, const char *control)
{
    const auto a = action(g, window, control);
    // The action's kind is not checked. For a Max or X1 step this returns the number it carries
    // (340 for the slider limit at 861, say), so it reads as a visibility only for show/hide rows.
    return a ? a->value : -1;
}

// Gathers the text of every GateBox step in step order, skipping control actions. Tests use its
// size as the number of boxes the gate would open.
QStringList boxTexts(const core::FeatureGate &g)
{
    QStringList texts;
    for (const core::GateStep &s : g.steps) {
        if (const auto *b = std::get_if<core::GateBox>(&s))
            texts << b->text;
    }
    return texts;
}

// Crosses thirteen versions with five model letters (65 gates, mode 2, not yet warned). Every
// letter must give the same version columns, and every version the same letter columns.
TEST(FeatureGate, VersionsByModelLetters)
{
    // Each int column is a visibility (-1 no step, 0 hide, 1 show), except x1 and sliderMax, which
    // hold the number carried by the X1 and Max steps.
    struct Row {
        int v;
        int decrate;        // sensordelayform.DecRateSlider
        int toolong;        // frmPump.pumptoolongframe
        // Expected firmwareabove762 flag of the gate: false up to 762, true from 763.
        bool above762;
        int factors;        // PIDform.Pfacslider
        int x1;             // PIDform.niveau8line
        int afterboost;     // PIDform.afterboostslider
        int regulation;     // frmPump.regulationlabel1 (and the other < 860 rows)
        int sliderMax;      // calibrateform.temppresetslider
        // Only 735 expects a box. The mode-22 incompatibility box is not expected at mode 2.
        bool warning;
    };
    // Rows sit on both sides of each switch. DecRateSlider goes from hidden at 754 to no step at
    // 755. The X1 end drops from 4080 to 3240 at 765. The slider limit rises from 255 to 340 only
    // at 861.
    const Row rows[] = {
        {735, 0, 0, false, 0, 4080, -1, 0, 255, true},
        {754, 0, 0, false, 0, 4080, -1, 0, 255, false},
        {755, -1, 0, false, 0, 4080, -1, 0, 255, false},
        {756, -1, 0, false, 0, 4080, -1, 0, 255, false},
        {762, -1, 1, false, 0, 4080, -1, 0, 255, false},
        {763, -1, 1, true, 0, 4080, -1, 0, 255, false},
        {764, -1, 1, true, 0, 4080, -1, 0, 255, false},
        {765, -1, 1, true, 1, 3240, -1, 0, 255, false},
        {800, -1, 1, true, 1, 3240, -1, 0, 255, false},
        {801, -1, 1, true, 1, 3240, 0, 0, 255, false},
        {859, -1, 1, true, 1, 3240, 0, 0, 255, false},
        {860, -1, 1, true, 1, 3240, 0, -1, 255, false},
        {861, -1, 1, true, 1, 3240, 0, -1, 340, false},
    };
    // Model letter: PIDform.recordframe and facsetform.gaspompframe.
    const std::tuple<const char *, int, int> letters[] = {
        {"", 0, 0}, {"C", 1, 0}, {"9", 1, 1}, {"7", 0, 1}, {"X", 0, 0},
    };
    for (const Row &r : rows) {
        for (auto [letter, recordframe, gaspomp] : letters) {
            // The last two arguments are the mode (2) and whether this pump was already warned
            // (false).
            const core::FeatureGate g = core::firmwarefeatures(qint16(r.v), QString::fromLatin1(letter), 2, false);
            const std::string at = "v=" + std::to_string(r.v) + " letter '" + letter + "'";
            EXPECT_EQ(visibility(g, "sensordelayform", "DecRateSlider"), r.decrate) << at;
            EXPECT_EQ(visibility(g, "sensordelayform", "Label3"), r.decrate) << at;
            EXPECT_EQ(visibility(g, "frmPump", "pumptoolongframe"), r.toolong) << at;
            EXPECT_EQ(g.firmwareabove762, std::optional<bool>(r.above762)) << at;
            EXPECT_EQ(visibility(g, "PIDform", "Pfacslider"), r.factors) << at;
            EXPECT_EQ(visibility(g, "PIDform", "IfacInPumpLabel"), r.factors) << at;
            // The whole ControlAction is compared, so window, control and kind must match as well
            // as the number. An X1 step is expected at every version.
            EXPECT_EQ(action(g, "PIDform", "niveau8line"),
                      (ControlAction{"PIDform", "niveau8line", ControlAction::X1, r.x1}))
                << at;
            EXPECT_EQ(visibility(g, "PIDform", "afterboostslider"), r.afterboost) << at;
            EXPECT_EQ(visibility(g, "PIDform", "TD_Burstinpumplabel"), r.afterboost) << at;
            EXPECT_EQ(visibility(g, "frmPump", "regulationlabel1"), r.regulation) << at;
            EXPECT_EQ(visibility(g, "calibrateform", "pressensLabel2"), r.regulation) << at;
            EXPECT_EQ(visibility(g, "facsetform", "argonpumpcheck"), r.regulation) << at;
            const auto max = action(g, "calibrateform", "temppresetslider");
            EXPECT_EQ(max ? max->value : -1, r.sliderMax) << at;
            EXPECT_EQ(boxTexts(g).size(), r.warning ? 1 : 0) << at;
            // SleepmodesSETbutton is hidden for every version and letter.
            EXPECT_EQ(visibility(g, "calibrateform", "SleepmodesSETbutton"), 0) << at;
            // These two columns depend on the letter alone. C shows the record frame, 7 the
            // gas-pump frame, 9 both, and "" and X neither.
            EXPECT_EQ(visibility(g, "PIDform", "recordframe"), recordframe) << at;
            EXPECT_EQ(visibility(g, "facsetform", "gaspompframe"), gaspomp) << at;
        }
    }
    // Models F, G and 8 as well.
    EXPECT_EQ(visibility(core::firmwarefeatures(800, QStringLiteral("F"), 2, false), "PIDform", "recordframe"), 1);
    // G shows the record frame and 8 the gas-pump frame, checked at 800 only.
    EXPECT_EQ(visibility(core::firmwarefeatures(800, QStringLiteral("G"), 2, false), "PIDform", "recordframe"), 1);
    EXPECT_EQ(visibility(core::firmwarefeatures(800, QStringLiteral("8"), 2, false), "facsetform", "gaspompframe"), 1);
}

// Version 0 must give exactly the step list of OldestFirmware with the same letter and mode. It
// still opens no box and passes the warned flag through unchanged.
TEST(FeatureGate, VersionNotKnownHidesWhatTheOldestFirmwareHides)
{
    // Not read yet, or the pump on the line may be another one since: as the oldest firmware
    // served, without its warnings; the model letter's rows as for any version.
    for (const char *letter : {"", "C", "9", "7", "X"}) {
        for (const bool warned : {false, true}) {
            const QString l = QString::fromLatin1(letter);
            const core::FeatureGate g = core::firmwarefeatures(0, l, 22, warned);
            // Built with warned true. Its steps must equal those of g, which holds no box, so this
            // reference holds none either.
            core::FeatureGate oldest = core::firmwarefeatures(core::OldestFirmware, l, 22, true);
            EXPECT_EQ(g.steps, oldest.steps) << letter;
            EXPECT_TRUE(boxTexts(g).isEmpty()) << letter;
            EXPECT_EQ(g.firmwareabove762, std::optional<bool>(false)) << letter;
            // Version 0 neither sets nor clears the warned flag; it comes back as it went in.
            EXPECT_EQ(g.incompatiblewarned, warned) << letter;
            for (const char *hidden : {"pumptoolongframe", "regulationlabel1"})
                EXPECT_EQ(visibility(g, "frmPump", hidden), 0) << letter << hidden;
            EXPECT_EQ(visibility(g, "calibrateform", "writepresscalbutton"), 0) << letter;
            EXPECT_EQ(visibility(g, "sensordelayform", "DecRateSlider"), 0) << letter;
            // A byte, as below 8.61: the limit of a pump read before is not kept for it.
            EXPECT_EQ(action(g, "calibrateform", "temppresetslider"),
                      (ControlAction{"calibrateform", "temppresetslider", ControlAction::Max, 255}))
                << letter;
        }
    }
}

TEST(FeatureGate, WarningBoxesAndTheirPlace)
{
    // 735 in mode 22, not warned: two boxes. The first one, holding the too-old-firmware text, is
    // also the very first step and carries the WARNING title.
    const core::FeatureGate old = core::firmwarefeatures(735, QString(), 22, false);
    ASSERT_EQ(boxTexts(old).size(), 2);
    EXPECT_EQ(boxTexts(old)[0], QStringLiteral("Do NOT use this sofwareversion to write settings into the pump, only "
                                               "read. This pump is not compatible with this version of the software. "
                                               "This version is for 7.36 and higher "));
    // std::get throws bad_variant_access if the first step is an action, which fails the test.
    EXPECT_EQ(std::get<core::GateBox>(old.steps.front()).title, QStringLiteral("Kaliver  WARNING"));
    EXPECT_TRUE(old.incompatiblewarned);

    // The mode-22 boxes: after the PID rows, before the rows below 860; once per pump.
    const core::FeatureGate g = core::firmwarefeatures(801, QStringLiteral("C"), 22, false);
    EXPECT_EQ(boxTexts(g), (QStringList{"this software is NOT compatible with this pump, please abort\r\n"
                                        "you may ONLY use this software to upgrade pump firmware with the AVR programmer "}));
    EXPECT_TRUE(g.incompatiblewarned);
    // firstBox keeps the first box index found after position 0. The other two keep the last index
    // at which their control appears.
    std::size_t firstBox = 0, lastPid = 0, firstBelow860 = 0;
    for (std::size_t i = 0; i < g.steps.size(); ++i) {
        if (const auto *b = std::get_if<core::GateBox>(&g.steps[i])) {
            EXPECT_EQ(b->title, QStringLiteral("Kaliver"));
            if (!firstBox)
                firstBox = i;
        } else {
            // Every step that is not a box must be a ControlAction here, or std::get throws.
            const auto &a = std::get<ControlAction>(g.steps[i]);
            if (a.control == QLatin1String("TD_Burstinpumplabel"))
                lastPid = i;
            if (a.control == QLatin1String("regulationlabel1"))
                firstBelow860 = i;
        }
    }
    // The box must sit after the last PID row and before the regulationlabel1 row, which is one of
    // the rows below 860.
    EXPECT_LT(lastPid, firstBox);
    EXPECT_LT(firstBox, firstBelow860);

    // There is no mode-22 box when the pump was already warned, when the version is 860 or above,
    // or when the mode is 21.
    EXPECT_TRUE(boxTexts(core::firmwarefeatures(801, QStringLiteral("C"), 22, true)).isEmpty());
    EXPECT_TRUE(boxTexts(core::firmwarefeatures(860, QStringLiteral("C"), 22, false)).isEmpty());
    EXPECT_TRUE(boxTexts(core::firmwarefeatures(801, QStringLiteral("C"), 21, false)).isEmpty());
}

// A line with its X1 end, as the PID window's level line will have.
class Line : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int X1 MEMBER X1)
public:
    using QWidget::QWidget;
    // MEMBER lets property("X1") read and write this field directly. That is how the test reads
    // back the end the gate applied.
    int X1 = 0;
};

class Gating : public CoreTest {
protected:
    // A stand-in window with the named controls; "temppresetslider" is a slider.
    void add(const QString &window, const QStringList &controls)
    {
        // The factory runs on every load of the window, not at registration. Each reload gives
        // fresh controls, found later by object name.
        state().forms.registerWindow(window, [this, window, controls] {
            auto *f = new core::Form;
            for (const QString &c : controls) {
                QWidget *w = nullptr;
                // Only temppresetslider becomes a QSlider. It starts at 255 and counts
                // rangeChanged emissions, so a test can see that the limit changed while the
                // signal did not reach this handler.
                if (c == QLatin1String("temppresetslider")) {
                    auto *slider = new QSlider(f);
                    slider->setMaximum(255);
                    QObject::connect(slider, &QSlider::rangeChanged, [this] { ++handlers; });
                    w = slider;
                } else if (c == QLatin1String("niveau8line")) {
                    w = new Line(f);
                } else {
                    w = new QLabel(c, f);
                }
                w->setObjectName(c);
            }
            // Counted per window name, so a test can check that the gate loaded a window exactly
            // once.
            ++loads[window];
            return f;
        });
    }
    QWidget *control(const char *window, const char *name)
    {
        // Returns null when the window is not loaded or has no such child. findChild searches
        // recursively by default.
        core::Form *f = state().forms.loaded(QString::fromLatin1(window));
        return f ? f->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    }
    // The gate's boxes open after it, never inside it: none is open as it returns, each once
    // the event loop turns.
    void apply(int version, const char *letter = "C")
    {
        // applyfirmwarefeatures takes no arguments, so the version and letter are written to the
        // pump state before the call.
        state().pump.firmwareversion = qint16(version);
        state().pump.serialletter = QString::fromLatin1(letter);
        // The dialog count is taken before the call and compared right after it. Any box shown
        // synchronously inside the gate fails here.
        const qsizetype before = dialogs.shown().size();
        core::applyfirmwarefeatures();
        EXPECT_EQ(dialogs.shown().size(), before) << "a box inside the gate";
        // Turns the event loop for up to 5 s until the driver link holds no box. This lets every
        // deferred box be shown before the test counts dialogs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return state().driverlink.heldboxes.isEmpty(); }, 5000));
    }

    int handlers = 0;
    QHash<QString, int> loads;
};

// The log lines of a scope.
class Logged {
public:
    // Appends every message of any type to s_lines and keeps the previous handler to restore.
    // While it lives, messages do not reach the previous handler.
    Logged() { m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { s_lines << m; }); }
    ~Logged()
    {
        // Restores the handler before clearing, so the lines of one scope do not carry over into
        // the next.
        qInstallMessageHandler(m_previous);
        s_lines.clear();
    }
    static inline QStringList s_lines;

private:
    QtMessageHandler m_previous;
};

TEST_F(Gating, AppliedToRegisteredWindows)
{
    // These windows are registered but not loaded. The gate loads them itself to apply their rows.
    add(QStringLiteral("calibrateform"), {"temppresetslider", "pressenscalbox", "SleepmodesSETbutton"});
    add(QStringLiteral("PIDform"), {"Pfacslider", "niveau8line", "recordframe", "afterboostslider"});
    // frmPump, sensordelayform and facsetform do not exist yet: skipped.
    apply(861);
    EXPECT_EQ(loads.value(QStringLiteral("calibrateform")), 1);   // loaded, hidden
    EXPECT_TRUE(state().forms.loaded(QStringLiteral("calibrateform"))->isHidden());
    auto *slider = qobject_cast<QSlider *>(control("calibrateform", "temppresetslider"));
    ASSERT_TRUE(slider);
    // At 861 the temppresetslider limit rises from 255 to 340, as in the table.
    EXPECT_EQ(slider->maximum(), 340);
    EXPECT_EQ(handlers, 0);   // set without its change handling
    // 3240 is the X1 end for 765 and above.
    EXPECT_EQ(control("PIDform", "niveau8line")->property("X1").toInt(), 3240);
    EXPECT_FALSE(control("PIDform", "Pfacslider")->isHidden());
    EXPECT_FALSE(control("PIDform", "recordframe")->isHidden());
    // From 801 on, the afterboost row hides this slider.
    EXPECT_TRUE(control("PIDform", "afterboostslider")->isHidden());
    EXPECT_TRUE(control("calibrateform", "SleepmodesSETbutton")->isHidden());
    EXPECT_TRUE(state().pump.firmwareabove762);

    // Lower firmware hides; a higher one later does not bring back what a no-change row hid.
    apply(764, "X");
    EXPECT_TRUE(control("PIDform", "Pfacslider")->isHidden());
    EXPECT_TRUE(control("PIDform", "recordframe")->isHidden());
    EXPECT_TRUE(control("calibrateform", "pressenscalbox")->isHidden());
    EXPECT_EQ(control("PIDform", "niveau8line")->property("X1").toInt(), 4080);
    EXPECT_TRUE(state().pump.firmwareabove762);   // 764 is above 762
    apply(861);
    // pressenscalbox, hidden at 764, is not brought back by 861. Pfacslider, shown by the factors
    // row, is.
    EXPECT_TRUE(control("calibrateform", "pressenscalbox")->isHidden());
    EXPECT_FALSE(control("PIDform", "Pfacslider")->isHidden());
    // None of these gates opened a box, either inside the call or deferred.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Gating, MainWindowThroughItsPanelAndUnknownNamesLogged)
{
    // The main window's rows go to its panel, not to its widgets: its layouts show the panel.
    add(QStringLiteral("frmPump"), {"pumptoolongframe", "regulationlabel1", "regulationlabel2"});
    QList<std::pair<QString, bool>> panel;
    // The hook receives each frmPump row as (control, shown) and returns whether the panel has
    // that control. Returning false for regulationlabel2 makes the gate log it as missing.
    state().hooks.gatemaincontrol = [&](const QString &control, bool shown) {
        panel.append({control, shown});
        return control != QLatin1String("regulationlabel2");   // one the panel lacks
    };
    // The sensor-delay window lacks one of its gated controls.
    add(QStringLiteral("sensordelayform"), {"Label3", "DecRateSlider"});
    const Logged log;
    // 750 hides all three frmPump rows, and they reach the hook in step order.
    apply(750);
    EXPECT_EQ(panel, (QList<std::pair<QString, bool>>{{"pumptoolongframe", false}, {"regulationlabel1", false},
                                                      {"regulationlabel2", false}}));
    // The frmPump widget itself stays shown, because its rows go only through the hook.
    EXPECT_FALSE(control("frmPump", "pumptoolongframe")->isHidden());
    EXPECT_TRUE(control("sensordelayform", "DecRateSlider")->isHidden());
    const QString lines = Logged::s_lines.join(QLatin1Char('\n'));
    // Expected lines: a control the hook rejected, a gated control missing from a loaded window,
    // and a row for PIDform, which is not registered here.
    for (const char *line : {"feature gate: no control frmPump.regulationlabel2", "feature gate: no control sensordelayform.decrateLabel",
                             "feature gate: no window for PIDform.Pfacslider"})
        EXPECT_TRUE(lines.contains(QLatin1String(line))) << line << " in:\n" << lines.toStdString();
    panel.clear();
    apply(757);
    // At 757 the first panel row shows pumptoolongframe again.
    EXPECT_EQ(panel.value(0), (std::pair<QString, bool>{"pumptoolongframe", true}));
}

// The letter stays at apply's default "C", so the pump key becomes "C:42".
TEST_F(Gating, WarningsShownOncePerPumpForModeTwentyTwo)
{
    state().frmPump.PUMPINGMOODE = 22;
    state().pump.pumpserialnr = 42;
    // 800 twice shows the mode-22 box once. Then 735 adds only its version box, because this pump
    // is already marked warned.
    apply(800);
    apply(800);
    apply(735);
    const QStringList incompatible = {"this software is NOT compatible with this pump, please abort\r\n"
                                      "you may ONLY use this software to upgrade pump firmware with the AVR programmer "};
    EXPECT_EQ(dialogs.shownTexts(),
              incompatible
                  + QStringList{"Do NOT use this sofwareversion to write settings into the pump, only read. This pump is not "
                                "compatible with this version of the software. This version is for 7.36 and higher "});
    EXPECT_EQ(state().pump.incompatiblewarnedfor, QStringLiteral("C:42"));
    // Another pump of such firmware is told too.
    dialogs.clear();
    // A new serial changes the key, so the mode-22 box shows once more, but only once.
    state().pump.pumpserialnr = 43;
    apply(800);
    apply(800);
    EXPECT_EQ(dialogs.shownTexts(), incompatible);
    // Version 0 counts as the oldest firmware, and tells nobody.
    dialogs.clear();
    // Set true first, so the test sees version 0 clear it.
    state().pump.firmwareabove762 = true;
    apply(0);
    EXPECT_FALSE(state().pump.firmwareabove762);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Gating, FollowsThePumpLinkedAnew)
{
    add(QStringLiteral("calibrateform"), {"pressenscalbox", "writepresscalbutton", "pressensLabel", "pressensLabel2"});
    add(QStringLiteral("PIDform"), {"Pfacslider", "afterboostslider"});
    add(QStringLiteral("frmPump"), {"pumptoolongframe", "regulationlabel1", "regulationlabel2"});
    // Simulated state of the main window's panel. regulationlabel2 is hidden before any gate runs,
    // and after every step it must read hidden again.
    QHash<QString, bool> panel = {{"pumptoolongframe", true}, {"regulationlabel1", true}, {"regulationlabel2", false}};
    state().hooks.gatemaincontrol = [&](const QString &control, bool shown) {
        panel[control] = shown;
        return true;
    };
    // Lets the gate read what the panel shows, which is how regulationlabel2 comes back hidden.
    state().hooks.gatemainshown = [&](const QString &control) { return std::optional<bool>(panel.value(control)); };
    // frmPump controls are read from the simulated panel, and other windows from the widget's
    // hidden flag.
    const auto shown = [&](const char *window, const char *name) {
        if (QLatin1String(window) == QLatin1String("frmPump"))
            return panel.value(QString::fromLatin1(name));
        return !control(window, name)->isHidden();
    };
    struct Step {
        const char *what;
        int version;   // -1: a pump linked anew (forgetfirmware)
        bool pressure, afterboost, factors, toolong, regulation1;
    };
    // Each row is the state expected after its step. After a relink, afterboost differs: hidden
    // after 8.63, shown after 7.50.
    const Step steps[] = {
        // At the start the windows load before the version is read.
        {"not read", 0, false, true, false, false, false},
        {"8.63", 863, true, false, true, true, true},
        {"linked anew", -1, false, false, false, false, false},
        {"7.50 behind it", 750, false, true, false, false, false},
        {"the same pump once more", 750, false, true, false, false, false},
        {"linked anew", -1, false, true, false, false, false},
        {"8.63 again", 863, true, false, true, true, true},
    };
    for (const Step &st : steps) {
        if (st.version < 0)
            core::forgetfirmware();
        else
            apply(st.version);
        // qMax turns a relink's -1 into 0, the version forgetfirmware leaves.
        EXPECT_EQ(state().pump.firmwareversion, qMax(st.version, 0)) << st.what;
        EXPECT_EQ(shown("calibrateform", "pressenscalbox"), st.pressure) << st.what;
        EXPECT_EQ(shown("calibrateform", "pressensLabel2"), st.pressure) << st.what;
        EXPECT_EQ(shown("PIDform", "afterboostslider"), st.afterboost) << st.what;
        EXPECT_EQ(shown("PIDform", "Pfacslider"), st.factors) << st.what;
        EXPECT_EQ(shown("frmPump", "pumptoolongframe"), st.toolong) << st.what;
        EXPECT_EQ(shown("frmPump", "regulationlabel1"), st.regulation1) << st.what;
        // Hidden before the gate came to it: given back hidden.
        EXPECT_FALSE(shown("frmPump", "regulationlabel2")) << st.what;
    }

    // A window loaded again since the gate hid a control has its own say: what the control
    // showed before the gate is not given back (the stand-in keeps it hidden over its load).
    core::forgetfirmware();
    // Precondition: after this relink pressensLabel is hidden, as 863 did not show it here.
    ASSERT_TRUE(control("calibrateform", "pressensLabel")->isHidden());
    // Unloading and touching again rebuild the window through its factory, with fresh controls.
    state().forms.unload(QStringLiteral("calibrateform"));
    state().forms.touch(QStringLiteral("calibrateform"));
    apply(863);
    EXPECT_TRUE(control("calibrateform", "pressensLabel")->isHidden());
}

} // namespace

#include "gating_test.moc"
