// The main recording end to end: the real driver on a private bus polling the simulated pump,
// every reply through the reply decoder onto the main window's panel and the monitor's state,
// the writer taking each sample from there, the viewer recognising and painting the file.
#include "coreondriver.h"
#include "commands.h"
#include "refusingwriter.h"
#include "type4expect.h"

#include "qtprint.h"

#include "chartbox.h"
#include "graphicsform2.h"
#include "kv_savescreen.h"
#include "recordingwindows.h"

#include "frmpump.h"
#include "numbers.h"
#include "registration.h"
#include "replydecoder.h"
#include "scales.h"

#include "driverenums.h"
#include "recordreadout.h"
#include "recordvalues.h"
#include "viewerpaint.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <map>

using namespace recording;

namespace {

using mainwindow::frmPump;

class RecordingOnDriver : public CoreOnDriver {
protected:
    void SetUp() override
    {
        options.liveValues = true;   // the values move from sample to sample
        CoreOnDriver::SetUp();
        if (HasFatalFailure())
            return;
        // The decoder does the core's steps itself.
        QObject::disconnect(driver.get(), &core::PumpDriver::PumpReady, driver.get(), nullptr);
        core::SharedState &s = state.state();
        core::registerCoreWindows(s.forms);
        registerRecordingWindows(s.forms);
        main = new frmPump;
        replydecoder::installReplyDecoder();
        replydecoder::setMainPanel([this] { return &main->panelmodel(); });
        s.pump.pumpinfostring = driver->PumpInfo().valueOr(QString());
        s.link.nopump = s.link.linknotready = s.link.blockpumpcommands = false;
        s.link.pumpinitialised = true;
        s.refresh.refreshenabled = true;
        s.live.pressurescale = 1;   // as the start-up leaves it
        QObject::connect(driver.get(), &core::PumpDriver::PumpReady, main,
                         [this](qint32 kind, const QString &command, const QString &buffer) {
                             ++replies;
                             qint32 k = kind;
                             QString c = command, b = buffer;
                             core::shared().hooks.GetData(k, c, b);
                         });
        QDir().mkpath(recordingFolder());
        viewer = s.forms.touchAs<GraphicsForm2>(QStringLiteral("GraphicsForm2"));
        ASSERT_TRUE(viewer);
        // The decoder has read the pump: its identity, working mode and analog values.
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.pump.firmwareversion != 0 && s.frmPump.PUMPINGMOODE != 255; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.live.dewarlevel != 0; }, 10000));
        dialogs.clear();   // the decoder's own (the working-mode texts are not beside the test)
    }
    void TearDown() override
    {
        replydecoder::setMainPanel({});
        state.state().recording.mainfile.reset();
        delete main;
        CoreOnDriver::TearDown();
    }

    // Lets the driver's polls and the decoder move the values on.
    void nextSample()
    {
        const int until = replies + 5;
        ASSERT_TRUE(QTest::qWaitFor([&] { return replies >= until; }, 5000));
    }

    QList<std::pair<Field, qint32>> valuesNow() { return type4ValuesNow(*driver, main->panelmodel()); }

    frmPump *main = nullptr;
    GraphicsForm2 *viewer = nullptr;
    int replies = 0;
};

TEST_F(RecordingOnDriver, TenSamplesHoldTheValuesOfTheirMomentAndPaintBack)
{
    core::RecordingState &r = state.state().recording;
    qint16 header = -200;
    writerecordtype4(header);
    ASSERT_TRUE(r.mainrecordingopen) << dialogs.shownTexts().join('|').toStdString();
    const QString path = r.mainrecordingpath;

    std::vector<std::vector<qint32>> columns;
    for (int i = 1; i <= 10; ++i) {
        nextSample();
        // A column drawn on the chart as the live chart does, then written.
        viewer->chart.line(i, 10 * i, i, 10 * i + 40, qRgb(0, 10 * i, 0));
        columns.push_back(viewer->chart.storedColumn(i, 401));
        const auto expected = valuesNow();
        qint16 column = qint16(i);
        writerecordtype4(column);
        ASSERT_TRUE(r.mainrecordingopen) << dialogs.shownTexts().join('|').toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const Record rec(type4Layout(), f.readAll().mid(i * 1758, 1758));
        for (const auto &[field, value] : expected)
            EXPECT_EQ(rec.value(field), value) << "sample " << i << " " << type4Layout().find(field)->name;
    }
    r.mainfile->close();
    r.mainrecordingopen = false;
    EXPECT_EQ(QFileInfo(path).size(), 11 * 1758);

    // Recognised and painted: the header and ten samples, the end line after them.
    QString chosen = path;
    viewer->bepaalformaat(chosen);
    EXPECT_EQ(r.viewfileformat, 4);
    r.viewfolder = recordingFolder() + QLatin1Char('/');
    r.selectedfilename = QFileInfo(path).fileName();
    r.viewfirstrecord = 0;
    viewer->chart.clear();
    viewer->stopoption->setChecked(true);
    viewer->loadenvulscherm();
    EXPECT_TRUE(viewer->displayisgevuld);
    EXPECT_EQ(viewer->chart.pixel(0, 1), fromStoredColour('B'));
    for (int i = 1; i <= 10; ++i) {
        for (int y = 0; y < 360; ++y)
            ASSERT_EQ(toStoredColour(viewer->chart.pixel(i, y)), columns[i - 1][y]) << i << " " << y;
    }
    EXPECT_EQ(viewer->chart.pixel(11, 100), ChartImage::background);
    EXPECT_EQ(viewer->chart.pixel(12, 100), endLineColour);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(RecordingOnDriver, AFailedWriteStopsTheRecordingAndNeverSwitchesThePumpOn)
{
    core::RecordingState &r = state.state().recording;
    RefusingWriter::refuseAt = 2;   // the first sample
    r.makewriter = &RefusingWriter::createRefusing;
    qint16 column = -200;
    writerecordtype4(column);
    ASSERT_TRUE(r.mainrecordingopen);
    const QString path = r.mainrecordingpath;
    viewer->recordoption->setChecked(true);
    {
        // As in the recording tick.
        core::DriverBracket tick;
        column = 1;
        writerecordtype4(column);
        EXPECT_FALSE(r.mainrecordingopen);
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
    RefusingWriter::refuseAt = 0;
    core::passevents();   // the tick is over: control back in the event loop
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("no pump?, can not save line, errline= 970")});
    EXPECT_FALSE(r.mainfile);
    EXPECT_TRUE(viewer->stopoption->isChecked());
    EXPECT_EQ(QFileInfo(path).size(), 1758);

    // Whatever the driver sends after the failure reaches the pump; "pon" never does.
    ASSERT_TRUE(driver->PumpWrite(QStringLiteral("rm 80 1")).ok());
    ASSERT_TRUE(received(QStringLiteral("rm 80 1"), 5000));
    EXPECT_FALSE(pump->receivedLines().contains(QStringLiteral("pon")));
}

} // namespace

