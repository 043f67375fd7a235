// A seeded, randomized bench of upgrades and production runs in the whole monitor: the real
// driver polling pumpsim on COM1, the real avrdude writing through stk500sim on COM3, whose cable
// is on one of several pumps' chips (the simulated pump's own, or chips of pumps beside it).
// Each round is an upgrade through the programmer or a production run, cut at a random point of
// the flash or EEPROM write, with the target lost, another chip put on at a random question, and
// answers drawn; after every round the chips, the backups and the book are checked.
//
// The seed is printed and BREVOK_BENCH_SEED replays it; BREVOK_BENCH_ROUNDS sets the rounds (a
// few by default, for CI). The operator drawn here goes on or stops at random, but does not lie
// about a fact only the operator sees: which chip is on the cable, and whose calibration a
// backup holds.
#include "driverrig.h"

#include "braskoform.h"
#include "calibrationlist.h"
#include "firmwarewindows.h"
#include "identityrecord.h"
#include "identitytext.h"
#include "pumpbackups.h"
#include "serialbook.h"
#include "updatefirmwareform.h"
#include "usbrule.h"

#include "calibrateformbase.h"
#include "frmpump.h"
#include "pumpmodel.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <iostream>
#include <random>

namespace fwtest {
namespace {

using platform::Answer;
using platform::Buttons;
using firmware::namespump;

constexpr int CalibrationAt = 0x1c0;
constexpr int CalibrationSize = 16;

QByteArray hexid(const char *hex)
{
    return QByteArray::fromHex(hex);
}

struct Pump {
    QString name;
    QByteArray identity;      // as it came
    QByteArray calibration;   // its own, at 0x1c0
    int group = 0;            // pumps of one group are clones: the same identity and calibration
    quint8 highfuse = 0xd9;   // 0xd9: the EEPROM goes with a chip erase; 0xd1 keeps it
    std::unique_ptr<sim::AvrChip> chip;   // none: the simulated pump's own
};

class Bench;

class BenchDialogs : public platform::DialogService {
public:
    explicit BenchDialogs(Bench &bench) : b(bench) {}
    Answer message(const QString &text, const QString &title, Buttons buttons, platform::Icon icon) override;
    std::optional<QString> input(const QString &prompt, const QString &, const QString &) override
    {
        shown << prompt;
        return inputs.isEmpty() ? std::nullopt : std::optional<QString>(inputs.takeFirst());
    }
    Bench &b;
    QStringList inputs;
    QStringList shown;
};

class Bench : public DriverRig {
public:
    Bench() : dialogs(*this)
    {
        const QByteArray given = qgetenv("BREVOK_BENCH_SEED");
        seed = given.isEmpty() ? quint32(QDateTime::currentMSecsSinceEpoch() & 0xffffffff) : given.toUInt();
        const QByteArray rounds = qgetenv("BREVOK_BENCH_ROUNDS");
        count = rounds.isEmpty() ? 3 : qMax(1, rounds.toInt());
        rng.seed(seed);
        std::cout << "bench seed " << seed << ", " << count << " rounds (BREVOK_BENCH_SEED=" << seed << " replays it)"
                  << std::endl;
        platform::setDialogs(&dialogs);
        // The USB programmers' rule in place: no installer is ever started.
        firmware::usbrule::setRuleFolders({rules.path()});
        writefile(rules.path() + QStringLiteral("/60-brevok-avr.rules"), "#\n");
        firmware::usbrule::setStarter([](const QString &, const QStringList &) { return true; });
    }
    ~Bench() override
    {
        stopmonitor();
        if (stk)
            stk->stop();
        platform::setDialogs(&script);
        firmware::usbrule::setRuleFolders({});
        firmware::usbrule::setStarter(nullptr);
    }

