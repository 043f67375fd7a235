// The monitor against the real driver and the simulated pump: whole runs whose start-up log,
// own command lines and final texts are compared with reviewed expected files in golden/.
// BREVOK_GOLDEN_UPDATE=1 writes the files anew instead (review every change before keeping it).

#include "monitoronpump.h"
#include "monitorstart.h"

#include "frmpump.h"
#include "panelmodel.h"

#include "sharedstate.h"

#include "hadrelclient.h"

#include "clock.h"
#include "parameterchain.h"

#include "driverenums.h"

#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using decodertest::MonitorOnPump;

// The one wait limit passed to every waitfor call in this file, in whatever unit
// MonitorOnPump::waitfor takes.
constexpr int Deadline = 15000;

// The panel's texts and the state a run ends with.
const char *const PanelTexts[] = {
    "serialnumberlabel", "PumpInfoBox", "PumpStatus", "PumpMode", "sfversielabel", "MainSensTypelabel",
    "ExtraSensTypelabel", "txtSens1", "txtSens2", "txtTemp", "txtFlowP", "txtPress", "txtHeater", "tempfloatlabel",
    "flpercentlabel", "afvoerlengtelabel", "dewarlabel", "feedingheightlabel", "longpumpbox", "longpumplabel",
    "repeattimebox", "txtTimPre", "txtTimCur", "lblTimer1", "txtAlarm", "txtWarning(1)",
};

// Fixture for one monitor run: run owns the simulated pump, the driver and the monitor window;
// other is a second bus client created on first use; startedat marks where the pump's received
// lines stop belonging to the start-up. start must be called before any other helper, since they
// all use run.
class DecoderGolden : public ::testing::Test {
protected:
    // Builds the simulator options, starts the monitor and records the end of the start-up. model
    // and mode are passed through unchanged, 0 and -1 included. The ASSERT here only returns from
    // start, as gtest fatal failures do inside helpers, so a test then goes on with whatever run
    // holds.
    void start(const QString &profile, char model = 0, const std::function<void(sim::PumpSim &)> &prepare = {}, int mode = -1,
               bool live = false)
    {
        sim::PumpSim::Options options;
        options.profile = profile;
        options.lineTiming = false;
        options.liveValues = live;
        options.changes.model = model;
        options.changes.mode = mode;
        // Every run reports this same firmware string, whatever the profile holds.
        options.changes.firmware = QStringLiteral("8.63");
        run = std::make_unique<MonitorOnPump>(options);
        // The load lambda captures prepare by reference; it is used only during this call, while
        // start's arguments are still alive.
        testsupport::startmonitor({.load = [&](QString *why) { return run->start(why, prepare); },
                                   .log = [this] { return run->fetchlog(); },
                                   .dialogs = &run->dialogs});
        // Start-up counts as finished only once periodic refreshing is switched on.
        ASSERT_TRUE(run->state().refresh.refreshenabled);
        // since() cuts the received lines here, so the count taken now is the number of start-up
        // lines.
        startedat = run->pump().receivedLines().size();
    }

    QStringList lines() { return run->pump().receivedLines(); }
    // Lines the pump received since the start-up ended.
    QStringList since() { return lines().mid(startedat); }
    // Counts exact matches over every line since the run began, start-up included, so callers
    // compare against a count taken earlier rather than against zero.
    qsizetype count(const QString &line) { return lines().count(line); }
    // Waits until the pump has received a line n times in all.
    bool received(const QString &line, qsizetype n = 1)
    {
        // Compares the total count, not new arrivals: received(x, count(x) + 1) waits for one
        // more.
        return run->waitfor([&] { return count(line) >= n; }, Deadline);
    }
    // Waits for the reply to a read sent now by another client, and one driver poll after it.
    void readback(const QString &command)
    {
        // The connection is made before the poll count is taken, so connecting cannot shift the
        // count.
        connectother();
        const qsizetype polls = count(QStringLiteral("rm 115 b"));
        ASSERT_TRUE(other->kaliver()->tryPumpWrite(command).ok());
        // Two further register polls are awaited rather than one, so that at least one poll is
        // written after the command even if one was already pending when it went out.
        ASSERT_TRUE(received(QStringLiteral("rm 115 b"), polls + 2));
    }

