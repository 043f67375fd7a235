/*
 * Tests LinkSetup::closeandopen, which takes the serial line from the pump driver, brings the pump
 * into its bootloader and checks the link and the chip before anything is programmed. Rig joins a
 * simulated pump model to a ModelLine on a stepping clock, with BootloaderCommands over that line
 * and dialogs that advance the clock the way an operator reading each box would; four hooks stand
 * in for the driver. The tests compare the bytes written, the boxes shown and the log, and after
 * every failure check that flash word 0 is untouched. The last test takes the same path over a
 * real serial port to a PumpSim, then programs, verifies and leaves the bootloader.
 */
#include "bootline.h"
#include "bootloadercommands.h"
#include "bootloaderdefaults.h"
#include "bootloaderprogramming.h"
#include "dialogs.h"
#include "intelhex.h"
#include "linksetup.h"
#include "modelline.h"
#include "pumpsim.h"
#include "serialport.h"

#include <QTemporaryDir>
#include "qtprint.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

using firmware::LinkSetup;
using platform::Answer;
using sim::BootFault;
using sim::BootFaultKind;
using testsupport::ModelLine;
using testsupport::SteppingClock;

// The set-up's refusals: the texts the users know, then what to do next.
const QString Failure = QStringLiteral("error in making connection\r\nabort\r\nto go on: check the serial cable (\"test port\" "
                                       "in the main window tests the line) and close other programs that use the port, then "
                                       "start the upgrade again");
// Found in its bootloader, the pump waits there.
const QString FailureInBootloader = QStringLiteral("error in making connection\r\nabort\r\nto go on: check the serial cable; "
                                                   "the pump waits in its bootloader, where the monitor finds it again and "
                                                   "offers the upgrade");
// Expected when the driver keeps the port: either the third hook leaves nopump false or the fourth
// hook returns false.
const QString DriverHeld = QStringLiteral("closing driver NOT succeeded, Abort\r\nto go on: close the other programs that use "
                                          "the pump driver (another Kaliver, a program of your own), then start again");

// setText replaces what TextLog holds, so all collects every text ever added or set; tests search
// all for lines that a later setText has wiped from text().
class HistoryLog : public firmware::TextLog {
public:
    void textadd(const QString &t) override { TextLog::textadd(t); all += t; }
    void setText(const QString &t) override { TextLog::setText(t); all += t; }
    QString all;
};

// Boxes that the operator reads for a second before answering.
class OperatorDialogs : public platform::QueuedDialogs {
public:
    explicit OperatorDialogs(SteppingClock &clock) : m_clock(clock) {}
    // Each box advances the stepping clock by readMs before it is answered, so time spent on a box
    // counts in any interval set-up measures across it.
    Answer message(const QString &text, const QString &title, platform::Buttons buttons, platform::Icon icon) override
    {
        m_clock.advance(readMs);
        return QueuedDialogs::message(text, title, buttons, icon);
    }
    int readMs = 1000;

private:
    SteppingClock &m_clock;
};

// A pump on a line, the driver link as the hooks see it, and the set-up.
struct Rig {
    // The rig's clock and dialogs become the platform's, and the destructor sets both back to
    // null.
    explicit Rig(const char *profileName = "R62")
    {
        sim::PumpProfile p;
        sim::findProfile(QString::fromLatin1(profileName), &p);
        pump = std::make_unique<sim::PumpModel>(p);
        line = std::make_unique<ModelLine>(*pump, clock);
        commands = std::make_unique<firmware::BootloaderCommands>(*line, log);
        platform::setClock(&clock);
        platform::setDialogs(&dialogs);
        target.comPort = 3;
        target.devicename = QStringLiteral("Brevok LN2 pump");
        target.entryValue = bootloaderdefaults::EntryValue;
        target.unlock = bootloaderdefaults::Unlock;
    }
    ~Rig()
    {
        platform::setClock(nullptr);
        platform::setDialogs(nullptr);
    }
    void fault(BootFaultKind kind, char letter, int ms = 0, int count = -1, QByteArray signature = {})
    {
        BootFault f;
        f.kind = kind;
        f.letter = letter;
        f.count = count;
        f.ms = ms;
        f.signature = signature;
        pump->bootloader().addFault(f);
    }
    // Each call builds a new LinkSetup with hooks bound to the rig's flags: the first sets
    // blocked, the second returns nopump, the third sets nopump to driverLetsGo and the fourth
    // returns driverGone. caancel starts at 0, and its value after closeandopen is the result.
    int run(bool bootloadermode = false)
    {
        setup = std::make_unique<LinkSetup>(*line, *commands, log,
            LinkSetup::Hooks{[this] { blocked = true; }, [this] { return nopump; },
                             [this] { nopump = driverLetsGo; }, [this](int) { return driverGone; }});
        int caancel = 0;
        setup->closeandopen(caancel, bootloadermode, target);
        return caancel;
    }