    int draw(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(int percent) { return draw(100) < percent; }

    // The pumps: the simulated one on COM1, named, and five chips beside it: another named pump,
    // its clone, a blank new pump, a nearly blank one and one whose identity was cut.
    void arrange()
    {
        ASSERT_NO_FATAL_FAILURE(startpump());
        const auto calibration = [](int n) {
            QByteArray c;
            for (int i = 0; i < CalibrationSize; ++i)
                c += char(0x10 * n + i + 1);
            return c;
        };
        pumps.push_back({"A", hexid("4319060042210102"), calibration(1), 0, 0xd9, nullptr});
        pump->setEeprom(CalibrationAt, pumps[0].calibration);
        pump->withModel([](sim::PumpModel &m) { m.chip().setFuses(0xe1, 0xd9, 0xff); });
        putpackage(16);
        const QByteArray base = pump->eeprom(0, sim::PumpModel::EepromSize);
        const auto add = [&](const char *name, const QByteArray &id, const QByteArray &cal, int group, quint8 fuse) {
            Pump p{QString::fromLatin1(name), id, cal, group, fuse, std::make_unique<sim::AvrChip>()};
            p.chip->eeprom() = base;
            p.chip->eeprom().replace(0x80, 8, id);
            p.chip->eeprom().replace(CalibrationAt, CalibrationSize, cal);
            p.chip->setFuses(0xe1, fuse, 0xff);
            pumps.push_back(std::move(p));
        };
        add("B", hexid("4322011200772102"), calibration(2), 1, 0xd1);
        add("B'", hexid("4322011200772102"), calibration(2), 1, 0xd9);
        add("new", QByteArray(8, '\xff'), QByteArray(CalibrationSize, '\xff'), 2, 0xd9);
        add("nearly", hexid("43ffffffffffffff"), calibration(4), 3, 0xd1);
        add("cut", hexid("43220112ffffffff"), calibration(5), 4, 0xd9);
        // The book knows the named pumps; the production version folder is there.
        putproduction(QStringLiteral("ESerialL: .DB  'C',0x22,0x12,0x01,0x23,0x14,0x00,0x0a;_____14-12-2022 8_63 60L KD60 80cm "
                                     "cal=91 | first test pump                #R62-2022-12-01-23-14"));
        QByteArray book = readfile(firmware::serialbook::serialnrfile());
        book.prepend("; ESerialL: .DB  'C',0x19,0x06,0x00,0x42,0x21,0x01,0x02;\r\n"
                     "; ESerialL: .DB  'C',0x22,0x01,0x12,0x00,0x77,0x21,0x02;\r\n");
        writefile(firmware::serialbook::serialnrfile(), book);
        QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
        // The production image with its special dewar's volume patched in at 0x1ce.
        prodcal = prodeeprom.mid(CalibrationAt, CalibrationSize);
        prodcal[0xe] = 0;
        sim::Stk500Sim::Options o;
        o.comNumber = 3;
        o.chip = [this](const std::function<void(sim::AvrChip &)> &f) {
            const int c = oncable.load();
            if (c == 0) {
                pump->withModel([&f](sim::PumpModel &m) { f(m.chip()); });
                return;
            }
            QMutexLocker lock(&chipmutex);
            f(*pumps[std::size_t(c)].chip);
        };
        o.reset = [this](bool held) { pump->setHeldInReset(held && oncable.load() == 0); };
        stk = std::make_unique<sim::Stk500Sim>(o);
        ASSERT_TRUE(stk->start()) << stk->errorString().toStdString();
    }

    QByteArray chipeeprom(int c)
    {
        if (c == 0)
            return pump->eeprom(0, sim::PumpModel::EepromSize);
        QMutexLocker lock(&chipmutex);
        return pumps[std::size_t(c)].chip->eeprom();
    }
    QByteArray identityof(int c) { return chipeeprom(c).mid(0x80, 8); }
    QByteArray calibrationof(int c) { return chipeeprom(c).mid(CalibrationAt, CalibrationSize); }
    bool clones(int a, int b) const { return pumps[std::size_t(a)].group == pumps[std::size_t(b)].group; }
    bool allowed(int c, const QByteArray &cal) const { return cal == pumps[std::size_t(c)].calibration || cal == prodcal; }
    // The pumps that hold that identity as their own: as they came, or as production gave it.
    QList<int> owners(const QByteArray &id)
    {
        QList<int> o;
        for (int c = 0; c < int(pumps.size()); ++c) {
            if (pumps[std::size_t(c)].identity == id || given.value(c) == id)
                o << c;
        }
        return o;
    }

    void fail(const QString &what)
    {
        violations << QStringLiteral("round %1 (seed %2): %3").arg(round).arg(seed).arg(what);
    }

    // The answer to a box: facts as they are, the rest drawn.
    Answer answer(const QString &text, Buttons buttons)
    {
        dialogs.shown << text;
        log << QStringLiteral("   box: ") + text.left(90).replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
        if (text.contains(QStringLiteral("(last chance to cancel)")))
            lastchance = true;
        // Another chip put on the cable, at a question after the chip was read.
        // The power comes back once the operator is asked what next.
        if (lastchance) {
            stk->setTargetLostAt(0);
            stk->setTargetAnswers(true);
        }
        if (lastchance && swapat > 0 && --swapat == 0) {
            int to = draw(int(pumps.size()));
            if (to == oncable)
                to = (to + 1) % int(pumps.size());
            log << QStringLiteral("   chip %1 put on the cable").arg(pumps[std::size_t(to)].name);
            if (oncable.load() == 0)
                pump->setHeldInReset(false);
            oncable = to;
        }
        if (buttons == Buttons::Ok) {
            // A refusal or failure the operator is left with says what to do next.
            static const QRegularExpression refusal(QStringLiteral("abort|refused|not possible|NOT succeeded|cannot|nothing programmed"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (refusal.match(text).hasMatch() && !text.contains(QStringLiteral("to go on")))
                fail(QStringLiteral("a refusal names no next step: ") + text);
            if (text.contains(QStringLiteral("firmware is upgraded, all ready"))) {
                const int c = oncable.load();
                const QByteArray cal = calibrationof(c);
                if (!allowed(c, cal))
                    fail(QStringLiteral("pump %1 called ready holds calibration %2, its own is %3")
                             .arg(pumps[std::size_t(c)].name, QString::fromLatin1(cal.toHex(' ')),
                                  QString::fromLatin1(pumps[std::size_t(c)].calibration.toHex(' '))));
            }
            return Answer::Ok;
        }
        const int c = oncable.load();
        if (text.contains(QStringLiteral("is this chip the pump read first")))
            return chance(10) ? Answer::Cancel : c == firstchip || clones(c, firstchip) ? Answer::Yes : Answer::No;
        if (text.contains(QStringLiteral("is this chip that pump, its EEPROM erased?"))) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("pump ((?:[0-9A-F]{2} ){7}[0-9A-F]{2}):")).match(text);
            const QByteArray id = QByteArray::fromHex(m.captured(1).remove(QLatin1Char(' ')).toLatin1());
            bool mine = false;
            for (int o : owners(id))
                mine = mine || o == c || clones(o, c);
            return chance(10) ? Answer::Cancel : mine ? Answer::Yes : Answer::No;
        }
        if (text.contains(QStringLiteral("does not tell which pump it belongs to"))
            || text.contains(QStringLiteral("their times do not tell which was read last"))
            || text.contains(QStringLiteral("OK: program the pump with the calibration read"))
            || text.contains(QStringLiteral("the calibration read from this pump differs from its backup"))) {
            // Whose values a backup (or a read kept apart) holds, the operator knows by its values.
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("(thispumpcalibr[_0-9A-Za-z]*\\.sys), written")).match(text);
            const QString file = folder() + m.captured(1);
            const QByteArray cal = backupcalibration(file);
            if (buttons == Buttons::YesNoCancel)
                return allowed(c, cal) ? Answer::Yes : Answer::No;
            return allowed(c, cal) && chance(90) ? Answer::Ok : Answer::Cancel;
        }
        switch (buttons) {
        case Buttons::OkCancel:
            return chance(85) ? Answer::Ok : Answer::Cancel;
        case Buttons::YesNo:
            return chance(60) ? Answer::Yes : Answer::No;
        case Buttons::YesNoCancel: {
            const int d = draw(10);
            return d < 5 ? Answer::Yes : d < 9 ? Answer::No : Answer::Cancel;
        }
        case Buttons::AbortRetryIgnore: {
            const int d = draw(3);
            return d == 0 ? Answer::Abort : d == 1 ? Answer::Retry : Answer::Ignore;
        }
        default:
            return Answer::Ok;
        }
    }

