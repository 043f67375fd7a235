// The working-mode display: when it acts, the firmware version, the mode table and layouts,
// the factory window's mode display and the mode-22 firmware check.
#include "modes.h"
#include "paneltest.h"

#include "driverenums.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using paneltest::PanelTest;
using namespace panel;

const QString info = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.63 (c)2019\r\nmodel  R62  serial 0042");

class WorkingMode : public PanelTest {
protected:
    WorkingMode()
    {
        // The descriptions come from the program folder; give them an empty one.
        QDir::setCurrent(folder.path());
        QFile file(folder.filePath(QStringLiteral("KV_systemspecs.sys")));
        file.open(QIODevice::WriteOnly);
        pump(QStringLiteral("C"), 0);
        state().pump.pumpinfostring = info;
        state().pump.firmwaresubversion = 12;
    }
    // The working mode laid out; boxes it raises open after the layout, never inside it.
    void mode(int value)
    {
        QString text = QString::number(value);
        const qsizetype before = dialogs.shown().size();
        ASSERT_TRUE(PumpModeTxt(m, text).ok());
        EXPECT_EQ(dialogs.shown().size(), before) << "a box inside the layout";
        EXPECT_TRUE(QTest::qWaitFor([&] { return state().driverlink.heldboxes.isEmpty(); }, 5000));
    }

    QTemporaryDir folder;
};

TEST_F(WorkingMode, ActsOnlyOnAChange)
{
    mode(5);
    EXPECT_EQ(state().frmPump.PUMPINGMOODE, 5);
    EXPECT_EQ(m.text(QStringLiteral("PumpMode")), QStringLiteral("Pump mode: (5) 2-point level"));
    EXPECT_EQ(state().pump.firmwareversion, 863);

    // The same mode and pump again: nothing at all.
    m.takeDirty();
    state().pump.firmwareversion = 1;
    mode(5);
    EXPECT_FALSE(m.isDirty());
    EXPECT_EQ(state().pump.firmwareversion, 1);

    // Another model letter alone lays the window out again.
    state().pump.serialletter = QStringLiteral("F");
    mode(5);
    EXPECT_EQ(state().pump.firmwareversion, 863);

    // No pump, a pump not initialised, or a text that is no number: nothing.
    for (int i = 0; i < 3; ++i) {
        state().pump.serialletter = i == 0 ? QString() : QStringLiteral("C");
        state().link.pumpinitialised = i != 1;
        QString text = i == 2 ? QStringLiteral("x") : QStringLiteral("7");
        m.takeDirty();
        ASSERT_TRUE(PumpModeTxt(m, text).ok());
        EXPECT_FALSE(m.isDirty()) << i;
        EXPECT_EQ(state().frmPump.PUMPINGMOODE, 5);
    }
}

TEST_F(WorkingMode, VersionRead)
{
    struct Case {
        const char *name;
        QString info;
        bool line;
        QString caption;
        int version;   // -1: none read
    } cases[] = {
        {"with Version", info, true, QStringLiteral("V  8.63.12 R62  serial 0042"), 863},
        {"without Version", QStringLiteral("V  8.52 (c)2019\r\nmodel  R62  serial 0042"), true,
         QStringLiteral("V  8.52.12 R62  serial 0042"), 852},
        {"version in the words", QStringLiteral("LN2 pump 8.63 (c)2019\r\nmodel  R62  serial 0042"), true,
         QStringLiteral("LN2 pump 8.63.12 R62  serial 0042"), 0},
        {"short line", QStringLiteral("V 8.6\r\nmodel  R62  serial 0042"), true, QStringLiteral(" R62  serial 0042"), -1},
        {"short line alone", QStringLiteral("V 8.6\r\nmodel"), true, QString(), -1},
        {"exactly 8", QStringLiteral("V  8.63 \r\nmodel  R62  serial 0042"), true, QStringLiteral(" R62  serial 0042"), -1},
        {"no CR", QStringLiteral("Version: V  8.63 (c)2019"), false, QString(), -1},
        {"short rest", QStringLiteral("V  8.63 (c)2019\r\nmodel R62"), true, QStringLiteral("V  8.63"), -1},
        {"no point", QStringLiteral("V  863  (c)2019\r\nmodel  R62  serial 0042"), true,
         QStringLiteral("V  863  R62  serial 0042"), -1},
        {"Version at the end", QStringLiteral("V  8.63 (c)2019\r\nmodel  R62  serial 0042 Version"), true,
         QStringLiteral("V  8.63.12 R62  serial 0042 Version"), 863},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const core::Expected<VersionRead> r = parseversion(c.info, 12);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->linefound, c.line);
        EXPECT_EQ(r->caption, c.caption);
        EXPECT_EQ(r->version ? int(*r->version) : -1, c.version);
    }
    EXPECT_FALSE(parseversion(QStringLiteral("V  999.99 (c)2019\r\nmodel  R62  serial 0042"), 1).ok());
}

