// The PID window's loop in the monitor as it runs, against the real driver and the simulated
// injector pump regulating by itself (working mode 22, a run of 20 s every 15 s idle): "datalog"
// starts a PID recording that a production computer follows with its end test; the chart moves,
// the pump's and the PID's changes are noted, the end test logs the pump's runs with the
// pump's values, "pof" stops the recording 720 s later, and the viewer's reader reads the file
// back. The simulated pump's life is moved on by whole seconds where the test would otherwise
// wait for it, and the monitor's clock skips where the loop waits minutes.

#include "monitoronpump.h"
#include "monitorstart.h"

#include "endtest.h"
#include "endtestform.h"
#include "pidform.h"
#include "pidregistration.h"

#include "frmpump.h"
#include "mastertimerform.h"

#include "sharedstate.h"

#include "formatdetection.h"
#include "recordingfile.h"
#include "recordlayout.h"

#include "clock.h"
#include "pumpmodel.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <map>

namespace {

// The system's clock, moved on by the test where the loop waits minutes.
class SkippingClock : public platform::SystemClock {
public:
    qint64 monotonicMs() const override { return SystemClock::monotonicMs() + skipped; }
    double secondsSinceMidnight() const override { return timeOfDay().msecsSinceStartOfDay() / 1000.0; }
    QTime timeOfDay() const override { return SystemClock::timeOfDay().addMSecs(skipped); }
    QDateTime dateTime() const override { return SystemClock::dateTime().addMSecs(skipped); }
    QDate date() const override { return dateTime().date(); }
    qint64 skipped = 0;
};

// The PID window, keeping what each pass of its loop left: the passes that recorded into each
// file and every note that reached the chart.
class NotingPid : public pid::PIDform {
public:
    void Mainloop() override
    {
        PIDform::Mainloop();
        const core::PIDformState &p = core::shared().PIDform;
        if (p.pidrecording)
            ++passes[p.naamfilebox];
        for (const core::PidChartNote &n : p.chartnotes) {
            const QString text = n.notetext.trimmed();
            if (n.startcolumn != -200 && !notes.contains(text))
                notes << text;
        }
        columns << p.xcoord;
    }
    std::map<QString, int> passes;
    QStringList notes;
    QList<qint16> columns;
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PidLoopOnPump : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setClock(&clock);
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.changes.model = 'G';
        options.changes.mode = 22;
        run = std::make_unique<decodertest::MonitorOnPump>(options);
        run->windows = [](core::WindowRegistry &forms) {
            pid::registerPidWindows(forms);
            forms.registerWindow(QStringLiteral("PIDform"), [] { return new NotingPid; });
            pid::registerEndtestWindow(forms);
        };
        testsupport::startmonitor({.load = [&](QString *why) { return run->start(why); },
                                   .log = [this] { return run->fetchlog(); },
                                   .dialogs = &run->dialogs});
        w = static_cast<NotingPid *>(s().forms.touchAs<pid::PIDform>(QStringLiteral("PIDform")));
        ASSERT_NE(w, nullptr);
        main = run->window();
        run->dialogs.clear();
    }
    void TearDown() override
    {
        run.reset();
        platform::setClock(nullptr);
    }
    // "datalog" off and no recording running (the start-up leaves "datalog" as last used).
    void norecording()
    {
        if (main->autorecordcheck->isChecked())
            main->autorecordcheck->click();
        if (pid().pidrecording)
            w->recordbutton->click();
        ASSERT_FALSE(pid().pidrecording);
    }
    core::SharedState &s() { return run->state(); }
    core::PIDformState &pid() { return s().PIDform; }
    // The simulated pump lives n seconds at once.
    void pumpseconds(int n)
    {
        run->pump().withModel([n](sim::PumpModel &m) { m.advance(qint64(n) * 1000); });
    }
    bool noted(const QString &text, int ms = 15000)
    {
        return run->waitfor([&] { return w->notes.contains(text); }, ms);
    }
    bool logged(const QString &text, int ms = 30000)
    {
        return run->waitfor([&] { return s().endtestform.Text1.contains(text); }, ms);
    }
    QString folder() const { return recording::recordingFolder(); }