    static QByteArray backupcalibration(const QString &file)
    {
        for (const QString &line : QString::fromLatin1(readfile(file)).split(QStringLiteral("\r\n"))) {
            if (line.startsWith(QStringLiteral("re 1c0 10")) && line.contains(QLatin1Char('*')))
                return QByteArray::fromHex(line.mid(line.indexOf(QLatin1Char('*')) + 1).toLatin1());
        }
        return QByteArray();
    }

    // A fault of the round: an EEPROM write cut (anywhere, or inside the identity), a flash write
    // cut, the target lost while flash, EEPROM or fuses are written, or none.
    void drawfault()
    {
        const int kind = draw(10);
        QString what = QStringLiteral("none");
        if (kind < 3) {
            const int at = 0x80 + draw(sim::AvrChip::EepromSize - 0x80);
            stk->setEepromCutAt(at);
            what = QStringLiteral("EEPROM cut at 0x%1").arg(at, 0, 16);
        } else if (kind < 5) {
            const int at = 0x80 + draw(9);
            stk->setEepromCutAt(at);
            what = QStringLiteral("EEPROM cut at 0x%1").arg(at, 0, 16);
        } else if (kind < 7) {
            const int at = draw(16 * 128);
            stk->setFlashCutAt(at);
            what = QStringLiteral("flash cut at 0x%1").arg(at, 0, 16);
        } else if (kind < 8) {
            const quint8 command = std::array<quint8, 3>{0x13, 0x15, 0x17}[std::size_t(draw(3))];
            stk->setTargetLostAt(command);
            what = QStringLiteral("power lost at command 0x%1").arg(command, 0, 16);
        }
        log << QStringLiteral("   fault: ") + what;
    }
    void clearfaults()
    {
        stk->setEepromCutAt(-1);
        stk->setFlashCutAt(-1);
        stk->setTargetLostAt(0);
        stk->setTargetAnswers(true);
        pump->setHeldInReset(false);
    }

