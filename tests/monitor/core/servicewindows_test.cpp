// The busy box and the power-settings window offscreen; the power requests go to a recording
// stand-in whose requests may take virtual time.
#include "busyform.h"
#include "corefixture.h"
#include "energyform.h"
#include "registration.h"

#include "paths.h"
#include "powersettings.h"
#include "qtprint.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;

// Registers the core windows in the fresh shared state, so busyformshow and busyformlabel can load
// the box.
class BusyBox : public CoreTest {
protected:
    void SetUp() override { core::registerCoreWindows(state().forms); }
};

// The box ticks every 20 ms, one step per tick. After checking the live timer, the test stops it
// and calls Timer1_Timer by hand for exact counts.
TEST_F(BusyBox, FillsOneStepATickAndStopsShortOfFull)
{
    core::busyform *b = core::busyformshow();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(state().tools.busyformloaded);
    EXPECT_TRUE(b->isVisible());
    EXPECT_TRUE(b->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(b->windowFlags() & Qt::Tool);   // not in the task bar
    EXPECT_EQ(b->windowTitle(), QStringLiteral("busy"));
    EXPECT_EQ(b->Label1->text(), QStringLiteral("extracting files"));
    EXPECT_EQ(b->Timer1->interval(), 20);
    EXPECT_TRUE(b->Timer1->isActive());
    b->Timer1->stop();   // ticks by hand from here

    for (int i = 0; i < 3; ++i)
        b->Timer1_Timer();
    EXPECT_EQ(b->ProgressBar1->value(), 3);
    // Restarted while loaded: from the first step again.
    b->Timer1->setInterval(300);
    // Showing again while loaded puts the bar back to 0 and the interval back to 20, even though
    // it was changed to 300 just before.
    core::busyformshow();
    b->Timer1->stop();
    EXPECT_EQ(b->ProgressBar1->value(), 0);
    EXPECT_EQ(b->Timer1->interval(), 20);
    b->Timer1_Timer();
    EXPECT_EQ(b->ProgressBar1->value(), 1);
    // Left running: one step short of the maximum, and there it stays.
    for (int i = 0; i < 3 * core::busyform::Steps; ++i)
        b->Timer1_Timer();
    // After 3 × Steps ticks the bar sits at maximum - 1, never at the maximum.
    EXPECT_EQ(b->ProgressBar1->value(), b->ProgressBar1->maximum() - 1);

    // Unloading clears busyformloaded, hides the box and stops its timer.
    core::busyformunload();
    EXPECT_FALSE(state().tools.busyformloaded);
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(b->Timer1->isActive());
    core::busyformunload();   // only when loaded
}

// busyformlabel loads the box when needed, shows it and sets the label.
TEST_F(BusyBox, SettingTheTextLoadsAndShowsIt)
{
    core::busyform *b = core::busyformlabel(QStringLiteral("init pump"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(state().tools.busyformloaded);
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->Label1->text(), QStringLiteral("init pump"));
    // Coordinates are divided by 15 with integer division: 5000 / 15 gives 333 and 2300 / 15 gives
    // 153.
    b->setLeftTop(3500 + 1500, 800 + 1500);
    EXPECT_EQ(b->pos(), QPoint(5000 / 15, 2300 / 15));
    // The real timer fills it too.
    EXPECT_TRUE(QTest::qWaitFor([b] { return b->ProgressBar1->value() >= 3; }, 5000));
    core::busyformunload();
    // Unloading puts the default label text back.
    EXPECT_EQ(b->Label1->text(), QStringLiteral("extracting files"));
}

// Records the requests; each takes stepMs of virtual time.
class FakePower : public platform::PowerSettings {
public:
    // Holds a reference to the fixture's virtual time, which must outlive this object.
    explicit FakePower(coretest::VirtualTime &t) : time(t) {}
    // Records the setting as an int and advances virtual time by stepMs, so a slow request costs
    // no real waiting. It returns false while failing is set.
    bool setNever(platform::PowerSetting s) override
    {
        requests << int(s);
        time.advance(stepMs);
        return !failing;
    }
    coretest::VirtualTime &time;
    QList<int> requests;
    qint64 stepMs = 10;
    bool failing = false;
};

// Fixture with a temporary data folder, the recording power object installed and the core windows
// registered. TearDown uninstalls the power object before it is destroyed.
class PowerWindow : public CoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(platform::dataFolder()));
        platform::setPower(&power);
        core::registerCoreWindows(state().forms);
    }
    void TearDown() override { platform::setPower(nullptr); }
    // The marker file turns off the automatic requests: with it present, energyformautomatic sends
    // none.
    void setMarker(bool present)
    {
        if (present) {
            QFile f(core::energymarkerpath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("no automatic energy settings\r\n");
        } else {
            QFile::remove(core::energymarkerpath());
        }
    }
    // Returns null when no Energyform is loaded.
    core::Energyform *form() { return qobject_cast<core::Energyform *>(state().forms.loaded(QStringLiteral("Energyform"))); }
    QByteArray marker()
    {
        QFile f(core::energymarkerpath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }

    QTemporaryDir root;
    // time is a member of the CoreTest base, which is built before this member, so the reference
    // is valid.
    FakePower power{time};
};

// Without the marker, all six settings 0 to 5 are requested. The window stays open when the six
// requests together pass 5000 ms: 6 × 834 = 5004 and 6 × 1000 = 6000 stay open, while 6 × 833 =
// 4998 closes. Failing requests at 10 ms still send all six, leave the window closed and show no
// box.
TEST_F(PowerWindow, AutomaticShowForTheM26)
{
    const QList<int> all = {0, 1, 2, 3, 4, 5};
    const struct {
        const char *name;
        bool marker;
        qint64 stepMs;
        bool failing;
        bool staysOpen;
        QList<int> requests;
    } cases[] = {
        {"marker present", true, 10, false, false, {}},
        {"fast", false, 10, false, false, all},
        {"five seconds exactly", false, 5000 / 6 + 1, false, true, all},
        {"slower than five seconds", false, 1000, false, true, all},
        {"just within", false, 5000 / 6, false, false, all},
        {"requests that cannot start", false, 10, true, false, all},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, because the previous case may have left it true.
        state().tools.energyformdone = false;
        setMarker(c.marker);
        power.requests.clear();
        power.stepMs = c.stepMs;
        power.failing = c.failing;
        core::energyformautomatic();
        EXPECT_EQ(power.requests, c.requests);
        EXPECT_EQ(state().tools.energyformdone, !c.staysOpen);
        core::Energyform *f = form();
        EXPECT_EQ(f != nullptr && f->isVisible(), c.staysOpen);
        if (c.staysOpen) {
            EXPECT_TRUE(f->AutoCheck->isVisible());
            EXPECT_TRUE(f->AutoCheck->isChecked());
            EXPECT_EQ(f->AutoCheck->text(), QStringLiteral("Automatic"));
            EXPECT_EQ(f->Label1->text(), QStringLiteral("All energy sleep settings will be set to NEVER mode at each "
                                                        "start of this Brevok program, or can be set NOW. "));
            // Unloaded so that form() in the next case does not find this window.
            state().forms.unload(QStringLiteral("Energyform"));
        }
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
}

// A checked box reads "Automatic" and has no marker file; unchecking writes the marker. The third
// click leaves it unchecked with the marker present, so the later automatic show sends nothing and
// loads no window.
TEST_F(PowerWindow, AutomaticCheckBoxWritesAndDeletesTheMarker)
{
    power.stepMs = 1000;   // slow: the window stays open with "Automatic"
    core::energyformautomatic();
    core::Energyform *f = form();
    ASSERT_NE(f, nullptr);
    f->AutoCheck->click();
    EXPECT_EQ(f->AutoCheck->text(), QStringLiteral("NOT Automatic"));
    EXPECT_EQ(marker(), QByteArray("no automatic energy settings\r\n"));
    f->AutoCheck->click();
    EXPECT_EQ(f->AutoCheck->text(), QStringLiteral("Automatic"));
    EXPECT_EQ(marker(), QByteArray("<none>"));
    f->AutoCheck->click();
    f->quitbutton->click();
    EXPECT_FALSE(f->isVisible());
    // The next automatic show runs nothing.
    state().forms.unload(QStringLiteral("Energyform"));
    // Reset so energyformautomatic runs again instead of treating the job as done.
    state().tools.energyformdone = false;
    power.requests.clear();
    core::energyformautomatic();
    EXPECT_TRUE(power.requests.isEmpty());
    EXPECT_EQ(form(), nullptr);
}

// Opening by hand sends nothing, whatever the model or marker. AutoCheck is visible only for the
// M26 and shows the marker state. The NEVER button sends all six settings and hides the window.
TEST_F(PowerWindow, ByHand)
{
    for (bool m26 : {true, false}) {
        for (bool present : {false, true}) {
            SCOPED_TRACE(std::string(m26 ? "M26" : "R62") + (present ? " marker" : " no marker"));
            // ISM26 decides whether AutoCheck is shown.
            state().frmPump.ISM26 = m26;
            setMarker(present);
            power.requests.clear();
            core::energyformbyhand();
            core::Energyform *f = form();
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->isVisible());
            EXPECT_TRUE(power.requests.isEmpty());   // opening changes nothing
            EXPECT_EQ(f->Label1->text(), QStringLiteral("All WIndows energy sleep settings can be set here to NEVER mode "));
            EXPECT_EQ(f->AutoCheck->isVisible(), m26);
            if (m26) {
                EXPECT_EQ(f->AutoCheck->isChecked(), !present);
                EXPECT_EQ(f->AutoCheck->text(), present ? QStringLiteral("NOT Automatic") : QStringLiteral("Automatic"));
            }
            EXPECT_EQ(marker() != "<none>", present);   // showing the state touches no file
            f->NEVERsetButton->click();
            EXPECT_EQ(power.requests, (QList<int>{0, 1, 2, 3, 4, 5}));
            EXPECT_FALSE(f->isVisible());
            state().forms.unload(QStringLiteral("Energyform"));
        }
    }
}

TEST_F(PowerWindow, Texts)
{
    core::energyformbyhand();
    core::Energyform *f = form();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Energy settings"));
    EXPECT_EQ(f->NEVERsetButton->text(), QStringLiteral("set energys to NEVER (6x)"));
    EXPECT_EQ(f->quitbutton->text(), QStringLiteral("Quit for now"));
    EXPECT_EQ(f->Label2->text(), QStringLiteral("This is needed because when this computer goes into SLEEP mode, RS232 "
                                                "connection will be lost and datalogging will stop."));
    EXPECT_EQ(f->Label3->text(), QStringLiteral("When this on your computer fails, please set all 4 energy settings to NEVER by hand."));
    EXPECT_EQ(f->Label4->text(), QStringLiteral("Energy settings are probably in your desktop's settings, under 'Power' "
                                                "(blank screen and automatic suspend)."));
    // Every text fits its control.
    for (QLabel *l : {f->Label1, f->Label2, f->Label3, f->Label4})
        EXPECT_LE(l->heightForWidth(l->width()), l->height()) << l->objectName().toStdString();
    EXPECT_LE(f->NEVERsetButton->sizeHint().width(), f->NEVERsetButton->width());
    EXPECT_LE(f->quitbutton->sizeHint().width(), f->quitbutton->width());
    // The check box must end inside the window.
    EXPECT_LE(f->AutoCheck->geometry().bottom(), f->height());
}

} // namespace