    SkippingClock clock;
    std::unique_ptr<decodertest::MonitorOnPump> run;
    NotingPid *w = nullptr;
    mainwindow::frmPump *main = nullptr;
};

TEST_F(PidLoopOnPump, DatalogRecordsTheInjectorPumpWhileTheEndTestLogsItsRuns)
{
    // The bench: a production computer, the injector's serial beside it.
    const QString root = QString::fromLocal8Bit(qgetenv("BREVOK_ROOT"));
    QDir().mkpath(root + QStringLiteral("/BrevokJ70controller"));
    {
        QFile f(root + QStringLiteral("/BrevokJ70controller/Injectsernr.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#J70-2022-03-12-34-07\r\n");
    }
    norecording();
    s().paths.productioncomputer = true;
    run->pump().setInjectorCycle(20, 15);
    // Woken afresh: the pump settles for 20 s from here.
    run->pump().setPumpOn(false);
    pumpseconds(1);
    run->pump().setPumpOn(true);
    pumpseconds(1);
    ASSERT_TRUE(run->waitfor([&] { return s().live.sleepingflag == 0; }, 15000));

    // "datalog": the next tick starts a recording, and the end test with it.
    main->autorecordcheck->click();
    ASSERT_TRUE(main->autorecordcheck->isChecked());
    ASSERT_TRUE(run->waitfor([&] { return pid().pidrecording; }, 15000)) << run->dialogs.shownTexts().join('|').toStdString();
    const QString file = pid().naamfilebox;
    EXPECT_TRUE(file.startsWith(QStringLiteral("No")) && file.endsWith(QStringLiteral(".frc"))) << file.toStdString();
    EXPECT_EQ(w->recordbutton->text(), QStringLiteral("Stop"));
    auto *end = s().forms.touchAs<pid::endtestform>(QStringLiteral("endtestform"));
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->isVisible());
    EXPECT_TRUE(end->Text1->toPlainText().contains(QStringLiteral("injector:234   file: ") + file))
        << end->Text1->toPlainText().toStdString();

    // The chart moves a column a tick.
    const qsizetype seen = w->columns.size();
    ASSERT_TRUE(run->waitfor([&] { return w->columns.size() >= seen + 3; }, 15000));
    EXPECT_NE(w->columns.last(), w->columns.at(seen));

    // The pump settles, then adjusts its zero flow ("Ready-1"), then is ready ("Ready-2").
    pumpseconds(20);
    ASSERT_TRUE(noted(QStringLiteral("Ready-1"))) << w->notes.join('|').toStdString();
    pumpseconds(31);
    ASSERT_TRUE(noted(QStringLiteral("Ready-2"))) << w->notes.join('|').toStdString();
    // The first timed notes come 50 s after the last "Ready" note.
    clock.skipped += 51000;
    ASSERT_TRUE(run->waitfor([&] { return w->notes.filter(QStringLiteral(" min. ON")).size() == 1; }, 15000))
        << w->notes.join('|').toStdString();
    EXPECT_EQ(pid().txtinfileSavegeweest, 1);

    // A run: idle 15 s, starting 5 s, then the run; the end test logs it with the pump's valve
    // times (open counts x 1.83 ms, all counts x 1.79), and its end.
    // The pump moves on a second at a time until the run has started, so that the monitor sees
    // it however long its ticks take.
    const QRegularExpression runline(QStringLiteral("\\d run  ?(\\d+)ms/(\\d+)"));
    const auto runlogged = [&] { return runline.match(s().endtestform.Text1).hasMatch(); };
    for (int i = 0; i < 30 && !runlogged(); ++i) {
        pumpseconds(1);
        run->waitfor(runlogged, 1000);
    }
    ASSERT_TRUE(run->waitfor(runlogged, 20000)) << s().endtestform.Text1.toStdString();
    const QRegularExpressionMatch m = runline.match(s().endtestform.Text1);
    EXPECT_GE(m.captured(1).toInt(), int(140 * 1.83) - 1);
    EXPECT_LE(m.captured(1).toInt(), int(170 * 1.83) + 1);
    EXPECT_GE(m.captured(2).toInt(), int(400 * 1.79) - 1);
    EXPECT_LE(m.captured(2).toInt(), int(470 * 1.79) + 1);
    pumpseconds(24);
    ASSERT_TRUE(logged(QStringLiteral(" || "))) << s().endtestform.Text1.toStdString();
    ASSERT_TRUE(logged(QStringLiteral(" R2 "), 40000)) << s().endtestform.Text1.toStdString();

    // "pof": noted with the serial number; the recording stops 720 s later.
    run->pump().setPumpOn(false);
    ASSERT_TRUE(noted(QStringLiteral("pump OFF"))) << w->notes.join('|').toStdString();
    EXPECT_EQ(w->notes.filter(QStringLiteral("sn: ")).size(), 1) << w->notes.join('|').toStdString();
    const qint32 stopat = pid().SetRecordOffTimeM26;
    EXPECT_NEAR(stopat - pid().NUtimer, 720, 3.0);
    clock.skipped += 600000;
    EXPECT_FALSE(run->waitfor([&] { return !pid().pidrecording; }, 2500)) << "stopped before its time";
    clock.skipped += 121000;
    ASSERT_TRUE(run->waitfor([&] { return !pid().pidrecording; }, 15000));
    EXPECT_EQ(w->recordbutton->text(), QStringLiteral("Record"));

    // The file: one record a pass that recorded, after the header; the viewer recognises it and
    // reads every record, its notes and chart columns.
    const QString path = QDir(folder()).filePath(file);
    const qint64 size = QFileInfo(path).size();
    ASSERT_EQ(size % 868, 0);
    EXPECT_EQ(size / 868, w->passes[file] + 1);
    recording::ViewerFormat format;
    EXPECT_TRUE(recording::bepaalformaat(path, folder(), format).isEmpty());
    EXPECT_EQ(format.viewfileformat, 3);
    EXPECT_EQ(format.viewreclen, 868);
    auto source = recording::FileSource::open(path);
    ASSERT_TRUE(source);
    const recording::RecordingReader reader(*source, 868);
    ASSERT_EQ(reader.recordCount(), size / 868);
    QStringList notes;
    int drawn = 0;
    for (qint64 k = 2; k <= reader.recordCount(); ++k) {
        const QByteArray r = reader.record(k).value_or(QByteArray());
        ASSERT_EQ(r.size(), 868);
        const QString note = QString::fromLatin1(r.mid(680, 20)).trimmed();
        if (!note.isEmpty())
            notes << note;
        // The column drawn: the set-point line, or the temperature on it, at row 132.
        const qint32 v = qFromLittleEndian<qint32>(r.constData() + 4 * 132);
        if (recording::fromStoredColour(v) != qRgb(224, 224, 224))
            ++drawn;
    }
    for (const char *n : {"Ready-1", "Ready-2"})
        EXPECT_TRUE(notes.contains(QLatin1String(n))) << n << " in " << notes.join('|').toStdString();
    EXPECT_EQ(notes.filter(QStringLiteral("sn: ")).size(), 1) << notes.join('|').toStdString();
    EXPECT_GE(drawn, int(reader.recordCount()) - 5);

    // Closing the end test ends it: the lock byte free again, its log kept in a file.
    const QString log = s().endtestform.Text1;
    end->close();
    ASSERT_TRUE(run->waitfor([&] { return run->pump().receivedLines().contains(QStringLiteral("wm 2fa 0")); }, 15000));
    const QStringList logs = QDir(root + QStringLiteral("/BrevokLN2pump/EndTestLogs")).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(contents(root + QStringLiteral("/BrevokLN2pump/EndTestLogs/") + logs.first()), log.toLatin1());
}

