// The fill-line, sensor-delay and service windows through their controls (typed into, clicked,
// moved with the keyboard), on the fake driver and virtual time.
#include "opvoerform.h"
#include "sensordelayform.h"
#include "servicewindow.h"
#include "servicewindows.h"

#include "corefixture.h"

#include "panelmodel.h"
#include "replydecoder.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using calibration::opvoerform;
using calibration::sensordelayform;

class ServiceWindows : public coretest::CoreTest {
protected:
    // The fixture starts with an R62 ('C') of firmware 863 shown and decoded, feeding length 10
    // and length factor 15, the values the formula cases use.
    ServiceWindows()
    {
        // The C locale makes '.' the decimal separator for parsing and display, so length boxes
        // read "1.5" unless a case passes another locale.
        QLocale::setDefault(QLocale::c());
        link();
        time.run();
        core::SharedState &s = state();
        s.refresh.refreshenabled = true;
        s.pump.firmwareversion = 863;
        s.live.feedinglength = 10;
        s.live.lengthfactor = 15;
        s.live.pressensheightcal = 60;
        calibration::registerServiceWindows(s.forms);
        model('C', 863);
        driver.clear();   // the link's reads
    }

    opvoerform *fill() { return state().forms.touchAs<opvoerform>(QStringLiteral("opvoerform")); }
    sensordelayform *delay() { return state().forms.touchAs<sensordelayform>(QStringLiteral("sensordelayform")); }
    calibration::service *display()
    {
        // Shown, as the user reads it: a hidden window's widgets follow its state only when shown.
        auto *w = state().forms.touchAs<calibration::service>(QStringLiteral("service"));
        if (w && w->isHidden())
            w->show();
        return w;
    }