    // The monitor linked to the simulated pump, switched off.
    bool linked()
    {
        if (!scope || core::shared().link.nopump || !exits.isEmpty()) {
            exits.clear();
            startlinked();
        }
        pump->setPumpOn(false);
        return QTest::qWaitFor([] { return core::shared().live.sleepingflag != 0 && !core::shared().link.nopump; }, 60000);
    }

    void upgraderound()
    {
        const int c = draw(int(pumps.size()));
        oncable = c;
        firstchip = c;
        const bool skip = c != 0 ? chance(80) : chance(30);
        log << QStringLiteral("round %1: upgrade, chip %2 on the cable%3").arg(round).arg(pumps[std::size_t(c)].name,
                                                                               skip ? QStringLiteral(", skip calibr.") : QString());
        if (!linked()) {
            log << QStringLiteral("   the pump could not be linked: round skipped");
            return;
        }
        drawfault();
        auto *calibration = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
        calibration->AVRCheck->setChecked(true);
        dialogs.inputs = {QStringLiteral("1"), QStringLiteral("3")};
        calibration->upgradefirmwarebutton_Click();
        if (!core::shared().forms.isVisible(QStringLiteral("updatefirmwareform")))
            return;
        firmware::programmerwindow()->skipcalcheck->setChecked(skip);
        firmware::programmerwindow()->pausecheck->setChecked(false);
        firmware::programmerwindow()->startbutton_Click();
        if (!exits.isEmpty())
            stopmonitor();
    }

    void productionround()
    {
        const int c = draw(int(pumps.size()));
        oncable = c;
        firstchip = c;
        log << QStringLiteral("round %1: production, chip %2 on the cable").arg(round).arg(pumps[std::size_t(c)].name);
        if (!scope || !exits.isEmpty()) {
            exits.clear();
            startlinked();
        }
        drawfault();
        firmware::braskoform *w = openproduction(3);
        if (!w)
            return;
        const QByteArray before = identityof(oncable.load());
        w->progpumpbutton_Click();
        const int now = oncable.load();
        const QByteArray after = identityof(now);
        if (after != before && namespump(after) && !owners(after).contains(now) && owners(after).isEmpty())
            given[now] = after;
    }

