// The one-click factory setup in the whole monitor, against the real driver on a private bus and
// the simulated pump standing still: for every model the lines the pump receives and the memory
// it holds when the reset command arrives are those of the model's golden file (written by hand
// from the recipes and the handlers they replay), with the recipe's pauses between the lines as
// the pump sees them, then the pump is reset and the monitor reloads.
#include "factorysetup.h"
#include "recipes.h"

#include "calibrateform.h"
#include "calibrationwindows.h"
#include "factorywindows.h"
#include "pidregistration.h"
#include "servicewindows.h"

#include "monitoronpump.h"
#include "monitorstart.h"

#include "frmpump.h"

#include "sharedstate.h"

#include "pumpmodel.h"
#include "pumpsim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QPushButton>
#include <QTextStream>
#include <gtest/gtest.h>

#include <optional>

namespace {

using decodertest::MonitorOnPump;

constexpr int Deadline = 90000;

struct Model {
    const char *name;
    char code;
    int mode;
};

const Model Models[] = {
    {"M20", '1', 2}, {"M21", '2', 2}, {"M22", '3', 2}, {"M23", '4', 2}, {"M24", '5', 2},
    {"M25", '6', 2}, {"M26", 'G', 22}, {"L30", 'H', 2}, {"L31", 'J', 2}, {"M27", 'I', 2},
};

// A golden file: the lines with their steps, and the bytes they leave.
struct Golden {
    QStringList steps, lines;
    // Pauses in ms before a line (by its index; lines.size(): before the reset command).
    QMap<qsizetype, int> pauses;
    QMap<int, quint8> ee, ram;
    QString error;