    // Sends reads from another client at once and waits for the replies of them all.
    void readall(const QStringList &commands)
    {
        // An empty list returns at once and opens no second client.
        if (commands.isEmpty())
            return;
        connectother();
        // All commands but the last are written without waiting; the wait on the last one's reply
        // and the poll after it covers the earlier ones only if replies come back in the order the
        // commands were sent.
        for (const QString &c : commands.mid(0, commands.size() - 1))
            ASSERT_TRUE(other->kaliver()->tryPumpWrite(c).ok());
        readback(commands.last());
    }
    void connectother()
    {
        // The second client is made once per test and reused by every later read.
        if (other)
            return;
        // The client joins the run's bus under the name "tester"; a failed create stops this
        // helper only, as above.
        other = std::make_unique<hadrel::Connector>(run->bus().connect(QStringLiteral("tester")));
        ASSERT_TRUE(other->tryCreate().ok());
    }

    QString caption() { return run->window()->windowTitle(); }

    // The start-up log; each stage's lines sorted, as the order in which values arrive within a
    // stage is the pump's and the driver's.
    QString startuplog()
    {
        // Carriage returns are dropped first, so both CRLF and LF logs split into the same lines.
        QStringList log = run->fetchlog().remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
        // Two stages: from "getting parameters " to the first "-----OK-------", then from that
        // same marker to "     all OK....". Only lines strictly between the markers are sorted;
        // the markers stay in place. Example: "getting parameters ", "b=2", "a=1",
        // "-----OK-------" becomes "getting parameters ", "a=1", "b=2", "-----OK-------".
        for (const auto &[from, to] : {std::pair{"getting parameters ", "-----OK-------"}, std::pair{"-----OK-------", "     all OK...."}}) {
            const qsizetype a = log.indexOf(QLatin1String(from)), b = log.indexOf(QLatin1String(to));
            // A missing marker, or markers out of order, leaves that stage unsorted instead of
            // failing.
            if (a >= 0 && b > a)
                std::sort(log.begin() + a + 1, log.begin() + b);
        }
        return log.join(QLatin1Char('\n'));
    }

