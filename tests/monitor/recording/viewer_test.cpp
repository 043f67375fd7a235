// The data viewer's detection and painting on the window: its format state and caption, the
// messages after the tick, the slider, the recording closed before a file is shown, and the
// file on display read with its own layout.
#include "windowfixture.h"
#include "commands.h"

#include "qtprint.h"

#include "recordvalues.h"
#include "viewerpaint.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using namespace recording;

namespace {

// The stored colour of row y of record k of a file: never the background, never black.
qint32 colourOf(qint64 k, int y)
{
    return qint32(((k * 7 + y) % 200 + 20) | (((k / 200) % 200 + 20) << 8) | 0x400000);
}

class Viewer : public RecordingWindowTest {
protected:
    Viewer()
    {
        w = viewer();
        w->Form_Load();
    }

    // A recording of `records` records (header included) named name, type 3 or 4.
    QString recordingFile(const QString &name, int type, int records, qint32 setpoint = 0)
    {
        const Layout &l = type == 4 ? type4Layout() : type3Layout();
        QByteArray bytes;
        for (int k = 1; k <= records; ++k) {
            Record r(l);
            const std::vector<qint32> header = headerPixels(type);
            for (int y = 0; y < l.pixelRows; ++y)
                r.setPixel(y, k == 1 ? header[y] : colourOf(k, y));
            r.setValue(type == 4 ? Field::setpoint : Field::tempwant, setpoint);
            bytes += r.bytes();
        }
        const QString path = recordingFolder() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    void choose(const QString &name) { state().recording.selectedfilename = name; }
    // A record's pixels in a chart column, rows 0..rows-1.
    bool columnShows(int x, qint64 k, int rows)
    {
        for (int y = 0; y < rows; ++y) {
            if (w->chart.pixel(x, y) != fromStoredColour(colourOf(k, y)))
                return false;
        }
        return true;
    }

    GraphicsForm2 *w;
};

TEST_F(Viewer, DetectionSetsTheFormatStateAndShowsItsMessagesAfterTheTick)
{
    const core::RecordingState &r = state().recording;
    EXPECT_EQ(r.viewfolder, recordingFolder() + QLatin1Char('/'));
    EXPECT_EQ(w->curdirlabel->text(), r.viewfolder);

    QString path = recordingFile(QStringLiteral("2024_03_07__09_05.frc"), 4, 1000, -185);
    w->bepaalformaat(path);
    EXPECT_EQ(r.viewfileformat, 4);
    EXPECT_EQ(r.viewreclen, 1758);
    EXPECT_EQ(r.filestartminutes, 545);
    EXPECT_EQ(state().GraphicsForm2.graphsetpoint, -185);
    EXPECT_EQ(w->curdirlabel->text(), r.viewfolder + QStringLiteral("   len= 1.9 Mb = 17min."));
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // No layout: the box after the tick, the caption kept.
    QFile junk(recordingFolder() + QStringLiteral("/junk.frc"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(100, 'x'));
    junk.close();
    QString junkpath = junk.fileName();
    {
        core::DriverBracket tick;
        w->bepaalformaat(junkpath);
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
    core::passevents();   // the tick's pass is over: control back in the event loop
    ASSERT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("wrong file format")});
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Kaliver"));
    EXPECT_EQ(r.viewfileformat, 0);
    EXPECT_EQ(w->curdirlabel->text(), r.viewfolder + QStringLiteral("   len= 1.9 Mb = 17min."));

    // Painting it shows the box once and leaves the chart alone.
    dialogs.clear();
    choose(QStringLiteral("junk.frc"));
    w->loadenvulscherm();
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("wrong file format")});
    EXPECT_FALSE(w->displayisgevuld);
    EXPECT_FALSE(w->fileondisplay().isSet());
    EXPECT_EQ(w->chart.pixel(3, 3), ChartImage::background);
}

TEST_F(Viewer, AFileOnDisplayHidesTheLegendsAndItsTimeLabelsStandOneLineApart)
{
    recordingFile(QStringLiteral("2024_03_07__03_37.frc"), 4, 800, -185);
    state().link.startupdone = true;
    w->show();
    w->Form_Load();
    w->loadonselectoption->setChecked(false);
    w->naamfilebox->setCurrentRow(0);
    w->loadbutton->click();
    ASSERT_TRUE(w->displayisgevuld);
    for (const QLabel *legend : {w->setpointlabel, w->boostsetpointlabel, w->autoflsetpointlabel})
        EXPECT_TRUE(legend->isHidden()) << legend->objectName().toStdString();
    // The labels at the chart's foot: the time from the start over the time of day, each on its
    // own text line of the chart's font, the traces kept out of them.
    const int height = ChartImage::lineHeight();
    struct Label {
        int x;
        const char *text;
        int top;
    };
    for (const Label &l : {Label{5, "0hr00", timeLabelRow}, Label{5, "3hr37", timeLabelRow + height},
                           Label{550, "0hr10", timeLabelRow}, Label{550, "3hr47", timeLabelRow + height}}) {
        SCOPED_TRACE(l.text);
        int inked = 0;
        for (int y = timeLabelRow; y < timeLabelRow + 2 * height; ++y) {
            for (int x = l.x; x < l.x + ChartImage::textWidth(QLatin1String(l.text)); ++x) {
                const QRgb p = w->chart.pixel(x, y);
                if (y >= l.top && y < l.top + height) {
                    ASSERT_TRUE(p == ChartImage::background || p == ChartImage::black) << x << "," << y;
                    inked += p == ChartImage::black;
                }
            }
        }
        EXPECT_GT(inked, 0);
    }
    // The live chart shows its legends again.
    w->Clearbutton->click();
    EXPECT_FALSE(w->setpointlabel->isHidden());
}

