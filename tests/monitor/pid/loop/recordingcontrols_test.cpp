// The PID recording's controls: notes and their rows, the note box, "Record"/"Stop" and a start
// whose file cannot be made.

#include "pidloopfixture.h"
#include "commands.h"

#include "chartimage.h"
#include "recordlayout.h"

#include <QFileInfo>

using namespace pidtest;

namespace {

// Each test starts from PidLoopTest's state: the clock at 10:00, pumping mode 5 and a recording
// folder of its own.
class RecordingControls : public PidLoopTest {};

// Types the text into the note box and clicks save, as the user would, so each call adds one chart
// note starting at the current PIXsaveplek.
void note(const QString &text)
{
    pid::settextinfilebox(text);
    pid::savetextbutton_Click();
}

TEST_F(RecordingControls, NotesStackInRowsWhileTheyOverlapAndWrapAfterSlot20)
{
    // Six notes at one column take rows 5 .. 60, the seventh row 5 again.
    for (int i = 0; i < 7; ++i)
        note(QStringLiteral("n%1").arg(i));
    // Rows step by 11 from 5 while notes overlap at one column; after row 60 the next overlapping
    // note falls back to row 5.
    const int rows[] = {5, 16, 27, 38, 49, 60, 5};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pid().chartnotes[size_t(i)].noterow, rows[i]) << i;

    // A note that starts after the previous one's end takes row 5.
    pid().PIXsaveplek = pid().chartnotes[6].endcolumn;
    // PIXsaveplek was set to the seventh note's end column, so this note overlaps none and takes
    // row 5.
    note(QStringLiteral("later"));
    EXPECT_EQ(pid().chartnotes[7].noterow, 5);
    EXPECT_EQ(pid().chartnotes[7].startcolumn, pid().chartnotes[6].endcolumn);
    // A note's end column is its start plus the text's width plus 2.
    EXPECT_EQ(pid().chartnotes[7].endcolumn,
              pid().chartnotes[7].startcolumn + recording::ChartImage::textWidth(QStringLiteral("later")) + 2);

    // The 22nd note takes slot 0 again; columns count from the recording's start.
    pid().chartscrolloffset = 60;
    // Eight notes exist (slots 0 .. 7); these 14 fill slots 8 .. 20 and put the last one, the
    // 22nd, back in slot 0, leaving chartnoteindex at 1.
    for (int i = 8; i < 22; ++i)
        note(QStringLiteral("x"));
    EXPECT_EQ(pid().lastchartnote, 0);
    EXPECT_EQ(pid().chartnoteindex, 1);
    EXPECT_EQ(pid().chartnotes[0].startcolumn, pid().PIXsaveplek + 60);
    // Stored note texts are padded to 20 characters.
    EXPECT_EQ(pid().chartnotes[0].notetext, QStringLiteral("x").leftJustified(20));
}

TEST_F(RecordingControls, TheNoteBoxKeepsTwentyCharactersAndTheNoteIsTrimmed)
{
    pid::settextinfilebox(QStringLiteral("1234567890123456789012345"));
    EXPECT_EQ(pid().textinfilebox, QStringLiteral("12345678901234567890"));
    pid::settextinfilebox(QStringLiteral("  port init 3  "));
    pid::savetextbutton_Click();
    // The record's note is trimmed, while the chart's copy is padded to 20.
    EXPECT_EQ(state().recording.pidrecordnote, QStringLiteral("port init 3"));
    EXPECT_EQ(pid().chartnotes[0].notetext, QStringLiteral("port init 3         "));
}

