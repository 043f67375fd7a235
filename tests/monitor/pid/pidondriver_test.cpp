// The PID window on the whole monitor against the real driver and the simulated pump: its
// writes on the wire (each twice, in order) with the pump's memories holding the values, the
// per-tick reads after the refresh tick's read, and edits held against the pump's replies.

#include "monitoronpump.h"
#include "monitorstart.h"

#include "pidform.h"
#include "pidregistration.h"

#include "commandline.h"
#include "commands.h"
#include "frmpump.h"
#include "hadrelclient.h"
#include "mastertimerform.h"
#include "panelmodel.h"
#include "pidwrites.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

#include <functional>

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

// The monitor's command after a handler's: once the pump has it, it has all the handler sent.
const QString Marker = QStringLiteral("rm 3f0 1");

bool iswrite(const QString &line)
{
    return line.startsWith(QLatin1String("wm ")) || line.startsWith(QLatin1String("we "));
}

// Each write as the driver sends it: twice in a row.
QStringList twice(const QStringList &writes)
{
    QStringList out;
    for (const QString &w : writes)
        out << w << w;
    return out;
}

class PidOnDriver : public ::testing::Test {
protected:
    // The pump: a model and working mode, firmware "X.YY" when given, its memory standing
    // still unless live, and control lines run on it before the monitor starts.
    void start(char model, int mode, const QString &firmware = QString(), bool live = true,
               const QStringList &controls = {})
    {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.changes.model = model;
        options.changes.mode = mode;
        options.changes.firmware = firmware;
        options.liveValues = live;
        run = std::make_unique<decodertest::MonitorOnPump>(options);
        run->windows = pid::registerPidWindows;
        const auto prepare = [&](sim::PumpSim &pump) {
            for (const QString &line : controls) {
                const sim::ControlAnswer a = sim::runControlLine(pump, line);
                ASSERT_TRUE(a.understood) << line.toStdString() << ": " << a.error.toStdString();
            }
        };
        testsupport::startmonitor({.load = [&](QString *why) { return run->start(why, prepare); },
                                   .log = [this] { return run->fetchlog(); },
                                   .dialogs = &run->dialogs});
        w = run->state().forms.touchAs<pid::PIDform>(QStringLiteral("PIDform"));
        ASSERT_NE(w, nullptr);
        w->show();   // as the user reads it: a hidden window's widgets follow its state when shown
    }
    // The lines the pump received from now on.
    void mark() { m_seen = int(run->pump().receivedLines().size()); }
    QStringList received() const { return run->pump().receivedLines().mid(m_seen); }
    // Waits until the pump has received every command, each as often as given.
    bool arrived(const QStringList &commands, int times = 2)
    {
        return run->waitfor([&] {
            const QStringList got = received();
            for (const QString &c : commands)
                if (got.count(c) < times)
                    return false;
            return true;
        }, 15000);
    }
    // Sends the marker after what a handler sent and waits until the pump has it.
    bool allsent()
    {
        core::sendpumpcommand(Marker);
        return run->waitfor([&] { return received().contains(Marker); }, 15000);
    }
    // The writes the pump received from the mark to the marker.
    QStringList writes() const
    {
        const QStringList got = received();
        return got.mid(0, got.indexOf(Marker)).filter(QRegularExpression(QStringLiteral("^w[me] ")));
    }
    // The lines after the last write up to the marker.
    QStringList afterwrites() const
    {
        QStringList got = received();
        got = got.mid(0, got.indexOf(Marker));
        qsizetype last = got.size() - 1;
        while (last >= 0 && !iswrite(got[last]))
            --last;
        return got.mid(last + 1);
    }
    int ram(int address) { return quint8(run->pump().ram(address, 1).at(0)); }
    int eeprom(int address) { return quint8(run->pump().eeprom(address, 1).at(0)); }
    // A command from a second client of the driver.
    bool fromother(const QString &command)
    {
        if (!other) {
            other = std::make_unique<hadrel::Connector>(run->bus().connect(QStringLiteral("second")));
            if (!other->tryCreate().ok())
                return false;
        }
        return other->kaliver()->tryPumpWrite(command).ok();
    }