TEST_F(PidLoopOnPump, TheWatchdogNotesItsPortInitAndStopsTheRecording)
{
    norecording();
    // The scheduler held: the test runs the main ticks itself.
    if (auto *m = qobject_cast<core::Mastertimerform *>(s().forms.loaded(QStringLiteral("Mastertimerform"))))
        m->MASTERtimer.stop();
    w->recordbutton->click();
    ASSERT_TRUE(pid().pidrecording) << run->dialogs.shownTexts().join('|').toStdString();
    const QString path = QDir(folder()).filePath(pid().naamfilebox);
    main->RS232timer_Timer();

    // Silent past the watchdog's quiet ticks: "port init" noted, then the recording stopped
    // before the port test.
    run->pump().setFault(sim::Fault::NoReply, -1);
    s().frmPump.nocommunicationcounter = 99;
    s().link.replyeventcount = 0;
    main->RS232timer_Timer();
    EXPECT_EQ(s().recording.pidrecordnote, QStringLiteral("port init") + QString::number(s().frmPump.portinitcount));
    main->RS232timer_Timer();   // its record takes the note
    run->pump().setFault(sim::Fault::None);
    s().frmPump.nocommunicationcounter = 103;
    s().link.replyeventcount = 0;
    main->RS232timer_Timer();
    EXPECT_FALSE(pid().pidrecording);
    EXPECT_EQ(w->recordbutton->text(), QStringLiteral("Record"));
    EXPECT_TRUE(s().link.pumpinitialised && !s().link.nopump) << run->fetchlog().toStdString();

    const QByteArray bytes = contents(path);
    ASSERT_EQ(bytes.size() % 868, 0);
    bool found = false;
    for (qsizetype at = 868; at + 868 <= bytes.size(); at += 868)
        found = found || QString::fromLatin1(bytes.mid(at + 680, 20)).startsWith(QStringLiteral("port init"));
    EXPECT_TRUE(found);
}