    SteppingClock clock;
    // Members are built in declaration order, so clock exists when dialogs takes its reference.
    OperatorDialogs dialogs{clock};
    std::unique_ptr<sim::PumpModel> pump;
    std::unique_ptr<ModelLine> line;
    HistoryLog log;
    std::unique_ptr<firmware::BootloaderCommands> commands;
    std::unique_ptr<LinkSetup> setup;
    LinkSetup::Target target;
    bool nopump = false;
    bool driverLetsGo = true;
    bool driverGone = true;
    bool blocked = false;
};

QByteArray times(const QByteArray &b, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += b;
    return out;
}

// The exact byte stream the pump received pins the order of the requests and how often each is
// repeated, so adding or dropping one request breaks the equality below.
TEST(LinkSetup, TakesTheLineAndReadsTheChip)
{
    Rig rig;
    EXPECT_EQ(rig.run(), 0);
    EXPECT_TRUE(rig.blocked);
    // 224 pages is what writablePagesFromWord gives for the word 0x7000, as PageLimits shows.
    EXPECT_TRUE(rig.setup->bootloadermodeactive);
    EXPECT_EQ(rig.setup->writablepages, 224);
    EXPECT_EQ(rig.setup->signature, QByteArray("\x1e\x95\x02"));
    EXPECT_EQ(rig.line->comPort(), 3);
    const QByteArray expected = times("rm 20 2\r", 2) + times("i\r", 41) + times("wm 6c 5b\r", 2) + "Kv7"
                              + times("i", 156) + times("a", 1681) + "si" + QByteArray("E\x01\xf0", 3) + "dd";
    EXPECT_EQ(rig.line->written, expected);
    EXPECT_EQ(rig.dialogs.shownTexts(),
              (QStringList{"new connection succeeded", "start programming chip\r\n\r\n(last chance to CANCEL)"}));
    EXPECT_EQ(rig.log.text(), QStringLiteral("is now in bootloader mode :\r\n!!! do NOT abort this procedure, let it finish !!!!\r\n"
                                             "getting chip signature :1E 95 2\r\n"
                                             "getting chip mode :Brevok Bootloader Mode \r\r\n\r\n"));
    EXPECT_TRUE(rig.log.all.contains("new connection succeeded \r\nnew COM port opened,  driver closed \r\nreading Brevok LN2 pump\r\n"));
    EXPECT_TRUE(rig.log.all.contains("BREVOK R00 series pump"));
    EXPECT_TRUE(rig.log.all.contains("speedtest2  ..........0.00 seconds\r\nnormal is about 2 seconds\r\n"));
    // The agreed values never reach the log.
    EXPECT_FALSE(rig.log.all.contains("Kv7"));
    EXPECT_FALSE(rig.log.all.contains("6c"));
    // Flash word 0 keeps the value it had, so set-up erased nothing.
    EXPECT_EQ(rig.pump->chip().flashWord(0), 0x940c);
}

struct FailCase {
    const char *name;
    std::function<void(Rig &)> prepare;
    int caancel;
    bool active;
    QStringList boxes;       // the boxes shown, in order
    QString logged;          // somewhere in the log
};