    std::unique_ptr<decodertest::MonitorOnPump> run;
    std::unique_ptr<hadrel::Connector> other;
    pid::PIDform *w = nullptr;

private:
    int m_seen = 0;
};

TEST_F(PidOnDriver, TheWritesReachThePumpTwiceInOrderAndItsMemoriesHoldThem)
{
    start('G', 22);
    core::PIDformState &st = run->state().PIDform;

    // The PID set of mode 22 (set "6").
    st.TB_Bslider.value = 6;
    w->TB_Bslider_Click();
    st.TB_S_Lslider.value = 13;
    w->TB_S_Lslider_Click();
    st.Pfacslider.value = 24 - 12;
    w->Pfacslider_Click();
    mark();
    w->writeTDbutton_Click();
    const QStringList td{QStringLiteral("we 73 6"), QStringLiteral("we 74 d"), QStringLiteral("wm fb 6"),
                         QStringLiteral("wm fc d"), QStringLiteral("we e0 c"), QStringLiteral("wm 2a0 c")};
    ASSERT_TRUE(arrived(td)) << received().join(QLatin1Char('|')).toStdString();
    // In order: the first sending of each before the first of the next.
    const QStringList got = received();
    EXPECT_LT(got.indexOf(QStringLiteral("we e0 c")), got.indexOf(QStringLiteral("we 73 6")));
    EXPECT_LT(got.indexOf(QStringLiteral("we 73 6")), got.indexOf(QStringLiteral("wm 103 6")));
    EXPECT_EQ(eeprom(0x73), 6);
    EXPECT_EQ(eeprom(0x74), 13);
    EXPECT_EQ(ram(0xfb), 6);
    EXPECT_EQ(ram(0x106), 13);
    EXPECT_EQ(ram(0x2a0), 12);
    // The re-read brings the written set back onto the window.
    ASSERT_TRUE(run->waitfor([&] { return w->TD_S_Linpumplabel->text() == QLatin1String("13"); }, 15000));

    // Injector, levels, prime volume, forced flow.
    st.injInfluenceSlider.value = 20 + 5 - 14;
    w->injInfluenceSlider_Click();
    st.baselevelSbox = QStringLiteral("77");
    st.blocklevelbox = QStringLiteral("abc");
    st.primevolbox = QStringLiteral("300");
    mark();
    w->writemultibutton_Click();
    w->writesens1levelsbutton_Click();
    w->writeprimevolbutton_Click();
    ASSERT_TRUE(arrived({QStringLiteral("we d0 e"), QStringLiteral("wm 292 e"), QStringLiteral("wm 298 4d"),
                         QStringLiteral("we d6 4d"), QStringLiteral("wm 297 fa"), QStringLiteral("we d5 fa")}))
        << received().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(received().join(QLatin1Char('|')).contains(QLatin1String("wm 299")));
    EXPECT_EQ(eeprom(0xd0), 14);
    EXPECT_EQ(ram(0x298), 0x4d);
    EXPECT_EQ(eeprom(0xd5), 250);
}