TEST_F(PidLoopOnPump, ARecordingOfTheHiddenWindowCarriesThePumpsValues)
{
    // The window is loaded, never shown: what it records comes from the pump through the
    // state, not from its controls.
    norecording();
    ASSERT_FALSE(w->isVisible());
    run->pump().setRegulating(false);
    run->pump().setSteady(true);
    run->pump().setPumpOn(true);
    // Start pressure 5.5 and running pressure 10.25 (8.8), boost minimum 7 s and 3 doses.
    run->pump().setRam(0x2e8, QByteArray::fromHex("8005"));
    run->pump().setRam(0x2ee, QByteArray::fromHex("400a"));
    run->pump().setRam(0x2ce, QByteArray::fromHex("0703"));
    ASSERT_TRUE(run->waitfor([&] { return pid().Begindruk == 5.5f && pid().RunnPress == 10.25f; }, 15000))
        << pid().Begindruk << " " << pid().RunnPress;
    // The injector pump awake starts its recording by itself; else "Record" starts one.
    if (!pid().pidrecording)
        w->recordbutton_Click();
    ASSERT_TRUE(pid().pidrecording) << run->dialogs.shownTexts().join('|').toStdString();
    const QString path = QDir(folder()).filePath(pid().naamfilebox);
    const qint64 now = QFileInfo(path).size();
    ASSERT_TRUE(run->waitfor([&] { return QFileInfo(path).size() >= now + 3 * 868; }, 20000)) << QFileInfo(path).size();
    w->recordbutton_Click();
    ASSERT_FALSE(pid().pidrecording);
    EXPECT_FALSE(w->isVisible());

    const QByteArray bytes = contents(path);
    ASSERT_EQ(bytes.size() % 868, 0);
    const recording::Record last(recording::type3Layout(), bytes.right(868));
    using recording::Field;
    EXPECT_EQ(last.value(Field::begindruk), int(5.5 * 128));
    EXPECT_EQ(last.value(Field::runpressniv), int(10.25 * 128));
    EXPECT_EQ(last.value(Field::minboost), 7);
    EXPECT_EQ(last.value(Field::dosentel), 3);
    EXPECT_EQ(last.value(Field::mode), 22);
}

} // namespace
