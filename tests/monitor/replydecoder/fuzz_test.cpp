// The decoder under seeded random replies: classes in and out of range, chain echoes and
// mutations of them, dumps of right and wrong length, data that is no dump, random driver
// images (numbers, texts, nothing, failing members) and random state (firmware, working mode,
// model, holds, flags, the tools' commands). After every reply nothing escaped and the state is
// in range; every entry of the parameter chain is reached.
//   BREVOK_FUZZ_SECONDS  how long (default 3), BREVOK_FUZZ_SEED  the seed (default fixed)

#include "decodertest.h"

#include "identity.h"
#include "parameterchain.h"

#include "sharedstate.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace {

class DecoderFuzz : public decodertest::DecoderTest {
protected:
    // The seed comes from `BREVOK_FUZZ_SEED` when it is set, so a failing run can be repeated
    // exactly.
    QRandomGenerator random{quint32(qEnvironmentVariableIsSet("BREVOK_FUZZ_SEED") ? qEnvironmentVariableIntValue("BREVOK_FUZZ_SEED") : 20261212)};

    int pick(int n) { return int(random.bounded(quint32(n))); }
    template <class T>
    T pick(std::initializer_list<T> options) { return *(options.begin() + pick(int(options.size()))); }
    bool chance(int percent) { return pick(100) < percent; }

    // Mixes boundary values (16-bit limits and beyond), small ranges, values around zero and full
    // 32-bit random numbers, so decoders meet both typical and overflowing input.
    qint32 number()
    {
        switch (pick(5)) {
        case 0: return pick({0, 1, -1, 255, 256, 32767, -32768, 40000, -40000, 65535});
        case 1: return pick(1024);
        case 2: return pick(256);
        case 3: return pick(600) - 300;
        default: return qint32(random.generate());
        }
    }
    // The driver's numbers may also be null variants, out-of-range texts, texts that are not
    // numbers, huge doubles or qint16s.
    QVariant value()
    {
        switch (pick(9)) {
        case 0: return QVariant();
        case 1: return pick({QStringLiteral("< -200"), QStringLiteral("> 125"), QStringLiteral("< -330"), QStringLiteral("> 250")});
        case 2: return QString::number(pick(400) - 200);
        case 3: return pick({QStringLiteral("abc"), QString(), QStringLiteral("1E05"), QStringLiteral("&H7F"), QStringLiteral(" 12 ")});
        case 4: return double(number()) / (1 + pick(100));
        case 5: return pick({1e300, -1e300, 1e9, 0.5, 2.5});
        case 6: return QVariant::fromValue<qint16>(qint16(number()));
        default: return number();
        }
    }
    QString text()
    {
        QString t;
        for (int i = 0, n = pick(30); i < n; ++i)
            t += QChar(pick({int(' '), int('0'), int('9'), int('A'), int('F'), int('G'), int('Z'), int('-'), int(':'), int('E')}) + (chance(50) ? 0 : pick(10)));
        return t;
    }
    // An identity string: mostly of the pump's layout with random codes and digits.
    QString identity()
    {
        if (chance(15))
            return text();
        const QString codes = QStringLiteral("123456789ABCDEFGHIJZ 0");
        QString s = codes.mid(pick(int(codes.size())), 1);
        for (int i = 0; i < 7; ++i)
            s += QLatin1Char(' ') + (chance(80) ? QStringLiteral("%1").arg(pick(256), 2, 16, QLatin1Char('0')).toUpper() : text().left(2));
        return chance(20) ? s.left(pick(int(s.size()) + 1)) : s;
    }

