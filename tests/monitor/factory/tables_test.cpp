// Page 1's dewar and nozzle calibration and page 4's nozzle time tables through the window's
// controls, on the fake driver and virtual time.
#include "windowfixture.h"

#include "commands.h"
#include "replybytes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

using namespace factorytest;

namespace {

// Fixture helpers that fill the decoder's reply bytes and then call the window's table decoders
// directly, so each test controls exactly what a reply held.
class FactoryTables : public FactoryWindowTest {
protected:
    // A reply's bytes as the decoder leaves them for the table decoders.
    void bytes(std::initializer_list<int> values)
    {
        // Every slot is first set to -1 so that slots no value reaches read as absent; the
        // short-reply test relies on this, because bytes({1, 2, 3}) leaves slot 4 onward at -1.
        auto &b = state().replies.replybytes;
        std::fill(b.begin(), b.end(), -1);
        // Values start at slot 1, so slot 0 is never written here.
        int k = 1;
        for (int v : values)
            b[std::size_t(k++)] = v;
    }
    // Fills the bytes, decodes the in-times table, then emits replydecoded so the window refreshes
    // its boxes as it would after a real reply.
    void intimes(std::initializer_list<int> values)
    {
        bytes(values);
        fac().readintijden();
        emit state().events.replydecoded();
    }
    void outtimes(const std::array<int, 8> &rows)
    {
        auto &b = state().replies.replybytes;
        std::fill(b.begin(), b.end(), -1);
        // Each of the eight rows is stored as a little-endian pair at slots 2r+1 and 2r+2; for
        // example, row 3 holding 500 (0x1F4) puts 0xF4 in slot 7 and 0x01 in slot 8.
        for (std::size_t r = 0; r < 8; ++r) {
            b[2 * r + 1] = rows[r] & 0xFF;
            b[2 * r + 2] = rows[r] >> 8;
        }
        fac().readouttijden();
        emit state().events.replydecoded();
    }
    void status(int in, int out, qint16 iterm)
    {
        fac().IfacNU = iterm;
        fac().PIDIlabel = QString::number(iterm);
        bytes({in & 0xFF, in >> 8, out & 0xFF, out >> 8, 0, 0, 0, 0});
        fac().readtijden();
        emit state().events.replydecoded();
    }
    // These send real mouse events at (5, 5) inside the widget; in the tests, a press and release
    // on a selected row toggles automatic editing, while click() only selects the row.
    void press(QWidget *w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5)); }
    void release(QWidget *w) { QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(5, 5)); }
};

} // namespace

TEST_F(FactoryTables, TheDewarWriteSendsEveryValueInOrderThenReadsBack)
{
    factory::facsetform *w = window();
    // The virtual clock runs first so the window's pending timed work is finished before any box
    // is typed into.
    time.run();
    const std::pair<QLineEdit *, const char *> boxes[] = {
        {w->dewaremptyboxR, "10"}, {w->dewaremptyboxS, "11"}, {w->NozzEmptybox, "12"}, {w->dewarmidboxR, "100"},
        {w->dewarmidboxS, "-3"},   {w->Nozzmidbox, "0"},     {w->dewarfullboxR, "200"}, {w->dewarfullboxS, "201"},
        {w->NozzFullbox, "202"},   {w->feedingheihtCorrbox, "-3cm"}, {w->nozzCalbox, "1000"},
    };
    for (const auto &[box, text] : boxes) {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, QLatin1String(text));
    }
    EXPECT_EQ(fac().feedingheihtCorrbox, QStringLiteral("-3cm"));
    // Typing into the boxes leaves refresh counter 13 at 5, and a finished write sets it back to
    // 0.
    EXPECT_EQ(state().refresh.refreshcounters[13], 5);
    timed.clear();
    w->writeemptycalbutton->click();
    QStringList written;
    // Only the command texts are compared here; their times are checked separately below.
    for (const auto &[t, c] : timed)
        written << c;
    // Each value goes first to RAM (wm) and then to EEPROM (we) as one hex byte, so "-3" is sent
    // as fd and "200" as c8; the read-backs (rm) come last.
    EXPECT_EQ(written, (QStringList{"wm 36c a",  "we 154 a",  "wm 36d b",  "we 155 b",  "wm 36e c",  "we 156 c",
                                    "wm 36f c8", "we 157 c8", "wm 370 c9", "we 158 c9", "wm 371 ca", "we 159 ca",
                                    "wm 303 64", "we 113 64", "wm 304 fd", "we 114 fd", "wm 305 0",  "we 115 0",
                                    "wm 445 fd", "we 165 fd", "wm 760 1f", "we 1a0 1f", "wm 2f9 96", "wm 397 3",
                                    "rm 36c 9",  "rm 303 6",  "rm 31a 5",  "rm 445 1",  "rm 760 2",  "rm c0 10"}));
    // Sends are paced, with at least 40 time units between the first two.
    EXPECT_GE(timed[1].first - timed[0].first, 40);
    EXPECT_EQ(w->writeemptycalbutton->text(), QStringLiteral("write"));
    EXPECT_EQ(state().refresh.refreshcounters[13], 0);
    EXPECT_EQ(fac().singlcalnow, QStringLiteral("--"));
    EXPECT_TRUE(dialogs.shownTexts().isEmpty());

    // A bad box: "error", nothing sent.
    driver.clear();
    // One box that does not parse stops the whole write before anything is sent.
    fac().dewarmidboxS = QStringLiteral("---");
    w->writeemptycalbutton->click();
    EXPECT_EQ(driver.writes(), QStringList());
    EXPECT_EQ(dialogs.shownTexts(), QStringList{"error"});
}

