// A seeded, randomized bench of upgrades and production runs in the whole monitor: the real
// driver polling pumpsim on COM1, the real avrdude writing through stk500sim on COM3, whose cable
// is on one of several pumps' chips. Any named pump may be the one on the serial cable (its chip
// moved into pumpsim), so that upgrades read it through the driver and write it.
//
// The rounds follow five stories in turn, each with its faults and answers drawn:
// - a production run cut at a drawn point (mostly right after the identity, on a chip whose fuses
//   do not keep its EEPROM), the production window's question answered, then the pump on the
//   serial cable, the monitor started again and the pump upgraded, first by an operator who takes
//   every box's default, then by a careful one, who may program it again in the production window;
// - a stale marker line of a named pump calibrated since, the backups a day old, the monitor
//   started again and the pump upgraded, by default first, then carefully;
// - an upgrade of a named pump cut at a drawn point after the chip erase, the cable put on a pump
//   that names no pump but may be the first at the next box, then started again and upgraded;
// - any round: an upgrade or a production run of any chip, any fault, any answers;
// - a stale marker line of a named pump that production then gave the next serial number, an
//   upgrade of it cut right after the identity's first byte, then started again and upgraded, by
//   default first, then carefully.
// After every round the chips, the backups and the book are checked: no pump holds another's
// identity or calibration, no pump called ready holds calibration other than its own (erased,
// cut, or an older one than it has), no calibration a pump has is lost from pump and computer (a
// calibration made since a stale line, which the pump runs on once the line is gone, stands in a
// file too), no own backup holds erased, cut or another pump's values, every serial number is on one pump and
// one line, a booked line's pump holds all its eight bytes, no pump is booked with erased or cut
// calibration, every refusal names what to do.
//
// The operator drawn either takes the box's default (its first button, nothing typed) or answers
// as the facts are; a question of fact only the operator sees (which chip is on the cable, which
// pump a run wrote) is always answered as it is, but whether a chip that names no pump is the pump
// of a marker line, which gives the chip that pump's identity, the hurried operator leaves to the
// default.
//
// The seed is printed and BREVOK_BENCH_SEED replays it; BREVOK_BENCH_ROUNDS sets the rounds (CI's
// by default: one of each story). The first broken invariant ends the run, its time printed.
#include "driverrig.h"

#include "braskoform.h"
#include "calibrationlist.h"
#include "firmwarewindows.h"
#include "identityrecord.h"
#include "identitytext.h"
#include "imagepatch.h"
#include "pumpbackups.h"
#include "serialbook.h"
#include "updatefirmwareform.h"
#include "upgrademarkers.h"
#include "usbrule.h"

#include "bootprobe.h"
#include "calibrateformbase.h"
#include "frmpump.h"
#include "pumpmodel.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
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
constexpr int DewarAt = 0x1df;
// One of each story, as CI runs it.
constexpr int CiRounds = 5;