TEST(LinkSetup, FailsWithTheRightMessages)
{
    // Builds a prepare step that passes every reply except the nth 96-byte answer to an 'i'
    // request, which change rewrites. The counter lives in a shared_ptr because the stored
    // lambda's call operator is const and std::function may copy it.
    auto alterInfo = [](int nth, std::function<QByteArray(QByteArray)> change) {
        return [nth, change](Rig &rig) {
            auto count = std::make_shared<int>(0);
            rig.line->alterReply = [count, nth, change](const QByteArray &request, const QByteArray &reply) {
                // && short-circuits, so the counter moves only for 96-byte replies to 'i'.
                if (request == "i" && reply.size() == 96 && ++*count == nth)
                    return change(reply);
                return reply;
            };
        };
    };
    const QString ok = QStringLiteral("new connection succeeded");
    const QString last = QStringLiteral("start programming chip\r\n\r\n(last chance to CANCEL)");
    const QString abort = QStringLiteral("ERROR, Abort\r\nto go on: the answers were not those of this pump's bootloader (data "
                                         "lost or changed on the line): check the serial cable and its converter (\"test port\" "
                                         "in the main window)");
    // The first three cases fail while taking the line and leave caancel 0; every later refusal
    // sets it to 1. Cases up to 'speed test reply differs' report bootloadermodeactive false, and
    // those from 'wrong unlock' on report true. In the limit cases the bytes at 0x1f0 hold the
    // word low byte first: \xbf\x31 is 0x31bf = 12735, which gives 99 pages, one short of the 100
    // that passes in PageLimits.
    const FailCase cases[] = {
        {"driver stays", [](Rig &r) { r.driverLetsGo = false; }, 0, false,
         {DriverHeld}, "new connection NOT succeeded, Abort "},
        {"driver kept by another client", [](Rig &r) { r.driverGone = false; }, 0, false,
         {DriverHeld}, "new connection NOT succeeded, Abort "},
        {"port does not open", [](Rig &r) { r.line->openable = false; }, 0, false,
         {"new connection NOT succeeded, Abort"}, "opening new COM port, COM:3\r\nnew connection NOT succeeded, Abort "},
        {"cancel on the new line", [](Rig &r) { r.dialogs.queueAnswer(Answer::Cancel); }, 1, false, {ok}, ""},
        {"pump text one later", alterInfo(1, [](QByteArray r) { return r.insert(3, ' ').remove(60, 1); }), 1, false,
         {ok, Failure}, "\r\nERROR, corrupted data \r\n"},
        {"pump text in other case", alterInfo(1, [](QByteArray r) { return r.replace("BREVOK", "Brevok"); }), 1, false,
         {ok, Failure}, "\r\nERROR, corrupted data \r\n"},
        {"identity too short", alterInfo(1, [](QByteArray r) { return r.remove(5, 1); }), 1, false,
         {ok, Failure}, "\r\nERROR length received data 95\r\ni\r\n"},
        {"speed test reply differs", alterInfo(7, [](QByteArray r) { r[40] = 'x'; return r; }), 1, false,
         {ok, Failure}, "\r\nERROR, corrupted data \r\n"},
        // A wrong unlock text: the loader stays locked, speed test 2 gets no "Y" at all.
        {"wrong unlock", [](Rig &r) { r.target.unlock = "abc"; }, 1, true, {ok, Failure}, "speedtest2  .........."},
        // Every identification right, but 155 of them take 4.2 s.
        {"integrity too slow", [](Rig &r) { r.fault(BootFaultKind::Latency, 'i', 27); }, 1, true, {ok, Failure},
         "integrity test  .........."},
        {"bootloader reply corrupted",
         [](Rig &r) {
             // Only the 24-byte answers to 'i' lose their sixth character; the 96-byte ones pass
             // unchanged.
             r.line->alterReply = [](const QByteArray &q, const QByteArray &a) {
                 return q == "i" && a.size() == 24 ? a.left(5) + 'x' + a.mid(6) : a;
             };
         },
         1, true, {ok, abort, Failure}, "\r\nERROR, corrupted data \r\nERROR, Abort\r\n"},
        {"speed box cancelled",
         [](Rig &r) {
             // Slowed 'a' answers bring up the speed box. The first queued Ok answers the
             // new-connection box and the Cancel answers the speed box, which leads to the abort
             // box and then Failure.
             r.fault(BootFaultKind::Latency, 'a', 8);
             r.dialogs.queueAnswer(Answer::Ok);
             r.dialogs.queueAnswer(Answer::Cancel);
         },
         1, true, {ok, firmware::speedTestMessage(500), abort, Failure}, "time out \r\nERROR, Abort\r\n"},
        {"last chance cancelled",
         [](Rig &r) {
             // Ok passes the new-connection box and Cancel answers the last-chance box; no abort
             // box follows.
             r.dialogs.queueAnswer(Answer::Ok);
             r.dialogs.queueAnswer(Answer::Cancel);
         },
         1, true, {ok, last}, ""},
        // Only an ATmega32 is programmed: nothing is erased on another chip.
        {"another signature", [](Rig &r) { r.fault(BootFaultKind::Signature, 's', 0, -1, "\x1e\x95\x03"); }, 1, true,
         {ok, last, abort, Failure}, "getting chip signature :1E 95 3\r\nERROR, Abort\r\n"},
        {"limit unset (0xffff: 512 pages)", [](Rig &r) { r.pump->setEeprom(0x1f0, "\xff\xff"); }, 1, true,
         {ok, last, Failure}, "getting chip mode :"},
        {"limit just below 100 pages", [](Rig &r) { r.pump->setEeprom(0x1f0, QByteArray("\xbf\x31", 2)); }, 1, true,
         {ok, last, Failure}, "getting chip mode :"},
        {"limit above the chip", [](Rig &r) { r.pump->setEeprom(0x1f0, QByteArray("\x80\x80", 2)); }, 1, true,
         {ok, last, Failure}, "getting chip mode :"},
    };
    // A fresh Rig for each case, so faults and queued answers do not carry over.
    for (const FailCase &c : cases) {
        Rig rig;
        c.prepare(rig);
        EXPECT_EQ(rig.run(), c.caancel) << c.name;
        EXPECT_EQ(rig.setup->bootloadermodeactive, c.active) << c.name;
        EXPECT_EQ(rig.dialogs.shownTexts(), c.boxes) << c.name;
        EXPECT_TRUE(rig.log.all.contains(c.logged)) << c.name << "\n" << rig.log.all.toStdString();
        EXPECT_EQ(rig.pump->chip().flashWord(0), 0x940c) << c.name;   // nothing erased
    }
}

