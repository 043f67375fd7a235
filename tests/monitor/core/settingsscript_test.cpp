// Settings scripts and the number readers behind them, on the fake driver in virtual time.
#include "corefixture.h"
#include "settingsscript.h"
#include "vbnumbers.h"

#include "paths.h"
#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;

// settingsline sorts a script line into Command, Skip or Error. For a command, the text before ";"
// is trimmed and lowercased, and the value is written as lowercase hex without leading zeros. For
// example, "we 1c5 300;" gives 300 = 0x12c, so "we 1c5 12c". Negative values become four-digit
// two's complement.
TEST(SettingsLine, Table)
{
    using K = core::SettingsLine;
    struct Case {
        const char *line;
        K::Kind kind;
        const char *text;
    };
    const Case cases[] = {
        {"wm 12 5;", K::Command, "wm 12 5"},
        {"we 1c5 300;", K::Command, "we 1c5 12c"},
        {"we 1c5 30; long-pump alarm 30 min", K::Command, "we 1c5 1e"},
        {"   WM 13C 5;  upper case  ", K::Command, "wm 13c 5"},
        {"rm 13b 4;", K::Command, "rm 13b 4"},             // reads go out too
        {"wm 13c -1;", K::Command, "wm 13c ffff"},         // two's complement, four digits
        {"wm 13c -32768;", K::Command, "wm 13c 8000"},
        {"wm 13c &H1F;", K::Command, "wm 13c 1f"},
        {"wm 13c &HFFFF;", K::Command, "wm 13c ffff"},
        {"wm 13c 2.5;", K::Command, "wm 13c 2"},           // halves to even
        {"wm 13c 3.5;", K::Command, "wm 13c 4"},
        {"wm 13c 1 2;", K::Command, "wm 13c c"},           // blanks inside ignored: 12
        {"wm 13c 7x9;", K::Command, "wm 13c 7"},           // reading stops at x
        {"wm 13c abc;", K::Command, "wm 13c 0"},           // no number reads as 0
        {"wm 13c ;", K::Command, "wm 13c 0"},
        {"wm 13c 0;", K::Command, "wm 13c 0"},
        {"; wm 12 5;", K::Skip, ""},                        // comment line
        {"wm 12 5", K::Skip, ""},                           // no ";"
        {"wm 12;", K::Skip, ""},                            // 5 characters
        {"wm 1 5;", K::Skip, ""},                           // exactly 6 characters
        {"", K::Skip, ""},
        {"wm 1 55;", K::Error, "wm 1 55"},                  // blank at the fifth character
        {"wm  12 5;", K::Error, "wm  12 5"},                // blank at the fourth
        {"wm13c55;9", K::Error, "wm13c55"},                 // no blank from the fourth on
        {"xx 12 5;", K::Error, "xx 12 5"},                  // not a pump command
        {"wm 1g2 5;", K::Error, "wm 1g2 5"},                // address not hexadecimal
        {"wm 13c 70000;", K::Error, "wm 13c 70000"},        // outside 16 bits
        {"wm 13c -32769;", K::Error, "wm 13c -32769"},
        {"wm 13c 32767.5;", K::Error, "wm 13c 32767.5"},
    };
    for (const Case &c : cases) {
        const K got = core::settingsline(QString::fromLatin1(c.line));
        EXPECT_EQ(got.kind, c.kind) << c.line;
        // The text of a Skip line is not checked.
        if (c.kind != K::Skip) {
            EXPECT_EQ(got.text, QString::fromLatin1(c.text)) << c.line;
        }
    }
}

