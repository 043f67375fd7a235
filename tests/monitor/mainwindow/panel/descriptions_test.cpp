// Working-mode descriptions: built-in texts per model, sections of the description file,
// the availability note and the 42-column wrap.
#include "descriptions.h"
#include "paneltest.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using paneltest::PanelTest;
using namespace panel;

// This is the control that receives the mode description, and its text and back colour are what
// each test checks.
const QString text3 = QStringLiteral("Text3");

class Descriptions : public PanelTest {
protected:
    // The temporary folder becomes the working directory, so the KV_systemspecs.sys written by
    // file() is the one showmodedescription opens. Without a call to file() no such file exists
    // there.
    Descriptions() { QDir::setCurrent(folder.path()); }

    void file(const QStringList &lines)
    {
        QFile f(folder.filePath(QStringLiteral("KV_systemspecs.sys")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Lines are joined with CR LF, a final CR LF is added, and the text is stored as Latin-1.
        f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    }
    // Each description line ends in CR LF, so splitting leaves an empty last element.
    QStringList shown() const { return m.text(text3).split(QStringLiteral("\r\n")); }

    // The folder is a member, so it is built before the constructor body uses it and is removed
    // when the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(Descriptions, BuiltInTextPerModelWhateverTheModeAndFile)
{
    // The first field points to the model flag to set, the second gives the headline expected on
    // the first line, and the third gives the text expected on the last line before the trailing
    // empty one.
    struct Case {
        bool core::FrmPumpState::*flag;
        const char *headline;
        const char *last;
    } cases[] = {
        {&core::FrmPumpState::ISM20, " 2-point fill control (2 sensors) + temperature alarm at -140 ",
         "FLOWRATE can be SET in the SERVICE-CALIBRATE screen."},
        {&core::FrmPumpState::ISM21, " 1-point level flow control (1 sensor)", "FLOWRATE can be SET in the SERVICE-CALIBRATE screen."},
        {&core::FrmPumpState::ISM22, " local temperature control (2 sensors)", "FLOWRATE can be SET in the SERVICE-CALIBRATE screen."},
        {&core::FrmPumpState::ISM23, " automatic FILL control with timer (1 sensor)",
         "FLOWRATE can be SET in the SERVICE-CALIBRATE screen."},
        {&core::FrmPumpState::ISM24, " filling controlled by 2 timers ", "FLOWRATE can be SET in the SERVICE-CALIBRATE screen."},
        {&core::FrmPumpState::ISM25, " maintain LN2 level between 2 sensors ", "FLOWRATE can be SET in the SERVICE-CALIBRATE screen."},
        {&core::FrmPumpState::ISM26, " 1-point level for injector", "FLOWRATE can be SET in the SERVICE-CALIBRATE screen."},
        {&core::FrmPumpState::ISL30, " ON/OFF pump for LAr or LN2",
         "Sleep = stop Pumping, set internal freeze protector ON to prevent ice clogging in risepipe."},
        {&core::FrmPumpState::ISM27, " FLOW control by external signal (no sensors)",
         "0 - 5 Volt on pin 10 of 25 p D connector deliveres a flow of 0 - 250 mbar."},
        {&core::FrmPumpState::ISL31, " PWM controlled pump for LN2",
         "Sleep = stop Pumping, set internal freeze protector ON to prevent ice clogging in risepipe."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.headline);
        // Resetting frmPump leaves only this case's flag set.
        state().frmPump = core::FrmPumpState{};
        state().frmPump.*c.flag = true;
        // The colour is set to 0 first, so the check that follows proves the call sets
        // DescriptionColour.
        m.setBackColour(text3, 0);
        showmodedescription(m, QStringLiteral("9"));
        const QStringList lines = shown();
        EXPECT_EQ(lines.first(), QLatin1String(c.headline));
        EXPECT_EQ(lines.at(lines.size() - 2), QLatin1String(c.last));
        EXPECT_EQ(lines.last(), QString());   // every line ends in CR LF
        EXPECT_EQ(m.at(text3).backcolour, DescriptionColour);
    }
    // The first flag in the order wins.
    state().frmPump.ISM21 = true;
    // ISL31 is still set from the last case, so three flags are on here. The M20 text wins,
    // matching the table's order.
    state().frmPump.ISM20 = true;
    showmodedescription(m, QStringLiteral("0"));
    EXPECT_TRUE(m.text(text3).startsWith(QLatin1String(" 2-point fill control")));
    // No dialog appears even though no file was written, so built-in texts never look for the
    // file.
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
}

TEST_F(Descriptions, SectionsOfTheFile)
{
    // The file holds sections keyed 1, A and 16, a line starting with "_____", and a "Pinconnect"
    // section that no mode reaches.
    file({QStringLiteral("Switch position 1 : straight pumping"), QStringLiteral(" one"), QStringLiteral("----------"),
          QStringLiteral("Switch position A : external temperature"), QStringLiteral(" ten"),
          QStringLiteral("----------"), QStringLiteral("Switch position 16 : level"), QStringLiteral(" sixteen"),
          QStringLiteral("_____ not for the main window"), QStringLiteral(" after"), QStringLiteral("----------"),
          QStringLiteral("Pinconnect"), QStringLiteral(" pins")});
    state().pump.serialletter = QStringLiteral("C");
    // Mode 10 finds the section headed "A", and the letter C does not add the availability note.
    showmodedescription(m, QStringLiteral("10"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Switch position A : external temperature"), QStringLiteral(" ten")}));
    EXPECT_EQ(m.at(text3).backcolour, DescriptionColour);
    // The leading blank in " 16" still finds section 16. The "_____" line is dropped, while "
    // after" stays in the section up to the dashes.
    showmodedescription(m, QStringLiteral(" 16"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Switch position 16 : level"), QStringLiteral(" sixteen"),
                                    QStringLiteral(" after")}));
    showmodedescription(m, QStringLiteral("1"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Switch position 1 : straight pumping"), QStringLiteral(" one")}));

    // A mode without a section leaves the box; mode 0 needs none.
    showmodedescription(m, QStringLiteral("5"));
    // The text from mode 1 is still shown because mode 5 has no section.
    EXPECT_EQ(shown().first(), QStringLiteral("Switch position 1 : straight pumping"));
    m.setBackColour(text3, 0x123456);
    showmodedescription(m, QStringLiteral("0"));
    EXPECT_EQ(m.text(text3), QStringLiteral("Mode 0 is not used"));
    // Mode 0 writes its own text and leaves the back colour as it was.
    EXPECT_EQ(m.at(text3).backcolour, 0x123456u);
}

TEST_F(Descriptions, FirstHeaderContainingTheKeyWins)
{
    file({QStringLiteral("Switch position 16 : level"), QStringLiteral(" sixteen"), QStringLiteral("----------"),
          QStringLiteral("Switch position 1 : straight pumping"), QStringLiteral(" one")});
    showmodedescription(m, QStringLiteral("1"));
    // "1" is contained in "Switch position 16", which comes first in this file, so mode 1 shows
    // section 16.
    EXPECT_EQ(shown().first(), QStringLiteral("Switch position 16 : level"));
    // A section without an end line runs to the end of the file.
    showmodedescription(m, QStringLiteral("16"));
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Switch position 16 : level"), QStringLiteral(" sixteen")}));
}

TEST_F(Descriptions, NoteForModesTheModelDoesNotOffer)
{
    QStringList lines;
    // Each section has a header, one body line and the dashes, with the keys 7, 8, D and E.
    for (const char *key : {"7", "8", "D", "E"})
        lines << QStringLiteral("Switch position %1").arg(QLatin1String(key)) << QStringLiteral(" body")
              << QStringLiteral("----------");
    file(lines);
    struct Case {
        const char *letter;
        const char *mode;
        bool note;
    } cases[] = {
        {"D", "8", true}, {"D", "7", false}, {"A", "8", true}, {"A", "7", false}, {"B", "14", true},
        {"B", "13", false}, {"E", "14", true}, {"C", "14", false}, {"F", "8", false}, {"7", "14", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.letter) + " " + c.mode);
        state().pump.serialletter = QLatin1String(c.letter);
        showmodedescription(m, QLatin1String(c.mode));
        // The header is taken from the shown text itself, so only the lines inserted after it and
        // the body are compared.
        const QStringList expected =
            c.note ? QStringList{shown().first(), QStringLiteral("  THIS MODE IS NOT AVAILABLE FOR"),
                                 QStringLiteral("    THIS MODEL OF PUMP"), QStringLiteral(" body")}
                   : QStringList{shown().first(), QStringLiteral(" body")};
        EXPECT_EQ(shown(), expected);
        EXPECT_EQ(m.at(text3).backcolour, c.note ? NotAvailableColour : DescriptionColour);
    }
}

TEST_F(Descriptions, MissingOrUnreadableFile)
{
    m.setText(text3, QStringLiteral("before"));
    showmodedescription(m, QStringLiteral("3"));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("KV_systemspecs.sys file not found here")});
    EXPECT_EQ(dialogs.shown().first().title, QStringLiteral("Kaliver"));
    EXPECT_EQ(m.text(text3), QStringLiteral("before"));

    dialogs.clear();
    // A folder with the file's name cannot be read as a file, and the result is the same message
    // as for a missing file.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("KV_systemspecs.sys")));
    showmodedescription(m, QStringLiteral("3"));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("KV_systemspecs.sys file not found here")});
    EXPECT_EQ(m.text(text3), QStringLiteral("before"));
}

// DescriptionWidth is checked on every output line. Continuation lines start with four blanks,
// trailing blanks are trimmed, and lines containing "_____" or empty lines produce nothing.
TEST(DescriptionWrap, Lines)
{
    const QString sixty = QStringLiteral("The pump fills the vessel to the sensor and keeps it there now");
    struct Case {
        const char *name;
        QString line;
        QStringList out;
    } cases[] = {
        {"fits", QStringLiteral("short line  "), {QStringLiteral("short line")}},
        {"sixty", sixty,
         {QStringLiteral("The pump fills the vessel to the sensor"), QStringLiteral("    and keeps it there now")}},
        {"hidden", QStringLiteral("a _____ line"), {}},
        {"empty", QString(), {}},
        {"long run", QString(50, QLatin1Char('x')), {QString(42, QLatin1Char('x')), QStringLiteral("    xxxxxxxx")}},
        {"long run after a word", QStringLiteral("ab ") + QString(45, QLatin1Char('y')),
         {QStringLiteral("ab"), QStringLiteral("    ") + QString(38, QLatin1Char('y')), QStringLiteral("    yyyyyyy")}},
        {"exactly 42", QString(20, QLatin1Char('a')) + QLatin1Char(' ') + QString(21, QLatin1Char('b')),
         {QString(20, QLatin1Char('a')), QStringLiteral("    ") + QString(21, QLatin1Char('b'))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList out = wrapdescriptionline(c.line);
        EXPECT_EQ(out, c.out);
        for (const QString &l : out)
            EXPECT_LE(l.size(), DescriptionWidth);
    }
}

} // namespace