// The operator accepts the speed box. The measured time is 4 s plus the time spent reading that
// box, so 900 ms gives 4.90 s, and programming goes on with the same 224 pages.
TEST(LinkSetup, GoesOnAtLowSpeedWhenTheOperatorSaysSo)
{
    Rig rig;
    rig.fault(BootFaultKind::Latency, 'a', 8);
    rig.dialogs.readMs = 900;
    EXPECT_EQ(rig.run(), 0);
    EXPECT_EQ(rig.dialogs.shownTexts().value(1), firmware::speedTestMessage(500));
    EXPECT_TRUE(rig.log.all.contains("speedtest2  ..........time out \r\n4.90 seconds\r\nnormal is about 2 seconds\r\n"))
        << rig.log.all.toStdString();
    EXPECT_EQ(rig.setup->writablepages, 224);
    EXPECT_FALSE(rig.log.all.contains("is EXTREMELY slow"));

    // Above 5 s the log warns.
    Rig slow;
    slow.fault(BootFaultKind::Latency, 'a', 8);
    // 1500 ms on the box gives 5.50 s, which brings the warning lines.
    slow.dialogs.readMs = 1500;
    EXPECT_EQ(slow.run(), 0);
    EXPECT_TRUE(slow.log.all.contains("5.50 seconds\r\nnormal is about 2 seconds\r\nis EXTREMELY slow\r\n"
                                      "port is not working optimal\r\nprogramming now may be dangerous\r\n"
                                      "do NOT program, please abort\r\n"));
}