    void randomimage()
    {
        driver.presets.clear();
        driver.adc.clear();
        driver.registers.clear();
        driver.failing.clear();
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 6; ++col)
                driver.presets[{row, col}] = chance(80) ? QVariant(number() % 700) : value();
        for (int sensor = 0; sensor < 13; ++sensor)
            for (int unit = 1; unit <= 10; ++unit)
                driver.adc[{sensor, unit}] = value();
        for (int r = 0; r < 15; ++r)
            driver.registers[r] = chance(80) ? QVariant(number() % 300) : value();
        for (int t = 0; t < 4; ++t)
            driver.timers[t] = chance(80) ? QStringLiteral("%1 - %2:%3:%4").arg(pick(10)).arg(pick(24), 2, 10, QLatin1Char('0')).arg(pick(60), 2, 10, QLatin1Char('0')).arg(pick(60), 2, 10, QLatin1Char('0')) : text();
        for (int r = 0; r < 4; ++r)
            driver.rs232[r] = value();
        driver.ports[{ppB, pdIn}] = value();
        driver.ports[{ppC, pdOut}] = value();
        driver.serialnumber = identity();
        driver.info = text();
        driver.writeanswer = chance(95);
        // One image in twenty makes one driver member fail with a random error number.
        if (chance(5)) {
            driver.failing[pick({QStringLiteral("ADC"), QStringLiteral("Preset"), QStringLiteral("PumpRegister"), QStringLiteral("PumpSerialNumber"),
                                 QStringLiteral("RS232Get"), QStringLiteral("PumpTimer"), QStringLiteral("PumpWrite")})] = core::Error{pick(100), QStringLiteral("failed")};
        }
    }

    void randomstate()
    {
        core::SharedState &s = state();
        // The firmware versions include those just either side of the thresholds the decoder tests
        // (762/763, 852/853, 861/862/863).
        s.pump.firmwareversion = qint16(pick({0, 700, 762, 763, 800, 852, 853, 859, 860, 861, 862, 863, 999}));
        s.pump.firmwareversioncopy = s.pump.firmwareversion;
        s.pump.firmwareabove762 = s.pump.firmwareversion > 762;
        // Mostly a working mode from 0 to 25, sometimes 255, -1 or 30.
        s.frmPump.PUMPINGMOODE = qint16(chance(90) ? pick(26) : pick({255, -1, 30}));
        s.display.fahrenheit = chance(20);
        s.link.blockpumpcommands = chance(20);
        s.link.pingpending = chance(3);
        s.refresh.refreshenabled = chance(80);
        s.paths.argoneventsblocked = chance(20);
        for (int item : {1, 2, 3, 5, 7, 13, 14})
            s.refresh.refreshcounters[std::size_t(item)] = qint16(chance(70) ? 0 : pick({1, 5, 50}));
        s.tools.temppresetcountdown = qint16(chance(70) ? 0 : pick(20));
        s.tools.heightboxhold = qint16(pick(3));
        s.tools.lengthboxhold = qint16(pick(3));
        s.tools.pumpmodelboxedit = chance(10);
        s.calibrateform.pressensHcalibration = qint16(pick({0, 1, 50, 255}));
        s.live.pressensheightcal = qint16(pick({0, 50, 255}));
        s.live.dewarscale = pick({0.0, 1.0, 0.7});
        s.live.levelbasey = qint16(pick({0, 6600}));
        s.live.pumpingflag = qint16(pick(2));
        s.calibrateform.thumbwheelcombovisible = chance(50);
        s.tools.ramromcommand = pick({QStringLiteral("test"), QStringLiteral("rm 818 1"), QStringLiteral("re 1df 1"), QString(),
                                      QStringLiteral("rm 64"), QStringLiteral("rm 45f 1"), QStringLiteral("re 1df")});
        s.tools.piddumpcommand = pick({QString(), QStringLiteral("rm 45f 10"), QStringLiteral("rm 720 10")});
        s.facsetform.Zend2string = pick({QString(), QStringLiteral("rm 500 3"), QStringLiteral("rm 45f")});
        for (int item : {6, 8, 9, 10, 11, 12})
            s.refresh.refreshcounters[std::size_t(item)] = qint16(chance(70) ? 0 : pick({1, 5, 50}));
        s.facsetform.ramoption = chance(70);
        s.facsetform.eepromoption = chance(40);
        s.facsetform.PingTime = pick(86400);
        s.facsetform.EditIndex = qint16(pick(32));
        s.facsetform.offminlabel = pick({QString(), QStringLiteral("3"), QStringLiteral(">200"), text()});
        s.PIDform.BlockDosinglabel = pick({QString(), QStringLiteral("0"), QStringLiteral("3"), text()});
        s.PIDform.sens1busylabel = pick({QString(), QStringLiteral("91"), text()});
        s.PIDform.showvaluesbutton = chance(50);
        s.PIDform.dosingspeedcombox = qint16(pick(8) - 1);
        // A model as only an identity reply sets it.
        reply(prcPumpSerial, QStringLiteral("re 80 8"), QStringLiteral("43 13 05 01 23 17 02 03"));
    }

    QString command()
    {
        // A command prefix for each reply class, plus write echoes.
        static const QStringList classes = {"rm 36", "rm 30", "rm 38", "rm 32", "rm b0 10", "rm c0 10", "re 10 10", "re 20 8",
                                            "re 30 8", "rm 80 10", "rm 95 4", "rm 9b 2", "rm 9d 2", "re 50 2", "i", "re 80 8",
                                            "rm 110 2", "rm 112 2", "rm 114", "re 90 8", "rm 115 b", "rm 1f0 e",
                                            "pon", "pof", "wm 129 1", "we a1 0"};
        QString c;
        if (chance(70)) {
            const auto &chain = replydecoder::parameterchain();
            const replydecoder::ChainEntry &e = chain[std::size_t(pick(int(chain.size())))];
            // 70% of commands are chain echoes, a tool entry taking its current tool command.
            c = e.command ? QLatin1String(e.command) : e.toolcommand();
        } else {
            c = classes[pick(int(classes.size()))];
        }
        // One in six or seven commands is mutated: a trailing space, upper case, a removed
        // character or an inserted ASCII character.
        if (chance(15)) {
            switch (pick(4)) {
            case 0: c += QLatin1Char(' '); break;
            case 1: c = c.toUpper(); break;
            case 2: c.remove(pick(int(c.size()) + 1), 1); break;
            default: c.insert(pick(int(c.size()) + 1), QChar(pick(128))); break;
            }
        }
        return c;
    }

    // The bytes a read asks for (its count in hexadecimal, one without it).
    int count(const QString &c)
    {
        // For example "re 10 10" yields 16 bytes, while "rm 36" has no count and yields 1. Counts
        // are bounded to between 1 and 40.
        const QStringList parts = c.split(QLatin1Char(' '));
        if (parts.size() < 3)
            return 1;
        bool ok = false;
        const int n = parts[2].toInt(&ok, 16);
        return ok ? qBound(1, n, 40) : 1;
    }

    QString data(const QString &c)
    {
        switch (pick(10)) {
        // Three in ten data strings are no dump at all: "write", a command echo, an error text,
        // empty, or random text.
        case 0: return QStringLiteral("write");
        case 1: return pick({QStringLiteral("pon"), QStringLiteral("pof"), QStringLiteral("Wrong command"), QString()});
        case 2: return text();
        default: {
            QStringList bytes;
            int n = count(c);
            // One dump in five has the wrong length, from 0 to 19 bytes.
            if (chance(20))
                n = pick(20);
            for (int i = 0; i < n; ++i)
                bytes << QStringLiteral("%1").arg(chance(50) ? pick(256) : pick({0, 1, 2, 5, 6, 7, 30, 31, 100, 101, 128, 200, 201, 255}), 2, 16, QLatin1Char('0'));
            QString dump;
            for (int i = 0; i < bytes.size(); ++i)
                dump += (i == 0 ? QString() : (i % 16 == 0 ? QStringLiteral(" \r\n") : QStringLiteral(" "))) + bytes[i];
            if (chance(10) && !dump.isEmpty())
                dump[pick(int(dump.size()))] = QLatin1Char('z');
            return dump;
        }
        }
    }

    void check(const QString &what)
    {
        SCOPED_TRACE(what.toStdString());
        core::SharedState &s = state();
        const core::FrmPumpState &f = s.frmPump;
        // Only the flags a model code gives.
        const QList<bool> flags = {f.GASPUMP, f.ISM00, f.ISM20, f.ISM21, f.ISM22, f.ISM23, f.ISM24, f.ISM25, f.ISM26, f.ISL30, f.ISM27, f.ISL31};
        const int set = int(flags.count(true));
        const bool m00 = f.ISM20 || f.ISM21 || f.ISM22 || f.ISM23 || f.ISM24 || f.ISM25 || f.ISM26;
        ASSERT_TRUE(set == 0 || (set == 1 && !f.ISM00 && !m00) || (set == 2 && f.ISM00 && m00));
        ASSERT_TRUE(s.pump.pumpserialnr >= 0 && s.pump.pumpserialnr <= 9999) << s.pump.pumpserialnr;
        ASSERT_TRUE(s.pump.mediumtype == 0 || s.pump.mediumtype == 1 || s.pump.mediumtype == 255) << s.pump.mediumtype;
        ASSERT_TRUE(s.pump.dewartype >= 0 && s.pump.dewartype <= 15);
        ASSERT_TRUE(f.DelayDisplTijd >= 0 && f.DelayDisplTijd <= 5);
        ASSERT_TRUE(s.calibrateform.thumbwheelcombo >= -1 && s.calibrateform.thumbwheelcombo <= 4);
        const core::PIDformState &p = s.PIDform;
        for (const core::SliderState *slider : std::initializer_list<const core::SliderState *>{&s.calibrateform.flowpresetslider, &s.calibrateform.temppresetslider,
                                                &s.sensordelayform.tijd192slider, &s.sensordelayform.DecRateSlider,
                                                &s.calibrateform.cooldownslider, &p.TB_Bslider, &p.TB_S_Lslider, &p.TB_Burstslider,
                                                &p.Pfacslider, &p.Ifacslider, &p.Coldcapslider, &p.afterboostslider,
                                                &p.injInfluenceSlider, &p.inflsingledoseslider, &p.Sens1boostminslider})
            ASSERT_TRUE(slider->accepts(slider->value)) << slider->value;
        ASSERT_TRUE(p.dosingspeedcombox >= -1 && p.dosingspeedcombox <= 6) << p.dosingspeedcombox;
        ASSERT_TRUE(s.live.heatregulation == 0 || s.live.heatregulation == 101);
        ASSERT_TRUE(s.live.autoheightcountdown >= 0 && s.live.autoheightcountdown <= 254) << s.live.autoheightcountdown;
        ASSERT_TRUE(s.live.feedingheightcorr >= -128 && s.live.feedingheightcorr <= 127);
        for (qint16 b : {s.live.injectorflags, s.live.bulkreadmarker, s.live.pumpdewarliters, s.frmPump.FlushMinutes})
            ASSERT_TRUE(b >= 0 && b <= 255) << b;
        ASSERT_LE(f.decodererrorlog.size(), 2000);
        // The click and event blocks the decoder sets while it updates must all be released after
        // each reply.
        ASSERT_FALSE(s.facsetform.BlockHoogverzetClick);
        ASSERT_FALSE(s.calibrateform.blockautoflowcheck);
        ASSERT_FALSE(s.facsetform.blockvalve12vcheck);
        ASSERT_FALSE(s.paths.dosingeventsblocked);
        // Each driver write must be a lower-case read with an optional count, or a write with an
        // address and a value.
        static const QRegularExpression line(QStringLiteral("^((rm|re) [0-9a-f]+( [0-9a-f]+)?|(wm|we) [0-9a-f]+ [0-9a-f]+)$"));
        for (const QString &w : driver.writes())
            ASSERT_TRUE(line.match(w).hasMatch()) << w.toStdString();
        // Clears the recorded calls so the next check sees only the next reply's writes.
        driver.clear();
    }
};