    // The words the height and length writes carry, named as the driver's members that queue
    // the same writes ("Setpumpheightcalibrate 24"): the monitor sends them itself, for the pump
    // shown.
    QStringList wordswritten() const
    {
        const QStringList writes = driver.writes();
        QStringList words;
        // Each height or length word travels as two byte writes, low then high; a pair counts only
        // when the high write directly follows the low one, so a low write ending the list adds
        // nothing.
        for (qsizetype i = 0; i + 1 < writes.size(); ++i) {
            for (const auto &[low, high, member] : {std::tuple{"we 1e ", "we 1f ", "Setpumpheightcalibrate"},
                                                    std::tuple{"we a6 ", "we a7 ", "Setafvoerlengtecalibrate"}}) {
                if (writes[i].startsWith(QLatin1String(low)) && writes[i + 1].startsWith(QLatin1String(high))) {
                    // mid(6) skips the six characters of the "we 1e " prefix and reads the hex
                    // byte: "we 1e 18" then "we 1f 00" gives (0 << 8) | 0x18 = 24. The qint16 cast
                    // makes a high byte of 0x80 or more negative.
                    const int value = (writes[i + 1].mid(6).toInt(nullptr, 16) << 8) | writes[i].mid(6).toInt(nullptr, 16);
                    words << QStringLiteral("%1 %2").arg(QLatin1String(member)).arg(qint16(value));
                }
            }
        }
        return words;
    }
    // Keeps one kind of word only, e.g. the height words when a case writes both.
    QStringList driveronly(const QString &member) const { return wordswritten().filter(member); }
    // A write as the user makes it: the box's text typed over, then the button clicked.
    static void type(QLineEdit *box, const QString &text)
    {
        // Ctrl+A selects the whole box and Backspace clears it, so the typed text replaces
        // whatever the refresh put there; an empty text leaves the box empty.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }
    void writeheight(const QString &box)
    {
        opvoerform *w = fill();
        w->show();
        type(w->opvoerhoogtebox, box);
        QTest::mouseClick(w->writeopvoerhoogte, Qt::LeftButton);
    }
    void writelength(const QString &box)
    {
        opvoerform *w = fill();
        w->show();
        type(w->afvoerlengtebox, box);
        QTest::mouseClick(w->writeafvoerlengte, Qt::LeftButton);
    }
    // A slider moved with the keyboard to value.
    static void slide(QSlider *slider, int value)
    {
        slider->setFocus();
        // Home puts the slider at its minimum; the loop stops at the maximum, so a value above the
        // range ends there and one below the minimum stays at the minimum.
        QTest::keyClick(slider, Qt::Key_Home);
        while (slider->value() < value && slider->value() < slider->maximum())
            QTest::keyClick(slider, Qt::Key_Right);
    }
    // The model flags as the identity of a pump of model letter decodes them.
    void decoded(char letter)
    {
        core::FrmPumpState &f = state().frmPump;
        // Only 'G' sets the two M26 flags and only 'F' the gas-pump flag; any other letter clears
        // all three.
        f.ISM26 = letter == 'G';
        f.ISM00 = letter == 'G';
        f.GASPUMP = letter == 'F';
        state().pump.serialletter = QString(QLatin1Char(letter));
    }
    // The record shown holds the identity of a pump of model letter.
    void shown(char letter)
    {
        // toHex gives the letter's code as two hex digits, so 'G' gives "47 13 06 00 42 15 01 02";
        // the bytes after the first are the same for every letter.
        state().shown.identity = QString::fromLatin1(QByteArray(1, letter).toHex()) + QStringLiteral(" 13 06 00 42 15 01 02");
    }
    // The pump shown is of model letter, its identity decoded.
    void model(char letter, qint16 firmware)
    {
        decoded(letter);
        shown(letter);
        state().pump.firmwareversion = firmware;
    }
};

// --- Fill line: the plain functions ---------------------------------------------------------

TEST_F(ServiceWindows, FeedingHeightFormula)
{
    struct Case {
        double cm;
        bool m26;
        qint16 length, factor, corr;
        qint32 value;
    };
    const Case unscaled[] = {
        {50, false, 10, 15, 0, 24},    // 50 x 1.25 / 5 / 0.53 = 23.58
        {0, false, 10, 15, 0, 0},
        {410, false, 10, 15, 0, 193},
        {100, true, 10, 15, 0, 69},    // 100 / 3 + 11 + (10 - 5) x 15 / 3
        {100, true, 4, 15, 0, 44},     // shorter than 5: no length part
        {100, true, 10, 0, 0, 44},     // no length factor
        {100, true, 10, 15, 6, 67},    // less the correction / 3
        {100, true, 6, 15, 0, 49},     // (6 - 5) x 15 / 3 = 5
        {0, true, 0, 15, 0, 11},
    };
    // Worked cases: without M26 neither length nor factor counts, 410 x 1.25 / 5 / 0.53 = 193.4
    // gives 193; on the M26 a length below 5 or factor 0 leaves 100 / 3 + 11 = 44.3, correction 6
    // gives 33.3 + 11 + 25 - 2 = 67.3, so 67, and height and length 0 leave just 11.
    for (const Case &c : unscaled)
        EXPECT_EQ(calibration::feedingheightvalue(c.cm, c.m26, c.length, c.factor, c.corr), c.value) << c.cm << " " << c.m26;

    // With the pump's pressure-sensor height calibration (firmware 8.60 on) the value is scaled
    // back as the main window scales pressures: x 30 / 60.
    state().calibrateform.pressensHcalibration = 30;
    state().pump.firmwareversioncopy = 860;
    EXPECT_EQ(calibration::feedingheightvalue(50, false, 10, 15, 0), 12);   // 6.25 / 0.53 = 11.79
    EXPECT_EQ(calibration::feedingheightvalue(100, true, 10, 15, 0), 35);   // 69.33 / 2
}

TEST_F(ServiceWindows, LengthEntries)
{
    struct Case {
        const char *text;
        bool quarters;
        std::optional<qint32> value;
        const char *box;
        QLocale locale = QLocale::c();
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    // Quarter entries count quarter metres from 1 to 2 m (4 to 8), "1.3" going to the nearest
    // quarter, 5, shown as 1.25; metre entries take 1 to 10. Both read the leading number ("7 m"
    // is 7), take ',' or '.', and write the box back with the locale's separator; text without a
    // number gives no value and stays as typed.
    const Case cases[] = {
        {"1.5", true, 6, "1.5"},
        {"1.3", true, 5, "1.25"},
        {"1.75", true, 7, "1.75"},
        {"2", true, 8, "2"},
        {"1", true, 4, "1"},
        {"2.5", true, std::nullopt, "2.5"},
        {"0.75", true, std::nullopt, "0.75"},
        {"1,5", true, 6, "1.5"},
        {"1,5", true, 6, "1,5", german},
        {"1.5", true, 6, "1,5", german},
        {"...", true, std::nullopt, "..."},
        {"??", true, std::nullopt, "??"},
        {"abc", true, std::nullopt, "abc"},
        {"10", false, 10, "10"},
        {"1", false, 1, "1"},
        {"0", false, std::nullopt, "0"},
        {"11", false, std::nullopt, "11"},
        {"??", false, std::nullopt, "??"},
        {"7 m", false, 7, "7 m"},
    };
    for (const Case &c : cases) {
        const calibration::LengthEntry e = calibration::lengthentry(QString::fromLatin1(c.text), c.quarters, c.locale);
        EXPECT_EQ(e.value, c.value) << c.text << " " << c.quarters;
        EXPECT_EQ(e.boxtext, QString::fromLatin1(c.box)) << c.text;
    }
}

// --- Fill line: the window ------------------------------------------------------------------

TEST_F(ServiceWindows, HeightsInRangeAreWrittenOthersBeep)
{
    model('C', 863);
    state().link.deferredaction = 2;   // no warning box in between
    struct Case {
        const char *box;
        std::optional<qint32> written;
    };
    const Case cases[] = {
        {"0", 0}, {"410", 193}, {"50", 24}, {"50 cm", 24}, {"-1", std::nullopt}, {"411", std::nullopt},
        // A box without a number would write height 0.
        {"...", std::nullopt}, {"??", std::nullopt}, {"", std::nullopt},
    };
    // Entries from 0 to 410 cm are written, 410 as 193 and "50 cm" by its leading 50; below 0,
    // above 410 or without a number the window beeps and the driver gets no call at all.
    for (const Case &c : cases) {
        driver.clear();
        const int beeps = fill()->beeps();
        writeheight(QString::fromLatin1(c.box));
        if (c.written) {
            EXPECT_EQ(driveronly(QStringLiteral("Setpumpheightcalibrate")),
                      QStringList{QStringLiteral("Setpumpheightcalibrate %1").arg(*c.written)})
                << c.box;
            EXPECT_EQ(fill()->beeps(), beeps) << c.box;
            EXPECT_EQ(replydecoder::mainwindowpanel().text(QStringLiteral("feedingheightlabel")), QStringLiteral("??"));
        } else {
            EXPECT_TRUE(driver.calls.isEmpty()) << c.box;
            EXPECT_EQ(fill()->beeps(), beeps + 1) << c.box;
        }
        // Written or refused, every attempt leaves the height box's hold at 5.
        EXPECT_EQ(state().tools.heightboxhold, 5) << c.box;
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(fill()->writeopvoerhoogte->text(), QStringLiteral("write in pump"));
}

TEST_F(ServiceWindows, HeightWarningHoldsTheHeightRefreshWhileItIsOpen)
{
    model('G', 863);
    // The warning box stays open, so the timer queued below runs inside its wait and sees the
    // state of that moment.
    dialogs.setHoldOpen(true);
    // What holds while the box is up, seen from inside it.
    int counter = -1;
    QString text;
    QStringList sent;
    QTimer::singleShot(0, [&] {
        counter = state().refresh.refreshcounters[4];
        text = dialogs.openText();
        sent = driver.calls;
        dialogs.closeBox();
    });
    writeheight(QStringLiteral("120"));
    // While the warning is up the height's refresh counter stands at 20 and the driver has had
    // nothing; the single height write comes only after the box is closed, leaving the counter at
    // 8.
    EXPECT_EQ(counter, 20);
    EXPECT_EQ(text, calibration::heightwarningtext(true));
    EXPECT_TRUE(text.contains(QStringLiteral(" the 'flowset preset' in the service settings to adjust")));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(driveronly(QStringLiteral("Setpumpheightcalibrate")).size(), 1);
    EXPECT_EQ(state().refresh.refreshcounters[4], 8);
    EXPECT_EQ(state().tools.lastheightcm, 120.0f);
    // The text without M26 is seven CRLF-separated lines, the first "WARNING " and the fifth
    // empty.
    const QStringList lines = calibration::heightwarningtext(false).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("WARNING "));
    EXPECT_EQ(lines[2], QStringLiteral("If you want to achieve a higher fill flow, please use  the white thumbwheel setting on "
                                       "the side of the pump to adjust the pumpflow."));
    EXPECT_EQ(lines[4], QString());
}

TEST_F(ServiceWindows, MissingHeightParametersWarnButWrite)
{
    model('C', 863);
    state().link.deferredaction = 2;
    // With length factor 0 the window warns that the height parameters are not set, yet the R62's
    // value does not use them and 50 cm is still written as 24.
    state().live.lengthfactor = 0;
    writeheight(QStringLiteral("50"));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("height parameters not set yet")});
    EXPECT_EQ(dialogs.shown().at(0).title, QStringLiteral("Kaliver"));
    EXPECT_EQ(driveronly(QStringLiteral("Setpumpheightcalibrate")), QStringList{QStringLiteral("Setpumpheightcalibrate 24")});
}