// valoftext reads a leading number, ignoring blanks and stopping at the first character that
// cannot continue it, and gives 0 when there is none. Four-digit hex such as "&h8000" is read as a
// signed 16-bit value, while "&H10000" stays 65536.
TEST(VbNumbers, ValueReadingAndConversion)
{
    EXPECT_EQ(core::valoftext(QStringLiteral(" - 1 2.5x")), -12.5);
    EXPECT_EQ(core::valoftext(QStringLiteral("+7")), 7);
    EXPECT_EQ(core::valoftext(QStringLiteral("&h8000")), -32768);
    EXPECT_EQ(core::valoftext(QStringLiteral("&H10000")), 65536);
    EXPECT_EQ(core::valoftext(QStringLiteral("&Hzz")), 0);
    EXPECT_EQ(core::valoftext(QStringLiteral(".")), 0);

    struct Case {
        const char *text;
        int error;     // 0: value
        int value;
    };
    // cintoftext needs the whole text to be a number and rounds halves to even. It reports error 6
    // outside -32768 to 32767, and 13 for empty text, trailing characters, inner blanks, a comma,
    // or a bare "&H", "1e" or "-".
    const Case cases[] = {
        {"50", 0, 50},      {" -200 ", 0, -200}, {"2.5", 0, 2},     {"-2.5", 0, -2},   {"1e2", 0, 100},
        {"&HFF", 0, 255},   {"&HFFFF", 0, -1},   {"32767", 0, 32767}, {"-32768", 0, -32768},
        {"32768", 6, 0},    {"70000", 6, 0},     {"&H10000", 6, 0},
        {"", 13, 0},        {"   ", 13, 0},      {"12abc", 13, 0},  {"abc", 13, 0},    {"1 2", 13, 0},
        {"1,5", 13, 0},     {"&H", 13, 0},       {"1e", 13, 0},     {"-", 13, 0},
    };
    for (const Case &c : cases) {
        const core::Expected<qint16> got = core::cintoftext(QString::fromLatin1(c.text));
        if (c.error == 0) {
            ASSERT_TRUE(got.ok()) << c.text;
            EXPECT_EQ(got.value(), c.value) << c.text;
        } else {
            ASSERT_FALSE(got.ok()) << c.text;
            EXPECT_EQ(got.error().number, c.error) << c.text;
        }
    }
}

// Fixture with a temporary data root and the fake driver linked. For each command the driver
// receives, it records the command, the button caption and the virtual time.
class SettingsScript : public CoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(platform::dataFolder()));
        // Without the link, runsettingsfile would have no driver to write to.
        link();
        button.setText(QStringLiteral("setting1"));
        // The caption and the clock at every command the driver receives.
        driver.onwrite = [this](const QString &c) { sent.append({c, button.text(), time.now()}); };
    }
    // Writes script n at the path runsettingsfile reads for that number.
    void writeScript(qint16 n, const QByteArray &text)
    {
        QFile f(core::settingsfilepath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    struct Sent {
        QString command;
        QString caption;
        qint64 at;
    };

    QTemporaryDir root;
    QPushButton button;
    QList<Sent> sent;
};

// Of the eight lines, the comment and "nothing here" (no ";") are skipped. The three malformed
// lines each give a box. "wm 12 5", "we 1c5 1e" and "wm 13c ffff" go out.
TEST_F(SettingsScript, SendsLinesHalfASecondApartWithGrowingBar)
{
    writeScript(1, "; my settings\r\nwm 12 5;\r\nwm 1 55;\r\nwe 1c5 30; long-pump alarm 30 min\r\n"
                   "xx 12 5;\r\nwm 13c 70000;\r\nnothing here\r\nWM 13C -1;\r\n");
    QStringList captions;
    // Samples the caption every 100 ms of virtual time, to catch the fourth bar that comes after
    // the last command.
    time.every(100, [&] { captions << button.text(); });
    time.run();
    const qint64 start = time.now();
    core::runsettingsfile(1, &button);

    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].command, QStringLiteral("wm 12 5"));
    EXPECT_EQ(sent[1].command, QStringLiteral("we 1c5 1e"));
    EXPECT_EQ(sent[2].command, QStringLiteral("wm 13c ffff"));
    // One "|" more after each command.
    EXPECT_EQ(sent[0].caption, QStringLiteral("|"));
    EXPECT_EQ(sent[1].caption, QStringLiteral("||"));
    EXPECT_EQ(sent[2].caption, QStringLiteral("|||"));
    EXPECT_TRUE(captions.contains(QStringLiteral("||||")));
    // Paced by the waits; malformed lines do not wait.
    EXPECT_GE(sent[1].at - sent[0].at, 500);
    EXPECT_LT(sent[1].at - sent[0].at, 600);
    // Three sent commands with a 500 ms wait each take at least 1500 ms. The error lines add no
    // wait, so the run stays under 1700 ms.
    EXPECT_GE(time.now() - start, 1500);
    EXPECT_LT(time.now() - start, 1700);
    EXPECT_EQ(button.text(), QStringLiteral("setting1"));
    // The malformed lines, each its own box, and the run went on.
    EXPECT_EQ(dialogs.shownTexts(), (QStringList{QStringLiteral("error inwm 1 55 ,  skip"),
                                                 QStringLiteral("error inxx 12 5 ,  skip"),
                                                 QStringLiteral("error inwm 13c 70000 ,  skip")}));
    EXPECT_TRUE(dialogs.shown()[0].title.isEmpty());
}