// The limit word is stored low byte first at EEPROM 0x1f0. The table fits word/128 rounded to the
// nearest page with halves going to even: 12736/128 = 99.5 gives 100, 0x8040/128 = 256.5 gives
// 256, 0x80c0/128 = 257.5 gives 258. Only 100 to 256 pages pass.
TEST(LinkSetup, PageLimits)
{
    struct Case { int word; bool passes; int pages; };
    for (const Case c : {Case{12735, false, 99}, Case{12736, true, 100}, Case{0x7000, true, 224}, Case{0x8000, true, 256},
                         Case{0x8040, true, 256}, Case{0x80c0, false, 258}, Case{0xffff, false, 512}}) {
        EXPECT_EQ(firmware::writablePagesFromWord(c.word), c.pages) << c.word;
        Rig rig;
        rig.pump->setEeprom(0x1f0, QByteArray(1, char(c.word & 0xff)) + char(c.word >> 8));
        EXPECT_EQ(rig.run() == 0, c.passes) << c.word;
    }
}

TEST(LinkSetup, SpeedBoxAsAFunctionOfTheAnswers)
{
    EXPECT_EQ(firmware::speedTestMessage(500),
              QStringLiteral("com port speed very low = 8sec\r\nOR,   OK to continue on low speed\r\n"
                             "         will be about 4 times slower \r\nOR,   CANCEL and first make comm port faster\r\n"
                             "         latency timer of the USB-serial driver\r\n"
                             "         waittime is probably on more than 1 msec\r\n"
                             "         waittime can be set on 1 msec, as root:\r\n"
                             "         setserial /dev/ttyUSB0 low_latency\r\n"));
    // Worked numbers: n = 400 gives 4000/400 = 10 s and 1800/400 = 4.5, which goes to the even 4;
    // n = 800 gives 5 s and 2.25, which rounds to 2.
    struct Case { int n; const char *seconds; const char *slower; };
    // 1000/n*4 and 1000/n*1.8, halves to even.
    for (const Case c : {Case{1000, "= 4sec", "about 2 times"}, Case{800, "= 5sec", "about 2 times"},
                         Case{400, "= 10sec", "about 4 times"}, Case{3, "= 1333sec", "about 600 times"},
                         Case{1, "= 4000sec", "about 1800 times"}}) {
        const QString m = firmware::speedTestMessage(c.n);
        EXPECT_TRUE(m.contains(QLatin1String(c.seconds))) << c.n << m.toStdString();
        EXPECT_TRUE(m.contains(QLatin1String(c.slower))) << c.n << m.toStdString();
    }
}

TEST(LinkSetup, StartsAtTheUnlockInBootloaderMode)
{
    // The 'boot' profile starts in the bootloader. The line is opened here, and run(true) goes
    // straight to the unlock, so the first hook never runs and blocked stays false.
    Rig rig("boot");
    ASSERT_TRUE(rig.line->open());
    EXPECT_EQ(rig.run(true), 0);
    EXPECT_TRUE(rig.line->written.startsWith("Kv7iii"));
    EXPECT_FALSE(rig.blocked);
    EXPECT_EQ(rig.setup->writablepages, 224);

    // A loader still open from an upgrade that was cut off answers each byte of the unlock text;
    // the later answers must not be taken for part of an identification.
    Rig open("boot");
    ASSERT_TRUE(open.line->open());
    // Feeding the unlock text first leaves the loader answering each of its bytes. The fault adds
    // 30 ms to two of the answers to the unlock's second character, so those leftover answers come
    // in late.
    open.pump->feed(QByteArray(bootloaderdefaults::Unlock));
    open.fault(BootFaultKind::Latency, bootloaderdefaults::Unlock[1], 30, 2);
    EXPECT_EQ(open.run(true), 0) << open.log.all.toStdString();
    // In bootloader mode there is no new-connection box; only the last-chance box appears.
    EXPECT_EQ(open.dialogs.shownTexts(), QStringList{QStringLiteral("start programming chip\r\n\r\n(last chance to CANCEL)")});
    EXPECT_EQ(open.setup->writablepages, 224);

    // A port that is not open fails at the first send.
    Rig closed("boot");
    EXPECT_EQ(closed.run(true), 1);
    EXPECT_EQ(closed.dialogs.shownTexts(), QStringList{FailureInBootloader});
    EXPECT_TRUE(closed.line->written.isEmpty());
}

} // namespace