TEST_F(ServiceWindows, QuarterMetresOnTheM26RewriteTheHeight)
{
    model('G', 863);
    state().link.deferredaction = 2;
    writeheight(QStringLiteral("100"));
    ASSERT_EQ(state().tools.lastheightcm, 100.0f);
    state().opvoerform.opvoerhoogtebox = QStringLiteral("??");   // the pump has not told it again
    driver.clear();
    writelength(QStringLiteral("1.5"));
    // The length (quarter metres), then the last height again with the new length: c = 5.
    EXPECT_EQ(wordswritten(), (QStringList{QStringLiteral("Setafvoerlengtecalibrate 6"), QStringLiteral("Setpumpheightcalibrate 49")}));
    // The new length becomes the feeding length, the box shows it back as entered and the main
    // panel's label gives it in metres.
    EXPECT_EQ(state().live.feedinglength, 6);
    EXPECT_EQ(state().opvoerform.afvoerlengtebox, QStringLiteral("1.5"));
    EXPECT_EQ(state().opvoerform.opvoerhoogtebox, QStringLiteral("100"));
    EXPECT_FALSE(state().tools.heightrewrite);
    EXPECT_EQ(replydecoder::mainwindowpanel().text(QStringLiteral("afvoerlengtelabel")), QStringLiteral("L=1.5 meter"));
    EXPECT_EQ(state().tools.lengthboxhold, 4);
    EXPECT_EQ(state().refresh.refreshcounters[5], 5);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    driver.clear();
    // "1.3" is rounded to quarter 5 and the box corrected to 1.25.
    writelength(QStringLiteral("1.3"));
    EXPECT_EQ(driveronly(QStringLiteral("Setafvoerlengtecalibrate")), QStringList{QStringLiteral("Setafvoerlengtecalibrate 5")});
    EXPECT_EQ(fill()->afvoerlengtebox->text(), QStringLiteral("1.25"));

    // Above 2 m or without a number: one beep and nothing sent.
    for (const char *refused : {"2.5", "abc", "..."}) {
        driver.clear();
        const int beeps = fill()->beeps();
        writelength(QString::fromLatin1(refused));
        EXPECT_TRUE(driver.calls.isEmpty()) << refused;
        EXPECT_EQ(fill()->beeps(), beeps + 1) << refused;
    }

    // Below 8.53 the M26 counts metres, and still rewrites its height.
    model('G', 852);
    driver.clear();
    writelength(QStringLiteral("7"));
    // In metres the 7 goes out as is, and the rewrite uses it as the length: 100 / 3 + 11 + (7 -
    // 5) x 15 / 3 = 54.3 gives 54.
    EXPECT_EQ(wordswritten(), (QStringList{QStringLiteral("Setafvoerlengtecalibrate 7"), QStringLiteral("Setpumpheightcalibrate 54")}));
}

