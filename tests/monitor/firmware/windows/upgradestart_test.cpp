// The calibration window's "upgrade firmware": the pump switched off, the password gate for
// function 88 and the choice of the upgrade method.
#include "upgraderig.h"

#include "calibrateformbase.h"
#include "firmwareframe.h"
#include "firmwarewindows.h"
#include "graphicsform2base.h"
#include "standinlog.h"
#include "updatefirmwareform.h"

#include "sharedstate.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace fwtest {
namespace {

using platform::Answer;

// One scenario for the upgrade button: the pump's state and the answers given, then the method,
// programmer and boxes that are expected.
struct StartCase {
    const char *name;
    const char *version;            // in the pump's information line; "" for none
    bool avr = false;               // "AVR" ticked
    bool pumpon = false;            // the pump pumps or stands by
    bool nocomm = false;            // the main window shows its no-communication warning
    QList<Answer> question{};         // answers to the 8.60 question
    QStringList inputs{};             // typed into the input boxes, in turn
    // The expected upgrademethod: 0 when nothing is chosen, 1 for the bootload window, 2 for the
    // update-firmware window, as the visibility checks in the test read it.
    int method = 0;
    QStringList programmer{};         // avrprogrammer, avrport, avrprogrammername
    QStringList boxes{};              // message boxes shown (not the inputs)
    bool skipcalibration = false;   // the programmer window's "skip calibr." ticked
};
// Lets gtest name a failing case by its name field.
void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

// For example, Stk500OnCom8 types "1" for the STK500 and "8" for its port, giving the port com8;
// the ports 9 and 0, or no port, choose nothing.
const StartCase StartCases[] = {
    {"BootloaderForVersion863", "8.63", false, false, false, {}, {}, 1},
    {"PumpOnIsRefused", "8.63", false, true, false, {}, {}, 0, {}, {"first switch off pump"}},
    {"Version860YesAsksForTheProgrammer", "8.60", false, false, false, {Answer::Yes}, {"2"}, 2,
     {"dragon_isp", "usb", "AVR-Dragon"}, {" Use AVR programmerboard Dragon or STK500 or ICE ? "}},
    {"Version860NoTakesTheBootloader", "8.60", false, false, false, {Answer::No}, {}, 1, {},
     {" Use AVR programmerboard Dragon or STK500 or ICE ? "}},
    {"Version860CancelSkipsTheLineTest", "8.60", false, false, true, {Answer::Cancel}, {}, 0, {},
     {" Use AVR programmerboard Dragon or STK500 or ICE ? "}},
    {"Answer12ChoosesTheDragon", "8.50", false, false, false, {}, {"12"}, 2, {"dragon_isp", "usb", "AVR-Dragon"}},
    {"AnswerXChoosesNothing", "8.50", false, false, false, {}, {"x"}, 0},
    {"Stk500OnCom8", "8.50", false, false, false, {}, {"1", "8"}, 2, {"stk500 -B 4", "com8", "AVR-STK500"}},
    {"Stk500OnCom9IsNoChoice", "8.50", false, false, false, {}, {"1", "9"}, 0},
    {"Stk500OnCom0IsNoChoice", "8.50", false, false, false, {}, {"1", "0"}, 0},
    {"Stk500WithoutPortIsNoChoice", "8.50", false, false, false, {}, {"1", ""}, 0},
    {"NoVersionSkipsCalibrationAndTheLineTest", "", false, false, true, {}, {"3"}, 2,
     {"atmelice_isp -B 4", "usb", "Atmel-ICE"}, {}, true},
    {"NoCommunicationChoosesNothing", "8.63", false, false, true, {}, {}, 0, {}, {"sorry, failed, please retry"}},
    {"AvrTickedAsksForTheProgrammer", "8.63", true, false, false, {}, {"4"}, 2, {"stk600 -B 4", "usb", "AVR-STK600"}},
};

class UpgradeStart : public UpgradeRig, public ::testing::WithParamInterface<StartCase> {};

TEST_P(UpgradeStart, ChoosesTheMethod)
{
    const StartCase &c = GetParam();
    const QString version = QString::fromLatin1(c.version);
    // The version goes into the information line only when one is given, so the case with an empty
    // version sends a line with no "Version:" in it.
    driver.info = QStringLiteral("LN2 ctrl BREVOK R00 series pump ")
                + (version.isEmpty() ? QString() : QStringLiteral("Version: V  ") + version) + QStringLiteral(" (c)2019\r\n");
    // The answers are queued for any box holding "Use AVR programmerboard"; cases that are never
    // asked leave the list empty.
    script.answer(QStringLiteral("Use AVR programmerboard"), c.question);
    for (const QString &typed : c.inputs)
        script.queueInput(typed);
    load();
    // No tick may put the no-communication warning back as it likes.
    stopmastertimer();
    core::SharedState &s = core::shared();
    // sleepingflag 0 stands for a pump that pumps, which is the state PumpOnIsRefused needs.
    s.live.sleepingflag = c.pumpon ? 0 : 1;
    s.services.nocommshown = c.nocomm;
    // No case expects 7, so a refused start that leaves the method untouched can be told apart
    // from one that sets it to 0.
    s.production.upgrademethod = 7;
    auto *calibration = s.forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
    calibration->AVRCheck->setChecked(c.avr);
    // Boxes shown while loading are dropped, so only the click's boxes are compared.
    script.shown.clear();

    calibration->upgradefirmwarebutton_Click();

    // A pump that is on is refused before any choice is made, so the method keeps its 7.
    EXPECT_EQ(s.production.upgrademethod, c.pumpon ? 7 : c.method);
    if (!c.programmer.isEmpty()) {
        EXPECT_EQ((QStringList{s.production.avrprogrammer, s.production.avrport, s.production.avrprogrammername}),
                  c.programmer);
    }
    QStringList boxes;
    for (const QString &text : script.shown) {
        // Input prompts, which contain "type in", are left out; c.boxes lists only message boxes.
        if (!text.contains(QLatin1String("type in")))
            boxes << text;
    }
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(s.forms.isVisible(QStringLiteral("bootloadform")), c.method == 1 && !c.pumpon);
    EXPECT_EQ(s.forms.isVisible(QStringLiteral("updatefirmwareform")), c.method == 2);
    // Disabled while a window works; enabled again when nothing was chosen.
    EXPECT_EQ(calibration->upgradefirmwarebutton->isEnabled(), c.method == 0 || c.pumpon);
    EXPECT_EQ(firmware::programmerwindow()->skipcalcheck->isChecked(), c.skipcalibration);
    // The log texts and the version copy are checked only when the upgrade was not refused.
    if (!c.pumpon) {
        EXPECT_EQ(s.pump.firmwareversioncopy, s.pump.firmwareversion);
        EXPECT_EQ(loader()->log().text(), QStringLiteral("click START to prepare upgrading of this pump \r\n"));
        EXPECT_EQ(firmware::programmerwindow()->log().text(), QStringLiteral("click START to prepare upgrading of this pump \r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Firmware, UpgradeStart, ::testing::ValuesIn(StartCases),
                         [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

class UpgradeStartOnce : public UpgradeRig {};

TEST_F(UpgradeStartOnce, RecordingsStopBeforeTheChoice)
{
    load();
    core::SharedState &s = core::shared();
    auto *viewer = s.forms.touchAs<mainwindow::GraphicsForm2Base>(QStringLiteral("GraphicsForm2"));
    viewer->recordoption->setChecked(true);
    // Both recordings are switched on before the click, so the test can see that the click stops
    // each of them.
    s.PIDform.pidrecording = true;
    // The recorded calls are cleared, so only calls made by the click are looked for.
    mainwindow::standincalls().clear();
    s.forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"))->upgradefirmwarebutton_Click();
    EXPECT_TRUE(mainwindow::standincalls().contains(QStringLiteral("GraphicsForm2.stopoption")));
    EXPECT_TRUE(mainwindow::standincalls().contains(QStringLiteral("PIDform.recordbutton_Click")));
    EXPECT_FALSE(s.PIDform.pidrecording);
}

TEST(FirmwareFrame, ProgrammerAnswers)
{
    namespace ff = mainwindow::firmwareframe;
    const struct {
        const char *answer;
        int number;
    } cases[] = {{"12", 2}, {"31", 1}, {"43", 3}, {"4", 4}, {"x", 0}, {"", 0}, {"5 6 7", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ff::programmerinanswer(QString::fromLatin1(c.answer)), c.number) << c.answer;
    // The leading space of " 8" is dropped and "com" is put before the number.
    EXPECT_EQ(ff::stk500(QStringLiteral(" 8"))->avrport, QStringLiteral("com8"));
    // For the folder /opt/J70monitor the window's text names a controller rather than a pump.
    EXPECT_EQ(ff::upgradewindowtext(QStringLiteral("/opt/J70monitor")),
              QStringLiteral("click START to prepare upgrading of this controller \r\n"));
}

} // namespace
} // namespace fwtest