    // The lines as the pump receives them: every write twice in a row.
    QStringList wire() const
    {
        QStringList out;
        for (const QString &l : lines) {
            out << l;
            if (l.startsWith(QLatin1String("we ")) || l.startsWith(QLatin1String("wm ")))
                out << l;
        }
        return out;
    }
    // Without the lines of one step.
    Golden without(const QString &step) const
    {
        Golden g = *this;
        g.steps.clear();
        g.lines.clear();
        g.pauses.clear();
        for (qsizetype i = 0; i <= steps.size(); ++i) {
            // A pause before a line left out stands before the next line kept.
            if (pauses.contains(i))
                g.pauses[g.lines.size()] += pauses.value(i);
            if (i < steps.size() && steps.at(i) != step) {
                g.steps << steps.at(i);
                g.lines << lines.at(i);
            }
        }
        return g;
    }
};

Golden readgolden(const QString &model)
{
    Golden g;
    QFile f(QStringLiteral(FACTORY_GOLDEN_DIR "/") + model + QStringLiteral(".golden"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        g.error = f.fileName() + QStringLiteral(": ") + f.errorString();
        return g;
    }
    QTextStream in(&f);
    enum { None, Lines, Memory } section = None;
    while (!in.atEnd()) {
        const QString l = in.readLine();
        if (l.isEmpty() || l.startsWith(QLatin1Char('#')))
            continue;
        if (l == QLatin1String("== lines")) {
            section = Lines;
        } else if (l == QLatin1String("== memory")) {
            section = Memory;
        } else if (section == Lines && l.startsWith(QLatin1String("~ "))) {
            bool ok = false;
            const int ms = l.mid(2).toInt(&ok);
            if (!ok) {
                g.error = QStringLiteral("bad pause line: ") + l;
                return g;
            }
            g.pauses[g.lines.size()] += ms;
        } else if (section == Lines) {
            const qsizetype colon = l.lastIndexOf(QLatin1String(": "));
            g.steps << l.left(colon);
            g.lines << l.mid(colon + 2);
        } else if (section == Memory) {
            const QStringList p = l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool a = false, v = false;
            const int address = p.value(1).toInt(&a, 16);
            const int value = p.value(2).toInt(&v, 16);
            if (!a || !v || (p.at(0) != QLatin1String("ee") && p.at(0) != QLatin1String("ram"))) {
                g.error = QStringLiteral("bad memory line: ") + l;
                return g;
            }
            (p.at(0) == QLatin1String("ee") ? g.ee : g.ram)[address] = quint8(value);
        }
    }
    return g;
}

QString differences(const QByteArray &got, const QByteArray &want, const char *what)
{
    QStringList out;
    for (qsizetype i = 0; i < qMin(got.size(), want.size()); ++i) {
        if (got.at(i) != want.at(i))
            out << QStringLiteral("%1 %2: %3, expected %4")
                       .arg(QLatin1String(what))
                       .arg(i, 0, 16)
                       .arg(quint8(got.at(i)), 2, 16, QLatin1Char('0'))
                       .arg(quint8(want.at(i)), 2, 16, QLatin1Char('0'));
    }
    if (got.size() != want.size())
        out << QStringLiteral("%1 size %2, expected %3").arg(QLatin1String(what)).arg(got.size()).arg(want.size());
    return out.join(QLatin1Char('\n'));
}

class FactorySetupOnPump : public ::testing::Test {
protected:
    struct Start {
        int pressure = 30;        // the pump's own pressure count
        bool argon = false;       // the pump pumps argon
        bool backup = true;       // a calibration backup lies in the firmware folder
    };

    // The pump's thread notes the time of every line it receives: the pump ends before that list.
    ~FactorySetupOnPump() override { run.reset(); }

    void start(const Model &m, const Start &how)
    {
        clock.start();
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.lineTiming = false;
        options.liveValues = false;
        options.changes.model = m.code;
        options.changes.mode = m.mode;
        options.changes.firmware = QStringLiteral("8.63");
        profileoptions = options;
        run = std::make_unique<MonitorOnPump>(options);
        run->windows = [](core::WindowRegistry &forms) {
            factory::registerFactoryWindows(forms);
            pid::registerPidWindows(forms);
            calibration::registerCalibrationWindows(forms);
            calibration::registerServiceWindows(forms);
        };
        const auto prepared = [&](sim::PumpSim &p) {
            prepare(p, m, how);
            QObject::connect(&p, &sim::PumpSim::lineReceived, &p, [this](const QString &) {
                const QMutexLocker lock(&mutex);
                arrivals << clock.elapsed();
            }, Qt::DirectConnection);
        };
        testsupport::startmonitor({.load = [&](QString *why) { return run->start(why, prepared); },
                                   .log = [this] { return run->fetchlog(); },
                                   .dialogs = &run->dialogs});
        run->traffic.onwrite = [this](const QString &line) { handed << qMakePair(clock.elapsed(), line); };
        c = run->state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
        ASSERT_TRUE(c);
        // Whoever runs the setup has passed the gate with the user password.
        run->state().password.userpassword = QStringLiteral("abcd");
        if (how.backup) {
            QFile f(factory::calibrationbackup());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.fileName().toStdString();
            f.write("backup\r\n");
        }
    }

    // The pump as each golden file states it.
    static void prepare(sim::PumpSim &p, const Model &m, const Start &how)
    {
        const auto byte = [](int v) { return QByteArray(1, char(v)); };
        p.setRam(0xa2, byte(50));
        p.setRam(0x306, byte(50));
        p.setEeprom(0x116, byte(50));
        p.setRam(0x88, QByteArray("\0\0", 2));
        p.setRam(0x88, byte(how.pressure));
        p.setRam(0x11f, byte(2));
        p.setRam(0x12e, QByteArray("\x02\x00", 2));
        p.setEeprom(0xa6, QByteArray("\x02\x00", 2));
        p.setRam(0xcc, QByteArray("\x23\x00", 2));
        p.setEeprom(0x1e, QByteArray("\x23\x00", 2));
        p.setRam(0x295, byte(15));
        p.setRam(0x445, byte(0));
        p.setEeprom(0x165, byte(0));
        p.setRam(0x218, byte(1));
        p.setEeprom(0x7d, byte(1));
        if (QByteArray(m.name) == "M23") {
            p.setRam(0x318, byte(1));
            p.setEeprom(0x128, byte(1));
        }
        p.setRam(0x129, byte(how.argon ? 1 : 0));
        p.setEeprom(0xa1, byte(how.argon ? 1 : 0));
    }

    // Clicks the setup and waits for the reload after the pump's reset.
    void runsetup(bool byhandler)
    {
        sim::PumpSim &p = run->pump();
        ram0 = p.ram(0, sim::PumpModel::RamSize);
        ee0 = p.eeprom(0, sim::PumpModel::EepromSize);
        first = p.receivedLines().size();
        handed.clear();
        run->dialogs.clear();
        run->traffic.deferred.clear();
        run->state().password.passwordaction = 0;
        if (byhandler)
            c->CalM00button_Click();
        else
            c->CalM00button->click();
        ASSERT_TRUE(run->waitfor([&] { return p.receivedLines().mid(first).contains(QStringLiteral("wm 6c 0")); },
                                 Deadline));
        ASSERT_TRUE(run->waitfor(
            [&] {
                const core::SharedState &s = run->state();
                return s.link.deferredaction == 0 && s.link.pumpinitialised && c && c->CalM00button->isEnabled();
            },
            Deadline));
    }

    // The lines from the click to the reset command.
    QStringList setuplines()
    {
        const QStringList all = run->pump().receivedLines().mid(first);
        return all.mid(0, all.indexOf(QStringLiteral("wm 6c 0")));
    }

    // The lines and memory of a golden file. The procedure's lines come as one run; before them
    // only the driver's polls (up to the drain), after them only the reads of the monitor's
    // periodic work, back for the second before the reset. Inside the run the reply decoder's
    // round robin may add one of its own reads after each reply to the timer read "rm 9b 2".
    void expectgolden(const Golden &g)
    {
        ASSERT_TRUE(g.error.isEmpty()) << g.error.toStdString();
        const QStringList got = setuplines();
        const QStringList want = g.wire();
        static const QStringList roundrobin{"rm 293 3", "rm 21d 1", "rm 129 1", "rm 473 2",
                                            "rm 318 1", "rm a2 1",  "rm 251 1", "rm 445 1"};
        const qsizetype timerreads = want.count(QStringLiteral("rm 9b 2"));
        // The run's first and last received line, and the round-robin reads inside it.
        QList<qsizetype> receivedat;   // where each wanted line was received
        const auto align = [&](qsizetype from, qsizetype *end, QStringList *extra) {
            qsizetype j = 0;
            qsizetype i = from;
            receivedat.clear();
            for (; i < got.size() && j < want.size(); ++i) {
                if (got.at(i) == want.at(j)) {
                    receivedat << i;
                    ++j;
                } else if (got.at(i) == QLatin1String("re 80 8")) {
                    // The driver reads the pump's identity right before each write.
                } else if (roundrobin.contains(got.at(i)) && extra->size() < timerreads * 2)
                    *extra << got.at(i);
                else
                    return false;
            }
            *end = i;
            return j == want.size();
        };
        qsizetype at = -1, end = -1;
        QStringList extra;
        for (qsizetype i = 0; at < 0 && i < got.size(); ++i) {
            extra.clear();
            if (!want.isEmpty() && got.at(i) == want.first() && align(i, &end, &extra))
                at = i;
        }
        ASSERT_GE(at, 0) << "expected:\n" << want.join(QLatin1Char('\n')).toStdString() << "\nreceived:\n"
                         << got.join(QLatin1Char('\n')).toStdString();
        QStringList outside = got.mid(0, at);
        outside << got.mid(end);
        for (const QString &l : outside)
            EXPECT_FALSE(l.startsWith(QLatin1String("we ")) || l.startsWith(QLatin1String("wm "))) << l.toStdString();
        extraReads = extra;
        expectpauses(g, receivedat, got.size());

        QByteArray ram, ee;
        ASSERT_TRUE(run->pump().memoryAtReset(&ram, &ee));
        // EEPROM: the start with the golden bytes.
        QByteArray wantee = ee0;
        for (auto it = g.ee.cbegin(); it != g.ee.cend(); ++it)
            wantee[it.key()] = char(it.value());
        const QString eediff = differences(ee, wantee, "ee");
        EXPECT_TRUE(eediff.isEmpty()) << eediff.toStdString();
        // RAM: the golden bytes; elsewhere the start, or what the pump itself derives, as a twin
        // pump does from the same lines.
        sim::PumpProfile profile;
        QString error;
        ASSERT_TRUE(sim::makeProfile(profileoptions.profile, profileoptions.changes, &profile, &error));
        sim::PumpModel twin(profile);
        twin.setRam(0, ram0);
        twin.setEeprom(0, ee0);
        const QByteArray loaded = twin.ram(0, sim::PumpModel::RamSize);
        for (const QString &l : want)
            twin.execute(l.toLatin1());
        const QByteArray derived = twin.ram(0, sim::PumpModel::RamSize);
        QByteArray wantram = ram0;
        for (qsizetype i = 0; i < wantram.size(); ++i) {
            if (derived.at(i) != loaded.at(i))
                wantram[i] = derived.at(i);
        }
        for (auto it = g.ram.cbegin(); it != g.ram.cend(); ++it) {
            EXPECT_EQ(quint8(derived.at(it.key())), it.value()) << "golden ram " << std::hex << it.key();
            wantram[it.key()] = char(it.value());
        }
        const QString ramdiff = differences(ram, wantram, "ram");
        EXPECT_TRUE(ramdiff.isEmpty()) << ramdiff.toStdString();
    }

    // The pauses of a golden file. A line after a pause (its first copy) reaches the pump at
    // least that long after the monitor handed the line before the pause to the driver.
    // received: where each wanted line came in (in the lines since the click); reset: where the
    // reset command did.
    void expectpauses(const Golden &g, const QList<qsizetype> &received, qsizetype reset)
    {
        static const QStringList roundrobin{"rm 293 3", "rm 21d 1", "rm 129 1", "rm 473 2",
                                            "rm 318 1", "rm a2 1",  "rm 251 1", "rm 445 1"};
        const auto write = [](const QString &l) { return l.startsWith(QLatin1String("we ")) || l.startsWith(QLatin1String("wm ")); };
        // The index in the wanted (wire) lines of golden line k.
        const auto wireindex = [&](qsizetype k) {
            qsizetype w = 0;
            for (qsizetype i = 0; i < k; ++i)
                w += write(g.lines.at(i)) ? 2 : 1;
            return w;
        };
        // When the monitor handed golden line k to the driver: the same occurrence of its text.
        const auto handedat = [&](qsizetype k) -> std::optional<qint64> {
            const qsizetype n = g.lines.mid(0, k).count(g.lines.at(k));
            qsizetype seen = 0;
            for (const auto &[t, l] : handed) {
                if (l == g.lines.at(k) && seen++ == n)
                    return t;
            }
            return std::nullopt;
        };
        QList<qint64> times;
        {
            const QMutexLocker lock(&mutex);
            times = arrivals;
        }
        for (auto it = g.pauses.cbegin(); it != g.pauses.cend(); ++it) {
            const qsizetype k = it.key();
            // The line before the pause: the last one the monitor handed over itself (not the
            // driver's own lines of its timer and height members) whose text only the procedure
            // sends.
            qsizetype before = k - 1;
            std::optional<qint64> from;
            for (; before >= 0 && !from; --before) {
                if (!roundrobin.contains(g.lines.at(before)))
                    from = handedat(before);
            }
            if (!from)
                continue;
            ++before;
            const qsizetype index = k < g.lines.size() ? received.value(wireindex(k), -1) : reset;
            ASSERT_GE(index, 0);
            ASSERT_LT(first + index, times.size());
            const QString after = k < g.lines.size() ? g.lines.at(k) : QStringLiteral("wm 6c 0");
            EXPECT_GE(times.at(first + index) - *from, it.value())
                << after.toStdString() << " after " << g.lines.at(before).toStdString();
        }
    }

    // The deferred requests: the drain, isuitsubs at the timer's 200 ms, the reset, and the
    // reload's wait of 4 s.
    void expectdeferred()
    {
        const auto &d = run->traffic.deferred;
        ASSERT_FALSE(d.isEmpty());
        EXPECT_EQ(d.first().first, QStringLiteral("SetInalleenReceivePolls"));
        qsizetype reset = -1;
        for (qsizetype i = 0; i < d.size(); ++i) {
            if (d.at(i).first == QLatin1String("DoPumpReset")) {
                reset = i;
                break;
            }
        }
        ASSERT_GT(reset, 1);
        for (qsizetype i = 1; i < reset; ++i) {
            EXPECT_EQ(d.at(i).first, QStringLiteral("isuitsubs"));
            EXPECT_GE(d.at(i).second - d.at(i - 1).second, 150) << "call " << i;
        }
        ASSERT_GT(d.size(), reset + 1);
        EXPECT_EQ(d.at(reset + 1).first, QStringLiteral("isuitsubs"));
        EXPECT_GE(d.at(reset + 1).second - d.at(reset).second, 3700);   // a coarse timer may fire 5 % early
    }

    QStringList prompts() const
    {
        QStringList out;
        for (const auto &box : run->dialogs.shown()) {
            if (box.kind == platform::QueuedDialogs::Shown::Input)
                out << box.text;
        }
        return out;
    }

    QElapsedTimer clock;
    QMutex mutex;
    QList<qint64> arrivals;   // when each line the pump received came in (ms since the start)
    QList<QPair<qint64, QString>> handed;   // each line the monitor handed the driver since the click
    sim::PumpSim::Options profileoptions;
    std::unique_ptr<MonitorOnPump> run;
    QPointer<calibration::calibrateform> c;
    QByteArray ram0, ee0;
    QStringList extraReads;   // the round robin's reads inside the setup's lines
    qsizetype first = 0;
};

class EveryModel : public FactorySetupOnPump, public ::testing::WithParamInterface<Model> {};

TEST_P(EveryModel, TheSetupSendsTheGoldenLinesLeavesTheGoldenMemoryAndReloads)
{
    const Model m = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(m, {}));
    const bool hidden = QByteArray(m.name) == "M27";
    EXPECT_EQ(c->CalM00button->isHidden(), hidden);
    ASSERT_NO_FATAL_FAILURE(runsetup(hidden));
    expectgolden(readgolden(QString::fromLatin1(m.name)));
    expectdeferred();
    // The main window's timer writers ran without the password gate.
    EXPECT_EQ(run->state().password.passwordaction, 0);
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(run->dialogs.shownTexts().isEmpty()) << run->dialogs.shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFile::exists(factory::calibrationbackup()));
    const core::SharedState &s = run->state();
    EXPECT_TRUE(s.scheduler.maintickon);
    EXPECT_FALSE(s.link.blocktickevent);
    EXPECT_FALSE(s.replies.factsetuprunning);
}