TEST_F(ServiceWindows, MetresOnOtherPumps)
{
    model('C', 863);
    for (const char *text : {"0", "11", "??"}) {
        driver.clear();
        writelength(QString::fromLatin1(text));
        EXPECT_TRUE(driver.calls.isEmpty()) << text;
    }
    writelength(QStringLiteral("10"));
    EXPECT_EQ(wordswritten(), QStringList{QStringLiteral("Setafvoerlengtecalibrate 10")});   // no height rewrite
    EXPECT_EQ(state().live.feedinglength, 10);
}

// The fill line's writes count and rewrite for the model of the pump whose panel is shown. An M26
// decoded before a port change, whose next pump's identity was not decoded (the change held the
// decoding), leaves its flags behind: the next pump must not get quarter metres and a height.
TEST_F(ServiceWindows, WritesAreForTheModelOfThePumpShown)
{
    struct Case {
        const char *name;
        char decoded;   // the model of the identity last decoded
        char shown;     // the model the record's identity names; 0: no identity read for it
        QStringList words;   // written by "1" in the length box
    };
    const QStringList none;
    const Case cases[] = {
        {"an M26 shown and decoded", 'G', 'G',
         {QStringLiteral("Setafvoerlengtecalibrate 4"), QStringLiteral("Setpumpheightcalibrate 44")}},
        {"an R62 shown and decoded", 'C', 'C', {QStringLiteral("Setafvoerlengtecalibrate 1")}},
        {"an R62 shown, the M26 before it decoded last", 'G', 'C', none},
        {"an M26 shown, the R62 before it decoded last", 'C', 'G', none},
        {"no identity read for the pump shown", 'G', 0, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        decoded(c.decoded);
        state().shown = {};
        if (c.shown)
            shown(c.shown);
        state().link.deferredaction = 2;
        state().tools.lastheightcm = 100;
        state().opvoerform.opvoerhoogtebox = QStringLiteral("??");   // the rewrite takes the last height
        dialogs.clear();
        driver.clear();
        const int beeps = fill()->beeps();
        writelength(QStringLiteral("1"));
        // For the M26, "1" is 4 quarters, below 5, so the height has no length part: 100 / 3 + 11
        // = 44.3 gives 44. Where the decoded and shown models differ, or nothing was read for the
        // pump shown, nothing is written and the box comes with one beep.
        EXPECT_EQ(wordswritten(), c.words);
        EXPECT_EQ(fill()->beeps(), beeps + (c.words.isEmpty() ? 1 : 0));
        if (c.words.isEmpty()) {
            EXPECT_TRUE(driver.writes().isEmpty());
            EXPECT_EQ(dialogs.shownTexts(),
                      QStringList{QStringLiteral("Fill-line length not written: the model of the pump shown is not read "
                                                 "yet. Write it again once the pump has answered its identity.")});
            EXPECT_EQ(fill()->afvoerlengtebox->text(), QStringLiteral("1"));   // kept to write again
            driver.clear();
            dialogs.clear();
            // The height write is refused the same way, with its own message.
            writeheight(QStringLiteral("50"));
            EXPECT_TRUE(driver.writes().isEmpty());
            EXPECT_EQ(dialogs.shownTexts(),
                      QStringList{QStringLiteral("Feeding height not written: the model of the pump shown is not read "
                                                 "yet. Write it again once the pump has answered its identity.")});
        } else {
            EXPECT_TRUE(dialogs.shown().isEmpty());
        }
    }
}

// An M26's length write rewrites its height after the button's bars, and the monitor's work goes
// on meanwhile: a port picked or the switch box moved lays out another pump, or decodes another
// pump's identity, before the rewrite. The rewrite goes with the length: for the pump and model the
// length was written for, and only while that pump is shown with its model read.
TEST_F(ServiceWindows, TheHeightsRewriteGoesWithTheLengthThroughTheBars)
{
    const QString length4 = QStringLiteral("Setafvoerlengtecalibrate 4");
    const QString changed = QStringLiteral("Feeding height for the new fill-line length not written: the pump shown "
                                           "changed while the length was written. Write the height again on the pump "
                                           "whose length was written.");
    const QString unread = QStringLiteral("Feeding height for the new fill-line length not written: the model of the "
                                          "pump shown is not read yet. Write it again once the pump has answered its "
                                          "identity.");
    struct Case {
        const char *name;
        char at;                           // the model shown and decoded at the click
        std::function<void()> meanwhile;   // while the length's bars grow
        QStringList words;
        QStringList boxes;
    };
    const Case cases[] = {
        {"the M26 shown still", 'G', [] {}, {length4, QStringLiteral("Setpumpheightcalibrate 44")}, {}},
        {"the M26 shown in another link", 'G', [this] { state().shown.link = 8; }, {length4}, {changed}},
        {"an R62 laid out, the M26's flags decoded last", 'G', [this] { shown('C'); }, {length4}, {changed}},
        {"an R62 laid out and decoded", 'G', [this] { model('C', 863); }, {length4}, {changed}},
        {"another M26 laid out and decoded", 'G',
         [this] { state().shown.identity = QStringLiteral("47 13 06 00 42 15 09 09"); }, {length4}, {changed}},
        {"the M26 shown, an R62's identity decoded", 'G', [this] { decoded('C'); }, {length4}, {unread}},
        // An R62's length in metres takes no height, whatever is decoded after it.
        {"the R62 shown, an M26's identity decoded", 'C', [this] { decoded('G'); },
         {QStringLiteral("Setafvoerlengtecalibrate 1")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model(c.at, 863);
        // Link 7 is the one the length is written in; the case that moves the shown record to link
        // 8 counts as another pump.
        state().shown.link = 7;
        state().link.deferredaction = 2;
        state().tools.lastheightcm = 100;
        state().opvoerform.opvoerhoogtebox = QStringLiteral("??");
        dialogs.clear();
        driver.clear();
        const int beeps = fill()->beeps();
        bool met = false;
        fill()->show();
        type(fill()->afvoerlengtebox, QStringLiteral("1"));
        // The first bar's wait lets the event loop run: the change lands after the length went.
        QTimer::singleShot(0, [&] {
            met = !driveronly(QStringLiteral("Setafvoerlengtecalibrate")).isEmpty();
            c.meanwhile();
        });
        // The click returns only after the bars, so whatever the timer changed is in place when
        // the rewrite is decided.
        QTest::mouseClick(fill()->writeafvoerlengte, Qt::LeftButton);
        // Proves the change came after the length write, so every case keeps the length word and
        // differs only in the rewrite.
        EXPECT_TRUE(met);
        EXPECT_EQ(wordswritten(), c.words);
        EXPECT_EQ(dialogs.shownTexts(), c.boxes);
        // Each refused rewrite beeps once along with its box.
        EXPECT_EQ(fill()->beeps(), beeps + int(c.boxes.size()));
        // The rewrite flag is cleared whatever the outcome.
        EXPECT_FALSE(state().tools.heightrewrite);
    }
}

TEST_F(ServiceWindows, BlockedCommandsDoNothing)
{
    model('G', 863);
    // With commands blocked neither write reaches the driver and neither beeps.
    state().link.blockpumpcommands = true;
    writeheight(QStringLiteral("50"));
    writelength(QStringLiteral("1.5"));
    EXPECT_EQ(driver.calls, QStringList());
    EXPECT_EQ(fill()->beeps(), 0);
    EXPECT_EQ(state().tools.heightboxhold, 4);   // the typing's hold; a write would have set 5
}

TEST_F(ServiceWindows, EditsHoldTheBoxesAgainstTheRefresh)
{
    opvoerform *w = fill();
    w->show();
    w->activateWindow();
    // Focus changes below count only in the active window; the wait makes sure it is active before
    // the holds are checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    core::SharedState &s = state();
    w->opvoerhoogtebox->setFocus();
    // Focus on the height box sets its hold to 4 and its refresh counter to 5; moving focus to the
    // length box lowers the height's hold and counter to 2 and gives the length its own counter 5.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.tools.heightboxhold == 4; }, 5000));
    EXPECT_EQ(s.refresh.refreshcounters[4], 5);
    w->afvoerlengtebox->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.tools.lengthboxhold == 4; }, 5000));
    EXPECT_EQ(s.tools.heightboxhold, 2);
    EXPECT_EQ(s.refresh.refreshcounters[4], 2);
    EXPECT_EQ(s.refresh.refreshcounters[5], 5);

    // Typing goes into the state and holds again.
    s.tools.lengthboxhold = 0;
    QTest::keyClicks(w->afvoerlengtebox, QStringLiteral("7"));
    // The typed 7 lands after the "..." the box held, and the whole text goes into the state at
    // once.
    EXPECT_EQ(s.opvoerform.afvoerlengtebox, QStringLiteral("...7"));
    EXPECT_EQ(s.tools.lengthboxhold, 4);

    // What the decoder writes shows; the explanation is rebuilt on each activation.
    s.opvoerform.opvoerhoogtebox = QStringLiteral("85");
    s.opvoerform.opvoerhoogtelabel3 = QStringLiteral("= + 37");
    // The window takes new state only on replydecoded; box and label show the decoder's strings
    // unchanged.
    emit s.events.replydecoded();
    EXPECT_EQ(w->opvoerhoogtebox->text(), QStringLiteral("85"));
    EXPECT_EQ(w->opvoerhoogtelabel3->text(), QStringLiteral("= + 37"));
    EXPECT_TRUE(w->Label50->text().startsWith(QStringLiteral("The pressure in the dewar when the pump\nis pumping, is the sum of:")));
    // The explanation has 14 lines.
    EXPECT_EQ(w->Label50->text().count(QLatin1Char('\n')), 13);
}