TEST_F(WorkingMode, VersionKeptWhenNoneIsRead)
{
    state().pump.firmwareversion = 852;
    state().pump.pumpinfostring = QStringLiteral("V 8.6\r\nmodel  R62  serial 0042");
    mode(2);
    EXPECT_EQ(m.text(QStringLiteral("sfversielabel")), QStringLiteral(" R62  serial 0042"));
    EXPECT_EQ(state().pump.firmwareversion, 852);
}

// The version line, and the rows its version offers, belong to the pump of the record shown, for
// which a click gives its change. A driver linked anew (killed and started again) keeps the record
// but not its link: what answers there is known only by the identity read in that link.
TEST_F(WorkingMode, TheVersionShownIsOfThePumpTheRecordShows)
{
    const QString pumpa = QStringLiteral("43 13 06 00 42 15 01 02");
    const QString pumpb = QStringLiteral("43 13 06 00 51 15 01 02");
    const QString erased = QStringLiteral("ff ff ff ff ff ff ff ff");
    struct Case {
        const char *name;
        QString shown;   // the identity the record was read with in the first link; "" none
        bool relinked;   // a driver linked anew since
        QString read;    // the identity read in the link now; "" none yet
        bool taken;
    };
    const Case cases[] = {
        {"the link the record was read in", pumpa, false, {}, true},
        {"a driver linked anew, no identity read in it yet", pumpa, true, {}, false},
        {"a driver linked anew, the pump shown read in it", pumpa, true, pumpa, true},
        {"a driver linked anew, another pump read in it", pumpa, true, pumpb, false},
        // Erased pumps look alike: only the link tells them apart.
        {"an erased pump shown, an erased one read in a new link", erased, true, erased, false},
        {"nothing shown yet, nothing read in the link", {}, true, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::detachDriver();
        state().shown = {};
        link();
        driver.link = 7;
        if (!c.shown.isEmpty())
            driver.reply(prcOther, QStringLiteral("re 80 8"), c.shown);
        if (c.relinked) {
            core::detachDriver();
            link();
            driver.link = 8;
        }
        if (!c.read.isEmpty())
            driver.reply(prcOther, QStringLiteral("re 80 8"), c.read);
        m.setText(QStringLiteral("sfversielabel"), QString());
        state().pump.firmwareversion = 0;
        ASSERT_TRUE(takeversion(m).ok());
        EXPECT_EQ(m.text(QStringLiteral("sfversielabel")), c.taken ? QStringLiteral("V  8.63.12 R62  serial 0042") : QString());
        EXPECT_EQ(state().pump.firmwareversion, c.taken ? 863 : 0);
        // Nor is a pump not known to be it taken into the record meanwhile.
        EXPECT_EQ(state().shown.identity, c.shown);
        EXPECT_EQ(state().shown.link, c.taken ? driver.link : 0u);
    }
}

TEST_F(WorkingMode, ModeTexts)
{
    const char *texts[] = {"(0) Calibration",
                           "(1) straight pumping",
                           "(2) fill control",
                           "(3) timer control",
                           "(4) 1-point level",
                           "(5) 2-point level",
                           "(6) 1-point level flow control",
                           "(7) straight pumping",
                           "(8) local temp. control",
                           "(9) ext. flow control",
                           "(A) ext. temp. control",
                           "(B) ext. flow control (1 sensor)",
                           "(C)local temp. control 2 sens.",
                           "(D) for future use",
                           "(E) RS232 temp. control",
                           "(F) RS232 control",
                           "(16) 2-point level, alarm at -140",
                           "(17) 1-point level flow control",
                           "(18)local temp. control 2 sens.",
                           "(19) timer control",
                           "(20) timer controlled injector",
                           "(21) 2-point level",
                           "(22) 1-point level flow control",
                           "(1) straight pumping",
                           "(9) ext. flow control",
                           "(1) straight pumping"};
    for (int i = 0; i <= 25; ++i) {
        SCOPED_TRACE(i);
        mode(i);
        EXPECT_EQ(m.text(QStringLiteral("PumpMode")), QStringLiteral("Pump mode: ") + QLatin1String(texts[i]));
    }
    // Mode 23 and 25 are laid out as mode 1, 24 as mode 9.
    EXPECT_EQ(moderow(23)->ops, moderow(1)->ops);
    EXPECT_EQ(moderow(25)->ops, moderow(1)->ops);
    EXPECT_EQ(moderow(24)->ops, moderow(9)->ops);

    // Above 25: the mode is taken, the label and layout stay.
    m.takeDirty();
    mode(26);
    EXPECT_EQ(state().frmPump.PUMPINGMOODE, 26);
    EXPECT_EQ(m.text(QStringLiteral("PumpMode")), QStringLiteral("Pump mode: (1) straight pumping"));
    EXPECT_EQ(state().facsetform.modelabel, QStringLiteral("mode = 26 hex:1A"));
}

TEST_F(WorkingMode, Layouts)
{
    struct Case {
        const char *name;
        int mode;
        qint16 sensor;
        QStringList shown, hidden;
    } cases[] = {
        {"calibration", 0, 0,
         {"BarMain", "BarExtra", "extflowinpframe", "reqflowline", "BarPA8", "BarPOTm", "extoutputframe"},
         {"maxflowlabel", "FLpercent2bar", "BarExtheater", "RS232inputframe", "feedingtxtlabel", "Timerframe",
          "time192frame", "Frame6"}},
        {"fill control", 2, 0, {"BarMain", "feedingtxtlabel", "PIDframe", "prepressurelabel"},
         {"BarExtra", "extflowinpframe", "editTDbutton", "tempfloatlabel", "BarPOTm", "Timerframe"}},
        {"mode 6 on the extra sensor", 6, 1, {"BarExtra", "BarPOTm", "PIDframe", "reqflowline"},
         {"BarMain", "lblSens1PresC", "lblSens1PresW", "extflowinpframe", "Timerframe"}},
        {"mode 6 on the main sensor", 6, 3, {"BarMain", "BarPOTm"},
         {"BarExtra", "lblSens2PresC", "lblSens2PresW", "Timerframe"}},
        {"timer controlled injector", 20, 0, {"Timerframe", "refilltimebutton", "feedingtxtlabel"},
         {"BarMain", "BarExtra", "longpumpbox", "setlongpumpbutton", "PIDframe"}},
        {"dosing", 22, 0, {"BarMain", "BarPOTm", "PIDframe", "feedingtxtlabel"},
         {"BarExtra", "longpumpbox", "pumptoolonglabel", "Timerframe", "BarExtheater"}},
        {"RS232 temperature", 14, 0,
         {"BarExtra", "BarMain", "extflowinpframe", "BarPA8", "BarExtheater", "extoutputframe", "outptempsetplabel"},
         {"RS232inputframe", "Timerframe"}},
        {"RS232 control", 15, 0, {"extoutputframe", "RS232inputframe"}, {"outptempsetplabel", "BarPOTm"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m = designpanel();
        state().frmPump.PUMPINGMOODE = 255;
        state().frmPump.mode6sensor = c.sensor;
        mode(c.mode);
        for (const QString &n : c.shown)
            EXPECT_TRUE(m.visible(n)) << n.toStdString();
        for (const QString &n : c.hidden)
            EXPECT_FALSE(m.visible(n)) << n.toStdString();
    }
    EXPECT_EQ(m.text(QStringLiteral("lblTimer")), QStringLiteral("Timer preset (d - hh : mm)"));
}

TEST_F(WorkingMode, TimerCaptionsOfModes3_16And20)
{
    mode(3);
    EXPECT_EQ(m.text(QStringLiteral("lblTimer")), QStringLiteral("Repeat time (d - hh : mm)"));
    mode(16);
    EXPECT_EQ(m.text(QStringLiteral("lblTimer")), QStringLiteral("Refil ON time(d - hh : mm)"));
    EXPECT_EQ(m.text(QStringLiteral("lblTimer1")), QStringLiteral("time since last filling"));
    EXPECT_FALSE(m.at(QStringLiteral("txtTimPre")).enabled);
    EXPECT_FALSE(m.visible(QStringLiteral("refilltimebutton")));
    state().live.pumpingflag = 1;
    mode(20);
    EXPECT_EQ(m.text(QStringLiteral("lblTimer")), QStringLiteral("Pump ON time(mm : ss)"));
    EXPECT_EQ(m.text(QStringLiteral("lblTimer1")), QStringLiteral("Time remaining"));
    EXPECT_TRUE(m.at(QStringLiteral("txtTimPre")).enabled);
    EXPECT_TRUE(m.visible(QStringLiteral("refilltimebutton")));
    EXPECT_EQ(m.height(QStringLiteral("Frame5")), 293);
    EXPECT_EQ(m.height(QStringLiteral("Timerframe")), 1275);
    EXPECT_EQ(m.top(QStringLiteral("Alarmframe")), 296);
    state().live.pumpingflag = 0;
    state().pump.serialletter = QStringLiteral("F");
    mode(20);
    EXPECT_EQ(m.text(QStringLiteral("lblTimer1")), QStringLiteral("Time since last filling(h,m,s)"));
    // A mode that does not name them shows them as designed (the timer frame hidden).
    mode(2);
    EXPECT_EQ(m.text(QStringLiteral("lblTimer")), QStringLiteral("Timer preset (d - hh : mm)"));
    EXPECT_EQ(m.text(QStringLiteral("lblTimer1")), QStringLiteral("time since last filling"));
}

// What the panel shows of a layout: every control's visibility, enabled state, place, line ends
// and caption (the description and what text boxes hold apart), and the PID window's dosing
// controls.
QStringList laidout(const PanelModel &m)
{
    QStringList view;
    for (const Control &c : m.controls()) {
        if (c.name == QLatin1String("Text3"))
            continue;
        view << QStringLiteral("%1 %2%3 %4,%5 %6x%7 %8,%9-%10,%11 %12")
                    .arg(c.name)
                    .arg(c.visible)
                    .arg(c.enabled)
                    .arg(c.left)
                    .arg(c.top)
                    .arg(c.width)
                    .arg(c.height)
                    .arg(c.x1)
                    .arg(c.y1)
                    .arg(c.x2)
                    .arg(c.y2)
                    .arg(c.kind == Kind::TextBox ? QString() : c.text);
    }
    QString dosing = QStringLiteral("PIDform ");
    for (bool core::PIDformState::*control : DosingControls)
        dosing += QString::number(core::shared().PIDform.*control);
    return view << dosing;
}

TEST_F(WorkingMode, EachModeLaysOutTheSameWhateverModeCameBefore)
{
    // Laid out after any other working mode, a mode shows exactly what it shows on a panel
    // fresh from its design: nothing an earlier mode hid, moved or named (the long-pumping
    // alarm's row under modes 20 and 22, the timer frame's size, "Set" and captions, the PID
    // window's dosing controls) stays for it.
    struct Pump {
        const char *name;
        const char *letter;
        bool core::FrmPumpState::*flag;
        qint16 sensor;
        qint16 pumping;
    } pumps[] = {
        {"R62", "C", nullptr, 0, 0},
        {"M22, mode 6 on the extra sensor, pumping", "3", &core::FrmPumpState::ISM22, 1, 1},
        {"L31", "J", &core::FrmPumpState::ISL31, 0, 0},
    };
    for (const Pump &p : pumps) {
        SCOPED_TRACE(p.name);
        state().frmPump = core::FrmPumpState();
        state().pump.serialletter = QLatin1String(p.letter);
        if (p.flag)
            state().frmPump.*(p.flag) = true;
        state().frmPump.mode6sensor = p.sensor;
        state().live.pumpingflag = p.pumping;
        const auto from = [&](std::initializer_list<int> modes) {
            m = designpanel();
            state().frmPump.PUMPINGMOODE = 255;
            state().PIDform = core::PIDformState();
            for (int mode : modes)
                this->mode(mode);
            return laidout(m);
        };
        QList<QStringList> fresh;
        for (int b = 0; b <= 25; ++b)
            fresh << from({b});
        for (int a = 0; a <= 25; ++a) {
            for (int b = 0; b <= 25; ++b) {
                if (a == b)
                    continue;
                const QStringList after = from({a, b});
                if (after == fresh[b])
                    continue;
                QStringList differs;
                for (qsizetype i = 0; i < after.size(); ++i) {
                    if (after[i] != fresh[b][i])
                        differs << after[i] + QStringLiteral(" (fresh: ") + fresh[b][i] + QLatin1Char(')');
                }
                ADD_FAILURE() << "mode " << a << " then " << b << ": " << differs.join(QStringLiteral("; ")).toStdString();
            }
        }
    }
}

TEST_F(WorkingMode, StraightPumpingOnTheL31)
{
    state().frmPump.ISL31 = true;
    mode(1);
    EXPECT_TRUE(m.visible(QStringLiteral("extflowinpframe")));
    EXPECT_TRUE(m.visible(QStringLiteral("txtFlowE")));
    EXPECT_EQ(m.text(QStringLiteral("txtFlowE")), QStringLiteral("PWM steering"));
    state().frmPump.ISL31 = false;
    state().pump.serialletter = QStringLiteral("F");
    mode(1);
    EXPECT_FALSE(m.visible(QStringLiteral("extflowinpframe")));
}

TEST_F(WorkingMode, DelayButton)
{
    struct Case {
        int mode;
        qint16 firmware;
        bool shown;
    } cases[] = {{19, 741, true}, {19, 740, false}, {6, 863, false}, {2, 863, true}, {21, 863, true}, {7, 863, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        state().pump.pumpinfostring = QStringLiteral("V  %1 (c)2019\r\nmodel  R62  serial 0042")
                                          .arg(QString::number(c.firmware / 100.0, 'f', 2));
        state().frmPump.PUMPINGMOODE = 255;
        mode(c.mode);
        EXPECT_EQ(state().pump.firmwareversion, c.firmware);
        EXPECT_EQ(m.visible(QStringLiteral("delaysetbutton")), c.shown);
    }
}

TEST_F(WorkingMode, FactoryWindowModeDisplay)
{
    mode(10);
    EXPECT_EQ(state().facsetform.modelabel, QStringLiteral("mode = 10 hex:A"));
    EXPECT_EQ(state().facsetform.modelistbox, -1);
    state().tools.modeoverruleused = true;
    mode(11);
    EXPECT_EQ(state().facsetform.modelistbox, 11);
    mode(22);
    EXPECT_EQ(state().facsetform.modelabel, QStringLiteral("mode = 22 hex:16"));
    EXPECT_EQ(state().facsetform.modelistbox, -1);
}

class Mode22 : public WorkingMode {};

TEST_F(Mode22, OldFirmwareIsToldOncePerPumpAndTheProgramGoesOn)
{
    // The feature gating's box says it; the panel adds no second.
    const QStringList told = {QStringLiteral("this software is NOT compatible with this pump, please abort\r\n"
                                             "you may ONLY use this software to upgrade pump firmware with the AVR programmer ")};
    state().pump.pumpinfostring = QStringLiteral("V  8.59 (c)2019\r\nmodel  M26  serial 0042");
    state().pump.serialletter = QStringLiteral("G");
    state().pump.pumpserialnr = 42;
    mode(22);
    EXPECT_EQ(dialogs.shownTexts(), told);
    EXPECT_TRUE(state().PIDform.injectorframe);
    EXPECT_TRUE(state().PIDform.speedframe);
    EXPECT_TRUE(state().PIDform.extendcheck);
    EXPECT_FALSE(state().PIDform.flowwantposslider);
    EXPECT_EQ(state().frmPump.PUMPINGMOODE, 22);

    // The same pump again (laid out anew after a mode change): no further box.
    mode(2);
    mode(22);
    EXPECT_EQ(dialogs.shownTexts(), told);
    // Another pump of that firmware is told as well.
    state().pump.pumpserialnr = 43;
    mode(2);
    mode(22);
    EXPECT_EQ(dialogs.shownTexts(), told + told);
}

TEST_F(Mode22, PanelTellsWhatTheGatingCouldNotRead)
{
    // An information text without its version line: the gating does not run, the version read
    // earlier is still too old, and the panel says so itself, once.
    const QString text = QStringLiteral("this software is NOT compatible with this pump, abort");
    state().pump.pumpinfostring = QStringLiteral("no version here");
    state().pump.firmwareversion = 859;
    state().pump.serialletter = QStringLiteral("G");
    mode(22);
    mode(2);
    mode(22);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{text});
}

TEST_F(Mode22, NoBoxWhileTheVersionIsNotRead)
{
    state().pump.pumpinfostring = QStringLiteral("no version here");
    state().pump.firmwareversion = 0;
    mode(22);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    EXPECT_TRUE(state().PIDform.injectorframe);
    EXPECT_FALSE(state().PIDform.Line23);
}

TEST_F(Mode22, NewFirmwareShowsTheFlowWantedControls)
{
    mode(22);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
    EXPECT_TRUE(state().PIDform.flowwantposslider);
    EXPECT_TRUE(state().PIDform.Line23);
    EXPECT_TRUE(state().PIDform.Label22);
}

class CountingForm : public core::Form {
public:
    static inline int loads = 0;
    static inline int hides = 0;
    static inline qint16 openedon = 0;

protected:
    void Form_Load() override
    {
        ++loads;
        // As the calibration window: its pages are laid out for the pump and mode of its load.
        core::shared().calibrateform.builtfor = core::answeringpump(core::shared().frmPump.PUMPINGMOODE);
        openedon = std::exchange(core::shared().calibrateform.pageatload, qint16(0));
        core::shared().calibrateform.orvekcomputercheck = false;   // a load shows the design
    }
    void hideEvent(QHideEvent *event) override
    {
        ++hides;
        core::Form::hideEvent(event);
    }
};

TEST_F(WorkingMode, CalibrationWindowIsRebuiltOnAModeOrModelChange)
{
    CountingForm::loads = CountingForm::hides = 0;
    state().forms.registerWindow(QStringLiteral("calibrateform"), [] { return new CountingForm; });
    QWidget *window = state().forms.touch(QStringLiteral("calibrateform"));
    window->move(300, 200);
    window->show();
    state().calibrateform.pageshown = 7;
    state().calibrateform.orvekcomputercheck = true;
    state().tools.keepcalibrateform = 1;
    mode(2);
    // Built anew where it stands: open, in its place, on the user's page, never hidden meanwhile.
    EXPECT_EQ(CountingForm::loads, 2);
    EXPECT_EQ(CountingForm::hides, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), QPoint(300, 200));
    EXPECT_EQ(CountingForm::openedon, 7);
    EXPECT_TRUE(state().calibrateform.orvekcomputercheck);
    EXPECT_EQ(state().tools.keepcalibrateform, 1);
    // The same mode of the same pump again: nothing.
    mode(2);
    EXPECT_EQ(CountingForm::loads, 2);
    // The same pump, model and mode after the working-mode display forgot what it showed (the
    // pump linked anew): nothing either.
    state().frmPump.PUMPINGMOODE = 255;
    mode(2);
    EXPECT_EQ(CountingForm::loads, 2);
    // Another model in the same mode (a COM port change): its pages are laid out anew, and
    // nothing of the last model's stays.
    state().pump.serialletter = QStringLiteral("F");
    mode(2);
    EXPECT_EQ(CountingForm::loads, 3);
    // Another pump of a model in the same mode (its identity read): its own pages too; the same
    // pump linked anew, none.
    state().driverlink.identity = QStringLiteral("47 13 06 00 2a 15 01 02");
    state().pump.serialletter = QStringLiteral("G");
    mode(2);
    EXPECT_EQ(CountingForm::loads, 4);
    state().frmPump.PUMPINGMOODE = 255;
    mode(2);
    EXPECT_EQ(CountingForm::loads, 4);
    state().driverlink.identity = QStringLiteral("47 13 06 00 2b 15 01 02");
    state().frmPump.PUMPINGMOODE = 255;
    mode(2);
    EXPECT_EQ(CountingForm::loads, 5);
    EXPECT_EQ(window->pos(), QPoint(300, 200));
    // The description follows the model too: the M20's own text, then none of it.
    QFile specs(folder.filePath(QStringLiteral("KV_systemspecs.sys")));
    ASSERT_TRUE(specs.open(QIODevice::WriteOnly));
    specs.write("Switch position 2  fill control\r\nfill from the file\r\n---------\r\n");
    specs.close();
    const QString m20 = QStringLiteral("2-point fill control (2 sensors) + temperature alarm at -140");
    state().frmPump.ISM20 = true;
    state().pump.serialletter = QStringLiteral("A");
    mode(2);
    EXPECT_TRUE(m.text(QStringLiteral("Text3")).contains(m20));
    state().frmPump.ISM20 = false;
    state().pump.serialletter = QStringLiteral("C");
    mode(2);
    EXPECT_FALSE(m.text(QStringLiteral("Text3")).contains(m20));
    EXPECT_TRUE(m.text(QStringLiteral("Text3")).contains(QStringLiteral("fill from the file")));
}

} // namespace