// With pump commands blocked, nothing reaches the driver, yet both lines still take their 500 ms
// waits, the caption comes back and no box is shown.
TEST_F(SettingsScript, BlockedCommandsKeepBarsAndPauses)
{
    writeScript(2, "wm 12 5;\r\nwm 13 6;\r\n");
    state().link.blockpumpcommands = true;
    time.run();
    const qint64 start = time.now();
    core::runsettingsfile(2, &button);
    EXPECT_TRUE(driver.writes().isEmpty());
    EXPECT_GE(time.now() - start, 1000);
    EXPECT_EQ(button.text(), QStringLiteral("setting1"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(SettingsScript, NothingToSendLeavesTheCaption)
{
    // Comments only, or no script at all.
    writeScript(1, "; a\r\n;wm 12 5;\r\nwm 12 5\r\n");
    QStringList captions;
    time.every(10, [&] { captions << button.text(); });
    time.run();
    core::runsettingsfile(1, &button);
    // Script 2 was never written, so this run sends nothing and shows no box.
    core::runsettingsfile(2, &button);
    EXPECT_TRUE(driver.writes().isEmpty());
    EXPECT_EQ(button.text(), QStringLiteral("setting1"));
    // No sampled caption may show a bar, not even briefly.
    for (const QString &c : captions)
        EXPECT_FALSE(c.startsWith(QLatin1Char('|'))) << c.toStdString();
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// A run started while another is in progress returns without sending anything and leaves its own
// button's caption alone.
TEST_F(SettingsScript, SecondClickWhileRunningIsIgnored)
{
    writeScript(1, "wm 12 5;\r\nwm 13 6;\r\n");
    writeScript(2, "wm 20 1;\r\n");
    QPushButton other;
    other.setText(QStringLiteral("setting2"));
    // Fires 200 ms into the first run, inside its wait after the first command.
    time.at(200, [&] { core::runsettingsfile(2, &other); });
    time.run();
    core::runsettingsfile(1, &button);
    EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("wm 12 5"), QStringLiteral("wm 13 6")}));
    EXPECT_EQ(other.text(), QStringLiteral("setting2"));
    // Afterwards the other script runs.
    core::runsettingsfile(2, &other);
    EXPECT_EQ(driver.writes().last(), QStringLiteral("wm 20 1"));
}

// The button is deleted 200 ms into the run, yet both lines are still written.
TEST_F(SettingsScript, ButtonGoneMidRun)
{
    writeScript(1, "wm 12 5;\r\nwm 13 6;\r\n");
    auto *b = new QPushButton(QStringLiteral("setting1"));
    time.at(200, [&] { delete b; });
    time.run();
    core::runsettingsfile(1, b);
    EXPECT_EQ(driver.writes().size(), 2);
}

} // namespace