INSTANTIATE_TEST_SUITE_P(Models, EveryModel, ::testing::ValuesIn(Models),
                         [](const ::testing::TestParamInfo<Model> &info) { return std::string(info.param.name); });

TEST_F(FactorySetupOnPump, APressureOutOfRangeIsRefusedAndTheRestGoesOnWithoutABackup)
{
    ASSERT_NO_FATAL_FAILURE(start(Models[1], {.pressure = 3, .argon = false, .backup = false}));
    ASSERT_NO_FATAL_FAILURE(runsetup(false));
    const QString step = QStringLiteral("pressure zero");
    Golden g = readgolden(QStringLiteral("M21")).without(step);
    for (const int a : {0x1c, 0x1d})
        g.ee.remove(a);
    for (const int a : {0xc8, 0xc9})
        g.ram.remove(a);
    expectgolden(g);
    EXPECT_EQ(run->dialogs.shownTexts(), QStringList{QStringLiteral("wrong value")});
}

TEST_F(FactorySetupOnPump, AnArgonPumpGetsItsLiquidWrittenOnceAsWhenTheBoxWasUnticked)
{
    ASSERT_NO_FATAL_FAILURE(start(Models[7], {.pressure = 30, .argon = true, .backup = true}));
    ASSERT_TRUE(run->state().facsetform.argonpumpcheck);
    ASSERT_NO_FATAL_FAILURE(runsetup(false));
    expectgolden(readgolden(QStringLiteral("L30")));
}

} // namespace
