// Moving through a painted file with the mouse, the keys, the slider and "<" ">", the cursor
// lines beside the picture, and the record readouts the window shows for each layout.
#include "viewerfiles.h"

#include "chartbox.h"
#include "recordreadout.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using namespace recording;
using namespace viewertest;

namespace {

class ViewerNavigation : public RecordingWindowTest {
protected:
    ViewerNavigation()
    {
        state().link.startupdone = true;
        w = viewer();
        w->show();
    }

    // Writes the file, lists it and loads it as the user does.
    QString load(const QString &name, qint64 records, const Layout &l = type4Layout(), const Fill &fill = {})
    {
        // The path is returned so a test can check the file's size or read a record back after the
        // window writes into it.
        const QString path = writeRecording(recordingFolder(), name, l, records, fill);
        show(name);
        return path;
    }
    void show(const QString &name)
    {
        // Form_Load refills the file list. With "load on select" unticked, choosing a line does
        // not load it, so only loadbutton_Click loads.
        w->Form_Load();
        w->loadonselectoption->setChecked(false);
        // Names starting with "No" are listed only while the M26 box is ticked, so the box follows
        // the name or findItems would miss the line.
        w->isM26check->setChecked(name.startsWith(QLatin1String("No")));
        const QList<QListWidgetItem *> line = w->naamfilebox->findItems(name, Qt::MatchExactly);
        ASSERT_FALSE(line.isEmpty()) << qPrintable(name);
        w->naamfilebox->setCurrentItem(line.first());
        w->loadbutton_Click();
        ASSERT_TRUE(w->displayisgevuld);
    }

    void press(int x, int y, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(w->graphbox1, b, {}, QPoint(x, y)); }
    void release(int x, int y, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseRelease(w->graphbox1, b, {}, QPoint(x, y)); }
    void move(int x, int y, Qt::MouseButtons held)
    {
        // The event is built by hand so the held buttons can be given; a move with Qt::NoButton
        // still carries them for the drag handlers.
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), w->graphbox1->mapToGlobal(QPointF(x, y)), Qt::NoButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w->graphbox1, &e);
    }
    void key(Qt::Key k) { QTest::keyClick(w->graphbox1, k); }

    // The chart as the screen shows it differs from its picture at (x, y): a cursor line.
    bool lineAt(int x, int y) const { return w->graphbox1->overlay.shownPixel(w->chart, x, y) != w->chart.pixel(x, y); }
    QStringList pointer() const { return {w->Xlabel->text(), w->Ylabel->text(), w->pleklabel->text()}; }
    core::RecordingState &rec() { return state().recording; }
    QString readout() const { return w->datatext->toPlainText(); }

    GraphicsForm2 *w;
};

} // namespace

TEST_F(ViewerNavigation, APressReadsOutAndTheCrosshairLastsWhileHeld)
{
    // At 200 records the first record on screen is 1, so column c reads record c + 1: a press at
    // column 10 reads record 11.
    load(QStringLiteral("2024_01_02__09_00.frc"), 200);
    const QImage picture = w->chart.image();

    press(10, 50);
    EXPECT_FALSE(w->datatext->isHidden());
    EXPECT_TRUE(readout().contains(QStringLiteral("\n serialnr: 11\n")));
    EXPECT_EQ(rec().cursorrecord, 11);
    EXPECT_EQ(rec().cursorcolumn, 10);
    EXPECT_TRUE(w->textboxstaat);
    EXPECT_TRUE(w->LeinStaat);
    // The readout cursor's and the crosshair's upright lines cancel on one column.
    EXPECT_FALSE(lineAt(10, 20));
    EXPECT_TRUE(lineAt(200, 0));     // the readout cursor's top line
    EXPECT_TRUE(lineAt(200, 50));    // the crosshair
    // The X and Y labels count from the press point, and the third label fits 165 - y: 165 - 50 =
    // 115, and after the move 165 - 60 = 105.
    EXPECT_EQ(pointer(), QStringList({"0", "0", "115"}));

    move(30, 60, Qt::LeftButton);
    EXPECT_TRUE(lineAt(30, 20));
    EXPECT_TRUE(lineAt(10, 20));
    EXPECT_TRUE(lineAt(200, 60));
    EXPECT_FALSE(lineAt(200, 50));
    EXPECT_EQ(pointer(), QStringList({"20", "10", "105"}));

    release(30, 60);
    EXPECT_FALSE(w->LeinStaat);
    EXPECT_FALSE(lineAt(30, 20));
    EXPECT_FALSE(lineAt(200, 60));
    EXPECT_TRUE(lineAt(10, 20));      // the readout cursor stays
    // Releasing clears the crosshair from the overlay, and the chart's picture is byte for byte
    // the one painted at load.
    EXPECT_EQ(w->chart.image(), picture);

    // The next press moves the readout cursor.
    press(40, 50);
    release(40, 50);
    EXPECT_FALSE(lineAt(10, 20));
    EXPECT_TRUE(lineAt(40, 20));
    EXPECT_TRUE(readout().contains(QStringLiteral("\n serialnr: 41\n")));
}

