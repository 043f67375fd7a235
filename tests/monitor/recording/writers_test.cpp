// The record writers on the monitor's state: what each record takes at the call, the pending
// notes, "Pause", no pump, and what a failure leaves (the recording stopped, its file closed
// and whole, the message after the tick's bracket, the pump left alone).
#include "graphicsform2.h"
#include "commands.h"
#include "kv_savescreen.h"
#include "recordingwindows.h"
#include "refusingwriter.h"
#include "samplevalues.h"
#include "windowfixture.h"

#include "qtprint.h"

#include "corefixture.h"
#include "driverenums.h"
#include "paneldesign.h"
#include "replydecoder.h"

#include "recordingfile.h"
#include "recordvalues.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLocale>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace recording;

namespace {

// The writer tests share the fixture's folder and panel; openMain is the one step most cases need
// first.
class Writers : public RecordingWindowTest {
protected:
    // Opens the main recording and checks it is open.
    QString openMain()
    {
        // A column of -200 makes writerecordtype4 open the main recording, writing the header as
        // record 1; later calls with a real column append samples.
        qint16 header = -200;
        writerecordtype4(header);
        // On failure the shown dialog texts are printed, so the reason the opening failed shows in
        // the test output.
        EXPECT_TRUE(state().recording.mainrecordingopen) << dialogs.shownTexts().join('|').toStdString();
        return state().recording.mainrecordingpath;
    }
};

TEST_F(Writers, Type4RecordsHoldTheValuesOfTheirMoment)
{
    pumpvalues();
    state().recording.mainrecordnote = QStringLiteral("before the start");
    const QString path = openMain();
    EXPECT_EQ(path, recordingFolder() + QStringLiteral("/2024_01_01__10_00.frc"));
    // The pending note is consumed by the opening: written into the header, then cleared.
    EXPECT_TRUE(state().recording.mainrecordnote.isEmpty());

    // The header record: its text, the pending note, the values of the opening.
    const Record header = recordOf(path, type4Layout(), 1);
    for (int y = 0; y < 401; ++y)
        ASSERT_EQ(header.pixel(y), headerPixels(4)[y]) << y;
    // Notes are padded with spaces to 20 characters: "before the start" has 16, so 4 spaces
    // follow.
    EXPECT_EQ(header.note(), QStringLiteral("before the start    "));
    const struct {
        Field field;
        qint32 value;
    } expected[] = {
        {Field::maintemp, -185},    {Field::extratemp, -500},  {Field::feedheight, 123},
        {Field::dewarln2, 42},      {Field::serialnr, 1234},   {Field::tmbtemp, 21},
        {Field::press, 185},        {Field::heater, 136},      {Field::alarm, 8},
        {Field::pstatus, -1},       {Field::pidflwant, 32767}, {Field::linelength, 37},
        {Field::presscall, 100},    {Field::barsteps, 300},    {Field::presscalh, 100},
        {Field::flowpct, 42},       {Field::flowadjust, 56},   {Field::prepress, 120},
        {Field::waitmin, 1563},     {Field::coldsec, 12},      {Field::tempwant, -192},
        {Field::vessel, 0},         {Field::boostadd, 28},     {Field::versionnr, 863},
        {Field::suppvoltl, 1200},   {Field::suppvolth, 1472},  {Field::setpoint, -191},
        {Field::mode, 2},
        // (400 / 2 / 2 + 35) x 0.542888 + 120 = 193.29
        {Field::flowwant, 193},
    };
    for (const auto &e : expected)
        EXPECT_EQ(header.value(e.field), e.value) << type4Layout().find(e.field)->name;

    // A sample: the chart's column as it stands, the values as they are now.
    GraphicsForm2 *w = viewer();
    // Green qRgb(0, 182, 0) on column 7, rows 10 to 30; row 20 must read 0x00b600 in the sample,
    // 182 being 0xb6.
    w->chart.line(7, 10, 7, 30, qRgb(0, 182, 0));
    // Changed after the header, so the sample's -186 shows values are read at each call, not kept
    // from the opening.
    driver.adc[{snMain, rsTemprature}] = QStringLiteral("-186");
    qint16 column = 7;
    writerecordtype4(column);
    const Record sample = recordOf(path, type4Layout(), 2);
    EXPECT_EQ(sample.note(), QString(20, u' '));
    EXPECT_EQ(sample.value(Field::maintemp), -186);
    // The sample's pixels must equal the chart's stored column at the index the caller passed.
    const std::vector<qint32> stored = w->chart.storedColumn(7, 401);
    for (int y = 0; y < 401; ++y)
        ASSERT_EQ(sample.pixel(y), stored[y]) << y;
    EXPECT_EQ(sample.pixel(20), 0x00b600);
    // Exactly header plus one sample: 2 x 1758 = 3516 bytes.
    EXPECT_EQ(contents(path).size(), 2 * 1758);
}

// Every control the writers ask the panel for must exist in the designed panel.
TEST_F(Writers, TheMainPanelControlsTheyReadAreThePanels)
{
    // A name the panel lacks would be stored as 0 in every record without a word.
    EXPECT_EQ(panel::missingcontrols(panel::designpanel()), QStringList());
    // The results are thrown away; the calls only make the writers look up their controls, which
    // main.unknown() then reports.
    pumpvalues();
    (void)type4values({}, QString());
    (void)type3values({}, QString());
    EXPECT_EQ(main.unknown(), QStringList()) << "controls the panel does not have";
}

TEST_F(Writers, PauseAndAClosedRecordingWriteNothingAndKeepTheNote)
{
    pumpvalues();
    const QString path = openMain();
    GraphicsForm2 *w = viewer();
    state().recording.mainrecordnote = QStringLiteral("pause");
    // With Pause chosen, a sample writes nothing: the file stays at the header's 1758 bytes and
    // the note waits for the next written record.
    w->pauseoption->setChecked(true);
    qint16 column = 3;
    writerecordtype4(column);
    EXPECT_EQ(contents(path).size(), 1758);
    EXPECT_EQ(state().recording.mainrecordnote, QStringLiteral("pause"));

    w->recordoption->setChecked(true);
    writerecordtype4(column);
    EXPECT_EQ(recordOf(path, type4Layout(), 2).note(), QStringLiteral("pause               "));

    // "Pause" chosen through the recording state, as the other windows do, is the viewer's.
    state().recording.select(core::RecordingState::Option::Pause);
    EXPECT_TRUE(w->pauseoption->isChecked());
    writerecordtype4(column);
    EXPECT_EQ(contents(path).size(), 2 * 1758);
    state().recording.select(core::RecordingState::Option::Run);
    EXPECT_TRUE(w->recordoption->isChecked());

    // With the recording marked closed, a write adds nothing, keeps the note and shows no dialog.
    state().recording.mainrecordingopen = false;
    state().recording.mainrecordnote = QStringLiteral("kept");
    writerecordtype4(column);
    EXPECT_EQ(contents(path).size(), 2 * 1758);
    EXPECT_EQ(state().recording.mainrecordnote, QStringLiteral("kept"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// Each case faults one step and checks the same outcome: one message naming errline, recording
// closed, Stop selected, the save-text frame hidden and no writes to the pump.
TEST_F(Writers, AFailureStopsTheRecordingClosedAndWholeWithoutTouchingThePump)
{
    using Step = std::function<void()>;
    // opening true applies the fault before the -200 call, so no file may exist; false first
    // writes the header and one sample, then faults the next sample.
    struct Case {
        const char *what;
        Step fault;            // strikes the opening call, or the second sample
        bool opening;
        int errline;
        Step before = {};      // runs before the opening
    };
    // Makes every driver call under that key fail with error 5.
    const auto fails = [this](const char *member) {
        return [this, member] { driver.failing[QLatin1String(member)] = core::Error{5, "x"}; };
    };
    // Installs the refusing writer factory; refuseAt counts writes from 1, so in "record refused"
    // the header is write 1, the first sample write 2 and the faulted sample write 3.
    const auto refusing = [this](int write) {
        return [this, write] {
            RefusingWriter::refuseAt = write;
            state().recording.makewriter = &RefusingWriter::createRefusing;
        };
    };
    const Step none = [] {};
    const Case cases[] = {
        {"no driver", [] { core::detachDriver(); }, true, 300},
        {"main sensor", fails("ADC 3 6"), false, 300},
        {"extra sensor", fails("ADC 2 6"), false, 400},
        {"dewar level", [this] { state().live.dewarlevel = 3e9f; }, false, 510},
        {"TMB sensor", fails("ADC 1 6"), false, 530},
        {"pressure", fails("ADC 4 7"), false, 540},
        {"line length", fails("PumpRegister"), false, 600},
        {"pressure zero", fails("Preset"), false, 600},
        {"internal pressure", fails("ADC 12 2"), false, 600},
        {"flow adjust", fails("ADC 10 7"), false, 700},
        {"no pressure scale", [this] { state().live.pressurescale = 0; }, false, 700},
        {"set point", fails("ADC 7 6"), false, 800},
        {"vessel", fails("ADC 0 6"), false, 800},
        {"supply", fails("ADC 8 1"), false, 900},
        {"no folder", [] { QDir(recordingFolder()).removeRecursively(); }, true, 960},
        {"header refused", refusing(1), true, 960},
        {"record refused", none, false, 970, refusing(3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a state and folder of its own.
        core::ScopedSharedState fresh;
        QDir(recordingFolder()).removeRecursively();
        QDir().mkpath(recordingFolder());
        registerRecordingWindows(state().forms);
        driver.failing.clear();
        driver.clear();
        dialogs.clear();
        pumpvalues();
        GraphicsForm2 *w = viewer();
        // "Run-record" selected while its handler runs.
        w->IsinOptionWissel = true;
        w->recordoption->setChecked(true);
        w->savetextframe->show();

        if (c.before)
            c.before();
        // The first call opens; in the non-opening cases column becomes 5, so the faulted call is
        // a second sample.
        qint16 column = -200;
        if (c.opening) {
            c.fault();
        } else {
            writerecordtype4(column);
            column = 5;
            writerecordtype4(column);   // the first sample is written
            c.fault();
        }
        // The call the fault strikes.
        writerecordtype4(column);

        // The message reads "no pump?, can not save line, errline= N" under the title "Kaliver".
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown()[0].text, QStringLiteral("no pump?, can not save line, errline= %1").arg(c.errline));
        EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Kaliver"));
        const core::RecordingState &r = state().recording;
        EXPECT_FALSE(r.mainrecordingopen);
        EXPECT_FALSE(r.mainfile);
        EXPECT_TRUE(w->stopoption->isChecked());
        EXPECT_TRUE(w->savetextframe->isHidden());
        EXPECT_FALSE(w->IsinOptionWissel);
        EXPECT_TRUE(driver.writes().isEmpty()) << driver.writes().join('|').toStdString();
        if (c.opening) {
            EXPECT_TRUE(files().isEmpty());
        } else {
            // The file holds its header and the first sample, whole.
            ASSERT_EQ(files().size(), 1);
            // The file is left with the header and first sample, 2 x 1758 bytes, nothing torn.
            EXPECT_EQ(contents(r.mainrecordingpath).size(), 2 * 1758);
        }
        // Later samples find the recording stopped: no second message.
        qint16 later = 6;
        // A stopped recording writes nothing and raises no second message.
        writerecordtype4(later);
        EXPECT_EQ(dialogs.shown().size(), 1);
        // The writer factory and refuseAt are static, so they are reset here or the next case
        // would inherit them.
        state().recording.makewriter = nullptr;
        RefusingWriter::refuseAt = 0;
        core::detachDriver();
    }
}

// Inside a DriverBracket the recording closes at once, but the message is held until the event
// loop runs again.
TEST_F(Writers, TheFailureMessageWaitsForTheEndOfTheTicksBracket)
{
    pumpvalues();
    openMain();
    driver.failing[QStringLiteral("ADC 3 6")] = core::Error{5, "x"};
    {
        core::DriverBracket tick;
        qint16 column = 1;
        writerecordtype4(column);
        EXPECT_FALSE(state().recording.mainrecordingopen);
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // Leaving the bracket alone is not enough; the message comes only when events are passed.
    core::passevents();   // the tick's pass is over: control back in the event loop
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("no pump?, can not save line, errline= 300")});
}

TEST_F(Writers, ANewMainRecordingNeverOverwritesOneOfTheSameMinute)
{
    pumpvalues();
    QFile old(recordingFolder() + QStringLiteral("/2024_01_01__10_00.frc"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older recording");
    old.close();
    // The earlier recording takes the name of the current minute.
    state().recording.mainrecordingpath = old.fileName();
    const QString path = openMain();
    // The opening moves on to the next free minute and leaves the older file's bytes as they were.
    EXPECT_EQ(path, recordingFolder() + QStringLiteral("/2024_01_01__10_01.frc"));
    EXPECT_EQ(contents(old.fileName()), QByteArray("an older recording"));
}

TEST_F(Writers, PidRecordingsStartOnlyWhenTheirFileIsMade)
{
    pumpvalues();
    core::SharedState &s = state();

    // Without a pump: the name is shown, nothing is made, nothing is said.
    s.link.nopump = true;
    // With nopump set, the name with the "No" prefix is shown but no file is made and no recording
    // starts.
    startrecordfile();
    EXPECT_EQ(s.PIDform.naamfilebox, QStringLiteral("No24_01_01__10_00.frc"));
    EXPECT_FALSE(s.PIDform.pidrecording);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // A file that cannot be made: no recording, "error in fileopen".
    s.link.nopump = false;
    // Without the folder the file cannot be made.
    QDir(recordingFolder()).removeRecursively();
    startrecordfile();
    EXPECT_FALSE(s.PIDform.pidrecording);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("error in fileopen")});
    EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Kaliver"));
    qint16 column = 0;
    // Not recording, the type-3 writer returns true and makes no file.
    EXPECT_TRUE(writerecordtype3(column));
    EXPECT_TRUE(files().isEmpty());

    // The note set before the start lands in the header record.
    QDir().mkpath(recordingFolder());
    dialogs.clear();
    // As with the main recording, the pending note goes into the header and is cleared.
    s.recording.pidrecordnote = QStringLiteral("first note");
    startrecordfile();
    ASSERT_TRUE(s.PIDform.pidrecording);
    const QString path = s.recording.pidrecordingpath;
    EXPECT_EQ(path, recordingFolder() + QStringLiteral("/No24_01_01__10_00.frc"));
    EXPECT_TRUE(s.recording.pidrecordnote.isEmpty());
    const Record header = recordOf(path, type3Layout(), 1);
    EXPECT_EQ(header.note(), QStringLiteral("first note          "));
    for (int y = 0; y < 170; ++y)
        ASSERT_EQ(header.pixel(y), headerPixels(3)[y]) << y;

    // A sample takes the chart's column PIXsaveplek, whatever the caller passed.
    s.PIDform.PIXsaveplek = 5;
    // The red qRgb(255, 0, 0) line reads back as 0x0000ff in every one of the 170 stored rows.
    s.PIDform.Pic1.line(5, 0, 5, 172, qRgb(255, 0, 0));
    column = 99;
    writerecordtype3(column);
    EXPECT_EQ(column, 5);
    const Record sample = recordOf(path, type3Layout(), 2);
    for (int y = 0; y < 170; ++y)
        ASSERT_EQ(sample.pixel(y), 0x0000ff) << y;

    // A recording stopped writes nothing more.
    s.PIDform.pidrecording = false;
    writerecordtype3(column);
    // Stopped: still header plus one sample, 2 x 868 bytes.
    EXPECT_EQ(contents(path).size(), 2 * 868);

    // A restart in the same minute makes a file of the next free minute and closes the old.
    startrecordfile();
    EXPECT_TRUE(s.PIDform.pidrecording);
    EXPECT_EQ(s.PIDform.naamfilebox, QStringLiteral("No24_01_01__10_01.frc"));
    EXPECT_EQ(s.recording.pidrecordingpath, recordingFolder() + QStringLiteral("/No24_01_01__10_01.frc"));
    EXPECT_EQ(contents(path).size(), 2 * 868);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Writers, Type3RecordsTakeThePidAndFactoryValues)
{
    pumpvalues();
    // The dose and pressure labels are read in the regional number format.
    const QLocale previous;
    // Labels like "1,25" are parsed in the default locale, so German comma decimals are used here;
    // the default is restored right after the header is written.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    core::SharedState &s = state();
    core::PIDformState &p = s.PIDform;
    // Several PID values are expected times 128: 1.5 gives 192, -0.25 gives -32, 2 gives 256, 10.5
    // gives 1344.
    p.PIDverhoog = 1.5f;
    p.InjBoostErbij = -0.25f;
    p.DeezeDruk = 2;
    p.ZeroFlow = 3;
    p.BoostminTallabel = QStringLiteral("12 s");
    p.DosenTellerlabel = QStringLiteral("3");
    p.BlockDosinglabel = QStringLiteral("1");
    p.FLPIDgewTOTAAL = 10.5f;
    p.sens1busylabel = QStringLiteral("90");
    p.DrukNU_1label = QStringLiteral("1,25");
    s.facsetform.onseclabel = QStringLiteral(">125");
    p.RunnPress = 0.5f;
    // "2,5" and "-1,5" are expected as 20 and -12, eight times their value; "no number" below is
    // expected as 0.
    p.erbijlabel = QStringLiteral("2,5");
    p.daalerbijlabel = QStringLiteral("-1,5");
    p.volumeMoetlabel = QStringLiteral("5000");
    p.volumeCountlabel = QStringLiteral("full");
    p.Begindruk = 4;
    p.BoostMinAftellabel = QStringLiteral("12,25");
    p.VolumeNaStoplabel = QStringLiteral("no number");
    p.opencounts = 120;
    p.closedcounts = 17906;
    s.facsetform.nozzCalbox = QStringLiteral("77");
    s.facsetform.singlcorrbox = QStringLiteral("2.5");
    s.facsetform.OnMinlabel = QStringLiteral("37");
    p.adcpin2resultlabel = QStringLiteral("512");
    p.verschilstepslabel = QStringLiteral("-4");
    p.AutoDoseMode = 1;
    p.TDlabel = QStringLiteral(" 12");
    p.TOTAALflowgewenst = 2.5f;
    s.frmPump.PUMPINGMOODE = 22;
    // The main sensor fails, yet the PID header is still written, with maintemp expected as -200.
    driver.failing[QStringLiteral("ADC 3 6")] = core::Error{5, "x"};

    startrecordfile();
    QLocale::setDefault(previous);
    ASSERT_TRUE(p.pidrecording);
    const Record r = recordOf(s.recording.pidrecordingpath, type3Layout(), 1);
    const struct {
        Field field;
        qint32 value;
    } expected[] = {
        {Field::pidverhoog, 192},   {Field::injboosterbij, -32}, {Field::dezedruk, 256},
        {Field::zeroflow, 384},     {Field::minboost, 12},       {Field::dosentel, 3},
        {Field::blockdosing, 1},    {Field::pidflwant, 1344},    {Field::sens1busy, 90},
        {Field::druknu1s, 160},     {Field::injonsec, 9999},     {Field::runpressniv, 64},
        {Field::erbij, 20},         {Field::daaldose, -12},      {Field::volumemoet, 32000},
        {Field::volumecount, 32000}, {Field::begindruk, 512},    {Field::boostminaftel, 122},
        {Field::volumenastop, 0},   {Field::maintemp, -200},     {Field::opencounts, 120},
        {Field::closedcounts, 17906}, {Field::feedheight, 123},  {Field::dewarln2, 42},
        {Field::serialnr, 1234},    {Field::nozzcal, 77},        {Field::singcor, 5},
        {Field::tmbcounts, 611},    {Field::press, 185},         {Field::linelength, 37},
        {Field::presscall, 100},    {Field::barsteps, 300},      {Field::extratemp, 512},
        {Field::presscalh, 100},    {Field::heater, 13650},      {Field::alarm, 8},
        {Field::pstatus, -1},       {Field::onmin, 37},          {Field::boostadd, 28},
        {Field::versionnr, 863},    {Field::vessel, 0},          {Field::prepress, 120},
        {Field::suppvoltl, 1200},   {Field::suppvolth, 1472},    {Field::tempwant, -192},
        {Field::mode, 22},          {Field::tempstep, -4},       {Field::automode, 1},
        {Field::td, 12},            {Field::injalarm, 3},        {Field::totalflowwant, 320},
    };
    // Each field is checked apart, a failure naming it by the layout's field name.
    for (const auto &e : expected)
        EXPECT_EQ(r.value(e.field), e.value) << type3Layout().find(e.field)->name;
}

} // namespace