TEST_F(FactoryTables, TheMinus196CountWritesOneByteFrom120)
{
    factory::facsetform *w = window();
    time.run();
    // 119 and 256 fall just outside the accepted 120 to 255 range, so the value always fits in one
    // byte.
    for (const char *text : {"119", "256"}) {
        driver.clear();
        dialogs.clear();
        w->cal_196box->setText(QLatin1String(text));
        w->write_196calbutton->click();
        EXPECT_EQ(driver.writes(), QStringList()) << text;
        EXPECT_EQ(dialogs.shownTexts(), QStringList{"wrong value"});
    }
    driver.clear();
    w->cal_196box->setText(QStringLiteral("120"));
    w->write_196calbutton->click();
    // 120 is sent as 0x78, to EEPROM first and then to RAM.
    EXPECT_EQ(driver.writes(), (QStringList{"we 16 78", "wm f4 78", "wm bd ff"}));
}

TEST_F(FactoryTables, RowSelectionPauseAndAutomaticEditing)
{
    factory::facsetform *w = window();
    time.run();
    outtimes({400, 410, 420, 500, 440, 450, 460, 470});
    EXPECT_EQ(w->Outbox[3]->text(), QStringLiteral("500"));
    // Row 3 from nothing: paused, the register and the zero-flow lines.
    w->Toption[3]->click();
    // Selecting a row when none is selected writes 13 to 74a; the later expectations write 3 there
    // for automatic editing and 13 again for a pause.
    EXPECT_EQ(driver.writes(), (QStringList{"wm 74a 13", "wm e2 18", "wm e3 0", "wm e4 0", "wm 2ac 0", "wm 2ad 18"}));
    EXPECT_EQ(w->Toption[3]->text(), QStringLiteral("pause"));
    EXPECT_FALSE(w->greenbox->isHidden());
    // The next status reply starts the row and writes its clean value again.
    driver.clear();
    status(900, 500, 10);
    // The first status reply writes row 3's 500 to the row's pair 736 and 737, low byte first.
    EXPECT_EQ(driver.writes(), (QStringList{"wm 736 f4", "wm 737 1"}));
    // A press on it: automatic editing, one more a poll.
    driver.clear();
    press(w->Toption[3]);
    release(w->Toption[3]);
    EXPECT_EQ(driver.writes(), QStringList{"wm 74a 3"});
    EXPECT_EQ(w->Toption[3]->text(), QStringLiteral("autoEDIT"));
    driver.clear();
    status(900, 531, 10);
    status(900, 532, 10);
    // In automatic editing, each status reply's out value is written back to the row: 531 is 0x213
    // and 532 is 0x214.
    EXPECT_EQ(driver.writes(), (QStringList{"wm 736 13", "wm 737 2", "wm 736 14", "wm 737 2"}));
    EXPECT_EQ(w->Outbox[3]->text(), QStringLiteral("532"));
    EXPECT_EQ(w->greenbox->text(), QStringLiteral("502"));
    // The I term reads 0: the box turns green.
    status(900, 502, 0);
    EXPECT_EQ(fac().greenboxcolour, core::rgb(0, 255, 0));
    // Another press pauses again.
    driver.clear();
    press(w->Toption[3]);
    release(w->Toption[3]);
    EXPECT_EQ(driver.writes(), QStringList{"wm 74a 13"});
    // A click on another row while one edits only pauses it; row 0 and the right button change
    // nothing.
    press(w->Toption[3]);
    release(w->Toption[3]);
    driver.clear();
    // While row 3 is editing, a click on row 5 only pauses, and row 3 stays the checked row.
    w->Toption[5]->click();
    EXPECT_EQ(driver.writes(), QStringList{"wm 74a 13"});
    EXPECT_TRUE(w->Toption[3]->isChecked());
}