TEST_F(PidOnDriver, ASliderHeldByTheUserIgnoresRepliesAndFollowsThePumpFiveTicksAfter)
{
    start('G', 3);
    core::SharedState &s = run->state();
    ASSERT_TRUE(run->waitfor([&] { return s.PIDform.TD_S_Linpumplabel != QLatin1String("0"); }, 15000));
    const QString pump = w->TB_S_LsliderLabel->text();
    auto *master = qobject_cast<core::Mastertimerform *>(s.forms.loaded(QStringLiteral("Mastertimerform")));
    ASSERT_NE(master, nullptr);
    // The main ticks counted from here on.
    const auto ticks = std::make_shared<int>(0);
    const std::function<void()> tick = s.hooks.RS232timer_Timer;
    s.hooks.RS232timer_Timer = [ticks, tick] {
        ++*ticks;
        if (tick)
            tick();
    };

    // The user moves Td steady; replies of item 8 and of item 9 (whose reply shows the sliders
    // again) meanwhile leave it. The main ticks stand still until the replies are in, however
    // long a loaded machine takes: the hold is counted in ticks, not in time. The replies come
    // in the order asked: once item 9's is taken (its value replaces the mark), item 8's was too.
    master->MASTERtimer.stop();
    w->show();
    s.PIDform.TB_S_Lslider.value = 40;
    w->TB_S_Lslider_Click();
    qint16 item = 8;
    core::readpumpitem(item);
    s.PIDform.injInfluenceval = 99;
    item = 9;
    core::readpumpitem(item);
    ASSERT_TRUE(run->waitfor([&] { return s.PIDform.injInfluenceval != 99; }, 15000));
    EXPECT_EQ(s.refresh.refreshcounters[8], 5);
    w->showstate();
    EXPECT_EQ(w->TB_S_Lslider->value(), 40);
    EXPECT_EQ(w->TB_S_LsliderLabel->text(), QStringLiteral("40"));

    // Five main ticks after the last hold item 8 is read again: the pump's value is back, not
    // before.
    *ticks = 0;
    master->MASTERtimer.start();
    ASSERT_TRUE(run->waitfor([&] { return w->TB_S_LsliderLabel->text() == pump; }, 20000)) << *ticks << " ticks";
    EXPECT_GE(*ticks, 5);
    EXPECT_EQ(w->TB_S_Lslider->value(), pump.toInt());
    s.hooks.RS232timer_Timer = tick;
}

TEST_F(PidOnDriver, TheTicksReadsFollowTheRefreshReadInQueueOrder)
{
    start('G', 22);
    w->dumpcheck->click();
    w->dumpbox->selectAll();
    QTest::keyClicks(w->dumpbox, QStringLiteral("3a0"));
    QTest::keyClick(w->dumpbox, Qt::Key_Return);
    mark();
    ASSERT_TRUE(arrived({QStringLiteral("rm 3a0 10")}, 1));
    const QStringList got = received();
    const int dump = int(got.indexOf(QStringLiteral("rm 3a0 10")));
    const int first = int(got.lastIndexOf(QStringLiteral("rm 280 7"), dump));
    ASSERT_GE(first, 0);
    const QStringList tick = got.mid(first, dump - first + 1);
    QStringList order{QStringLiteral("rm 280 7"), QStringLiteral("rm 0e2 3"), QStringLiteral("rm 22a 6"),
                      QStringLiteral("rm 220 7"), QStringLiteral("rm 7a 3"), QStringLiteral("rm 2c3 10"),
                      QStringLiteral("rm 2e0 10"), QStringLiteral("rm 360 9"), QStringLiteral("rm 3a0 10")};
    int at = -1;
    for (const QString &c : order) {
        const int k = int(tick.indexOf(c, at + 1));
        EXPECT_GT(k, at) << c.toStdString() << " in " << tick.join(QLatin1Char('|')).toStdString();
        at = std::max(at, k);
    }
    // The dump's reply reaches its label.
    ASSERT_TRUE(run->waitfor([&] { return w->dumplabel->text().count(QLatin1Char(' ')) >= 15; }, 15000));
}