TEST_F(Viewer, PaintsOnlyUnderStopSaveAfterClosingTheMainRecording)
{
    recordingFile(QStringLiteral("2024_03_07__09_05.frc"), 4, 200, -185);
    choose(QStringLiteral("2024_03_07__09_05.frc"));

    // While recording nothing is painted. (The options are selected as their handlers see
    // them: the handlers themselves do not run here.)
    w->IsinOptionWissel = true;
    w->recordoption->setChecked(true);
    w->loadenvulscherm();
    EXPECT_FALSE(w->displayisgevuld);
    EXPECT_EQ(w->chart.pixel(3, 3), ChartImage::background);

    // A main recording still open is closed first.
    core::RecordingState &r = state().recording;
    r.mainfile = RecordWriter::create(recordingFolder(), RecordingKind::Main,
                                      QDateTime({2024, 1, 1}, {11, 0}), QByteArray(1758, '\0'));
    ASSERT_TRUE(r.mainfile);
    r.mainrecordingopen = true;
    w->recordingpic->show();
    w->stopoption->setChecked(true);
    w->IsinOptionWissel = false;
    w->loadenvulscherm();
    EXPECT_FALSE(r.mainrecordingopen);
    EXPECT_FALSE(r.mainfile);

    EXPECT_TRUE(w->displayisgevuld);
    EXPECT_EQ(w->FileOnDisplay, recordingFolder() + QStringLiteral("/2024_03_07__09_05.frc"));
    EXPECT_EQ(w->fileondisplay().recordLength, 1758);
    EXPECT_EQ(state().GraphicsForm2.graphsetpoint, -185);
    EXPECT_TRUE(w->recordingpic->isHidden());
    // Column 0 is the header record, column i record i + 1; the end line after the last.
    EXPECT_EQ(w->chart.pixel(0, 1), fromStoredColour('B'));
    EXPECT_TRUE(columnShows(4, 5, 401));
    EXPECT_TRUE(columnShows(199, 200, 401));
    EXPECT_EQ(w->chart.pixel(201, 100), endLineColour);
    EXPECT_EQ(w->displayscroll->maximum(), 60);
    EXPECT_EQ(w->displayscroll->value(), 0);
    EXPECT_FALSE(w->fullscalebutton->isHidden());
    EXPECT_FALSE(w->skipalamscheck->isHidden());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Viewer, TheSliderFollowsWithIgnorechangeAndTheFullScaleHidesItsButtons)
{
    recordingFile(QStringLiteral("2024_03_07__09_05.frc"), 4, 2000);
    choose(QStringLiteral("2024_03_07__09_05.frc"));
    QList<std::pair<int, bool>> changes;
    QObject::connect(w->displayscroll, &QScrollBar::valueChanged, w,
                     [&](int v) { changes.append({v, w->ignorechange}); });

    // "load end": the last 251 records.
    state().recording.viewfirstrecord = 327670;
    w->loadenvulscherm();
    EXPECT_EQ(state().recording.viewfirstrecord, 1750);
    EXPECT_EQ(w->displayscroll->maximum(), 175);
    EXPECT_EQ(changes, (QList<std::pair<int, bool>>{{175, true}}));
    EXPECT_FALSE(w->ignorechange);
    EXPECT_TRUE(columnShows(0, 1750, 401));
    EXPECT_EQ(w->chart.pixel(252, 10), endLineColour);

    // The same window again: the slider is not written.
    w->loadenvulscherm();
    EXPECT_EQ(changes.size(), 1);

    // The full scale: one column per 2000 / 580 records, its two buttons hidden.
    w->columnstep = 1000;
    w->loadenvulscherm();
    EXPECT_FLOAT_EQ(w->columnstep, 2000.0f / 580.0f);
    EXPECT_EQ(state().recording.viewfirstrecord, 1);
    EXPECT_TRUE(w->fullscalebutton->isHidden());
    EXPECT_TRUE(w->skipalamscheck->isHidden());
    EXPECT_TRUE(columnShows(10, recordOfColumn(10, {w->columnstep, 1}), 360));   // above the time labels
}

TEST_F(Viewer, TheFileOnDisplayIsReadWithItsOwnLayout)
{
    recordingFile(QStringLiteral("2024_03_07__09_05.frc"), 4, 300);
    recordingFile(QStringLiteral("No24_03_07__10_00.frc"), 3, 300);
    core::RecordingState &r = state().recording;
    choose(QStringLiteral("2024_03_07__09_05.frc"));
    w->loadenvulscherm();
    ASSERT_EQ(w->fileondisplay().type, 4);

    // Another file only chosen in the list: its detection changes the record length, the list
    // keeps the format, and the file on display stays as it was.
    choose(QStringLiteral("No24_03_07__10_00.frc"));
    const qint16 kept = r.viewfileformat;
    QString chosen = r.viewfolder + r.selectedfilename;
    w->bepaalformaat(chosen);
    r.viewfileformat = kept;
    EXPECT_EQ(r.viewreclen, 868);
    EXPECT_EQ(w->fileondisplay().recordLength, 1758);
    EXPECT_EQ(w->fileondisplay().path, recordingFolder() + QStringLiteral("/2024_03_07__09_05.frc"));

    // Painting it now reads it as what it is: 868-byte records of 170 rows.
    r.viewfirstrecord = 1;
    w->loadenvulscherm();
    EXPECT_EQ(w->fileondisplay().type, 3);
    EXPECT_EQ(w->fileondisplay().recordLength, 868);
    EXPECT_TRUE(columnShows(3, 4, 170));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