    // The run as its expected file has it, with the extra values a test names.
    QString outcome(const QList<std::pair<const char *, QString>> &extra = {})
    {
        // The text has the sections [start-up log], [commands], [texts] and, only when extra
        // values are given, [windows]; the expected file must match it character for character.
        QString out = QStringLiteral("[start-up log]\n") + startuplog() + QStringLiteral("\n[commands]\n");
        QStringList first;
        // Each written command is kept once, at its first position, so the file records which
        // commands went out and in what first order, not how often. Example: writes a, b, a, c
        // give a, b, c.
        for (const QString &w : run->traffic.writes) {
            if (!first.contains(w))
                first << w;
        }
        out += first.join(QLatin1Char('\n')) + QStringLiteral("\n[texts]\ncaption=") + caption() + QLatin1Char('\n');
        panel::PanelModel &m = run->window()->panelmodel();
        // CRLF inside a text becomes the two characters backslash and n, so each value stays on
        // its own line of the file.
        for (const char *name : PanelTexts)
            out += QLatin1String(name) + QLatin1Char('=') + m.text(QLatin1String(name)).replace(QStringLiteral("\r\n"), QStringLiteral("\\n")) + QLatin1Char('\n');
        const core::SharedState &s = run->state();
        const core::FrmPumpState &f = s.frmPump;
        // Values from the shared state follow the panel texts; the twelve pump-kind flags are
        // written back to back in one value, filling %1 to %12 in that order.
        const QList<std::pair<const char *, QString>> values = {
            {"firmwareversion", QString::number(s.pump.firmwareversion)},
            {"firmwaresubversion", QString::number(s.pump.firmwaresubversion)},
            {"firmwareversioncopy", QString::number(s.pump.firmwareversioncopy)},
            {"serialletter", s.pump.serialletter},
            {"pumpserialnr", QString::number(s.pump.pumpserialnr)},
            {"dewartype", QString::number(s.pump.dewartype)},
            {"mediumtype", QString::number(s.pump.mediumtype)},
            {"pressensheightcal", QString::number(s.live.pressensheightcal)},
            {"pressensHcalibration", QString::number(s.calibrateform.pressensHcalibration)},
            {"pumpoptionbits", QString::number(s.live.pumpoptionbits)},
            {"alarmreg2", QString::number(f.alarmreg2)},
            {"PUMPINGMOODE", QString::number(f.PUMPINGMOODE)},
            {"flags", QString::fromLatin1("%1%2%3%4%5%6%7%8%9%10%11%12")
                          .arg(f.GASPUMP).arg(f.ISM00).arg(f.ISM20).arg(f.ISM21).arg(f.ISM22).arg(f.ISM23)
                          .arg(f.ISM24).arg(f.ISM25).arg(f.ISM26).arg(f.ISL30).arg(f.ISM27).arg(f.ISL31)},
            {"decodererrorlog", f.decodererrorlog},
        };
        for (const auto &[name, value] : values)
            out += QLatin1String(name) + QLatin1Char('=') + value + QLatin1Char('\n');
        // The [windows] header appears only when a test passes its own values, so the other
        // expected files have no such section.
        if (!extra.isEmpty())
            out += QStringLiteral("[windows]\n");
        // value is const, so it is copied before its CRLFs are escaped the same way as the panel
        // texts.
        for (const auto &[name, value] : extra)
            out += QLatin1String(name) + QLatin1Char('=') + QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("\\n")) + QLatin1Char('\n');
        return out;
    }

    // The first on-time poll's follow-up went out and a register poll came after it, so that
    // every run ends having seen the same kinds of replies.
    void settle()
    {
        // Waits for the first sensor-delay read after start-up, then for two more register polls,
        // the same margin readback uses.
        ASSERT_TRUE(run->waitfor([&] { return since().contains(QStringLiteral("rm 214 6")); }, Deadline));
        const qsizetype polls = count(QStringLiteral("rm 115 b"));
        ASSERT_TRUE(received(QStringLiteral("rm 115 b"), polls + 2));
    }

    // settle runs before the outcome is built, so every expected file is taken from a run at the
    // same point. The path comes from the GOLDEN_DIR build macro.
    void compare(const QString &name, const std::function<QList<std::pair<const char *, QString>>()> &extra = {})
    {
        settle();
        const QString path = QStringLiteral(GOLDEN_DIR "/") + name + QStringLiteral(".txt");
        const QString actual = outcome(extra ? extra() : QList<std::pair<const char *, QString>>());
        // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so only
        // the value 1 rewrites the files; in that mode nothing is compared and the test passes on
        // a successful write.
        if (qEnvironmentVariableIntValue("BREVOK_GOLDEN_UPDATE") == 1) {
            QFile out(path);
            // Truncate removes what an older, longer file held.
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(actual.toUtf8());
            return;
        }
        QFile in(path);
        // A missing expected file fails with its path in the message.
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(actual, QString::fromUtf8(in.readAll()));
    }

    // Created in start and destroyed with the fixture after each test.
    std::unique_ptr<MonitorOnPump> run;
    std::unique_ptr<hadrel::Connector> other;
    // The number of lines the pump had received when start-up ended.
    qsizetype startedat = 0;
};

