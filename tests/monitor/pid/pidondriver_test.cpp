// The PID window on the whole monitor against the real driver and the simulated pump: its
// writes on the wire (each twice, in order) with the pump's memories holding the values, the
// per-tick reads after the refresh tick's read, and edits held against the pump's replies.

#include "monitoronpump.h"

#include "pidform.h"
#include "pidregistration.h"

#include "refreshscheduler.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PidOnDriver : public ::testing::Test {
protected:
    void start(char model, int mode)
    {
        sim::PumpSim::Options options;
        options.profile = QStringLiteral("R62");
        options.changes.model = model;
        options.changes.mode = mode;
        run = std::make_unique<decodertest::MonitorOnPump>(options);
        run->windows = pid::registerPidWindows;
        QString error;
        ASSERT_TRUE(run->start(&error)) << error.toStdString();
        w = run->state().forms.touchAs<pid::PIDform>(QStringLiteral("PIDform"));
        ASSERT_NE(w, nullptr);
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
    int ram(int address) { return quint8(run->pump().ram(address, 1).at(0)); }
    int eeprom(int address) { return quint8(run->pump().eeprom(address, 1).at(0)); }

    std::unique_ptr<decodertest::MonitorOnPump> run;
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
    // The user moves Td steady; replies of item 8 and of item 9 (whose reply shows the sliders
    // again) meanwhile leave it. The replies come in the order asked: once item 9's is taken
    // (its value replaces the mark), item 8's was too. Counted in replies, not in time: a
    // loaded machine may run the hold's ticks back to back.
    w->show();
    s.PIDform.TB_S_Lslider.value = 40;
    w->TB_S_Lslider_Click();
    qint16 item = 8;
    core::readpumpitem(item);
    s.PIDform.injInfluenceval = 99;
    item = 9;
    core::readpumpitem(item);
    ASSERT_TRUE(run->waitfor([&] { return s.PIDform.injInfluenceval != 99; }, 15000));
    ASSERT_GT(s.refresh.refreshcounters[8], 0) << "the hold ran out before the replies came";
    w->showstate();
    EXPECT_EQ(w->TB_S_Lslider->value(), 40);
    EXPECT_EQ(w->TB_S_LsliderLabel->text(), QStringLiteral("40"));
    // Five main ticks after the last hold item 8 is read again: the pump's value is back.
    ASSERT_TRUE(run->waitfor([&] { return w->TB_S_LsliderLabel->text() == pump; }, 15000));
    EXPECT_EQ(w->TB_S_Lslider->value(), pump.toInt());
}

TEST_F(PidOnDriver, TheTicksReadsFollowTheRefreshReadInQueueOrder)
{
    start('G', 22);
    w->dumpcheck->setChecked(true);
    w->dumpbox->setText(QStringLiteral("3a0"));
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

} // namespace