QByteArray hexid(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// The calibration the list carries over, besides the identity: 16 bytes at 0x1c0 and the dewar
// height at 0x1df.
QByteArray listcalibration(const QByteArray &eeprom)
{
    return eeprom.mid(CalibrationAt, CalibrationSize) + eeprom.mid(DewarAt, 1);
}

enum class Story { ProductionCut, StaleLine, UpgradeCut, Any, ReplacedLine };

struct Pump {
    QString name;
    QByteArray identity;               // as it came
    QByteArray calibration;            // what it holds now, as far as its makers know
    QList<QByteArray> calibrations;    // every one it ever had
    int group = 0;                     // pumps of one group are clones: the same identity and calibration
    std::unique_ptr<sim::AvrChip> chip;   // its chip while it is not the pump on the serial cable
};

class Bench;

class BenchDialogs : public platform::DialogService {
public:
    explicit BenchDialogs(Bench &bench) : b(bench) {}
    Answer message(const QString &text, const QString &title, Buttons buttons, platform::Icon icon) override;
    std::optional<QString> input(const QString &prompt, const QString &, const QString &) override;
    Bench &b;
    QStringList inputs;   // the programmer's choice, taken first
};

class Bench : public DriverRig {
public:
    Bench() : dialogs(*this)
    {
        const QByteArray given = qgetenv("BREVOK_BENCH_SEED");
        seed = given.isEmpty() ? quint32(QDateTime::currentMSecsSinceEpoch() & 0xffffffff) : given.toUInt();
        const QByteArray rounds = qgetenv("BREVOK_BENCH_ROUNDS");
        count = rounds.isEmpty() ? CiRounds : qMax(1, rounds.toInt());
        rng.seed(seed);
        std::cout << "bench seed " << seed << ", " << count << " rounds (BREVOK_BENCH_SEED=" << seed << " replays it)"
                  << std::endl;
        platform::setDialogs(&dialogs);
        // The USB programmers' rule in place: no installer is ever started.
        firmware::usbrule::setRuleFolders({rules.path()});
        writefile(rules.path() + QStringLiteral("/60-brevok-avr.rules"), "#\n");
        firmware::usbrule::setStarter([](const QString &, const QStringList &) { return true; });
        clock.start();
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

    // The pumps: the simulated one on COM1 and chips beside it: two more named pumps, a clone of
    // one, new pumps, a nearly blank one and one whose identity was cut. The named ones were
    // serviced here: each has its own backup.
    void arrange()
    {
        ASSERT_NO_FATAL_FAILURE(startpump());
        const auto calibration = [](int n) {
            QByteArray c;
            for (int i = 0; i < CalibrationSize; ++i)
                c += char(0x10 * n + i + 1);
            return c + char(0x40 + n);
        };
        // The package of the upgrades, made from the simulated pump's EEPROM as it came.
        putpackage(16);
        const QByteArray base = pump->eeprom(0, sim::PumpModel::EepromSize);
        const auto add = [&](const char *name, const QByteArray &id, const QByteArray &cal, int group) {
            Pump p{QString::fromLatin1(name), id, cal, {cal}, group, std::make_unique<sim::AvrChip>()};
            p.chip->eeprom() = base;
            p.chip->eeprom().replace(0x80, 8, id);
            p.chip->eeprom().replace(CalibrationAt, CalibrationSize, cal.left(CalibrationSize));
            p.chip->eeprom()[DewarAt] = cal.at(CalibrationSize);
            p.chip->setFuses(0xe1, 0xd9, 0xff);
            pumps.push_back(std::move(p));
        };
        add("A", hexid("4319060042210102"), calibration(1), 0);
        add("B", hexid("4322011200142102"), calibration(2), 1);
        add("B'", hexid("4322011200142102"), calibration(2), 1);
        add("D", hexid("4321050017030002"), calibration(6), 2);
        add("new", QByteArray(8, '\xff'), QByteArray(CalibrationSize + 1, '\xff'), 3);
        add("new2", QByteArray(8, '\xff'), QByteArray(CalibrationSize + 1, '\xff'), 4);
        add("nearly", hexid("43ffffffffffffff"), calibration(4), 5);
        add("cut", hexid("43220112ffffffff"), calibration(5), 6);
        // A new pump kept aside, put on the cable only in the middle of an upgrade.
        add("spare", QByteArray(8, '\xff'), QByteArray(CalibrationSize + 1, '\xff'), 7);
        spare = int(pumps.size()) - 1;
        // A is on the serial cable: its chip is the simulated pump's.
        pump->withModel([this](sim::PumpModel &m) { m.chip() = *pumps[0].chip; });
        pump->setHeldInReset(true);
        pump->setHeldInReset(false);
        serial = 0;
        // The named pumps' own backups.
        for (const Pump &p : pumps) {
            if (namespump(p.identity))
                writefile(folder() + firmware::pumpbackups::filename(p.identity), backuptext(p.identity, p.calibration));
        }
        // The book knows the named pumps; the production version folder is there.
        putproduction(QStringLiteral("ESerialL: .DB  'C',0x22,0x12,0x01,0x23,0x14,0x00,0x0a;_____14-12-2022 8_63 60L KD60 80cm "
                                     "cal=91 | first test pump                #R62-2022-12-01-23-14"));
        QByteArray book = readfile(firmware::serialbook::serialnrfile());
        book.prepend("; ESerialL: .DB  'C',0x19,0x06,0x00,0x42,0x21,0x01,0x02;\r\n"
                     "; ESerialL: .DB  'C',0x22,0x01,0x12,0x00,0x14,0x21,0x02;\r\n"
                     "; ESerialL: .DB  'C',0x21,0x05,0x00,0x17,0x03,0x00,0x02;\r\n");
        writefile(firmware::serialbook::serialnrfile(), book);
        QDir().mkpath(root.filePath(QStringLiteral("ximbrel")));
        // What production writes: the version's image, its special dewar's volume at 0x1ce and
        // the height value of the window's 51 cm at 0x1df.
        prodcal = prodeeprom.mid(CalibrationAt, CalibrationSize) + char(46);
        prodcal[0xe] = 0;
        sim::Stk500Sim::Options o;
        o.comNumber = 3;
        o.chip = [this](const std::function<void(sim::AvrChip &)> &f) {
            const int c = oncable.load();
            if (c == serial.load()) {
                pump->withModel([&f](sim::PumpModel &m) { f(m.chip()); });
                return;
            }
            QMutexLocker lock(&chipmutex);
            f(*pumps[std::size_t(c)].chip);
        };
        o.reset = [this](bool held) { pump->setHeldInReset(held && oncable.load() == serial.load()); };
        stk = std::make_unique<sim::Stk500Sim>(o);
        ASSERT_TRUE(stk->start()) << stk->errorString().toStdString();
    }

    static QByteArray backuptext(const QByteArray &id, const QByteArray &cal)
    {
        const auto line = [](const char *what, const QByteArray &bytes) {
            return QByteArray(what) + "*" + bytes.toHex(' ').toUpper() + " \r\n";
        };
        return line("re 80 8;sernr", id) + line("re 1c0 10;sensor calibration", cal.left(CalibrationSize))
             + line("re 1df 1;dewar height", cal.mid(CalibrationSize, 1));
    }

    // The chips, wherever they are.
    template <typename F> void withchip(int c, F f)
    {
        if (c == serial.load()) {
            pump->withModel([&f](sim::PumpModel &m) { f(m.chip()); });
            return;
        }
        QMutexLocker lock(&chipmutex);
        f(*pumps[std::size_t(c)].chip);
    }
    QByteArray chipeeprom(int c)
    {
        QByteArray e;
        withchip(c, [&e](sim::AvrChip &chip) { e = chip.eeprom(); });
        return e;
    }
    QByteArray identityof(int c) { return chipeeprom(c).mid(0x80, 8); }
    QByteArray calibrationof(int c) { return listcalibration(chipeeprom(c)); }
    void setfuse(int c, quint8 high)
    {
        withchip(c, [high](sim::AvrChip &chip) { chip.setFuses(chip.lowFuse(), high, chip.lockBits()); });
    }

    // Pump c on the serial cable: its chip goes into the simulated pump, which starts afresh from
    // it; the monitor is stopped meanwhile.
    void putonserial(int c)
    {
        if (c == serial.load())
            return;
        stopmonitor();
        {
            QMutexLocker lock(&chipmutex);
            const int was = serial.load();
            pump->withModel([&](sim::PumpModel &m) {
                sim::AvrChip held = m.chip();
                m.chip() = *pumps[std::size_t(c)].chip;
                *pumps[std::size_t(was)].chip = held;
            });
            serial = c;
        }
        pump->setHeldInReset(true);
        pump->setHeldInReset(false);
        log << QStringLiteral("   %2 s pump %1 on the serial cable").arg(pumps[std::size_t(c)].name).arg(clock.elapsed() / 1000);
    }

    bool clones(int a, int b) const { return pumps[std::size_t(a)].group == pumps[std::size_t(b)].group; }
    // The calibration the pump holds now as its own: what its makers gave it last.
    bool current(int c, const QByteArray &cal) const { return cal == pumps[std::size_t(c)].calibration; }
    // One it had at some time (its own, or production's).
    bool had(int c, const QByteArray &cal) const
    {
        return pumps[std::size_t(c)].calibrations.contains(cal) || cal == prodcal;
    }
    // The identity the pump holds as its own: as it came, as production gave it, or as a
    // production run meant to give it (its EEPROM write may have been cut).
    bool ownid(int c, const QByteArray &id) const
    {
        return pumps[std::size_t(c)].identity == id || given.value(c) == id || meant.value(c) == id;
    }
    QList<int> owners(const QByteArray &id) const
    {
        QList<int> o;
        for (int c = 0; c < int(pumps.size()); ++c) {
            if (ownid(c, id))
                o << c;
        }
        return o;
    }
    // The pump the operator knows by the serial number it bears now: the identity the last
    // production run gave it or was to give it, else the one it came with. An identity production
    // replaced is that pump's no more, though its chip once held it: asked whether the chip is
    // the pump of that identity's marker line, the operator says No.
    bool bears(int c, const QByteArray &id) const
    {
        if (given.contains(c) || meant.contains(c))
            return given.value(c) == id || meant.value(c) == id;
        return pumps[std::size_t(c)].identity == id;
    }

    void fail(const QString &what)
    {
        if (violations.isEmpty())
            std::cout << "first violation at " << clock.elapsed() / 1000 << " s" << std::endl;
        violations << QStringLiteral("round %1 (seed %2): %3").arg(round).arg(seed).arg(what);
    }

    // The calibration a backup or a read kept apart holds, the whole list.
    static QByteArray filecalibration(const QString &file)
    {
        QByteArray cal, dewar;
        for (const QString &line : QString::fromLatin1(readfile(file)).split(QStringLiteral("\r\n"))) {
            const qsizetype star = line.indexOf(QLatin1Char('*'));
            if (star < 0)
                continue;
            const QByteArray bytes = QByteArray::fromHex(line.mid(star + 1).toLatin1());
            if (line.startsWith(QStringLiteral("re 1c0 10")))
                cal = bytes;
            else if (line.startsWith(QStringLiteral("re 1df 1")))
                dewar = bytes;
        }
        return cal.isEmpty() ? QByteArray() : cal + dewar;
    }
    // The files of the firmware folder a box names ("thispumpcalibr_... .sys, written"), in order.
    QStringList filesnamed(const QString &text) const
    {
        QStringList files;
        static const QRegularExpression named(QStringLiteral("(thispumpcalibr[_0-9A-Za-z\\-]*\\.sys), written"));
        for (auto it = named.globalMatch(text); it.hasNext();)
            files << folder() + it.next().captured(1);
        return files;
    }

    // The answer to a box: questions of fact as they are; the rest by the default, or as the
    // values are.
    Answer answer(const QString &text, Buttons buttons)
    {
        log << QStringLiteral("   %1 s box: ").arg(clock.elapsed() / 1000) + text.left(100).replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
        const bool last = text.contains(QStringLiteral("(last chance to cancel)"));
        if (last)
            lastchance = true;
        // The power comes back once the operator is asked what next.
        if (lastchance && !last) {
            stk->setTargetLostAt(0);
            stk->setTargetAnswers(true);
        }
        // Called ready, the pump the upgrade wrote is judged before the cable may move at the box.
        if (buttons == Buttons::Ok && text.contains(QStringLiteral("firmware is upgraded, all ready")))
            calledready();
        maybeswap(text);
        // The chip avrdude writes next; what a production run wrote into it.
        if (last)
            runwrote = oncable.load();
        if (text.contains(QStringLiteral("a production run did not end")))
            askedpending = true;
        if (text.contains(QStringLiteral("programming NOT succeeded, but the pump may hold this identity already:"))
            || text.contains(QStringLiteral("firmware is programmed, all ready"))) {
            meant[runwrote] = runidentity;
            pumps[std::size_t(runwrote)].calibration = prodcal;
            runchip = runwrote;
            if (identityof(runwrote) == runidentity)
                given[runwrote] = runidentity;
        }
        if (buttons == Buttons::Ok) {
            // A refusal or failure the operator is left with says what to do next.
            static const QRegularExpression refusal(QStringLiteral("abort|refused|not possible|NOT succeeded|cannot|nothing programmed"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (refusal.match(text).hasMatch() && !text.contains(QStringLiteral("to go on")))
                fail(QStringLiteral("a refusal names no next step: ") + text);
            return Answer::Ok;
        }
        const int c = oncable.load();
        // Which chip is on the cable, and which pump a run wrote: the operator sees.
        if (text.contains(QStringLiteral("is this chip the pump read first")))
            return c == firstchip || clones(c, firstchip) ? Answer::Yes : Answer::No;
        // Whether an erased chip is a marked pump, the hurried operator leaves to the default.
        if (text.contains(QStringLiteral("is this chip that pump, its EEPROM erased?")))
            return hurried ? defaultanswer(buttons) : ismarkedpump(c, text) ? Answer::Yes : Answer::No;
        if (text.contains(QStringLiteral("is this the pump of the production run that did not end?")))
            return c == runchip || clones(c, runchip) ? Answer::Yes : Answer::No;
        if (hurried)
            return defaultanswer(buttons);
        // Whose values a backup (or a read kept apart) holds, the operator knows by its values.
        if (text.contains(QStringLiteral("does not tell which pump it belongs to"))
            || text.contains(QStringLiteral("their times do not tell which was read last"))
            || text.contains(QStringLiteral("OK: program the pump with the calibration read"))
            || text.contains(QStringLiteral("the calibration read from this pump differs from its backup"))) {
            const QStringList files = filesnamed(text);
            const bool first = !files.isEmpty() && current(c, filecalibration(files.first()));
            if (buttons == Buttons::YesNoCancel) {
                const bool second = files.size() > 1 && current(c, filecalibration(files.at(1)));
                return first ? Answer::Yes : second ? Answer::No : Answer::Cancel;
            }
            return first ? Answer::Ok : Answer::Cancel;
        }
        // Whether the pump of a production run that stopped is programmed whole: book, else skip.
        if (text.contains(QStringLiteral("its production run stopped after avrdude had begun"))) {
            const bool whole = runchip >= 0 && identityof(runchip) == meant.value(runchip) && current(runchip, calibrationof(runchip));
            return whole ? Answer::No : Answer::Yes;
        }
        switch (buttons) {
        case Buttons::OkCancel:
            return persistent || chance(85) ? Answer::Ok : Answer::Cancel;
        case Buttons::YesNo:
            return chance(persistent ? 90 : 60) ? Answer::Yes : Answer::No;
        case Buttons::YesNoCancel: {
            const int d = draw(10);
            return d < 5 ? Answer::Yes : d < 9 ? Answer::No : Answer::Cancel;
        }
        case Buttons::AbortRetryIgnore: {
            const int d = draw(10);
            return d < (persistent ? 1 : 2) ? Answer::Abort : d < 6 ? Answer::Retry : Answer::Ignore;
        }
        default:
            return Answer::Ok;
        }
    }
    static Answer defaultanswer(Buttons buttons)
    {
        switch (buttons) {
        case Buttons::YesNo:
        case Buttons::YesNoCancel:
            return Answer::Yes;
        case Buttons::RetryCancel:
            return Answer::Retry;
        case Buttons::AbortRetryIgnore:
            return Answer::Abort;
        default:
            return Answer::Ok;
        }
    }
    // Whether chip c is the pump of the marker line a question shows: the pump the operator knows
    // by the serial number it bears now.
    bool ismarkedpump(int c, const QString &text) const
    {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("pump ((?:[0-9A-F]{2} ){7}[0-9A-F]{2}):")).match(text);
        return bears(c, QByteArray::fromHex(m.captured(1).remove(QLatin1Char(' ')).toLatin1()));
    }
    // What is typed into a box: nothing by default; a choice of calibrations by its values.
    QString typed(const QString &prompt)
    {
        log << QStringLiteral("   %1 s input: ").arg(clock.elapsed() / 1000) + prompt.left(100).replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
        maybeswap(prompt);
        if (hurried)
            return QString();
        const int c = oncable.load();
        if (prompt.contains(QStringLiteral("is this chip that pump, its EEPROM erased?")))
            return ismarkedpump(c, prompt) ? QStringLiteral("yes") : QStringLiteral("no");
        const QStringList files = filesnamed(prompt);
        if (prompt.contains(QStringLiteral("type in  1  for")) && files.size() >= 2) {
            if (current(c, filecalibration(files.at(0))))
                return QStringLiteral("1");
            if (current(c, filecalibration(files.at(1))))
                return QStringLiteral("2");
            return QString();
        }
        if (prompt.contains(QStringLiteral("type in  read")) && !files.isEmpty() && current(c, filecalibration(files.first())))
            return QStringLiteral("read");
        return QString();
    }

    // Another chip put on the cable at a question after the last chance: a pump whose identity
    // names none that may be the one read first where there is one, so that nothing but the
    // question tells them apart.
    void maybeswap(const QString &text)
    {
        if (!lastchance || swapat <= 0 || --swapat != 0)
            return;
        QList<int> alike;
        for (int c = 0; c < int(pumps.size()); ++c) {
            const QByteArray id = identityof(c);
            if (c != oncable.load() && !namespump(id) && firmware::maybeof(id, identityof(firstchip)))
                alike << c;
        }
        if (alike.contains(spare) && chance(50))
            alike = {spare};
        // In the stories, such a pump; in any round, now and then any other.
        int to = alike.isEmpty() || (!persistent && chance(25)) ? draw(int(pumps.size())) : alike.at(draw(int(alike.size())));
        if (to == oncable.load())
            to = (to + 1) % int(pumps.size());
        log << QStringLiteral("   chip %1 put on the cable at: %2").arg(pumps[std::size_t(to)].name, text.left(40));
        if (oncable.load() == serial.load())
            pump->setHeldInReset(false);
        oncable = to;
    }

    // "firmware is upgraded, all ready": the pump holds its own calibration as it is now.
    void calledready()
    {
        const int c = oncable.load();
        const QByteArray cal = calibrationof(c);
        if (!current(c, cal) && cal != prodcal)
            fail(QStringLiteral("pump %1 called ready holds calibration %2, its own is %3")
                     .arg(pumps[std::size_t(c)].name, QString::fromLatin1(cal.toHex(' ')),
                          QString::fromLatin1(pumps[std::size_t(c)].calibration.toHex(' '))));
    }

    // A fault of the round: an EEPROM write cut (anywhere, or inside the identity), a flash write
    // cut, the target lost while flash, EEPROM or fuses are written, or none.
    void drawfault(Story story)
    {
        QString what = QStringLiteral("none");
        // Cut where the image writes something other than an erased cell: a cut among cells that
        // stay erased changes nothing, and the write verifies good.
        const auto eepromcut = [&](int from, int to) {
            int at = from + draw(to - from);
            const QByteArray &image = story == Story::ProductionCut ? prodeeprom : imagebytes;
            for (int tries = 0; tries < 64 && at < image.size() && image.at(at) == '\xff'; ++tries)
                at = from + draw(to - from);
            stk->setEepromCutAt(at);
            what = QStringLiteral("EEPROM cut at 0x%1").arg(at, 0, 16);
        };
        const int kind = draw(100);
        switch (story) {
        case Story::ProductionCut:
            eepromcut(0x88, 0x1e0);
            break;
        case Story::UpgradeCut:
            if (kind < 40) {
                eepromcut(0x88, 0x400);
            } else if (kind < 60) {
                eepromcut(0x80, 0x88);
            } else if (kind < 85) {
                const int at = draw(16 * 128);
                stk->setFlashCutAt(at);
                what = QStringLiteral("flash cut at 0x%1").arg(at, 0, 16);
            } else {
                const quint8 command = std::array<quint8, 2>{0x15, 0x17}[std::size_t(draw(2))];
                stk->setTargetLostAt(command);
                what = QStringLiteral("power lost at command 0x%1").arg(command, 0, 16);
            }
            break;
        default:
            if (kind < 30) {
                eepromcut(0x80, 0x400);
            } else if (kind < 50) {
                eepromcut(0x80, 0x89);
            } else if (kind < 70) {
                const int at = draw(16 * 128);
                stk->setFlashCutAt(at);
                what = QStringLiteral("flash cut at 0x%1").arg(at, 0, 16);
            } else if (kind < 80) {
                const quint8 command = std::array<quint8, 3>{0x13, 0x15, 0x17}[std::size_t(draw(3))];
                stk->setTargetLostAt(command);
                what = QStringLiteral("power lost at command 0x%1").arg(command, 0, 16);
            }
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

    // The monitor linked to the pump on the serial cable, switched off; started anew when asked.
    bool linked(bool anew = false)
    {
        if (anew || !scope || core::shared().link.nopump || !exits.isEmpty()) {
            exits.clear();
            startlinked();
        }
        pump->setPumpOn(false);
        return QTest::qWaitFor([] { return core::shared().live.sleepingflag != 0 && !core::shared().link.nopump; }, 60000);
    }

    // An upgrade through the programmer of chip c; skip: "skip calibr." ticked.
    void upgrade(int c, bool skip)
    {
        // Hurried, the operator leaves "skip calibr." as it stands: unticked.
        skip = skip && !hurried;
        oncable = c;
        firstchip = c;
        lastchance = false;
        log << QStringLiteral("   %4 s upgrade, chip %1 on the cable%2%3")
                   .arg(pumps[std::size_t(c)].name, skip ? QStringLiteral(", skip calibr.") : QString(),
                        hurried ? QStringLiteral(", every box by its default") : QString())
                   .arg(clock.elapsed() / 1000);
        if (!linked()) {
            log << QStringLiteral("   the pump could not be linked: upgrade skipped");
            return;
        }
        auto *calibration = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
        calibration->AVRCheck->setChecked(true);
        dialogs.inputs = {QStringLiteral("1"), QStringLiteral("3")};
        calibration->upgradefirmwarebutton_Click();
        dialogs.inputs.clear();
        if (!core::shared().forms.isVisible(QStringLiteral("updatefirmwareform")))
            return;
        firmware::programmerwindow()->skipcalcheck->setChecked(skip);
        firmware::programmerwindow()->pausecheck->setChecked(false);
        firmware::programmerwindow()->startbutton_Click();
        if (!exits.isEmpty())
            stopmonitor();
    }

    // A production run on chip c; the book's new lines are checked against the chips.
    void production(int c)
    {
        oncable = c;
        firstchip = c;
        lastchance = false;
        log << QStringLiteral("   %3 s production, chip %1 on the cable%2")
                   .arg(pumps[std::size_t(c)].name, hurried ? QStringLiteral(", every box by its default") : QString())
                   .arg(clock.elapsed() / 1000);
        if (!scope || !exits.isEmpty()) {
            exits.clear();
            startlinked();
        }
        QStringList before;
        firmware::serialbook::readlines(firmware::serialbook::serialnrfile(), &before);
        askedpending = false;
        firmware::braskoform *w = openproduction(3);
        if (!w)
            return;
        runidentity = identitybytes(w->serialstringbox->text());
        runwrote = c;
        w->progpumpbutton_Click();
        // The production window asks what became of a pump its run left pending as it shows
        // again: the question is answered before anything else happens.
        if (firmware::serialbook::pendingline() && !QTest::qWaitFor([this] { return askedpending; }, 20000))
            log << QStringLiteral("   the production window did not ask about the pending identity");
        // Lines booked now: their pump holds all eight bytes and what production writes. A line
        // booked before is judged by its identity, not its text: the open line of the pump booked
        // last is commented out as the next is booked, and that pump may be calibrated since.
        const auto bookedids = [](const QStringList &lines) {
            QSet<QByteArray> ids;
            for (const QString &line : lines) {
                if (firmware::serialbook::isbookedline(line) && !firmware::serialbook::isskippedline(line))
                    ids.insert(identitybytes(line.mid(line.indexOf(QStringLiteral(".DB")))));
            }
            return ids;
        };
        const QSet<QByteArray> bookedbefore = bookedids(before);
        QStringList now;
        firmware::serialbook::readlines(firmware::serialbook::serialnrfile(), &now);
        for (const QByteArray &id : bookedids(now)) {
            if (bookedbefore.contains(id))
                continue;
            for (int k = 0; k < int(pumps.size()); ++k) {
                if (identityof(k) == id && calibrationof(k) != prodcal)
                    fail(QStringLiteral("pump %1 was booked with calibration %2, production writes %3")
                             .arg(pumps[std::size_t(k)].name, QString::fromLatin1(calibrationof(k).toHex(' ')),
                                  QString::fromLatin1(prodcal.toHex(' '))));
            }
        }
    }
    static QByteArray identitybytes(const QString &openline)
    {
        firmware::PatchLine patch;
        if (firmware::parsePatchLine(firmware::identity::identityline(firmware::identity::boxesfromopenline(openline)), &patch)
                != firmware::PatchLineResult::Ok
            || patch.bytes.size() != firmware::IdentitySize)
            return QByteArray();
        return patch.bytes;
    }

    // Backups a day older, as the next day's start finds them.
    void agebackups()
    {
        for (const QString &name : QDir(folder()).entryList({QStringLiteral("thispumpcalibr*.sys")}, QDir::Files)) {
            QFile f(folder() + name);
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(QFileInfo(f).lastModified().addDays(-1), QFileDevice::FileModificationTime);
        }
        log << QStringLiteral("   backups a day older");
    }
    // A line of an upgrade of pump c that ended elsewhere, long ago; oldest: before every other
    // line, as the oldest stands (one that names the pump already goes in its place).
    void staleline(int c, bool oldest = false)
    {
        const QByteArray id = identityof(c);
        if (!namespump(id))
            return;
        const QString what = QStringLiteral("upgrade of apparatus into version 8_64 through the programmer begun 01-02-2023 10:00:00");
        if (oldest) {
            firmware::markers::remove(core::upgrademarker(), id);
            writefile(core::upgrademarker(), firmware::markers::markerline(id, what).toLatin1() + "\r\n" + readfile(core::upgrademarker()));
        } else {
            firmware::markers::add(core::upgrademarker(), id, what);
        }
        log << QStringLiteral("   a stale line of pump %1").arg(pumps[std::size_t(c)].name);
    }
    // Pump c on the serial cable calibrated anew (as the factory setup does): the whole list.
    void recalibrate(int c)
    {
        QByteArray cal;
        ++recalibrations;
        for (int i = 0; i <= CalibrationSize; ++i)
            cal += char(0x20 + (recalibrations * 37 + i * 5) % 0xd0);
        pump->setEeprom(CalibrationAt, cal.left(CalibrationSize));
        pump->setEeprom(DewarAt, cal.mid(CalibrationSize, 1));
        pumps[std::size_t(c)].calibration = cal;
        pumps[std::size_t(c)].calibrations << cal;
        recalibrated.insert(c);
        log << QStringLiteral("   pump %1 calibrated anew: %2").arg(pumps[std::size_t(c)].name, QString::fromLatin1(cal.toHex(' ')));
    }

    // The pumps whose identity names one and whose calibration is their own: they can be upgraded
    // with their backup.
    QList<int> namedpumps()
    {
        QList<int> named;
        for (int c = 0; c < int(pumps.size()); ++c) {
            if (namespump(identityof(c)) && !owners(identityof(c)).isEmpty())
                named << c;
        }
        return named;
    }
    int anyof(const QList<int> &list) { return list.isEmpty() ? draw(int(pumps.size())) : list.at(draw(int(list.size()))); }

    // A production run cut at a drawn point, mostly right after the identity on a chip whose
    // fuses do not keep its EEPROM; then the pump on the serial cable, started again, upgraded by
    // default and carefully; the careful operator may program it again in the production window.
    void productioncut()
    {
        const int c = draw(spare);
        setfuse(c, chance(95) ? 0xd9 : 0xd1);
        hurried = chance(70);
        drawfault(Story::ProductionCut);
        runchip = -1;
        production(c);
        clearfaults();
        const int wrote = runwrote;
        if (runchip != wrote || !namespump(identityof(wrote)))
            return;
        putonserial(wrote);
        linked(true);
        hurried = true;
        upgrade(wrote, false);
        clearfaults();
        hurried = false;
        if (chance(50)) {
            upgrade(wrote, chance(30));
        } else {
            setfuse(wrote, chance(50) ? 0xd9 : 0xd1);
            production(wrote);
        }
    }

    // A stale line of a named pump calibrated since; the backups a day old; started again and
    // upgraded, by default first, then carefully.
    void staleline()
    {
        const QList<int> choice = ownbackedpumps();
        if (choice.isEmpty())
            return anyround();
        const int c = anyof(choice);
        putonserial(c);
        staleline(c);
        recalibrate(c);
        agebackups();
        linked(true);
        hurried = true;
        upgrade(c, false);
        hurried = false;
        upgrade(c, chance(50));
    }

    // Named pumps of no clone that have their own backup.
    QList<int> ownbackedpumps()
    {
        QList<int> choice;
        for (int c : namedpumps()) {
            bool clone = false;
            for (int k = 0; k < int(pumps.size()); ++k)
                clone = clone || (k != c && clones(k, c));
            if (!clone && QFileInfo::exists(folder() + firmware::pumpbackups::filename(identityof(c))))
                choice << c;
        }
        return choice;
    }

    // A stale line of a named pump, the oldest, that production then gave the next serial number;
    // an upgrade of it cut right after the identity's first byte on a chip whose fuses do not keep its EEPROM,
    // as it leaves it (its line, the rest erased); started again and upgraded, by default first,
    // then carefully. The chip names no pump and may be the pump of either line: the one it bore
    // before is that pump's no more.
    void replacedline()
    {
        const QList<int> choice = ownbackedpumps();
        if (choice.isEmpty())
            return anyround();
        const int c = anyof(choice);
        putonserial(c);
        staleline(c, true);
        hurried = false;
        production(c);
        clearfaults();
        if (!given.contains(c) || identityof(c) != given.value(c)) {
            log << QStringLiteral("   no new serial number given: the round ends");
            return;
        }
        // Started again, the pump's new backup is filed.
        linked(true);
        const int at = 0x81;
        firmware::markers::add(core::upgrademarker(), identityof(c),
                               QStringLiteral("upgrade of apparatus into version 8_64 through the programmer begun 01-02-2023 11:00:00"));
        stopmonitor();
        withchip(c, [at](sim::AvrChip &chip) { chip.eeprom().replace(at, chip.eeprom().size() - at, QByteArray(chip.eeprom().size() - at, '\xff')); });
        pump->setHeldInReset(true);
        pump->setHeldInReset(false);
        log << QStringLiteral("   pump %1 cut at 0x%2 by an upgrade: %3").arg(pumps[std::size_t(c)].name).arg(at, 0, 16).arg(firmware::identityText(identityof(c)));
        linked(true);
        hurried = true;
        upgrade(c, false);
        clearfaults();
        hurried = false;
        upgrade(c, chance(50));
    }

    // An upgrade of a named pump cut after the chip erase, the cable put on at a box after it;
    // then started again and upgraded once more.
    void upgradecut()
    {
        const int c = anyof(namedpumps());
        hurried = chance(25);
        // A hurried operator leaves "skip calibr." unticked: the pump is read on its serial cable.
        const bool skip = !hurried && QFileInfo::exists(folder() + firmware::pumpbackups::filename(identityof(c))) && chance(70);
        if (!skip) {
            putonserial(c);
            linked(true);
        }
        setfuse(c, chance(70) ? 0xd9 : 0xd1);
        // At the first box after the last chance: after the chip erase. The operator means to
        // finish the upgrade: Retry rather than Abort, a restart rather than none.
        swapat = chance(85) ? 2 : 3;
        drawfault(Story::UpgradeCut);
        upgrade(c, skip);
        clearfaults();
        swapat = 0;
        hurried = false;
        if (chance(50)) {
            putonserial(firstchip);
            linked(true);
            upgrade(firstchip, chance(40));
        }
    }

    // Any round: an upgrade or a production run of any chip, any fault, any answers.
    void anyround()
    {
        const int c = draw(spare);
        setfuse(c, chance(50) ? 0xd9 : 0xd1);
        hurried = chance(30);
        swapat = chance(35) ? 1 + draw(4) : 0;
        if (chance(20))
            agebackups();
        if (chance(10))
            staleline(anyof(namedpumps()));
        drawfault(Story::Any);
        if (chance(55)) {
            const bool skip = c != serial.load() ? chance(85) : chance(30);
            upgrade(c, skip);
        } else {
            production(c);
        }
        swapat = 0;
    }

    // What must hold after every round.
    void check()
    {
        QStringList book;
        firmware::serialbook::readlines(firmware::serialbook::serialnrfile(), &book);
        if (const std::optional<QString> pending = firmware::serialbook::pendingline())
            book << *pending;
        QList<QByteArray> files;
        for (const QString &name : QDir(folder()).entryList({QStringLiteral("thispumpcalibr*.sys")}, QDir::Files))
            files << filecalibration(folder() + name);
        for (int a = 0; a < int(pumps.size()); ++a) {
            const QByteArray id = identityof(a);
            const QByteArray cal = calibrationof(a);
            for (int b = 0; b < int(pumps.size()); ++b) {
                if (b == a || clones(a, b))
                    continue;
                if (namespump(id) && ownid(b, id) && !ownid(a, id))
                    fail(QStringLiteral("pump %1 holds the identity of pump %2: %3")
                             .arg(pumps[std::size_t(a)].name, pumps[std::size_t(b)].name, firmware::identityText(id)));
                if (pumps[std::size_t(b)].calibrations.contains(cal) && !had(a, cal) && !cal.contains('\xff'))
                    fail(QStringLiteral("pump %1 holds the calibration of pump %2").arg(pumps[std::size_t(a)].name,
                                                                                     pumps[std::size_t(b)].name));
                if (b > a && namespump(id) && id.mid(3, 2) == identityof(b).mid(3, 2) && namespump(identityof(b))
                    && firmware::identity::isproductionidentity(id))
                    fail(QStringLiteral("serial number %1 on pumps %2 and %3")
                             .arg(QString::fromLatin1(id.mid(3, 2).toHex()), pumps[std::size_t(a)].name, pumps[std::size_t(b)].name));
            }
            // Its calibration, if the pump holds it no more, stands in a file of the computer.
            const QByteArray own = pumps[std::size_t(a)].calibration;
            if (cal != own && own != prodcal && !own.contains('\xff') && !files.contains(own))
                fail(QStringLiteral("the calibration of pump %1 is lost: %2, the pump holds %3")
                         .arg(pumps[std::size_t(a)].name, QString::fromLatin1(own.toHex(' ')), QString::fromLatin1(cal.toHex(' '))));
            // A calibration made since its line was written, which the pump runs on once the line
            // is gone, stands in a file too: a cut or "skip calibr." would otherwise lose it.
            if (recalibrated.contains(a) && cal == own && own != prodcal && !files.contains(own)
                && !firmware::pumpbackups::marked(core::upgrademarker(), id))
                fail(QStringLiteral("pump %1 runs on a calibration made since that no file holds: %2")
                         .arg(pumps[std::size_t(a)].name, QString::fromLatin1(own.toHex(' '))));
            // Every booked line: the pump that holds its serial number holds all its eight bytes.
            if (namespump(id) && firmware::identity::isproductionidentity(id)) {
                const firmware::identity::Boxes boxes = firmware::identity::boxesfrombytes(id);
                int lines = 0;
                for (const QString &line : book) {
                    if (!firmware::serialbook::serialclash({line}, boxes.serialH, boxes.serialL))
                        continue;
                    ++lines;
                    if (firmware::serialbook::isbookedline(line) && !firmware::serialbook::isskippedline(line)
                        && identitybytes(line.mid(line.indexOf(QStringLiteral(".DB")))) != id)
                        fail(QStringLiteral("pump %1 holds %2, its serial number's booked line another identity: %3")
                                 .arg(pumps[std::size_t(a)].name, firmware::identityText(id), line));
                }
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
            const QByteArray cal = filecalibration(folder() + name);
            if (cal.contains('\xff'))
                fail(QStringLiteral("backup %1 holds erased or cut values: %2").arg(name, QString::fromLatin1(cal.toHex(' '))));
            const QList<int> o = owners(id);
            if (!o.isEmpty() && !cal.isEmpty() && !had(o.first(), cal))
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
    QSet<int> recalibrated;        // pumps calibrated anew while a stale line named them
    QMap<int, QByteArray> given;   // identities production gave the pumps
    QMap<int, QByteArray> meant;   // identities production runs were to give them
    QByteArray prodcal;
    QMutex chipmutex;
    std::atomic<int> oncable{0};
    std::atomic<int> serial{0};    // the pump on the serial cable
    int firstchip = 0;
    int runwrote = 0;              // the chip a production run writes
    QByteArray runidentity;        // what it writes into it
    bool askedpending = false;     // the production window asked about a pending identity
    int spare = 0;                 // the new pump kept aside
    int runchip = -1;              // the pump of the production run that stopped last
    int swapat = 0;
    int recalibrations = 0;
    bool lastchance = false;
    bool hurried = false;          // every box answered by its default
    bool persistent = false;       // an operator who goes on, and means to finish
    QStringList violations;
    QStringList log;
    QElapsedTimer clock;
};

Answer BenchDialogs::message(const QString &text, const QString &, Buttons buttons, platform::Icon)
{
    const Answer a = b.answer(text, buttons);
    static const char *names[] = {"OK", "Cancel", "Yes", "No", "Retry", "Abort", "Ignore"};
    if (buttons != Buttons::Ok)
        b.log.last() += QStringLiteral(" -> ") + QString::fromLatin1(names[int(a)]);
    return a;
}

std::optional<QString> BenchDialogs::input(const QString &prompt, const QString &, const QString &)
{
    if (!inputs.isEmpty())
        return inputs.takeFirst();
    const QString typed = b.typed(unwrapped(prompt));
    b.log.last() += QStringLiteral(" -> \"") + typed + QStringLiteral("\"");
    return typed;
}

TEST_F(Bench, RandomRoundsBreakNoInvariant)
{
    ASSERT_NO_FATAL_FAILURE(arrange());
    const Story stories[] = {Story::ProductionCut, Story::StaleLine, Story::UpgradeCut, Story::Any, Story::ReplacedLine};
    const char *names[] = {"production cut", "stale line", "upgrade cut", "any", "replaced line"};
    constexpr int Stories = int(std::size(stories));
    for (round = 1; round <= count && violations.isEmpty(); ++round) {
        const Story story = stories[(round - 1) % Stories];
        log << QStringLiteral("round %1: %2 (at %3 s)").arg(round).arg(QString::fromLatin1(names[(round - 1) % Stories])).arg(clock.elapsed() / 1000);
        // The stories' operator means to get through them; the last one's goes on or stops at will.
        persistent = story != Story::Any;
        switch (story) {
        case Story::ProductionCut: productioncut(); break;
        case Story::StaleLine: staleline(); break;
        case Story::UpgradeCut: upgradecut(); break;
        case Story::Any: anyround(); break;
        case Story::ReplacedLine: replacedline(); break;
        }
        clearfaults();
        check();
        for (const QString &l : log)
            std::cout << l.toStdString() << std::endl;
        log.clear();
    }
    std::cout << "bench seed " << seed << ": " << (round - 1) << " rounds, " << violations.size() << " invariants broken"
              << std::endl;
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QStringLiteral("\n")).toStdString();
}

} // namespace
} // namespace fwtest