TEST_F(ViewerNavigation, TheRightButtonSetsTheReferencePoint)
{
    load(QStringLiteral("2024_01_02__09_00.frc"), 200);
    // A right press still reads out, here record 1 + 100 = 101, and makes the pointer the
    // reference point.
    press(100, 50, Qt::RightButton);
    EXPECT_EQ(rec().cursorrecord, 101);   // any button reads out
    move(150, 80, Qt::RightButton);
    // While the right button is held, the reference follows the pointer, so the offsets stay 0 and
    // only the third label moves (165 - 80 = 85).
    EXPECT_EQ(pointer(), QStringList({"0", "0", "85"}));
    move(160, 90, Qt::RightButton | Qt::LeftButton);
    EXPECT_EQ(pointer(), QStringList({"10", "10", "75"}));
    release(160, 90, Qt::RightButton);
    move(170, 200, Qt::NoButton);
    // After the right button is released, the reference stays at (150, 80): 170 - 150 = 20, 200 -
    // 80 = 120, 165 - 200 = -35.
    EXPECT_EQ(pointer(), QStringList({"20", "120", "-35"}));
}

TEST_F(ViewerNavigation, ReleasingFarFromTheReadoutColumnPansBothWays)
{
    load(QStringLiteral("2024_01_02__09_00.frc"), 2000);
    ASSERT_EQ(rec().viewfirstrecord, 1);
    struct Step {
        int from, to;
        qint32 first;
    };
    // Each step starts from the previous one's result: 1 + 200 = 201, then 201 + 150 = 351, then
    // 351 - 200 = 151. A 50-column drag leaves 151, and 151 - 350 stops at 1.
    const Step steps[] = {
        {300, 100, 201},   // dragged left: later records
        {400, 250, 351},
        {100, 300, 151},   // dragged right: earlier records
        {300, 250, 151},   // 100 columns or less: no pan
        {50, 400, 1},      // not before the first record
    };
    for (const Step &s : steps) {
        press(s.from, 50);
        release(s.to, 50);
        EXPECT_EQ(rec().viewfirstrecord, s.first) << s.from << " -> " << s.to;
        EXPECT_TRUE(w->displayisgevuld);
    }
}

TEST_F(ViewerNavigation, APressOnTheFullScaleOnlyZooms)
{
    // At 58000 records, full scale paints 100 records a column, which the assert below relies on.
    writeLargeRecording(recordingFolder(), QStringLiteral("2024_01_02__09_00.frc"), 58000);
    show(QStringLiteral("2024_01_02__09_00.frc"));
    w->fullscalebutton->click();
    ASSERT_FLOAT_EQ(w->columnstep, 100);
    // On the full-scale view a press zooms back to one record a column at the place pressed. It
    // draws no cursor and gives no readout, so the overlay stays empty.
    press(30, 50);
    release(30, 50);
    EXPECT_EQ(w->columnstep, 1);
    EXPECT_EQ(rec().viewfirstrecord, 2900);
    EXPECT_EQ(rec().cursorrecord, 0);
    EXPECT_TRUE(w->datatext->isHidden());
    EXPECT_FALSE(w->LeinStaat);
    EXPECT_TRUE(w->graphbox1->overlay.isEmpty());
}