TEST_F(DecoderGolden, R62PollsAfterEachOnTimeAndFollowsTheMedium)
{
    start(QStringLiteral("R62"));

    // Each on-time poll is followed by one "rm 214 6" before the next.
    ASSERT_TRUE(run->waitfor([&] { return since().count(QStringLiteral("rm 95 4")) >= 5; }, Deadline));
    // Collects, for each pair of consecutive "rm 95 4" lines, how many "rm 214 6" lines came
    // between them. n stays -1 until the first "rm 95 4", so follow-ups before it are not counted,
    // and the stretch after the last one is never added. Example: 95, 214, 95, 214, 95 gives [1,
    // 1].
    QList<int> between;
    int n = -1;
    for (const QString &l : since()) {
        if (l == QLatin1String("rm 95 4")) {
            if (n >= 0)
                between << n;
            n = 0;
        } else if (l == QLatin1String("rm 214 6") && n >= 0) {
            ++n;
        }
    }
    // With five on-time polls awaited, between holds at least four counts, and each must be
    // exactly 1.
    EXPECT_EQ(between, QList<int>(between.size(), 1));

    // A medium code above 5: written back as its lowest bit, then the box writes RAM and EEPROM.
    run->pump().setRam(0x129, QByteArray(1, 7));
    // The medium byte is set to 7 and read back through the second client, so the monitor decodes
    // it from that reply.
    readback(QStringLiteral("rm 129 1"));
    // Two EEPROM writes, as each monitor write appears twice on the line.
    ASSERT_TRUE(received(QStringLiteral("we a1 1"), 2));
    EXPECT_TRUE(caption().startsWith(QStringLiteral("Brevok Monitor Program LAr control systems  ")));
    readback(QStringLiteral("rm 129 1"));
    // After the second read the RAM write count has reached four, while the EEPROM write count has
    // stayed at two.
    EXPECT_EQ(count(QStringLiteral("wm 129 1")), 4);
    EXPECT_EQ(count(QStringLiteral("we a1 1")), 2);
    // 7 has been turned into its lowest bit, 1.
    EXPECT_EQ(run->state().pump.mediumtype, 1);

    // 4 means nitrogen.
    run->pump().setRam(0x129, QByteArray(1, 4));
    readback(QStringLiteral("rm 129 1"));
    // For 4 the written value is 0, in RAM and EEPROM.
    ASSERT_TRUE(received(QStringLiteral("we a1 0"), 2));
    readback(QStringLiteral("rm 129 1"));
    // Unlike the case of 7, the RAM write is counted only twice, after both reads.
    EXPECT_EQ(count(QStringLiteral("wm 129 0")), 2);
    EXPECT_EQ(count(QStringLiteral("we a1 0")), 2);
    EXPECT_TRUE(caption().startsWith(QStringLiteral("Brevok Monitor Program LN2 control systems  ")));
    compare(QStringLiteral("r62"));
}

TEST_F(DecoderGolden, AnUncalibratedPumpStillCompletesTheFetch)
{
    // prepare zeroes two RAM bytes and is handed to the run's start together with the monitor
    // load.
    start(QStringLiteral("R62"), 0, [](sim::PumpSim &pump) {
        pump.setRam(0xa2, QByteArray(1, 0));
        pump.setRam(0x306, QByteArray(1, 0));
    });
    // The zeroed values appear in the fetch log as zeros, and start has still ended with refresh
    // enabled.
    EXPECT_TRUE(run->fetchlog().contains(QStringLiteral("Dewarheigth = 0")));
    EXPECT_TRUE(run->fetchlog().contains(QStringLiteral("Presscalibrattion = 0")));
    compare(QStringLiteral("uncalibrated"));
}

TEST_F(DecoderGolden, TheDetailAlarmShowsAfterTheNextSensorDelayRead)
{
    start(QStringLiteral("P42"));
    run->pump().setRam(0x217, QByteArray(1, 1));   // a delay its slider cannot take
    run->pump().setRam(0x219, QByteArray(1, 0x10));
    run->pump().setRam(0x119, QByteArray(1, 0x20));
    // The count is taken after the bytes are set, and the test waits for one more sensor-delay
    // read.
    const qsizetype reads = count(QStringLiteral("rm 214 6"));
    ASSERT_TRUE(received(QStringLiteral("rm 214 6"), reads + 1));
    panel::PanelModel &m = run->window()->panelmodel();
    // The alarm text may update after that read, so it is waited for rather than checked at once.
    EXPECT_TRUE(run->waitfor([&] { return m.text(QStringLiteral("txtAlarm")).contains(QStringLiteral("'Injector is blocked (frozen?)'")); }, Deadline))
        << m.text(QStringLiteral("txtAlarm")).toStdString();
    // The label holds the raw delay byte set above, 1.
    EXPECT_EQ(run->state().sensordelayform.tijd192label, QStringLiteral("1"));
    compare(QStringLiteral("p42-alarm"));
}