TEST_F(FactoryTables, DraggingAndStepsWriteTheRowWithinItsRange)
{
    factory::facsetform *w = window();
    outtimes({400, 410, 420, 500, 440, 450, 460, 470});
    intimes({0x2c, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The in-times box shows each pair as the low byte in decimal, then the high byte; 0x2c shows
    // as 44.
    EXPECT_EQ(w->Istbox->text(), QStringLiteral("44,1,    0,2,    0,0,    0,0,    0,0,    0,0,    0,0,    0,0"));
    // Dragging Outbox(3) up by 30 pixels (450 twips: two steps of 200).
    QWidget *box = w->Outbox[3];
    // The press at y=10 and the move to y=-20 make 30 pixels, or 450 twips; 450 / 200 gives two
    // whole steps, so 500 becomes 502.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, -20), box->mapToGlobal(QPointF(5, -20)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(box, &move);
    EXPECT_EQ(fac().Outbox[3], QStringLiteral("502"));
    // Dragging only changes the box; the write happens on release, and 502 (0x1F6) is sent as f6
    // then 1.
    EXPECT_EQ(driver.writes(), QStringList());
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(5, -20));
    EXPECT_EQ(driver.writes(), (QStringList{"wm 736 f6", "wm 737 1"}));
    // Row 0 and the right button change nothing.
    driver.clear();
    QTest::mousePress(w->Outbox[0], Qt::RightButton, {}, QPoint(5, 40));
    QMouseEvent rmove(QEvent::MouseMove, QPointF(5, 0), w->Outbox[0]->mapToGlobal(QPointF(5, 0)), Qt::NoButton, Qt::RightButton, {});
    QApplication::sendEvent(w->Outbox[0], &rmove);
    QTest::mouseRelease(w->Outbox[0], Qt::RightButton, {}, QPoint(5, 0));
    EXPECT_EQ(fac().Outbox[0], QStringLiteral("400"));
    EXPECT_EQ(driver.writes(), QStringList());

    // Steps of the selected row stop at 0 and 32767; a box outside beeps and sends nothing.
    w->Toption[5]->click();
    driver.clear();
    fac().Outbox[5] = QStringLiteral("32767");
    // At 32767 the plus step leaves the value unchanged.
    w->zplusbutton->click();
    EXPECT_EQ(fac().Outbox[5], QStringLiteral("32767"));
    fac().Outbox[5] = QStringLiteral("-4");
    const int beeps = w->beeps();
    // -4 is outside 0 to 32767, so sending the box beeps instead of writing.
    w->zsendoutbox(5);
    EXPECT_EQ(w->beeps(), beeps + 1);
    fac().Outbox[5] = QStringLiteral("1");
    driver.clear();
    // From 1, the first minus step gives 0 and the second stays at 0; each click still writes the
    // pair, which gives four writes.
    w->zminbutton->click();
    w->zminbutton->click();
    EXPECT_EQ(fac().Outbox[5], QStringLiteral("0"));
    EXPECT_EQ(driver.writes(), (QStringList{"wm 73a 0", "wm 73b 0", "wm 73a 0", "wm 73b 0"}));

    // "set in EEprom": sixteen writes, or none with a box outside the range.
    driver.clear();
    w->zsetineeprombutton->click();
    // Eight rows of two bytes each make sixteen EEPROM writes; the first is the low byte 0x90 of
    // row 0's value 400 (0x190).
    EXPECT_EQ(driver.writes().size(), 16);
    EXPECT_EQ(driver.writes().first(), QStringLiteral("we 190 90"));
    driver.clear();
    // One row above 32767 blocks all sixteen writes.
    fac().Outbox[2] = QStringLiteral("40000");
    w->zsetineeprombutton->click();
    EXPECT_EQ(driver.writes(), QStringList());
}

TEST_F(FactoryTables, ZeroFlowStepsStayWithinItsByte)
{
    factory::facsetform *w = window();
    // The plus step raises the zero-flow setpoint by 0.5 from 24, changing only the button caption
    // until set is pressed.
    w->zsetplusbutton->click();
    EXPECT_EQ(w->zset24button->text(), QStringLiteral("set 24.5"));
    EXPECT_EQ(driver.writes(), QStringList());
    w->zset24button->click();
    // 24.5 is written as 24 (0x18) in e2 and 2ad and as 0x80 in e4 and 2ac; the row pause above
    // wrote 24.0 with zeros there.
    EXPECT_EQ(driver.writes(), (QStringList{"wm e2 18", "wm e3 0", "wm e4 80", "wm 2ac 80", "wm 2ad 18"}));
    // The setpoint stays within 0 to 255.5, so both limit steps leave it unchanged.
    fac().SetZeroflow = 255.5f;
    w->zsetplusbutton->click();
    EXPECT_FLOAT_EQ(fac().SetZeroflow, 255.5f);
    fac().SetZeroflow = 0;
    w->zsetminbutton->click();
    EXPECT_FLOAT_EQ(fac().SetZeroflow, 0);
}

TEST_F(FactoryTables, AShortReplyChangesNoBox)
{
    factory::facsetform *w = window();
    outtimes({400, 410, 420, 500, 440, 450, 460, 470});
    // A three-byte reply leaves later slots at -1, and then none of the three decoders changes a
    // box or the poll counter.
    bytes({1, 2, 3});
    fac().readouttijden();
    fac().readintijden();
    const int polls = fac().testteller;
    fac().readtijden();
    EXPECT_EQ(fac().Outbox[3], QStringLiteral("500"));
    EXPECT_EQ(fac().testteller, polls);
    EXPECT_EQ(w->Outbox[3]->text(), QStringLiteral("500"));
}

TEST_F(FactoryTables, EveryForceEntryWeighsTheITermByTheEntryAfterIt)
{
    struct Case {
        int index;
        float factor;   // the next entry / 20 / 8
        int written;    // 500 + I x F x L at the row's start, + I x F at the first automatic poll
    };
    const Case cases[] = {{0, 0.0125f, 504}, {1, 0.025f, 508}, {2, 0.05f, 516}, {3, 0.1f, 531}, {4, 0.2f, 562},
                          {5, 0.4f, 624},    {6, 0.8f, 748},   {7, 1.6f, 996},  {8, 3.2f, 1492}};
    factory::facsetform *w = window();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        // The user picks the entry.
        w->PIDforcecombo->setCurrentIndex(c.index);
        // setCurrentIndex does not emit activated, because Qt emits that signal only for user
        // choices; it is emitted here by hand so the window updates EditFactor.
        emit w->PIDforcecombo->activated(c.index);
        EXPECT_FLOAT_EQ(w->EditFactor, c.factor);
        // Row 0 (the first click only pauses an editing row), then row 3 holding 500 afresh:
        // paused, started by a status reply with an I term of 10, then editing.
        w->Toption[0]->click();
        w->Toption[0]->click();
        status(900, 500, 10);
        // The row is reloaded with 500 on each pass, because the previous case's automatic poll
        // wrote a different value into it.
        outtimes({400, 410, 420, 500, 440, 450, 460, 470});
        w->Toption[3]->click();
        status(900, 500, 10);
        press(w->Toption[3]);
        release(w->Toption[3]);
        ASSERT_EQ(w->Toption[3]->text(), QStringLiteral("autoEDIT"));
        driver.clear();
        status(900, 500, 10);
        // The expected value is split into its low byte for 736 and its high byte for 737, in
        // lowercase hex without padding, matching the driver's command text.
        EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("wm 736 ") + QString::number(c.written & 0xFF, 16),
                                                QStringLiteral("wm 737 ") + QString::number(c.written >> 8, 16)}));
    }
}
