// The monitor against the real driver and the simulated pump: whole runs whose start-up log,
// own command lines and final texts are compared with reviewed expected files in golden/.
// BREVOK_GOLDEN_UPDATE=1 writes the files anew instead (review every change before keeping it).

#include "monitoronpump.h"

#include "frmpump.h"
#include "panelmodel.h"

#include "sharedstate.h"

#include "hadrelclient.h"

#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using decodertest::MonitorOnPump;

constexpr int Deadline = 15000;

// The panel's texts and the state a run ends with.
const char *const PanelTexts[] = {
    "serialnumberlabel", "PumpInfoBox", "PumpStatus", "PumpMode", "sfversielabel", "MainSensTypelabel",
    "ExtraSensTypelabel", "txtSens1", "txtSens2", "txtTemp", "txtFlowP", "txtPress", "txtHeater", "tempfloatlabel",
    "flpercentlabel", "afvoerlengtelabel", "dewarlabel", "feedingheightlabel", "longpumpbox", "longpumplabel",
    "repeattimebox", "txtTimPre", "txtTimCur", "lblTimer1", "txtAlarm", "txtWarning(1)",
};

class DecoderGolden : public ::testing::Test {
protected:
    void start(const QString &profile, char model = 0, const std::function<void(sim::PumpSim &)> &prepare = {})
    {
        sim::PumpSim::Options options;
        options.profile = profile;
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = model;
        options.changes.firmware = QStringLiteral("8.63");
        run = std::make_unique<MonitorOnPump>(options);
        QString error;
        ASSERT_TRUE(run->start(&error, prepare)) << error.toStdString();
        ASSERT_TRUE(run->state().link.pumpinitialised) << run->fetchlog().toStdString();
        ASSERT_TRUE(run->state().refresh.refreshenabled);
        startedat = run->pump().receivedLines().size();
    }

    QStringList lines() { return run->pump().receivedLines(); }
    // Lines the pump received since the start-up ended.
    QStringList since() { return lines().mid(startedat); }
    qsizetype count(const QString &line) { return lines().count(line); }
    // Waits until the pump has received a line n times in all.
    bool received(const QString &line, qsizetype n = 1)
    {
        return run->waitfor([&] { return count(line) >= n; }, Deadline);
    }
    // Waits for the reply to a read sent now by another client, and one driver poll after it.
    void readback(const QString &command)
    {
        if (!other) {
            other = std::make_unique<hadrel::Connector>(run->bus().connect(QStringLiteral("tester")));
            ASSERT_TRUE(other->tryCreate().ok());
        }
        const qsizetype polls = count(QStringLiteral("rm 115 b"));
        ASSERT_TRUE(other->kaliver()->tryPumpWrite(command).ok());
        ASSERT_TRUE(received(QStringLiteral("rm 115 b"), polls + 2));
    }

    QString caption() { return run->window()->windowTitle(); }

    // The start-up log; each stage's lines sorted, as the order in which values arrive within a
    // stage is the pump's and the driver's.
    QString startuplog()
    {
        QStringList log = run->fetchlog().remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
        for (const auto &[from, to] : {std::pair{"getting parameters ", "-----OK-------"}, std::pair{"-----OK-------", "     all OK...."}}) {
            const qsizetype a = log.indexOf(QLatin1String(from)), b = log.indexOf(QLatin1String(to));
            if (a >= 0 && b > a)
                std::sort(log.begin() + a + 1, log.begin() + b);
        }
        return log.join(QLatin1Char('\n'));
    }

    // The run as its expected file has it.
    QString outcome()
    {
        QString out = QStringLiteral("[start-up log]\n") + startuplog() + QStringLiteral("\n[commands]\n");
        QStringList first;
        for (const QString &w : run->traffic.writes) {
            if (!first.contains(w))
                first << w;
        }
        out += first.join(QLatin1Char('\n')) + QStringLiteral("\n[texts]\ncaption=") + caption() + QLatin1Char('\n');
        panel::PanelModel &m = run->window()->panelmodel();
        for (const char *name : PanelTexts)
            out += QLatin1String(name) + QLatin1Char('=') + m.text(QLatin1String(name)).replace(QStringLiteral("\r\n"), QStringLiteral("\\n")) + QLatin1Char('\n');
        const core::SharedState &s = run->state();
        const core::FrmPumpState &f = s.frmPump;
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
        return out;
    }

    // The first on-time poll's follow-up went out and a register poll came after it, so that
    // every run ends having seen the same kinds of replies.
    void settle()
    {
        ASSERT_TRUE(run->waitfor([&] { return since().contains(QStringLiteral("rm 214 6")); }, Deadline));
        const qsizetype polls = count(QStringLiteral("rm 115 b"));
        ASSERT_TRUE(received(QStringLiteral("rm 115 b"), polls + 2));
    }