TEST_F(ServiceWindows, GasPumpHasNoFeedingHeight)
{
    opvoerform *w = fill();
    const QList<QWidget *> height = {w->Label51, w->Label52, w->Label53, w->opvoerhoogtebox, w->opvoerhoogtelabel3,
                                     w->writeopvoerhoogte};
    w->show();
    for (QWidget *c : height)
        EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
    // For a gas pump ('F') the six height widgets hide on activation while the length write stays;
    // its explanation text has six lines.
    model('F', 863);
    w->Form_Activate();
    for (QWidget *c : height)
        EXPECT_FALSE(c->isVisible()) << c->objectName().toStdString();
    EXPECT_TRUE(w->writeafvoerlengte->isVisible());
    EXPECT_EQ(calibration::maakuitlegtext(true).split(QStringLiteral("\r\n")).size(), 6);
    // Nothing comes back when the pump is no gas pump after all.
    model('C', 863);
    w->Form_Activate();
    EXPECT_FALSE(w->opvoerhoogtebox->isVisible());
}

// --- Sensor delay ---------------------------------------------------------------------------

TEST_F(ServiceWindows, SensorDelayTextsFollowModeModelAndSetPoint)
{
    struct Case {
        qint16 mode;
        bool m23;
        bool frame;
        const char *caption;
        const char *sensors;
        qint16 setpoint;
    };
    const Case cases[] = {
        {1, false, false, "", "the sensor is", 0},
        {2, false, true, "delay main sensor", "the sensor is", -191},
        {3, false, true, "delay extra sensor", "the sensor is", -191},
        {5, false, true, "delay sensors", "both sensors are", -191},
        {21, true, true, "delay sensors", "both sensors are", -191},
        {21, false, false, "delay sensors", "both sensors are", 0},
        {0, true, true, "delay main sensor", "the sensor is", -191},
    };
    for (const Case &c : cases) {
        // In these cases the frame shows for modes 2, 3 and 5, for mode 21 only on an M23, and for
        // mode 0 on an M23; the side label is empty exactly when the frame shows, and with the
        // frame hidden the texts give 0 in place of the set point passed.
        const calibration::SensorDelayTexts t = calibration::sensordelaytexts(c.mode, c.m23, -191);
        EXPECT_EQ(t.framevisible, c.frame) << c.mode;
        EXPECT_EQ(t.framecaption, QString::fromLatin1(c.caption)) << c.mode;
        EXPECT_EQ(t.sensslabel.isEmpty(), c.frame) << c.mode;
        const QString s = QString::number(c.setpoint);
        EXPECT_EQ(t.Label49, QStringLiteral("time before <") + s + QStringLiteral(" sensor stops filling ")) << c.mode;
        // Label1 has five CRLF lines; the second names one sensor or both, with the set point.
        const QStringList lines = t.Label1.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 5) << c.mode;
        EXPECT_EQ(lines[1], QStringLiteral("During the time ") + QLatin1String(c.sensors) + QStringLiteral(" below ") + s
                                + QStringLiteral(", it will squeeze also the flowrate. (flow allowed xx%)"))
            << c.mode;
        EXPECT_TRUE(lines[2].contains(QStringLiteral(" above ") + s + QLatin1Char(','))) << c.mode;
    }

    // The window on activation: mode 1 hides the frame and shows the no-delay text.
    state().frmPump.PUMPINGMOODE = 1;
    sensordelayform *w = delay();
    w->show();
    EXPECT_FALSE(w->Framezesnulacht->isVisible());
    EXPECT_TRUE(w->sensslabel->isVisible());
    EXPECT_EQ(w->sensslabel->text(), QStringLiteral("No delayed sensor is used in this working mode "));
    // Mode 5 on reactivation brings the frame back with the both-sensors caption.
    state().frmPump.PUMPINGMOODE = 5;
    w->Form_Activate();
    EXPECT_TRUE(w->Framezesnulacht->isVisible());
    EXPECT_EQ(w->Framezesnulacht->title(), QStringLiteral("delay sensors"));
    EXPECT_EQ(w->Label2->text(), QStringLiteral("defaults:\nfor larger applications, 15-30 seconds, decrease rate 2\n"
                                                "for small applications, 60-100 seconds, decrease rate 2"));
}