TEST_F(DecoderFuzz, RandomRepliesLeaveTheStateInRange)
{
    // Runs for `BREVOK_FUZZ_SECONDS` seconds, 3 by default.
    const double seconds = qEnvironmentVariableIsSet("BREVOK_FUZZ_SECONDS") ? qEnvironmentVariable("BREVOK_FUZZ_SECONDS").toDouble() : 3;
    QElapsedTimer clock;
    clock.start();
    qint64 replies = 0;
    QSet<const replydecoder::ChainEntry *> reached;
    const auto s_pingpending = [this] { return state().link.pingpending; };
    while (clock.elapsed() < seconds * 1000) {
        randomimage();
        randomstate();
        // Each random image and state gets 20 replies. Sometimes the image is redrawn between
        // them.
        for (int i = 0; i < 20; ++i) {
            // 40% are chain replies; the rest are mostly classes from 0 to 23, and sometimes kinds
            // out of range.
            const qint32 kind = chance(40) ? prcOther : (chance(95) ? pick(24) : pick({-1, 24, 100, -2147483647}));
            const QString c = command();
            const QString d = data(c);
            // Only a reply that would really reach the chain counts as reaching an entry. A
            // pending ping drops every reply.
            if (kind == prcOther && !s_pingpending() && replydecoder::chainreply(c, d)) {
                if (const replydecoder::ChainEntry *e = replydecoder::chainentry(c))
                    reached.insert(e);
            }
            try {
                reply(kind, c, d);
            } catch (...) {
                FAIL() << "an exception escaped " << kind << " " << c.toStdString();
            }
            ++replies;
            check(QStringLiteral("%1 \"%2\" \"%3\"").arg(kind).arg(c, d));
            // `check` stops at its first ASSERT failure, but that only leaves `check` itself.
            // Returning here ends the whole run at that failure.
            if (HasFatalFailure())
                return;
            if (chance(5))
                randomimage();
        }
    }
    // Records the number of decoded replies in the test's report.
    RecordProperty("replies", int(replies));
    EXPECT_GT(replies, 100);
    // Every entry of the chain decoded replies.
    for (const replydecoder::ChainEntry &e : replydecoder::parameterchain())
        EXPECT_TRUE(reached.contains(&e)) << (e.command ? e.command : "a tool entry");
}

} // namespace