    void compare(const QString &name)
    {
        settle();
        const QString path = QStringLiteral(GOLDEN_DIR "/") + name + QStringLiteral(".txt");
        const QString actual = outcome();
        if (qEnvironmentVariableIntValue("BREVOK_GOLDEN_UPDATE") == 1) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(actual.toUtf8());
            return;
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(actual, QString::fromUtf8(in.readAll()));
    }

    std::unique_ptr<MonitorOnPump> run;
    std::unique_ptr<hadrel::Connector> other;
    qsizetype startedat = 0;
};

TEST_F(DecoderGolden, R62PollsAfterEachOnTimeAndFollowsTheMedium)
{
    start(QStringLiteral("R62"));

    // Each on-time poll is followed by one "rm 214 6" before the next.
    ASSERT_TRUE(run->waitfor([&] { return since().count(QStringLiteral("rm 95 4")) >= 5; }, Deadline));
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
    EXPECT_EQ(between, QList<int>(between.size(), 1));

    // A medium code above 5: written back as its lowest bit, then the box writes RAM and EEPROM.
    run->pump().setRam(0x129, QByteArray(1, 7));
    readback(QStringLiteral("rm 129 1"));
    ASSERT_TRUE(received(QStringLiteral("we a1 1"), 2));
    EXPECT_TRUE(caption().startsWith(QStringLiteral("Brevok Monitor Program LAr control systems  ")));
    readback(QStringLiteral("rm 129 1"));
    EXPECT_EQ(count(QStringLiteral("wm 129 1")), 4);
    EXPECT_EQ(count(QStringLiteral("we a1 1")), 2);
    EXPECT_EQ(run->state().pump.mediumtype, 1);

    // 4 means nitrogen.
    run->pump().setRam(0x129, QByteArray(1, 4));
    readback(QStringLiteral("rm 129 1"));
    ASSERT_TRUE(received(QStringLiteral("we a1 0"), 2));
    readback(QStringLiteral("rm 129 1"));
    EXPECT_EQ(count(QStringLiteral("wm 129 0")), 2);
    EXPECT_EQ(count(QStringLiteral("we a1 0")), 2);
    EXPECT_TRUE(caption().startsWith(QStringLiteral("Brevok Monitor Program LN2 control systems  ")));
    compare(QStringLiteral("r62"));
}

TEST_F(DecoderGolden, AnUncalibratedPumpStillCompletesTheFetch)
{
    start(QStringLiteral("R62"), 0, [](sim::PumpSim &pump) {
        pump.setRam(0xa2, QByteArray(1, 0));
        pump.setRam(0x306, QByteArray(1, 0));
    });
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
    const qsizetype reads = count(QStringLiteral("rm 214 6"));
    ASSERT_TRUE(received(QStringLiteral("rm 214 6"), reads + 1));
    panel::PanelModel &m = run->window()->panelmodel();
    EXPECT_TRUE(run->waitfor([&] { return m.text(QStringLiteral("txtAlarm")).contains(QStringLiteral("'Injector is blocked (frozen?)'")); }, Deadline))
        << m.text(QStringLiteral("txtAlarm")).toStdString();
    EXPECT_EQ(run->state().sensordelayform.tijd192label, QStringLiteral("1"));
    compare(QStringLiteral("p42-alarm"));
}

TEST_F(DecoderGolden, AnM24ReadsItsTimersAfterTheSensorDelay)
{
    start(QStringLiteral("R62"), '5');
    ASSERT_TRUE(run->waitfor([&] {
        const QStringList l = since();
        const qsizetype delay = l.indexOf(QStringLiteral("rm 214 6"));
        return delay >= 0 && l.indexOf(QStringLiteral("rm 310 8"), delay) > delay;
    }, Deadline));
    readback(QStringLiteral("rm 95 4"));
    EXPECT_EQ(run->window()->panelmodel().text(QStringLiteral("repeattimebox")), QStringLiteral("12 - 00"));
    compare(QStringLiteral("m24"));
}

TEST_F(DecoderGolden, SwitchingThePumpFromAnotherClientIsNoError)
{
    start(QStringLiteral("R62"), '1');
    readback(QStringLiteral("pof"));
    readback(QStringLiteral("pon"));
    ASSERT_TRUE(received(QStringLiteral("pof")));
    ASSERT_TRUE(received(QStringLiteral("pon")));
    EXPECT_EQ(run->state().frmPump.decodererrorcount, 0);
    EXPECT_FALSE(run->state().forms.isVisible(QStringLiteral("Errorform")));
    compare(QStringLiteral("m20-pof-pon"));
}

} // namespace