TEST_F(DecoderGolden, AnM24ReadsItsTimersAfterTheSensorDelay)
{
    // Model '5' is passed into the simulator's changes.
    start(QStringLiteral("R62"), '5');
    // Waits until an "rm 310 8" follows the first sensor-delay read after start-up. indexOf starts
    // at that read's position, and the two strings differ, so any hit lies after it.
    ASSERT_TRUE(run->waitfor([&] {
        const QStringList l = since();
        const qsizetype delay = l.indexOf(QStringLiteral("rm 214 6"));
        return delay >= 0 && l.indexOf(QStringLiteral("rm 310 8"), delay) > delay;
    }, Deadline));
    // One more on-time poll reply is decoded before the repeat time is read off the panel.
    readback(QStringLiteral("rm 95 4"));
    // The panel must show the repeat time as "12 - 00".
    EXPECT_EQ(run->window()->panelmodel().text(QStringLiteral("repeattimebox")), QStringLiteral("12 - 00"));
    compare(QStringLiteral("m24"));
}

TEST_F(DecoderGolden, SwitchingThePumpFromAnotherClientIsNoError)
{
    // The pump is switched off and on by the second client, not by the monitor.
    start(QStringLiteral("R62"), '1');
    readback(QStringLiteral("pof"));
    readback(QStringLiteral("pon"));
    // Confirms both commands reached the pump; the checks after it require that the monitor
    // decoded the replies without an error count and without showing the error form.
    ASSERT_TRUE(received(QStringLiteral("pof")));
    ASSERT_TRUE(received(QStringLiteral("pon")));
    EXPECT_EQ(run->state().frmPump.decodererrorcount, 0);
    EXPECT_FALSE(run->state().forms.isVisible(QStringLiteral("Errorform")));
    compare(QStringLiteral("m20-pof-pon"));
}