// The whole way on a real serial line: a simulated pump on a pseudo-terminal as COM4.
TEST(BootloaderOnTheLine, SetsUpProgramsVerifiesAndLeaves)
{
    QTemporaryDir root;
    // A temporary root directory is set in the environment for this run and unset again at the
    // end.
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    platform::QueuedDialogs dialogs;
    platform::setDialogs(&dialogs);
    sim::PumpSim::Options o;
    // The simulated pump takes COM4, the port named in target below.
    o.comNumber = 4;
    o.liveValues = false;
    o.lineTiming = false;
    sim::PumpSim pump(o);
    ASSERT_TRUE(pump.start()) << pump.errorString().toStdString();

    platform::SerialPort port;
    firmware::SerialBootLine line(port);
    firmware::TextLog log;
    firmware::BootloaderCommands commands(line, log);
    LinkSetup setup(line, commands, log,
                    {[] {}, [] { return true; }, [] {}, [](int) { return true; }});
    LinkSetup::Target target{4, QStringLiteral("Brevok LN2 pump"), bootloaderdefaults::EntryValue,
                             bootloaderdefaults::Unlock};
    int caancel = 0;
    setup.closeandopen(caancel, false, target);
    ASSERT_EQ(caancel, 0) << log.text().toStdString();
    ASSERT_TRUE(setup.bootloadermodeactive);
    EXPECT_TRUE(pump.bootloaderMode());

    QByteArray flashBytes(0x8000, '\xff');
    QByteArray flashWritten(0x8000, '\0');
    // Only the first 0x500 flash bytes are marked written, so only they reach the image; the next
    // 0x100 bytes of the chip must stay 0xff after the erase.
    for (int a = 0; a < 0x500; ++a) {
        flashBytes[a] = char(a * 13 + 5);
        flashWritten[a] = 1;
    }
    firmware::HexImage flash;
    firmware::HexImage eeprom;
    ASSERT_TRUE(firmware::parseIntelHex(firmware::emitIntelHex(flashBytes, flashWritten), firmware::HexMemory::Flash,
                                        &flash, nullptr));
    QByteArray ee(0x400, '\0');
    for (int a = 0; a < ee.size(); ++a)
        ee[a] = char(a ^ 0x5a);
    ASSERT_TRUE(firmware::parseIntelHex(firmware::emitIntelHex(ee), firmware::HexMemory::Eeprom, &eeprom, nullptr));

    firmware::BootloaderProgrammer programmer(commands);
    // The programmer gets the page limit that set-up read. Erase comes before the flash writes,
    // and failed must still be 0 after all three steps.
    programmer.setWritablePages(setup.writablepages);
    int failed = 0;
    commands.erasechip(failed);
    programmer.putinflash(flash, failed);
    EXPECT_TRUE(programmer.verifyflash(flash));
    programmer.putineeprom(eeprom, failed);
    EXPECT_TRUE(programmer.verifyeeprom(eeprom));
    EXPECT_EQ(failed, 0);
    // Set-up's two boxes are the only ones; programming and verifying show none.
    EXPECT_TRUE(dialogs.shownTexts().size() == 2) << dialogs.shownTexts().join("|").toStdString();

    QByteArray chipFlash;
    QByteArray chipEeprom;
    pump.withModel([&](sim::PumpModel &m) {
        chipFlash = m.chip().flash();
        chipEeprom = m.chip().eeprom();
    });
    EXPECT_EQ(chipFlash.left(0x500), flashBytes.left(0x500));
    EXPECT_EQ(chipFlash.mid(0x500, 0x100), QByteArray(0x100, '\xff'));
    EXPECT_EQ(chipEeprom, ee);

    // Leaving starts the new application.
    QByteArray reply;
    EXPECT_TRUE(commands.exchange({"L"}, 1, 4000, &reply));
    EXPECT_FALSE(pump.bootloaderMode());
    // The port closes before the simulator stops, and the dialogs and environment are reset so
    // later tests do not see them.
    port.close();
    pump.stop();
    platform::setDialogs(nullptr);
    qunsetenv("BREVOK_ROOT");
}