TEST_F(ServiceWindows, SensorDelayWriteSendsDelayAndRate)
{
    sensordelayform *w = delay();
    w->show();
    core::SharedState &s = state();
    // The state follows each slider step, and while sliding the delay's refresh counter is held at
    // 5.
    slide(w->tijd192slider, 30);
    slide(w->DecRateSlider, 2);
    EXPECT_EQ(s.sensordelayform.DecRateSlider.value, 2);
    EXPECT_EQ(s.sensordelayform.tijd192slider.value, 30);
    EXPECT_EQ(w->tijd192slidervaluelabel->text(), QStringLiteral("30"));
    EXPECT_EQ(s.refresh.refreshcounters[3], 5);
    driver.clear();
    QTest::mouseClick(w->writetijd192button, Qt::LeftButton);
    // Each value goes out twice, by an e-command and an m-command, in hex: delay 30 as 1e and rate
    // 2 as 2; after the write the counter is back at 0.
    const QStringList sent = {"we 7c 1e", "wm 217 1e", "we 7d 2", "wm 218 2"};
    EXPECT_EQ(driver.writes(), sent);
    EXPECT_EQ(s.refresh.refreshcounters[3], 0);
    EXPECT_EQ(w->writetijd192button->text(), QStringLiteral("write in pump"));

    // Below 7.55 only the delay.
    EXPECT_EQ(calibration::sensordelaycommands(30, 2, 750), (QStringList{"we 7c 1e", "wm 217 1e"}));
    // From 7.55 on the rate pair follows the delay; 100 is 64 in hex.
    EXPECT_EQ(calibration::sensordelaycommands(100, 5, 755), (QStringList{"we 7c 64", "wm 217 64", "we 7d 5", "wm 218 5"}));
    // The firmware is read at the click: 754 drops the rate pair.
    s.pump.firmwareversion = 754;
    driver.clear();
    QTest::mouseClick(w->writetijd192button, Qt::LeftButton);
    EXPECT_EQ(driver.writes(), (QStringList{"we 7c 1e", "wm 217 1e"}));
}