// What the PID, factory, calibration and end-test windows would show after a run.
QList<std::pair<const char *, QString>> windowvalues(const core::SharedState &s, panel::PanelModel &m)
{
    // Groups values read off the shared state and panel into one line each for the [windows]
    // section; some groups are joined with spaces, others with '|', and the expected file holds
    // each as written.
    const core::PIDformState &p = s.PIDform;
    const core::FacsetformState &f = s.facsetform;
    const core::CalibrateformState &c = s.calibrateform;
    // QString::number on a double uses the 'g' format with six significant digits, so 12 prints as
    // 12 and 1234567 as 1.23457e+06.
    const auto n = [](double v) { return QString::number(v); };
    const auto b = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
    // Joins the eight entries of an in- or out-time array with single spaces.
    const auto join = [](const std::array<QString, 8> &a) { return QStringList(a.begin(), a.end()).join(QLatin1Char(' ')); };
    // In the calibration group a flow preset of 0 is written as an empty string instead of 0.
    return {
        {"notreadylabel", m.text(QStringLiteral("notreadylabel"))},
        {"PID set shown", QStringList{p.TD_Binpumplabel, p.TD_S_Linpumplabel, p.TD_Burstinpumplabel, p.PfacInPumpLabel, p.IfacInPumpLabel,
                                  p.ColdcapInPumpLabel, p.AfterboostInPumpLabel}.join(QLatin1Char(' '))},
        {"PID sliders", QStringList{n(p.TB_Bslider.value), n(p.TB_S_Lslider.value), n(p.TB_Burstslider.value), n(p.Pfacslider.value),
                                    n(p.Ifacslider.value), n(p.Coldcapslider.value), n(p.afterboostslider.value)}.join(QLatin1Char(' '))},
        {"injector sliders", QStringList{n(p.injInfluenceSlider.value), n(p.inflsingledoseslider.value), n(p.Sens1boostminslider.value),
                                         p.InjecInfluencelabel, p.inflsingledoselabel, p.sens1boostminlabel}.join(QLatin1Char(' '))},
        {"singlelabel", p.singlelabel},
        {"dosing", QStringList{n(p.dosingspeedcombox), b(p.primecheck), b(p.extBlockingenabledCheck), p.primevolbox, p.baselevelSbox,
                               p.blocklevelbox}.join(QLatin1Char(' '))},
        {"flow wanted", QStringList{p.PIDFlltotlabel, p.PIDFlgewlabel, p.pidflmbarlabel, p.InjFlwantbox}.join(QLatin1Char('|'))},
        {"PID terms", QStringList{p.PID_Plabel, p.PID_Ilabel, p.PID_Dlabel, p.PIDtotallabel, p.PIDflerbijlabel, n(p.PIDteller)}.join(QLatin1Char(' '))},
        {"boosts", QStringList{p.InjBoostErbijlabel, p.PIDverhooglabel, p.Groflabel, n(s.live.heatregulation), s.live.boostcounts.toString()}.join(QLatin1Char(' '))},
        {"PIDnotreadylabel", p.PIDnotreadylabel},
        {"zero flow", QStringList{p.PIDflwanSaveLbox, f.zeroflowlabel, p.dosingblockedlabel, n(p.AutoDoseMode)}.join(QLatin1Char(' '))},
        {"injector sensor", QStringList{p.sens1hoogenlaagcountlabel, p.sens1mshoogenlaagcountlabel, f.mslabel, p.sens1busylabel,
                                        p.BoostminTallabel, p.DosenTellerlabel, p.speedlabelbox}.join(QLatin1Char('|'))},
        {"dose volumes", QStringList{p.erbijlabel, p.daalerbijlabel, p.volumeMoetlabel, p.volumeCountlabel, p.volcountdisplaylabel,
                                     p.Begindruklabel, p.BoostMinAftellabel, p.VolumeNaStoplabel, p.RunPressNiveaulabel}.join(QLatin1Char('|'))},
        {"injector timing", QStringList{f.onseclabel, f.offminlabel, f.bverschillabel2, f.Offseclabel, p.DrukNU_1label, p.DezeDrukbox,
                                        f.OnMinlabel}.join(QLatin1Char('|'))},
        {"flush, countdown, flags, phase", QStringList{n(s.frmPump.FlushMinutes), n(s.live.autoheightcountdown), n(s.live.injectorflags),
                                                       s.scheduler.mid29mslabel, n(s.live.bulkreadmarker)}.join(QLatin1Char(' '))},
        {"dewar and nozzle", QStringList{f.dewaremptyboxR, f.dewaremptyboxS, f.NozzEmptybox, f.dewarmidboxR, f.dewarmidboxS, f.Nozzmidbox,
                                         f.dewarfullboxR, f.dewarfullboxS, f.NozzFullbox}.join(QLatin1Char(' '))},
        {"now", QStringList{f.singlcorrbox, f.singlcalnow, f.autocalnow, f.nozzfactornow, s.endtestform.nowlabel}.join(QLatin1Char('|'))},
        {"nozzle", QStringList{f.nozzCalbox, f.multiheadbox, f.feedingheihtCorrbox, n(s.live.feedingheightcorr)}.join(QLatin1Char('|'))},
        {"factory", QStringList{f.heatlabel, f.valvelabel, f.ZflowStartlabel, f.frozenseclabel, f.gasheaterbox, f.valve12vcheckcaption,
                                b(f.valve12vcheckvisible)}.join(QLatin1Char('|'))},
        {"strip chart", QStringList{f.fineheatcounter.toString(), f.PressFraction.toString(), n(f.PresWWnu), n(f.rawpress)}.join(QLatin1Char(' '))},
        {"in times", join(f.Ibox)},
        {"out times", join(f.Outbox)},
        {"present times", f.Intijdbox + QLatin1Char(' ') + f.outtijdbox},
        {"calibration", QStringList{c.flowpresetslider.value == 0 ? QString() : n(c.flowpresetslider.value), c.cooldownlabel,
                                    n(c.cooldownslider.value), b(c.CheckM20on), b(c.CheckM20off), b(c.autoflowcheck)}.join(QLatin1Char(' '))},
        {"dewar", QStringList{n(s.live.pumpdewarliters), n(s.live.ram7bvalue)}.join(QLatin1Char(' '))},
    };
}

// The reads of the PID window's per-tick poll in working mode 22 and of the factory window.
const char *const PIDReads[] = {"rm 280 7", "rm 0e2 3", "rm 22a 6", "rm 220 7", "rm 7a 3", "rm 2ac 3", "rm 2a5 1", "rm 296 2",
                                "rm 32d 3", "rm 2c3 10", "rm 2e0 10", "rm 360 9", "rm 104 4"};
// Both lists are sent together in one readall by the injector test below, so the monitor has
// decoded each reply before that test counts down.
const char *const FactoryReads[] = {"rm 92 2", "rm 21a 2", "rm 38b 2", "rm 420 2", "rm 433 4", "rm 43d 1", "rm 473 2", "rm 720 10",
                                    "rm 730 10", "rm 740 8", "rm 31a 5", "rm 760 2"};