TEST_F(RecordingControls, ThreeClicksStartStopAndStartANewFile)
{
    // Values set away from their start so the first click can be seen to reset each of them.
    pid().xcoord = 50;
    pid().PIXsaveplek = 49;
    pid().chartscrolloffset = 90;
    pid().lockwitcheck = true;
    pid().lockwhiteoffset = 7;
    pid::setdisplayscaleCombo(4);
    note(QStringLiteral("old"));

    pid::recordbutton_Click();
    ASSERT_TRUE(pid().pidrecording);
    EXPECT_EQ(pid().recordbutton, QStringLiteral("Stop"));
    EXPECT_EQ(pid().recordbuttoncolour, core::rgb(255, 64, 64));
    EXPECT_EQ(pid().recordingpic, QStringLiteral("Recording"));
    EXPECT_TRUE(pid().notecontrolsvisible);
    EXPECT_TRUE(pid().showvaluesbutton);
    // The chart, its notes, the scale and the lock start afresh.
    EXPECT_EQ(pid().xcoord, 0);
    EXPECT_EQ(pid().PIXsaveplek, 0);
    EXPECT_EQ(pid().chartscrolloffset, 0);
    // A start column of -200 marks an unused note slot, which the fixture's notes() skips.
    EXPECT_EQ(pid().chartnotes[0].startcolumn, -200);
    EXPECT_EQ(pid().chartnoterow, 5);
    EXPECT_EQ(pid().dezeschaal, 1.0f);
    EXPECT_FALSE(pid().lockwitcheck);
    EXPECT_EQ(pid().lockwhiteoffset, 0);
    ASSERT_EQ(files().size(), 1);
    const QString first = files().at(0);

    pid::recordbutton_Click();
    EXPECT_FALSE(pid().pidrecording);
    EXPECT_EQ(pid().recordbutton, QStringLiteral("Record"));
    EXPECT_EQ(pid().recordbuttoncolour, core::rgb(220, 220, 220));
    EXPECT_EQ(pid().recordingpic, QStringLiteral("Livedata"));
    EXPECT_FALSE(pid().notecontrolsvisible);
    EXPECT_EQ(pid().RecordingOnStartTimeM26, -90000);

    pid::recordbutton_Click();
    EXPECT_TRUE(pid().pidrecording);
    ASSERT_EQ(files().size(), 2);
    EXPECT_TRUE(files().contains(first));
    // No tick ran while the first file was open, so its size is one type-3 record length.
    EXPECT_EQ(QFileInfo(recording::recordingFolder() + QLatin1Char('/') + first).size(),
              recording::type3Layout().length);   // the first file is whole: its header only
}

TEST_F(RecordingControls, AStartWithoutAFileLeavesTheControlsIdleAndSaysSoAfterTheBracket)
{
    // The writer factory always fails and fills in the error text, so the start cannot make its
    // file.
    state().recording.makewriter = [](const QString &, recording::RecordingKind, const QDateTime &, const QByteArray &,
                                      QString *error) {
        if (error)
            *error = QStringLiteral("Permission denied");
        return std::unique_ptr<recording::RecordWriter>();
    };
    {
        // While the bracket is open the error dialog is held back; it appears only once control
        // returns to the event loop.
        core::DriverBracket bracket;
        pid::recordbutton_Click();
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
    core::passevents();   // the tick is over: control back in the event loop
    EXPECT_FALSE(pid().pidrecording);
    EXPECT_EQ(pid().recordbutton, QStringLiteral("Record"));
    EXPECT_EQ(pid().recordingpic, QStringLiteral("Livedata"));
    EXPECT_FALSE(pid().notecontrolsvisible);
    EXPECT_EQ(pid().RecordingOnStartTimeM26, -90000);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_TRUE(dialogs.shown().at(0).text.contains(QStringLiteral("error in fileopen")));
}

TEST_F(RecordingControls, LockwhiteLocksTheZeroLineAtScaleOneWithItsNotesWhileRecording)
{
    pid().ZeroFlow = 10.4f;
    // Ticking lockwhite at zero flow 10.4 takes lockwitbij from the zero flow, sets offset 14 and
    // scale 1; not recording, so no notes are written.
    pid::setdisplayscaleCombo(5);
    pid::setlockwitcheck(true);
    EXPECT_EQ(pid().lockwitbij, 10.4f);
    EXPECT_EQ(pid().lockwhiteoffset, 14);
    EXPECT_EQ(pid().dezeschaal, 1.0f);
    EXPECT_TRUE(notes().isEmpty());

    // Starting a recording clears the lockwhite tick, so the next tick counts as a new click.
    pid::recordbutton_Click();   // unticks it
    EXPECT_FALSE(pid().lockwitcheck);
    pid::setlockwitcheck(true);
    // While recording, the tick writes a scale note and then a lockwhite note.
    EXPECT_EQ(notes(), (QStringList{QStringLiteral("scale 1"), QStringLiteral("lockwhite on")}));
    pid::setlockwitcheck(true);   // already ticked: no Click
    pid::setlockwitcheck(false);  // unticking changes nothing
    EXPECT_EQ(notes().size(), 2);
    EXPECT_EQ(pid().lockwhiteoffset, 14);
}

} // namespace