TEST_F(PidOnDriver, TheHexDumpAddressIsTheUsersWhileTheTicksGoOn)
{
    start('C', 5, QString(), false);
    run->pump().setRam(0x3a0, QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
    w->show();
    w->dumpcheck->click();
    // "45f" cleared and "3a0" typed, a main tick between each two keys: the ticks read the
    // address accepted last and leave the box as typed.
    w->dumpbox->selectAll();
    QTest::keyClick(w->dumpbox, Qt::Key_Backspace);
    const auto tick = [&] {
        const qsizetype reads = run->pump().receivedLines().count(QStringLiteral("rm 45f 10"));
        return run->waitfor([&] { return run->pump().receivedLines().count(QStringLiteral("rm 45f 10")) > reads; }, 15000);
    };
    for (const char key : {'3', 'a', '0'}) {
        ASSERT_TRUE(tick()) << key;
        QTest::keyClick(w->dumpbox, key);
    }
    ASSERT_TRUE(tick());
    EXPECT_EQ(w->dumpbox->text(), QStringLiteral("3a0"));
    mark();
    QTest::keyClick(w->dumpbox, Qt::Key_Return);
    ASSERT_TRUE(arrived({QStringLiteral("rm 3a0 10")}, 1));
    ASSERT_TRUE(run->waitfor([&] { return w->dumplabel->text().startsWith(QLatin1String("a0 a1 a2")); }, 15000))
        << w->dumplabel->text().toStdString();
    EXPECT_EQ(w->dumpbox->text(), QStringLiteral("3a0"));
}


// The forcing, dosing, prime, blocking and "lockwhite" handlers on the wire, one case each: the
// pump receives exactly the case's writes (each twice, in order, nothing else written), then
// its reads; its memories hold the values. The pump's memory stands still, so that only the
// writes change it.
struct Byte {
    bool eeprom;
    int address, value;
};

struct HandlerCase {
    const char *name;
    QStringList controls;                                      // pumpsim lines before the start
    std::function<bool(core::SharedState &)> ready;            // waited for before the handler
    std::function<void(pid::PIDform *, core::SharedState &, sim::PumpSim &)> act;
    QStringList writes;                                        // each twice, in this order
    QStringList reads;                                         // after the writes, in order
    QList<Byte> memory;
    std::function<bool(pid::PIDform *, core::SharedState &)> after;   // waited for at the end
};

void PrintTo(const HandlerCase &c, std::ostream *os)
{
    *os << c.name;
}

void chooseentry(pid::PIDform *w, int entry)
{
    w->dosingspeedcombox->setCurrentIndex(entry);
    emit w->dosingspeedcombox->activated(entry);
}

const QStringList DosingFirst = {QStringLiteral("wm 2a7 6"), QStringLiteral("we e7 6"), QStringLiteral("wm 29e 8"),
                                 QStringLiteral("wm 29f 8"), QStringLiteral("wm 390 8")};
const QList<Byte> DosingFirstBytes = {{false, 0x2a7, 6}, {true, 0xe7, 6}, {false, 0x29e, 8}, {false, 0x29f, 8}, {false, 0x390, 8}};

const HandlerCase HandlerCases[] = {
    {"PanicReset", {QStringLiteral("ram e4 80")}, {},
     [](pid::PIDform *w, core::SharedState &, sim::PumpSim &) { w->PIDresetbutton->click(); },
     {QStringLiteral("wm 2cd 1"), QStringLiteral("wm 2ac 0"), QStringLiteral("wm 2ad 14"), QStringLiteral("wm 2e9 a0"),
      QStringLiteral("wm e2 19"), QStringLiteral("wm e3 0")},
     {},
     // The zero flow 20.0, the flow wanted 25 with its fraction byte left alone.
     {{false, 0x2cd, 1}, {false, 0x2ac, 0}, {false, 0x2ad, 20}, {false, 0x2e9, 160}, {false, 0xe2, 25}, {false, 0xe3, 0},
      {false, 0xe4, 0x80}},
     {}},
    {"ForcedFlow30", {QStringLiteral("ram e4 80")}, {},
     [](pid::PIDform *w, core::SharedState &, sim::PumpSim &) {
         w->forceLfwantslider->setValue(w->forceLfwantslider->maximum() - 30);
         w->forceFlwantbutton->click();
     },
     {QStringLiteral("wm e2 1e"), QStringLiteral("wm e3 0"), QStringLiteral("wm e4 0")},
     {},
     {{false, 0xe2, 30}, {false, 0xe3, 0}, {false, 0xe4, 0}},
     [](pid::PIDform *w, core::SharedState &) { return w->forceflwantlabel->text() == QLatin1String("30"); }},
    {"DosingLastEntry", {}, {},
     [](pid::PIDform *w, core::SharedState &, sim::PumpSim &) { chooseentry(w, 6); },
     {QStringLiteral("wm 2a7 1e"), QStringLiteral("we e7 1e"), QStringLiteral("wm 29e 20"), QStringLiteral("wm 29f 20"),
      QStringLiteral("wm 390 20")},
     {QStringLiteral("rm 2a6 6")},
     {{false, 0x2a7, 30}, {true, 0xe7, 30}, {false, 0x29e, 32}, {false, 0x29f, 32}, {false, 0x390, 32}},
     // The re-read shows the pump's entry, and writes nothing for it.
     [](pid::PIDform *w, core::SharedState &s) {
         return s.PIDform.dosingspeedcombox == 6 && w->dosingspeedcombox->currentIndex() == 6;
     }},
    {"DosingFirstEntry", {}, {},
     [](pid::PIDform *w, core::SharedState &, sim::PumpSim &) { chooseentry(w, 0); },
     DosingFirst, {QStringLiteral("rm 2a6 6")}, DosingFirstBytes,
     [](pid::PIDform *w, core::SharedState &) { return w->dosingspeedcombox->currentIndex() == 0; }},
    {"DosingWithoutASelection", {}, {},
     [](pid::PIDform *w, core::SharedState &s, sim::PumpSim &) {
         s.PIDform.dosingspeedcombox = -1;
         w->showstate();
         w->writedosingspeed();
     },
     DosingFirst, {QStringLiteral("rm 2a6 6")}, DosingFirstBytes,
     [](pid::PIDform *w, core::SharedState &) { return w->dosingspeedcombox->currentIndex() == 0; }},
    {"PrimeByTheUser", {}, {},
     [](pid::PIDform *w, core::SharedState &s, sim::PumpSim &) {
         s.PIDform.primecheckvisible = true;
         w->showstate();
         w->show();
         w->primecheck->click();
         EXPECT_EQ(s.refresh.refreshcounters[10], 5);
         EXPECT_FALSE(w->primevolbox->isHidden());
     },
     {QStringLiteral("wm 2a8 1"), QStringLiteral("we e8 1")},
     {QStringLiteral("rm 2a6 6")},
     {{false, 0x2a8, 1}, {true, 0xe8, 1}},
     [](pid::PIDform *w, core::SharedState &) { return w->primecheck->isChecked(); }},
    {"BlockingByTheUser", {}, {},
     [](pid::PIDform *w, core::SharedState &s, sim::PumpSim &) {
         w->show();
         w->extBlockingenabledCheck->click();
         EXPECT_EQ(s.refresh.refreshcounters[10], 5);
     },
     {QStringLiteral("wm 2ab 1"), QStringLiteral("we eb 1")},
     {QStringLiteral("rm 2a6 6")},
     {{false, 0x2ab, 1}, {true, 0xeb, 1}},
     [](pid::PIDform *w, core::SharedState &) { return w->extBlockingenabledCheck->isChecked(); }},
    // A box that differs from the pump's byte in a re-read follows the pump and writes that
    // byte back (the decoder runs the box's handler).
    {"PrimeByAReply", {}, {},
     [](pid::PIDform *, core::SharedState &, sim::PumpSim &pump) {
         ASSERT_TRUE(sim::runControlLine(pump, QStringLiteral("ram 2a8 1")).understood);
         qint16 item = 10;
         core::readpumpitem(item);
     },
     {QStringLiteral("wm 2a8 1"), QStringLiteral("we e8 1")},
     {QStringLiteral("rm 2a6 6")},
     {{false, 0x2a8, 1}, {true, 0xe8, 1}},
     [](pid::PIDform *, core::SharedState &s) {
         return s.PIDform.primecheck && s.PIDform.primecheckvisible && s.refresh.refreshcounters[10] > 0;
     }},
    {"BlockingByAReply", {}, {},
     [](pid::PIDform *, core::SharedState &, sim::PumpSim &pump) {
         ASSERT_TRUE(sim::runControlLine(pump, QStringLiteral("ram 2ab 1")).understood);
         qint16 item = 10;
         core::readpumpitem(item);
     },
     {QStringLiteral("wm 2ab 1"), QStringLiteral("we eb 1")},
     {QStringLiteral("rm 2a6 6")},
     {{false, 0x2ab, 1}, {true, 0xeb, 1}},
     [](pid::PIDform *, core::SharedState &s) { return s.PIDform.extBlockingenabledCheck && s.refresh.refreshcounters[10] > 0; }},
    {"Lockwhite", {QStringLiteral("ram 2ac 80 14")},
     [](core::SharedState &s) { return s.PIDform.ZeroFlow == 20.5f; },
     [](pid::PIDform *w, core::SharedState &s, sim::PumpSim &) {
         w->lockwitcheck->click();
         EXPECT_FLOAT_EQ(s.PIDform.lockwitbij, 20.5f);
         EXPECT_EQ(s.PIDform.lockwhiteoffset, 4);   // 3.5 to the even 4
         EXPECT_EQ(s.PIDform.displayscaleCombo, 1);
         w->lockwitcheck->click();                  // unticked: nothing either
         EXPECT_EQ(s.PIDform.lockwhiteoffset, 4);
     },
     {}, {}, {}, {}},
};

class PidHandlerOnDriver : public PidOnDriver, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(PidHandlerOnDriver, SendsItsWritesTwiceInOrderAndThePumpHoldsThem)
{
    const HandlerCase &c = GetParam();
    start('G', 22, QString(), false, c.controls);
    core::SharedState &s = run->state();
    if (c.ready) {
        ASSERT_TRUE(run->waitfor([&] { return c.ready(s); }, 15000));
    }
    mark();
    c.act(w, s, run->pump());
    if (c.after) {
        ASSERT_TRUE(run->waitfor([&] { return c.after(w, s); }, 15000));
    }
    if (!c.reads.isEmpty()) {
        ASSERT_TRUE(arrived(c.reads, 1)) << received().join(QLatin1Char('|')).toStdString();
    }
    ASSERT_TRUE(allsent());
    EXPECT_EQ(writes(), twice(c.writes)) << received().join(QLatin1Char('|')).toStdString();
    // The reads follow the last write, in order.
    const QStringList after = afterwrites();
    qsizetype at = -1;
    for (const QString &r : c.reads) {
        const qsizetype k = after.indexOf(r, at + 1);
        EXPECT_GT(k, at) << r.toStdString() << " in " << after.join(QLatin1Char('|')).toStdString();
        at = std::max(at, k);
    }
    for (const Byte &b : c.memory)
        EXPECT_EQ(b.eeprom ? eeprom(b.address) : ram(b.address), b.value)
            << (b.eeprom ? "EEPROM " : "RAM ") << std::hex << b.address;
}

INSTANTIATE_TEST_SUITE_P(Handlers, PidHandlerOnDriver, ::testing::ValuesIn(HandlerCases),
                         [](const ::testing::TestParamInfo<HandlerCase> &i) { return std::string(i.param.name); });

// "force into flushmode" only for a sleeping pump from firmware 8.60 on; the pump is put to
// sleep with "pof" by a second client of the driver.
class PidFlushOnDriver : public PidOnDriver, public ::testing::WithParamInterface<int> {};

TEST_P(PidFlushOnDriver, FlushesOnlyASleepingPumpFrom860)
{
    const int firmware = GetParam();
    // Three flush minutes: below the nine at which the main window shows the flush itself.
    start('G', 22, QStringLiteral("%1.%2").arg(firmware / 100).arg(firmware % 100), false, {QStringLiteral("ram 32d 3")});
    core::SharedState &s = run->state();
    ASSERT_EQ(s.pump.firmwareversion, firmware);
    ASSERT_TRUE(run->waitfor([&] { return s.frmPump.FlushMinutes == 3; }, 15000));
    panel::PanelModel &m = run->window()->panelmodel();
    const QString label = QStringLiteral("levelnotyetdeterlabel");
    for (const bool asleep : {false, true}) {
        SCOPED_TRACE(asleep ? "asleep" : "awake");
        if (asleep) {
            ASSERT_TRUE(fromother(QStringLiteral("pof")));
            ASSERT_TRUE(run->waitfor([&] { return s.live.sleepingflag == 1; }, 15000));
        }
        ASSERT_EQ(s.live.sleepingflag, asleep ? 1 : 0);
        const bool flushes = asleep && firmware >= 860;
        const QString text = m.text(label);
        const bool shown = m.visible(label);
        mark();
        w->flushforcetbutton_Click();
        if (flushes) {
            EXPECT_EQ(m.text(label), QStringLiteral("Flushing         injector           129 minutes"));
            EXPECT_TRUE(m.visible(label));
        } else {
            EXPECT_EQ(m.text(label), text);
            EXPECT_EQ(m.visible(label), shown);
        }
        ASSERT_TRUE(allsent());
        EXPECT_EQ(writes(), flushes ? twice(pid::flushcommands()) : QStringList())
            << received().join(QLatin1Char('|')).toStdString();
        if (flushes) {
            EXPECT_EQ(ram(0x33e), 0);
            EXPECT_EQ(ram(0x32d), 9);
            EXPECT_EQ(ram(0x325), 5);
            EXPECT_EQ(ram(0x33d), 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Firmware, PidFlushOnDriver, ::testing::Values(859, 860));

// An erased PID set reads 255 ("ram fb ff ff ff"): the sliders stand at their ends, the labels
// show the pump's values without an error, and a write sends 255 back.
TEST_F(PidOnDriver, AnErasedPidSetShowsWithoutAnErrorAndAWriteSendsItBack)
{
    start('G', 22, QString(), false, {QStringLiteral("ram fb ff ff ff")});
    core::SharedState &s = run->state();
    core::PIDformState &st = s.PIDform;
    qint16 item = 8;
    core::readpumpitem(item);
    ASSERT_TRUE(run->waitfor([&] {
        return st.TD_Binpumplabel == QLatin1String("255") && st.TD_S_Linpumplabel == QLatin1String("255")
               && st.TD_Burstinpumplabel == QLatin1String("255");
    }, 15000));
    const qint32 errors = s.frmPump.decodererrorcount;
    w->showstate();
    EXPECT_EQ(w->TB_Bsliderlabel->text(), QStringLiteral("255"));
    EXPECT_EQ(w->TB_S_LsliderLabel->text(), QStringLiteral("255"));
    EXPECT_EQ(w->TB_BurstsliderLabel->text(), QStringLiteral("255"));
    EXPECT_EQ(w->TB_Bslider->value(), w->TB_Bslider->maximum());
    EXPECT_EQ(w->TB_S_Lslider->value(), w->TB_S_Lslider->maximum());
    EXPECT_EQ(w->TB_Burstslider->value(), w->TB_Burstslider->maximum());
    // The other parameters of the set follow the pump as well.
    EXPECT_EQ(w->Pfaclabel->text(), w->PfacInPumpLabel->text());
    EXPECT_EQ(w->Pfaclabel->text(), QString::number(ram(0x2a0)));
    EXPECT_EQ(w->Ifaclabel->text(), QString::number(ram(0x2a1)));
    const int p = ram(0x2a0), i = ram(0x2a1);

    mark();
    w->writeTDbutton_Click();
    ASSERT_TRUE(arrived({QStringLiteral("rm f8 6")}, 1));
    ASSERT_TRUE(allsent());
    const QStringList sent = writes();
    for (const char *c : {"we 73 ff", "we 74 ff", "we 75 ff", "wm 103 ff", "wm 106 ff", "wm fb ff", "wm fc ff", "wm fd ff"})
        EXPECT_EQ(sent.count(QLatin1String(c)), 2) << c << " in " << sent.join(QLatin1Char('|')).toStdString();
    for (int a : {0x73, 0x74, 0x75})
        EXPECT_EQ(eeprom(a), 255) << std::hex << a;
    EXPECT_EQ(eeprom(0xe0), p);
    EXPECT_EQ(eeprom(0xe1), i);
    EXPECT_EQ(s.frmPump.decodererrorcount, errors);
    // The re-read brings the same values back, again without an error.
    ASSERT_TRUE(run->waitfor([&] { return s.refresh.refreshcounters[8] == 0 && received().count(QStringLiteral("rm f8 6")) >= 1; }, 15000));
    EXPECT_EQ(s.frmPump.decodererrorcount, errors);
}

} // namespace