TEST_F(DecoderGolden, TheInjectorPumpCountsTheAutoHeightDownAndShowsItsRegulation)
{
    // Model 'G' in working mode 22; the two asserts confirm the pump was taken as that kind and
    // mode.
    start(QStringLiteral("R62"), 'G', {}, 22);
    ASSERT_TRUE(run->state().frmPump.ISM26);
    ASSERT_EQ(run->state().frmPump.PUMPINGMOODE, 22);
    settle();   // the on-time poll's first follow-up before the monitor's own writes
    // PID reads first, then factory reads, all sent by the second client in one readall.
    QStringList reads;
    for (const char *read : PIDReads)
        reads << QLatin1String(read);
    for (const char *read : FactoryReads)
        reads << QLatin1String(read);
    readall(reads);

    // The pump's countdown byte, one byte at 0x32f and 0x707, counted down by the monitor's
    // writes: first through "rm 32d 3", then through the bulk block.
    const auto countdownbyte = [&] { return quint8(run->pump().ram(0x32f, 1).at(0)); };
    // Two rounds: the countdown is first driven by "rm 32d 3", then by the bulk block read.
    for (const char *read : {"rm 32d 3", "rm 700 b"}) {
        SCOPED_TRACE(read);
        // Setting 0x707 to 255 must show up at 0x32f, the same byte as the comment above has it;
        // the assert checks this before counting.
        run->pump().setRam(0x707, QByteArray(1, char(255)));
        ASSERT_EQ(countdownbyte(), 255);
        // At most eight reads, and each must change the byte. Expected path: 255, 254, 253, 252,
        // 251, 250, then 0, which is six steps.
        for (int step = 0; step < 8 && countdownbyte() != 0; ++step) {
            const quint8 before = countdownbyte();
            readback(QLatin1String(read));
            ASSERT_TRUE(run->waitfor([&] { return countdownbyte() != before; }, Deadline)) << int(before);
        }
        // Both addresses must reach 0.
        EXPECT_EQ(countdownbyte(), 0);
        EXPECT_EQ(quint8(run->pump().ram(0x707, 1).at(0)), 0);
        // One more read, so the monitor's state holds the final 0.
        readback(QLatin1String(read));
        EXPECT_EQ(run->state().live.autoheightcountdown, 0);
    }
    // Unlike the outcome's command list, these writes are not deduplicated, so their order and
    // repeats are checked.
    QStringList steps;
    for (const QString &w : run->traffic.writes) {
        if (w.startsWith(QLatin1String("wm 32f ")))
            steps << w;
    }
    const QStringList once{"wm 32f fe", "wm 32f fd", "wm 32f fc", "wm 32f fb", "wm 32f fa", "wm 32f 0"};
    // The same six steps, once per round.
    EXPECT_EQ(steps, once + once);
    // Each "wm 32f fd" must directly follow "rm c0 10" in the monitor's writes. value(i - 1) gives
    // an empty string when i is 0, so a write at the very start fails the check.
    for (qsizetype i = run->traffic.writes.indexOf(QStringLiteral("wm 32f fd")); i >= 0;
         i = run->traffic.writes.indexOf(QStringLiteral("wm 32f fd"), i + 1))
        EXPECT_EQ(run->traffic.writes.value(i - 1), QStringLiteral("rm c0 10"));
    // Counted on the pump's line: two copies of each write per round, two rounds.
    for (const QString &w : once)
        EXPECT_EQ(count(w), 4) << w.toStdString() << ": each write twice on the line, in both rounds";

    // The injector's fog flag raises its alarm on the main window.
    panel::PanelModel &m = run->window()->panelmodel();
    // Setting the fog byte to 1 and reading the block must bring the alarm text and make the alarm
    // box visible.
    run->pump().setRam(0x708, QByteArray(1, 0x01));
    readback(QStringLiteral("rm 700 b"));
    EXPECT_TRUE(m.text(QStringLiteral("txtAlarm")).contains(QStringLiteral("'High fog level under injector'")))
        << m.text(QStringLiteral("txtAlarm")).toStdString();
    EXPECT_TRUE(m.visible(QStringLiteral("txtAlarm")));
    // The byte is cleared and read again, so the later steps and the expected file start without
    // this alarm.
    run->pump().setRam(0x708, QByteArray(1, 0));
    readback(QStringLiteral("rm 700 b"));

    // Heat regulation: fine or rough while pumping, hidden in standby.
    const QString label = QStringLiteral("regulationlabel2");
    // The waits on pumpingflag make sure the monitor has seen the pump state before the regulation
    // byte is read.
    run->pump().setPumpOn(true);
    ASSERT_TRUE(run->waitfor([&] { return run->state().live.pumpingflag == 1; }, Deadline));
    // 0, 1, then 0 again checks the change in both directions.
    for (const auto &[byte, text] : {std::pair{0, " fine"}, std::pair{1, " rough"}, std::pair{0, " fine"}}) {
        run->pump().setRam(0x286, QByteArray(1, char(byte)));
        readback(QStringLiteral("rm 280 7"));
        EXPECT_TRUE(m.visible(label));
        EXPECT_EQ(m.text(label), QLatin1String(text));
    }
    run->pump().setPumpOn(false);
    ASSERT_TRUE(run->waitfor([&] { return run->state().live.pumpingflag == 0; }, Deadline));
    // With the pump off, both regulation labels are hidden and the state keeps 101.
    readback(QStringLiteral("rm 280 7"));
    EXPECT_FALSE(m.visible(label));
    EXPECT_FALSE(m.visible(QStringLiteral("regulationlabel1")));
    EXPECT_EQ(run->state().live.heatregulation, 101);

    // The decoder error log is printed if any reply failed to decode.
    EXPECT_EQ(run->state().frmPump.decodererrorcount, 0) << run->state().frmPump.decodererrorlog.toStdString();
    // The windows' values go into the expected file's [windows] section.
    compare(QStringLiteral("m26-mode22"), [&] { return windowvalues(run->state(), m); });
}