    // What must hold after every round.
    void check()
    {
        QStringList book;
        firmware::serialbook::readlines(firmware::serialbook::serialnrfile(), &book);
        if (const std::optional<QString> pending = firmware::serialbook::pendingline())
            book << *pending;
        for (int a = 0; a < int(pumps.size()); ++a) {
            const QByteArray id = identityof(a);
            const QByteArray cal = calibrationof(a);
            for (int b = 0; b < int(pumps.size()); ++b) {
                if (b == a || clones(a, b))
                    continue;
                if (namespump(id) && (id == pumps[std::size_t(b)].identity || given.value(b) == id))
                    fail(QStringLiteral("pump %1 holds the identity of pump %2: %3")
                             .arg(pumps[std::size_t(a)].name, pumps[std::size_t(b)].name, firmware::identityText(id)));
                if (cal == pumps[std::size_t(b)].calibration && cal != pumps[std::size_t(a)].calibration
                    && !cal.contains('\xff'))
                    fail(QStringLiteral("pump %1 holds the calibration of pump %2").arg(pumps[std::size_t(a)].name,
                                                                                     pumps[std::size_t(b)].name));
                if (b > a && namespump(id) && id.mid(3, 2) == identityof(b).mid(3, 2) && namespump(identityof(b))
                    && firmware::identity::isproductionidentity(id))
                    fail(QStringLiteral("serial number %1 on pumps %2 and %3")
                             .arg(QString::fromLatin1(id.mid(3, 2).toHex()), pumps[std::size_t(a)].name, pumps[std::size_t(b)].name));
            }
            if (namespump(id) && firmware::identity::isproductionidentity(id)) {
                const firmware::identity::Boxes boxes = firmware::identity::boxesfrombytes(id);
                int lines = 0;
                for (const QString &line : book)
                    lines += firmware::serialbook::serialclash({line}, boxes.serialH, boxes.serialL) ? 1 : 0;
                if (lines != 1)
                    fail(QStringLiteral("pump %1's serial number %2%3 stands on %4 lines of the book:\n")
                             .arg(pumps[std::size_t(a)].name, boxes.serialH, boxes.serialL.mid(2))
                             .arg(lines)
                         + book.join(QLatin1Char('\n')));
            }
        }
        // A pump's own backup holds its calibration, never erased or cut values.
        for (const QString &name : QDir(folder()).entryList({QStringLiteral("thispumpcalibr_*.sys")}, QDir::Files)) {
            if (name.size() != 15 + 16 + 4)
                continue;
            const QByteArray id = QByteArray::fromHex(name.mid(15, 16).toLatin1());
            const QByteArray cal = backupcalibration(folder() + name);
            if (cal.contains('\xff'))
                fail(QStringLiteral("backup %1 holds erased or cut values: %2").arg(name, QString::fromLatin1(cal.toHex(' '))));
            const QList<int> o = owners(id);
            if (!o.isEmpty() && !cal.isEmpty() && !allowed(o.first(), cal))
                fail(QStringLiteral("backup %1 holds another pump's calibration: %2").arg(name, QString::fromLatin1(cal.toHex(' '))));
        }
    }

    QTemporaryDir rules;
    BenchDialogs dialogs;
    std::mt19937 rng;
    quint32 seed = 0;
    int count = 0;
    int round = 0;
    std::vector<Pump> pumps;
    QMap<int, QByteArray> given;   // identities production gave the pumps
    QByteArray prodcal;
    QMutex chipmutex;
    std::atomic<int> oncable{0};
    int firstchip = 0;
    int swapat = 0;
    bool lastchance = false;
    QStringList violations;
    QStringList log;
};

Answer BenchDialogs::message(const QString &text, const QString &, Buttons buttons, platform::Icon)
{
    return b.answer(text, buttons);
}

TEST_F(Bench, RandomRoundsBreakNoInvariant)
{
    ASSERT_NO_FATAL_FAILURE(arrange());
    int upgrades = 0;
    int productions = 0;
    for (round = 1; round <= count && violations.isEmpty(); ++round) {
        lastchance = false;
        swapat = chance(35) ? 1 + draw(4) : 0;
        if (chance(55)) {
            ++upgrades;
            upgraderound();
        } else {
            ++productions;
            productionround();
        }
        clearfaults();
        check();
        for (const QString &l : log)
            std::cout << l.toStdString() << std::endl;
        log.clear();
    }
    std::cout << "bench seed " << seed << ": " << (round - 1) << " rounds (" << upgrades << " upgrades, " << productions
              << " production runs), " << violations.size() << " invariants broken" << std::endl;
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QStringLiteral("\n")).toStdString();
}

} // namespace
} // namespace fwtest