TEST_F(ServiceWindows, RateControlsFollowThePumpsReport)
{
    state().frmPump.PUMPINGMOODE = 2;
    state().pump.firmwareversion = 863;
    sensordelayform *w = delay();
    w->show();
    core::SensordelayformState &d = state().sensordelayform;
    const auto rateshown = [w] { return w->decrateLabel->isVisible() && w->DecRateSlider->isVisible() && w->Label3->isVisible(); };
    EXPECT_TRUE(rateshown());
    // On each replydecoded the three rate controls take the visibility flags from the state.
    d.decrateLabelvisible = d.DecRateSlidervisible = d.Label3visible = false;
    emit state().events.replydecoded();
    EXPECT_FALSE(w->decrateLabel->isVisible() || w->DecRateSlider->isVisible() || w->Label3->isVisible());
    d.decrateLabelvisible = d.DecRateSlidervisible = d.Label3visible = true;
    d.decrateLabel = QStringLiteral("3");
    emit state().events.replydecoded();
    EXPECT_TRUE(rateshown());
    EXPECT_EQ(w->decrateLabel->text(), QStringLiteral("3"));
    // Firmware without a rate never shows one, nor does a pump whose version is not known.
    for (const qint16 version : {750, 0}) {
        state().pump.firmwareversion = version;
        emit state().events.replydecoded();
        EXPECT_FALSE(rateshown()) << version;
    }
}