TEST_F(ViewerNavigation, ArrowKeysStopAtColumnsOneAnd600)
{
    load(QStringLiteral("2024_01_02__09_00.frc"), 2000);
    // Starting at column 598, five right presses go only two columns before stopping at 600, which
    // reads record 1 + 600 = 601.
    press(598, 50);
    release(598, 50);
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Right);
    EXPECT_EQ(w->testboxX, 600);
    EXPECT_EQ(rec().cursorrecord, 601);
    EXPECT_TRUE(lineAt(600, 20));
    EXPECT_FALSE(lineAt(599, 20));

    press(3, 50);
    release(3, 50);
    // From column 3, the left key stops at column 1, reading record 2. A key other than left or
    // right leaves the cursor where it is.
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Left);
    EXPECT_EQ(w->testboxX, 1);
    EXPECT_EQ(rec().cursorrecord, 2);
    EXPECT_TRUE(lineAt(1, 20));
    key(Qt::Key_Up);   // other keys do nothing
    EXPECT_EQ(w->testboxX, 1);
}

TEST_F(ViewerNavigation, SliderAndPageButtonsOnlyUnderStopSave)
{
    load(QStringLiteral("2024_01_02__09_00.frc"), 2000);
    const QPoint pointer = QCursor::pos();
    // A slider value of 50 sets the first record to 500 and repaints.
    w->displayscroll->setValue(50);
    EXPECT_EQ(rec().viewfirstrecord, 500);
    EXPECT_TRUE(w->displayisgevuld);
    // The pointer is checked only where the window system let it move; then it stands 15 pixels
    // higher than before.
    if (QCursor::pos() != pointer) {   // where the window system lets a program move the pointer
        EXPECT_EQ(QCursor::pos(), pointer + QPoint(0, -15));
    }
    // The end button shows the last page, 2000 - 250 = 1750, the same offset "load end" uses.
    w->eofbutton->click();
    EXPECT_EQ(rec().viewfirstrecord, 1750);
    w->beginofbutton->click();
    EXPECT_EQ(rec().viewfirstrecord, 1);

    // While the painter sets the slider, and under another option, nothing moves.
    w->ignorechange = true;
    w->displayscroll->setValue(80);
    w->eofbutton->click();
    EXPECT_EQ(rec().viewfirstrecord, 1);
    w->ignorechange = false;
    // Under "Pause", set without running its handler, the slider and the page buttons are ignored
    // as well.
    w->IsinOptionWissel = true;   // "Pause" selected without its handler
    w->pauseoption->setChecked(true);
    w->IsinOptionWissel = false;
    w->displayscroll->setValue(20);
    w->eofbutton->click();
    w->beginofbutton->click();
    EXPECT_EQ(rec().viewfirstrecord, 1);
}

TEST_F(ViewerNavigation, CursorLinesTwiceLeaveThePictureAsItWasAndSpareTheBand)
{
    struct Case {
        qint16 format;
        int height;
    };
    // The upright line reaches row 399 on a type-4 file and row 169 on 170-row formats, and stops
    // there.
    for (const Case &c : {Case{4, 400}, Case{2, 170}, Case{3, 170}}) {
        rec().viewfileformat = c.format;
        w->drawcursorlines(50, 100);
        EXPECT_TRUE(lineAt(50, c.height - 1)) << c.format;
        EXPECT_FALSE(lineAt(50, c.height)) << c.format;
        EXPECT_TRUE(lineAt(300, 100)) << c.format;
        // A second draw at the same place removes the lines again, leaving the overlay empty.
        w->drawcursorlines(50, 100);
        EXPECT_TRUE(w->graphbox1->overlay.isEmpty());
        // No level line in the band of a 170-row file.
        w->drawcursorlines(50, 164);
        EXPECT_EQ(lineAt(300, 164), c.format == 4) << c.format;
        w->drawcursorlines(50, 164);
        EXPECT_TRUE(w->graphbox1->overlay.isEmpty());
    }
    // After every pair of draws, the screen shows exactly the chart's picture.
    const QImage shown = w->graphbox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, w->chart.image().convertToFormat(QImage::Format_RGB32));
}