TEST_F(RecordingOnDriver, ARecordingOfTheControlIsListedLoadedScrolledAndReadBack)
{
    core::SharedState &s = state.state();
    core::RecordingState &r = s.recording;
    s.link.startupdone = true;
    viewer->Form_Load();
    viewer->recordoption->setChecked(true);
    ASSERT_TRUE(r.mainrecordingopen) << dialogs.shownTexts().join('|').toStdString();
    const QString name = QFileInfo(r.mainrecordingpath).fileName();

    // Each tick writes a record of the values of its moment.
    std::vector<QList<std::pair<Field, qint32>>> samples;
    for (int i = 0; i < 8; ++i) {
        nextSample();
        samples.push_back(valuesNow());
        core::DriverBracket tick;
        viewer->Mainloop();
    }
    viewer->stopoption->setChecked(true);
    ASSERT_FALSE(r.mainrecordingopen);

    // Listed, chosen and loaded as the user does.
    viewer->Form_Load();
    viewer->loadonselectoption->setChecked(false);
    const QList<QListWidgetItem *> line = viewer->naamfilebox->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(line.size(), 1);
    viewer->naamfilebox->setCurrentItem(line.first());
    viewer->loadbutton->click();
    ASSERT_EQ(viewer->DisplayMode, 3);
    ASSERT_EQ(viewer->fileondisplay().path, r.viewfolder + name);
    viewer->eofbutton->click();
    viewer->beginofbutton->click();
    ASSERT_TRUE(viewer->displayisgevuld);
    ASSERT_EQ(r.viewfirstrecord, 1);

    // Column k shows record k + 1: the header, then the samples.
    const QString degrees = s.display.degreesign + QStringLiteral(" C");
    for (int k = 1; k <= 8; ++k) {
        QTest::mouseClick(viewer->graphbox1, Qt::LeftButton, {}, QPoint(k, 100));
        ASSERT_EQ(r.cursorrecord, k + 1);
        const QStringList text = viewer->datatext->toPlainText().split(u'\n');
        ASSERT_EQ(text.size(), 32);
        std::map<Field, qint32> v;
        for (const auto &[field, value] : samples[k - 1])
            v[field] = value;
        EXPECT_EQ(text[1], QStringLiteral(" mode: %1").arg(v[Field::mode])) << k;
        EXPECT_EQ(text[2], QStringLiteral(" MAINtemp: %1").arg(v[Field::maintemp]) + degrees) << k;
        EXPECT_EQ(text[4], QStringLiteral(" press: %1 mBar").arg(v[Field::press])) << k;
        EXPECT_EQ(text[13].left(8), QStringLiteral(" alarm: ")) << k;
        EXPECT_TRUE(text[13].endsWith(signedNumber(v[Field::alarm]))) << k;
        EXPECT_EQ(text[15], QStringLiteral(" dewarLN2: %1 cm.").arg(v[Field::dewarln2])) << k;
        EXPECT_EQ(text[20], QStringLiteral(" setpoint: %1").arg(v[Field::setpoint]) + degrees) << k;
        EXPECT_EQ(text[25], QStringLiteral(" presscalL: %1").arg(v[Field::presscall])) << k;
        EXPECT_EQ(text[29], QStringLiteral(" versionnr: %1").arg(v[Field::versionnr])) << k;
    }
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.shownTexts().join('|').toStdString();
}