// --- Service display ------------------------------------------------------------------------

TEST_F(ServiceWindows, ServiceBarsKeepTheirRanges)
{
    core::SharedState &s = state();
    calibration::service *w = display();
    // The state and the bar share the minimum 184.5.
    EXPECT_DOUBLE_EQ(s.service.BarPA0.min, 184.5);
    EXPECT_DOUBLE_EQ(w->BarPA0->minimum(), 184.5);
    EXPECT_DOUBLE_EQ(w->BarPA1->minimum(), 123);
    EXPECT_DOUBLE_EQ(w->BarPA1->maximum(), 313);
    struct Case {
        double value;
        double fraction;
    };
    const Case cases[] = {{100, 0}, {123, 0}, {218, 0.5}, {313, 1}, {400, 1}};
    // The fraction is (value - min) / (max - min) held within 0 to 1: 218 gives 95 / 190 = 0.5,
    // 100 gives 0 and 400 gives 1.
    for (const Case &c : cases) {
        s.service.BarPA1.value = c.value;
        emit s.events.replydecoded();
        EXPECT_DOUBLE_EQ(w->BarPA1->fraction(), c.fraction) << c.value;
    }
    // A quarter of the way from 184.5 to 656 must give 0.25, which holds only with BarPA0's
    // maximum at 656.
    s.service.BarPA0.value = 184.5 + (656 - 184.5) / 4;
    // lblVessPresC in the state is the label's y position, not its text.
    s.service.lblVessPresC = 300;
    s.service.txtVessel = QStringLiteral("-195") + QChar(176) + QStringLiteral("C");
    s.service.TMBonLabel = QStringLiteral("heat OFF");
    emit s.events.replydecoded();
    EXPECT_DOUBLE_EQ(w->BarPA0->fraction(), 0.25);
    EXPECT_EQ(w->lblVessPresC->y(), 300);
    EXPECT_EQ(w->txtVessel->text(), s.service.txtVessel);
    EXPECT_EQ(w->TMBonLabel->text(), QStringLiteral("heat OFF"));
}

TEST_F(ServiceWindows, ServiceCannotBeMaximised)
{
    calibration::service *w = display();
    w->show();
    const QSize size = w->size();
    w->showMaximized();
    // The maximise request is undone: the wait ends once the window state loses the maximised
    // flag, and the size must be unchanged.
    ASSERT_TRUE(QTest::qWaitFor([w] { return !(w->windowState() & Qt::WindowMaximized); }, 5000));
    EXPECT_EQ(w->size(), size);
    // Nor is there a maximise button to ask with.
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->calibratebutton->text(), QStringLiteral("settings / options"));
    // Closing hides it.
    w->close();
    // close hides the window, but it stays loaded in the forms.
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(state().forms.isLoaded(QStringLiteral("service")));
}

} // namespace