TEST_F(ViewerNavigation, TheCrosshairOnTheLiveChartNeverReachesTheRecordedColumns)
{
    w->Form_Load();
    // Filling the live chart gives a known colour, so a crosshair on screen shows as a different
    // pixel.
    w->chart.fillBox(0, 0, 604, 407, qRgb(1, 2, 3));
    const std::vector<qint32> before = w->chart.storedColumn(100, 401);
    press(100, 200);
    move(120, 210, Qt::LeftButton);
    EXPECT_TRUE(lineAt(120, 50));
    // The crosshair must not change the stored columns of the live chart, where recorded data is
    // kept.
    EXPECT_EQ(w->chart.storedColumn(120, 401), before);
    EXPECT_EQ(w->chart.storedColumn(100, 401), before);
    const QImage shown = w->graphbox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(shown.pixel(120, 50), qRgb(1, 2, 3));   // on the screen it shows
    release(120, 210);
    EXPECT_TRUE(w->graphbox1->overlay.isEmpty());
}

TEST_F(ViewerNavigation, TheRecordReadByEachLayoutViewAndPlace)
{
    struct Case {
        const char *what;
        const Layout &layout;
        qint64 records;
        bool fullscale;
        int column;
        qint64 record;
        int cursor;
    };
    // A case gives the column pressed, or reached by one right key in full scale, and the record
    // and cursor column expected. Past the data, both stop at the last record. 868-byte files read
    // one column to the left, so column 2 reads record 2, and column 0 reads record 1.
    const Case cases[] = {
        {"type 4", type4Layout(), 200, false, 10, 11, 10},
        {"type 4 past the data: the last record, the cursor just past it", type4Layout(), 200, false, 590, 200, 200},
        {"type 4 full scale: the record painted there", type4Layout(), 2000, true, 30, 107, 30},
        {"868 bytes: one column to the left", type3Layout(), 100, false, 2, 2, 2},
        {"868 bytes: column 0 reads the header", type3Layout(), 100, false, 0, 1, 0},
        {"860 bytes", type3OldLayout(), 100, false, 1, 2, 1},
        {"type 2", type2Layout(), 100, false, 5, 6, 5},
        {"type 2 past the data", type2Layout(), 100, false, 300, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is cleared for each case, so the list holds only this case's file.
        QDir(recordingFolder()).removeRecursively();
        QDir().mkpath(recordingFolder());
        load(QStringLiteral("2024_01_02__09_00.frc"), c.records, c.layout);
        ASSERT_EQ(w->fileondisplay().recordLength, c.layout.length);
        if (c.fullscale) {
            w->fullscalebutton->click();
            // Starting one column short lets a single right key read out at the case's column,
            // since presses on the full-scale view only zoom.
            w->testboxX = c.column - 1;   // the keys read out in the full-scale view
            key(Qt::Key_Right);
        } else {
            press(c.column, 50);
            release(c.column, 50);
        }
        EXPECT_EQ(rec().cursorrecord, c.record);
        EXPECT_EQ(w->testboxX, c.cursor);
        if (c.layout.type == 4) {
            // Only type-4 readouts are checked for the serial number.
            EXPECT_TRUE(readout().contains(QStringLiteral("\n serialnr: %1\n").arg(c.record)));
        }
    }
}

TEST_F(ViewerNavigation, ANoteWrittenPastTheDataGoesIntoTheLastRecord)
{
    const QString path = load(QStringLiteral("2024_01_02__09_00.frc"), 200);
    press(590, 50);
    release(590, 50);
    ASSERT_EQ(rec().cursorrecord, 200);
    w->savetextveld->setText(QStringLiteral("last one"));
    w->savetextbutton->click();
    // The note goes into record 200 in place: the file keeps its 200 records of 1758 bytes and
    // none is added.
    EXPECT_EQ(QFileInfo(path).size(), 200 * 1758);
    EXPECT_EQ(recordOf(path, type4Layout(), 200).note().trimmed(), QStringLiteral("last one"));
}

TEST_F(ViewerNavigation, ThePidReadoutBandItsMarksAndTheNote)
{
    load(QStringLiteral("No24_01_02__09_00.frc"), 100, type3Layout(), [](qint64 k, Record &r) {
        // Only record 100, the one read at column 100 of an 868-byte file, carries the values, so
        // each mark and label below comes from it.
        if (k == 100) {
            r.setValue(Field::sens1busy, 115);
            r.setValue(Field::blockdosing, 1);
            r.setValue(Field::opencounts, 120);
            r.setValue(Field::closedcounts, 80);
            r.setValue(Field::tempwant, -185);
            r.setNote(QStringLiteral(" ALARM "));
        }
    });
    press(100, 50);
    release(100, 50);
    ASSERT_EQ(rec().cursorrecord, 100);
    EXPECT_FALSE(w->savetextframe->isHidden());
    EXPECT_EQ(w->savetextveld->text(), QStringLiteral("ALARM"));
    EXPECT_EQ(state().GraphicsForm2.graphsetpoint, -185);
    EXPECT_EQ(w->chart.pixel(5, 300), bandColour);
    EXPECT_EQ(w->chart.pixel(100, 175), cursorTickColour);
    EXPECT_FALSE(w->sensbusyshape->isHidden());
    EXPECT_EQ(w->sensbusyshape->geometry(), QRect(102, 172, 8, 25));
    EXPECT_EQ(w->sensbusyshape->palette().color(QPalette::Window), QColor(0, 255, 255));
    EXPECT_EQ(w->openshape->geometry(), QRect(200, 277, 9, 120));
    EXPECT_EQ(w->closeshape->geometry(), QRect(200, 397, 9, 10));
    EXPECT_FALSE(w->openshape->isHidden());
    EXPECT_TRUE(w->datatext->isHidden());

    // Clearing the chart takes the marks away.
    w->Clearbutton->click();
    for (QWidget *shape : {w->sensbusyshape, w->openshape, w->closeshape})
        EXPECT_TRUE(shape->isHidden());
}

TEST_F(ViewerNavigation, NoReadoutOfTheLiveChartARecordingOrAType1File)
{
    // The live chart.
    w->Form_Load();
    qint16 column = 20;
    // The live chart has no file on display, so nothing is read and cursorrecord stays 0.
    w->showrecordvalues(column);
    EXPECT_EQ(rec().cursorrecord, 0);

    // A main recording running, or another option than "STOP-save".
    load(QStringLiteral("2024_01_02__09_00.frc"), 200);
    // A running main recording blocks the readout just as a recording option other than
    // "STOP-save" does.
    rec().mainrecordingopen = true;
    w->showrecordvalues(column);
    EXPECT_EQ(rec().cursorrecord, 0);
    rec().mainrecordingopen = false;
    w->IsinOptionWissel = true;
    w->pauseoption->setChecked(true);
    w->IsinOptionWissel = false;
    w->showrecordvalues(column);
    EXPECT_EQ(rec().cursorrecord, 0);
    // This selects "STOP-save" again with its handler, so the type-1 file below can be loaded.
    w->stopoption->setChecked(true);

    // A type-1 file.
    QByteArray type1;
    for (int k = 1; k <= 12; ++k) {
        Record r(type1Layout());
        for (int y = 0; y < type1Layout().pixelRows; ++y)
            r.setPixel(y, 0x00101010 * (k % 8) + y);
        QByteArray b = r.bytes();
        // These bytes make the loaded file report type 1, as the assert after show checks; a press
        // on it then gives no readout.
        qToLittleEndian<qint32>(7, b.data() + 120);
        b[1000] = 1;
        type1 += b;
    }
    QFile f(recordingFolder() + QStringLiteral("/2020_01_01__00_00.frc"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(type1);
    f.close();
    show(QStringLiteral("2020_01_01__00_00.frc"));
    ASSERT_EQ(w->fileondisplay().type, 1);
    press(5, 50);
    EXPECT_EQ(rec().cursorrecord, 0);
    EXPECT_TRUE(w->datatext->isHidden());
}