// Every entry of the chain decodes the simulated pump's replies while its values run: the
// second client sends each fixed read and each tool's command, the monitor's tools set to them.
TEST_F(DecoderGolden, EveryEntryDecodesTheLiveInjectorPump)
{
    // Bulk read enabled before start, mode 22, and live values, so replies change while the test
    // runs.
    start(QStringLiteral("R62"), 'G', [](sim::PumpSim &pump) { pump.setBulkRead(true); }, 22, true);
    core::SharedState &s = run->state();
    // These tool commands are what the chain's tool entries return from toolcommand(), as the
    // comment above has it.
    s.tools.piddumpcommand = QStringLiteral("rm 45f 10");
    s.tools.ramromcommand = QStringLiteral("rm 1df 1");
    s.facsetform.Zend2string = QStringLiteral("rm 360 2");
    // PingTime is set to now by the platform clock before the chain runs.
    s.facsetform.PingTime = platform::clock().secondsSinceMidnight();
    QStringList decoded;
    // The previous decoder is copied out first, so the wrapper calls it instead of itself.
    const auto decoder = s.hooks.GetData;
    // Records each command decoded as prcOther, then passes all arguments on unchanged.
    s.hooks.GetData = [&](qint32 &kind, QString &command, QString &buffer) {
        if (kind == prcOther)
            decoded << command;
        decoder(kind, command, buffer);
    };
    QStringList reads;
    // Each chain entry gives its fixed command, or its tool's command when it has none.
    for (const replydecoder::ChainEntry &e : replydecoder::parameterchain())
        reads << (e.command ? QString::fromLatin1(e.command) : e.toolcommand());
    // The whole list is sent twice, so every entry must be decoded at least twice.
    readall(reads + reads);
    for (const QString &read : reads)
        EXPECT_GE(decoded.count(read), 2) << read.toStdString();
    EXPECT_EQ(s.frmPump.decodererrorcount, 0) << s.frmPump.decodererrorlog.toStdString();
    EXPECT_EQ(s.live.bulkreadmarker, 199);
    EXPECT_FALSE(s.facsetform.pingbox.isEmpty());
    // The data box must hold the hex of the byte read by the RAM/ROM tool command; for example
    // 0x2a becomes "2a".
    EXPECT_EQ(s.facsetform.databox, QString::fromLatin1(run->pump().ram(0x1df, 1).toHex()));
}

} // namespace
