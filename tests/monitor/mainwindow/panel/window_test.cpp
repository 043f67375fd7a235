// The panel on the real main window, offscreen: layouts on the widgets, the alarm and warning
// stacking, the animations as the scheduler's tasks, the dewar picture, the edit holds on the
// refresh counters, the writers through the gate, the password chord and the texts with the
// real font.
#include "mainwindowfixture.h"
#include "paneldesign.h"
#include "panelview.h"

#include "errorform.h"

#include "pswform.h"
#include "userpassword.h"

#include "qtprint.h"

#include "refreshscheduler.h"
#include "screencheck.h"
#include "windowplace.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

using mainwindow::frmPump;
using mwtest::MainWindowTest;

class PanelWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        pump.start();
        w = load();
        ASSERT_TRUE(w);
        ASSERT_TRUE(core::shared().link.pumpinitialised);
        core::shared().pump.serialletter = QStringLiteral("C");
        QObject::connect(&answer, &QTimer::timeout, [this] { answerprompt(); });
        answer.setInterval(1);
    }
    void TearDown() override { answer.stop(); }

    QWidget *widget(const char *name) const { return w->panelview()->widget(QLatin1String(name)); }
    bool shown(const char *name) const
    {
        if (QWidget *x = widget(name))
            return x->isVisibleTo(w);
        // A drawn element: visible in the model and in a visible frame.
        const panel::PanelFrame *frame = w->panelview()->drawer(QLatin1String(name));
        return frame && frame->isVisibleTo(w) && w->panelmodel().visible(QLatin1String(name));
    }
    void mode(int value)
    {
        QString text = QString::number(value);
        ASSERT_TRUE(w->PumpModeTxt(text).ok());
    }
    qint16 counter(int item) const { return core::shared().refresh.refreshcounters[std::size_t(item)]; }

    // Runs a gate call; when the prompt waits, types entry (Esc when none) and Enter.
    void gated(const std::function<void()> &call, std::optional<QString> entry)
    {
        m_entry = std::move(entry);
        prompted = false;
        answer.start();
        call();
        answer.stop();
    }
    void answerprompt()
    {
        auto *gate = qobject_cast<core::pswform *>(core::shared().forms.loaded(QStringLiteral("pswform")));
        if (!gate || !gate->waiting())
            return;
        answer.stop();
        prompted = true;
        sentatprompt = driver.calls;
        if (!m_entry) {
            QTest::keyClick(gate->pswbox, Qt::Key_Escape);
            return;
        }
        // Typed over what the box holds, as a user does.
        gate->pswbox->selectAll();
        QTest::keyClick(gate->pswbox, Qt::Key_Backspace);
        QTest::keyClicks(gate->pswbox, *m_entry);
        QTest::keyClick(gate->pswbox, Qt::Key_Return);
    }

    frmPump *w = nullptr;
    QTimer answer;
    bool prompted = false;
    QStringList sentatprompt;

private:
    std::optional<QString> m_entry;
};

TEST_F(PanelWindow, ModeLayoutsOnTheWidgets)
{
    struct Case {
        const char *name;
        int mode;
        qint16 sensor;
        QStringList shown, hidden;
    } cases[] = {
        {"calibration", 0, 0, {"BarMain", "BarExtra", "extflowinpframe", "BarPA8", "BarPOTm", "extoutputframe", "reqflowline"},
         {"Timerframe", "feedingtxtlabel", "setopvoerhoogte", "time192frame", "BarExtheater"}},
        {"mode 6 on the extra sensor", 6, 1, {"BarExtra", "BarPOTm", "PIDframe", "pa7Line1", "editTDbutton"},
         {"BarMain", "lblSens1PresC", "Timerframe"}},
        {"timer controlled injector", 20, 0, {"Timerframe", "refilltimebutton", "repeattimebox", "feedingtxtlabel"},
         {"BarMain", "BarExtra", "longpumpbox", "setlongpumpbutton", "PIDframe"}},
        {"dosing", 22, 0, {"BarMain", "BarPOTm", "PIDframe", "editTDbutton"},
         {"BarExtra", "longpumpbox", "pumptoolonglabel", "Timerframe"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::shared().frmPump.mode6sensor = c.sensor;
        mode(c.mode);
        for (const QString &n : c.shown)
            EXPECT_TRUE(shown(n.toLatin1().constData())) << n.toStdString();
        for (const QString &n : c.hidden)
            EXPECT_FALSE(shown(n.toLatin1().constData())) << n.toStdString();
    }
    // Places in the frame are the model's twips at 15 a pixel; frames on the window in pixels.
    core::shared().frmPump.mode6sensor = 1;
    mode(6);
    EXPECT_EQ(widget("BarPOTm")->pos(), QPoint(5760 / 15, 1680 / 15));
    mode(20);
    EXPECT_EQ(widget("Frame5")->height(), 293);
    EXPECT_EQ(widget("Timerframe")->height(), 1275 / 15);
    EXPECT_EQ(widget("Alarmframe")->y(), 296);
    EXPECT_EQ(static_cast<QLabel *>(widget("PumpMode"))->text(), QStringLiteral("Pump mode: (20) timer controlled injector"));
}

TEST_F(PanelWindow, WarningStacksBelowTheAlarm)
{
    core::shared().live.alarmregister = 0x18;
    ASSERT_TRUE(w->AlarmTxt(0).ok());
    QString status = QStringLiteral("192");
    ASSERT_TRUE(w->PStatTxt(status).ok());
    QWidget *alarm = widget("txtAlarm"), *warning = widget("txtWarning(0)"), *frame = widget("Alarmframe");
    ASSERT_TRUE(alarm->isVisibleTo(w));
    ASSERT_TRUE(warning->isVisibleTo(w));
    EXPECT_EQ(frame->height(), 150);
    EXPECT_GE(warning->y(), alarm->geometry().bottom());
    EXPECT_LE(warning->geometry().bottom(), frame->height());
    EXPECT_EQ(alarm->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(warning->palette().color(QPalette::Base), QColor(255, 128, 0));
    EXPECT_EQ(static_cast<QPlainTextEdit *>(alarm)->toPlainText(),
              QStringLiteral("!!!!!!!!!!!!!!!! ALARM !!!!!!!!!!!!!!!!\n'Main sensor is broken or shortened'\n"
                             "'Extra sensor is broken or shortened'\n"));
    // The alarm over, the warning alone moves up.
    core::shared().live.alarmregister = 0;
    ASSERT_TRUE(w->AlarmTxt(0).ok());
    status = QStringLiteral("64");
    ASSERT_TRUE(w->PStatTxt(status).ok());
    EXPECT_FALSE(alarm->isVisibleTo(w));
    EXPECT_EQ(warning->y(), 180 / 15);
    EXPECT_EQ(frame->height(), 57);
}

TEST_F(PanelWindow, ModeTwentyAlarmPushesTheColumnBelowIt)
{
    // An M20 (no external inputs) in working mode 20: the alarm frame lies below the pump
    // information's frame, over the pump's information box.
    core::shared().frmPump.ISM20 = true;
    w->panelmodel().setVisible(QStringLiteral("extinputframe"), false);
    mode(20);
    QWidget *frame = widget("Alarmframe");
    const int top = frame->y();
    const int info = widget("PumpInfoBox")->y();
    ASSERT_EQ(top, 296);
    core::shared().live.alarmregister = 0x18;
    ASSERT_TRUE(w->AlarmTxt(0).ok());
    QString status = QStringLiteral("208");
    ASSERT_TRUE(w->PStatTxt(status).ok());
    ASSERT_TRUE(widget("txtWarning(0)")->isVisibleTo(w));
    EXPECT_EQ(frame->y(), top);
    EXPECT_EQ(frame->height(), 150);
    // The column below it moves down by as much as the frame reaches over its first control.
    const int growth = top + 150 - info;
    EXPECT_EQ(w->panelview()->alarmgrowth(), growth);
    EXPECT_EQ(widget("PumpInfoBox")->y(), frame->geometry().bottom() + 1);
    EXPECT_EQ(w->height(), panel::WindowHeight + growth);
    const int picture = widget("Frame3")->x();
    for (QWidget *c : w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c != frame && c->isVisibleTo(w) && c->x() < picture) {
            EXPECT_FALSE(c->geometry().intersects(frame->geometry())) << c->objectName().toStdString();
        }
    }
    // The alarm over: everything back in its place.
    core::shared().live.alarmregister = 0;
    ASSERT_TRUE(w->AlarmTxt(0).ok());
    status = QStringLiteral("16");
    ASSERT_TRUE(w->PStatTxt(status).ok());
    EXPECT_EQ(widget("PumpInfoBox")->y(), info);
    EXPECT_EQ(w->height(), panel::WindowHeight);
}

TEST_F(PanelWindow, TextsFitTheirBoxesWithTheRealFont)
{
    w->show();
    panel::PanelModel &m = w->panelmodel();
    // The quiet-tick warning at three digits, its count beside it.
    m.setText(QStringLiteral("nocommlabel(0)"), QStringLiteral("NO communication100"));
    m.setVisible(QStringLiteral("nocommlabel(0)"), true);
    m.setText(QStringLiteral("nocommlabel(1)"), QStringLiteral("0"));
    auto *warning = static_cast<QLabel *>(widget("nocommlabel(0)"));
    EXPECT_GE(warning->width(), warning->sizeHint().width());
    EXPECT_GE(warning->width(), 121);   // never below its design size
    EXPECT_LT(warning->geometry().right(), widget("nocommlabel(1)")->x());
    EXPECT_EQ(screencheck::problems(w), QStringList{});

    // The grown alarm frame: the external inputs' frame and what lies below it in the left
    // column move down by its growth, the window grows by as much, and all comes back with the
    // alarm gone. In working mode 14 that frame shows the RS232 outputs the pump is steered by.
    mode(14);
    QWidget *inputs = widget("extinputframe"), *outputs = widget("extoutputframe"), *info = widget("PumpInfoBox"),
            *testport = widget("testportbutton"), *picture = widget("Frame3");
    ASSERT_TRUE(outputs->isVisibleTo(w));
    const QRect inputsat = inputs->geometry(), infoat = info->geometry(), testportat = testport->geometry(),
                pictureat = picture->geometry();
    const int height = w->height();
    struct Step {
        const char *what;
        qint16 alarm;
        const char *status;
        int growth;   // pixels below the design place
    } steps[] = {
        {"an alarm", 0x18, "128", 100 + 208 - inputsat.y()},
        {"an alarm and the warning", 0x18, "192", 150 + 208 - inputsat.y()},
        {"the warning alone", 0, "64", 0},
        {"neither", 0, "0", 0},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.what);
        core::shared().live.alarmregister = st.alarm;
        ASSERT_TRUE(w->AlarmTxt(0).ok());
        QString status = QLatin1String(st.status);
        ASSERT_TRUE(w->PStatTxt(status).ok());
        EXPECT_TRUE(inputs->isVisibleTo(w));
        EXPECT_TRUE(outputs->isVisibleTo(w));
        EXPECT_EQ(inputs->geometry(), inputsat.translated(0, st.growth));
        EXPECT_EQ(info->geometry(), infoat.translated(0, st.growth));
        EXPECT_EQ(testport->geometry(), testportat.translated(0, st.growth));
        EXPECT_EQ(picture->geometry(), pictureat);
        EXPECT_EQ(w->height(), height + st.growth);
        EXPECT_GE(inputs->y(), widget("Alarmframe")->geometry().bottom());
        EXPECT_EQ(screencheck::problems(w), QStringList{});
    }
}

TEST_F(PanelWindow, AnimationsAreTheSchedulersTasks)
{
    core::Hooks &hooks = core::shared().hooks;
    ASSERT_TRUE(hooks.animatedrips && hooks.animaterisingln2 && hooks.hidedrips);
    QString status = QStringLiteral("18");
    ASSERT_TRUE(w->PStatTxt(status).ok());
    hooks.hidedrips();
    core::shared().live.dripposition = 0;
    for (int step = 1; step <= 18; ++step) {
        hooks.animatedrips();
        // After step k drops k and k + 1 fall; at the end drops 0 and 1 again, with the splash.
        const int first = step % 18;
        EXPECT_TRUE(shown(panel::indexed("Shape7", first + 1).toLatin1().constData())) << step;
    }
    EXPECT_TRUE(shown("Shape7(0)"));
    EXPECT_TRUE(shown("Shape7(18)"));
    EXPECT_FALSE(shown("Shape7(9)"));

    // The running monitor's own ticks may have moved the clouds already: run the rest of a
    // cycle from phase 2 first, which hides every cloud and leaves the phase at 0 as the
    // animation itself does.
    core::shared().live.valvecloudphase = 2;
    for (int step = 0; step < 10; ++step)
        hooks.animaterisingln2();
    ASSERT_EQ(core::shared().live.valvecloudphase, 0);
    QStringList phases;
    for (int step = 0; step < 12; ++step) {
        hooks.animaterisingln2();
        QString visible;
        for (int i : {2, 3, 4})
            if (shown(panel::indexed("risingln2", i).toLatin1().constData()))
                visible += QString::number(i);
        phases << visible;
    }
    EXPECT_EQ(phases, (QStringList{"4", "4", "3", "3", "3", "2", "2", "2", "", "", "", ""}));

    // Pumping stops: the drops and the liquid in the line go.
    status = QStringLiteral("16");
    ASSERT_TRUE(w->PStatTxt(status).ok());
    hooks.animatedrips();
    for (int i = 0; i <= 18; ++i)
        EXPECT_FALSE(shown(panel::indexed("Shape7", i).toLatin1().constData())) << i;
    EXPECT_FALSE(shown("risingln3"));
}

TEST_F(PanelWindow, ABoxTheLayoutDisablesKeepsItsBackground)
{
    // The preset box is disabled in mode 16 and shows the background of an enabled box there.
    auto *preset = static_cast<QLineEdit *>(widget("txtTimPre"));
    mode(2);
    mode(16);
    ASSERT_FALSE(preset->isEnabled());
    EXPECT_EQ(preset->palette().color(QPalette::Disabled, QPalette::Base),
              preset->palette().color(QPalette::Active, QPalette::Base));
}

TEST_F(PanelWindow, TheActivityMarkerMovesOnePlacePerReply)
{
    // One blank more in front at each reply, "=" once the caption is longer than 20
    // characters; a port change's "..testing.." starts it again, also from "..testing.." itself.
    auto *marker = qobject_cast<panel::PanelLabel *>(widget("combusylabel"));
    ASSERT_TRUE(marker);
    const auto blanks = [](int n) { return QString(n, QLatin1Char(' ')); };
    const struct Case {
        const char *caption;
        int replies;
        QString shows;
    } cases[] = {
        {"..", 0, QStringLiteral("..")},
        {"..", 1, QStringLiteral(" ..")},
        {"..", 18, blanks(18) + QStringLiteral("..")},
        {"..", 19, QStringLiteral("=")},
        {"..", 38, blanks(19) + QStringLiteral("=")},
        {"..", 39, QStringLiteral("=")},
        {"..testing..", 9, blanks(9) + QStringLiteral("..testing..")},
        {"..testing..", 10, QStringLiteral("=")},
        {"a caption of more than twenty characters", 1, QStringLiteral("=")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.caption << ", " << c.replies << " replies");
        w->showactivity(QString::fromUtf8(c.caption));
        for (int n = 0; n < c.replies; ++n)
            ASSERT_TRUE(mainwindow::replyentry(QStringLiteral("rm 30"), QStringLiteral("12")));
        EXPECT_EQ(marker->shownText(), c.shows);
    }
}

TEST_F(PanelWindow, DewarFramePaintsItsPartsAsTheWhole)
{
    // The frame draws anew only where its elements changed and copies a paint of several
    // rectangles one at a time: what such a paint shows is what the whole picture shows there.
    panel::PanelFrame *frame = w->panelview()->drawer(QStringLiteral("Shape7(0)"));
    ASSERT_TRUE(frame);
    const auto picture = [frame](const QRegion &area) {
        QImage image(frame->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        frame->render(&image, QPoint(), area);
        return image;
    };
    const QRect all = frame->rect();
    picture(all);
    // Pumping, the valve open: drops fall down the line and the cloud rises, each step a few
    // small changes far apart.
    QString status = QStringLiteral("18");
    ASSERT_TRUE(w->PStatTxt(status).ok());
    core::shared().live.valvestate = 1;
    core::Hooks &hooks = core::shared().hooks;
    QRegion stripes;
    for (int y = 0; y < all.height(); y += 60)
        stripes += QRect(0, y, all.width(), 30);
    for (int step = 0; step < 6; ++step) {
        hooks.animatedrips();
        hooks.animaterisingln2();
        const QImage part = picture(stripes);
        frame->invalidate(all);
        QImage whole(all.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::white);
        QPainter copy(&whole);
        copy.setClipRegion(stripes);
        copy.drawImage(0, 0, picture(all));
        copy.end();
        EXPECT_EQ(part, whole) << "step " << step;
    }
}

TEST_F(PanelWindow, FrameCaptionsFollowTheWindowsEnabledState)
{
    // The port test and the password prompt disable the window a while: the captions go grey
    // and come back in their colour.
    auto *frame = qobject_cast<panel::PanelFrame *>(widget("Frame5"));
    ASSERT_TRUE(frame && !frame->title().isEmpty());
    const auto caption = [frame] {
        QImage image(frame->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        frame->render(&image);
        return image.copy(frame->captionrect());
    };
    const QImage enabled = caption();
    w->setEnabled(false);
    const QImage disabled = caption();
    EXPECT_NE(disabled, enabled);
    w->setEnabled(true);
    EXPECT_EQ(caption(), enabled);
}

TEST_F(PanelWindow, DewarPictureAndRuler)
{
    struct Case {
        qint16 type;
        double height;
        int cm;
    } cases[] = {{0, 52.6, 10}, {3, 76.5, 20}, {15, 68, 10}};
    core::shared().live.pumpdewarcal = 69;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        core::shared().pump.dewartype = c.type;
        ASSERT_TRUE(w->setdewartype().ok());
        const double factor = 52.6 / c.height;
        const double neck = factor * 18 / 52.6 * 3840 + 2880;
        EXPECT_DOUBLE_EQ(w->panelmodel().at(QStringLiteral("Line25")).y1, neck);
        // The ruler reads from the gauge zero up: label k's middle on tick k.
        QWidget *ruler = widget("rulerframe");
        const double step = 726 * factor * (c.cm / 10);
        for (int k = 1; k <= 6; ++k) {
            auto *label = static_cast<QLabel *>(widget(panel::indexed("vollabel", k).toLatin1().constData()));
            EXPECT_EQ(label->text(), QStringLiteral("%1 cm").arg(k * c.cm));
            const double tick = ruler->height() - (k * step + 180) / 15;
            EXPECT_NEAR(label->geometry().center().y(), tick, 2.0) << k;
        }
    }
    // The liquid fills the inner vessel at its level and nothing outside it.
    core::shared().pump.dewartype = 0;
    ASSERT_TRUE(w->setdewartype().ok());
    QVariant zero = 50, level = 110;
    ASSERT_TRUE(w->Preset(zero, 6, 0).ok());
    ASSERT_TRUE(w->Preset(level, 7, 1).ok());
    EXPECT_EQ(static_cast<QLabel *>(widget("levellabel"))->text(), QStringLiteral("LN2 level   41.3cm"));
    const QImage picture = widget("Frame3")->grab().toImage();
    const QColor liquid(96, 160, 255);
    EXPECT_EQ(picture.pixelColor(2700 / 15, 6000 / 15), liquid);   // in the vessel, below the level
    EXPECT_NE(picture.pixelColor(1380 / 15, 3700 / 15), liquid);   // beside the neck, above the shoulder
    EXPECT_NE(picture.pixelColor(2000 / 15, 3000 / 15), liquid);
}

TEST_F(PanelWindow, EditHoldsOnTheRefreshCounters)
{
    ASSERT_TRUE(core::shared().refresh.refreshenabled);
    // Focus moves as the window system reports it.
    const auto focus = [](QWidget *from, QWidget *to) {
        if (from) {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(from, &out);
        }
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(to, &in);
    };
    auto *preset = static_cast<QLineEdit *>(widget("txtTimPre"));
    auto *longpump = static_cast<QLineEdit *>(widget("longpumpbox"));
    mode(16);   // the timer frame with the preset box shown
    mode(3);
    core::releaseallrefresh();
    focus(nullptr, preset);
    EXPECT_EQ(counter(7), 5);
    core::releaserefresh(7);
    QTest::keyClick(preset, Qt::Key_End);
    EXPECT_EQ(counter(7), 5);   // a key
    core::releaserefresh(7);
    QTest::keyClicks(preset, QStringLiteral("1"));
    EXPECT_EQ(counter(7), 5);   // and the change
    EXPECT_EQ(w->panelmodel().text(QStringLiteral("txtTimPre")), preset->text());
    focus(preset, longpump);    // leaving the preset box
    EXPECT_EQ(counter(7), 2);
    EXPECT_EQ(counter(1), 5);

    // The long-pump box keeps to 1..255 or " off".
    longpump->selectAll();
    QTest::keyClicks(longpump, QStringLiteral("300"));
    EXPECT_EQ(longpump->text(), QStringLiteral("255"));
    longpump->selectAll();
    QTest::keyClick(longpump, Qt::Key_Backspace);
    EXPECT_EQ(longpump->text(), QStringLiteral(" off"));
    focus(longpump, preset);
    EXPECT_EQ(counter(1), 2);

    // The decoder refilling a box holds its item, unless it is a writer's placeholder.
    core::releaseallrefresh();
    w->TimPre(QStringLiteral("0 - 02:00:00"));
    EXPECT_EQ(preset->text(), QStringLiteral("0 - 02:00"));
    EXPECT_EQ(counter(7), 5);
    core::releaseallrefresh();
    w->panelmodel().setText(QStringLiteral("txtTimPre"), QStringLiteral("-----"));
    EXPECT_EQ(counter(7), 0);
}

TEST_F(PanelWindow, WritersGoThroughTheGate)
{
    driver.calls.clear();
    w->panelmodel().setText(QStringLiteral("longpumpbox"), QStringLiteral("30"));
    // No user password: no prompt.
    gated([this] { static_cast<QPushButton *>(widget("setlongpumpbutton"))->click(); }, std::nullopt);
    EXPECT_FALSE(prompted);
    EXPECT_EQ(driver.writes().filter(QStringLiteral("13c")), QStringList{QStringLiteral("wm 13c 1e")});

    ASSERT_TRUE(core::setuserpassword(QStringLiteral("1234")));
    for (const auto &entry : {std::optional<QString>(), std::optional<QString>(QStringLiteral("123"))}) {
        driver.calls.clear();
        w->panelmodel().setText(QStringLiteral("repeattimebox"), QStringLiteral("1 - 30"));
        gated([this] { static_cast<QPushButton *>(widget("setrepeattimebutton"))->click(); }, entry);
        EXPECT_TRUE(prompted);
        EXPECT_EQ(driver.writes().filter(QStringLiteral("wm 31")), QStringList());
    }
    driver.calls.clear();
    gated([this] { static_cast<QPushButton *>(widget("setrepeattimebutton"))->click(); }, QStringLiteral("1234"));
    EXPECT_TRUE(prompted);
    EXPECT_EQ(sentatprompt.filter(QStringLiteral("310")), QStringList());   // nothing while it waits
    EXPECT_EQ(driver.writes().filter(QStringLiteral("wm 31")), (QStringList{"wm 310 5a", "wm 311 0"}));
    EXPECT_EQ(w->panelmodel().text(QStringLiteral("repeattimebox")), QStringLiteral("----"));

    driver.calls.clear();
    w->panelmodel().setText(QStringLiteral("txtTimPre"), QStringLiteral("1 - 02:30"));
    gated([this] { w->refilltimebutton_Click(); }, QStringLiteral("1234"));
    EXPECT_EQ(driver.writes().filter(QStringLiteral("we 5")), (QStringList{"we 50 36", "we 51 06"}));
}

TEST_F(PanelWindow, FirmwareGateHoldsOverTheAlarmAndTheModes)
{
    // Firmware 7.50 has no long-pumping alarm time: the gate hides its row, and neither the
    // alarm moving the left column nor a new working mode shows it again.
    core::SharedState &s = core::shared();
    const auto firmware = [&](const char *version) {
        s.pump.pumpinfostring = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  %1 (c)2019\r\nmodel  R62  serial 0042")
                                    .arg(QLatin1String(version));
        s.shown.mode = -1;
    };
    QWidget *row = widget("pumptoolongframe");
    QWidget *set = widget("setlongpumpbutton");
    ASSERT_TRUE(row && set);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QPoint place = set->mapTo(w, set->rect().center());
    firmware("7.50");
    mode(2);
    ASSERT_EQ(s.pump.firmwareversion, 750);
    w->panelmodel().setText(QStringLiteral("longpumpbox"), QStringLiteral("45"));
    driver.calls.clear();
    const auto hidden = [&](const char *when) {
        EXPECT_FALSE(w->panelmodel().visible(QStringLiteral("pumptoolongframe"))) << when;
        EXPECT_FALSE(row->isVisible()) << when;
        // A click, as the window system delivers it, where the row's button was (or is now, the
        // column moved) writes nothing.
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, place);
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, set->mapTo(w, set->rect().center()));
        EXPECT_EQ(driver.writes().filter(QStringLiteral("1c5")), QStringList()) << when;
        EXPECT_EQ(driver.writes().filter(QStringLiteral("13c")), QStringList()) << when;
    };
    hidden("gated");
    // "pumping was too long" with the dewar nearly empty: the column moves down under them.
    s.live.alarmregister = 0x80;
    ASSERT_TRUE(w->AlarmTxt(0).ok());
    QString status = QStringLiteral("208");
    ASSERT_TRUE(w->PStatTxt(status).ok());
    ASSERT_GT(w->panelview()->alarmgrowth(), 0);
    hidden("alarm and warning");
    s.live.alarmregister = 0;
    ASSERT_TRUE(w->AlarmTxt(0).ok());
    status = QStringLiteral("16");
    ASSERT_TRUE(w->PStatTxt(status).ok());
    EXPECT_EQ(w->panelview()->alarmgrowth(), 0);
    hidden("alarm over");
    mode(14);
    hidden("another mode");
    // Firmware that has it shows it again, and the same click writes.
    firmware("8.63");
    mode(2);
    EXPECT_TRUE(row->isVisible());
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, place);
    EXPECT_EQ(driver.writes().filter(QStringLiteral("1c5")), QStringList{QStringLiteral("we 1c5 2d")});
}

TEST_F(PanelWindow, OtherButtonsAndTheMouse)
{
    core::SharedState &s = core::shared();
    w->move(100, 50);
    static_cast<QPushButton *>(widget("Servicebutton"))->click();
    QWidget *service = s.forms.loaded(QStringLiteral("service"));
    ASSERT_TRUE(service);
    EXPECT_TRUE(service->isVisible());
    EXPECT_EQ(service->pos(), QPoint(w->frameGeometry().right() + 1 + mainwindow::twips(100), w->y()));
    EXPECT_TRUE(s.forms.isVisible(QStringLiteral("calibrateform")));   // no password: opened at once
    const QRect g = w->frameGeometry();
    EXPECT_EQ(s.calibrateform.Left, (g.x() + g.width() / 2) * 15);
    EXPECT_EQ(s.calibrateform.Top, (g.y() + g.height() / 2) * 15);

    w->editTDbutton_Click();
    EXPECT_TRUE(s.forms.isVisible(QStringLiteral("PIDform")));

    static_cast<QPushButton *>(widget("showdatabutton"))->click();
    QWidget *viewer = s.forms.loaded(QStringLiteral("GraphicsForm2"));
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    // Its place beside the main window, moved back onto the screen where it would leave it.
    const QRect place(QPoint(g.x() + int(0.8 * g.width()), g.y() + g.height() / 2), viewer->frameGeometry().size());
    EXPECT_EQ(viewer->pos(), platform::keptinside(place, viewer->screen()->availableGeometry()));
    EXPECT_TRUE(viewer->screen()->availableGeometry().contains(viewer->frameGeometry()));

    auto *fahrenheit = qobject_cast<QCheckBox *>(widget("fahrenheitbutton"));
    ASSERT_TRUE(fahrenheit);
    fahrenheit->click();
    EXPECT_TRUE(s.display.fahrenheit);
    EXPECT_TRUE(s.calibrateform.fahrenheitbutton);
    fahrenheit->click();
    EXPECT_FALSE(s.display.fahrenheit);
    EXPECT_FALSE(s.calibrateform.fahrenheitbutton);

    // The password prompt opens near the mouse over the picture (twips).
    w->Frame3_MouseMove(1500, 2000);
    EXPECT_EQ(s.password.pswformleft, w->x() * 15 + 1500 + 1000);
    EXPECT_EQ(s.password.pswformtop, w->y() * 15 + 2000 - 1000);
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 30), QPointF(20, 30), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget("Frame3"), &move);
    EXPECT_EQ(s.password.pswformleft, w->x() * 15 + 20 * 15 + 1000);

    // The hidden slider keeps the pressure scale.
    ASSERT_TRUE(w->Slider1_Click2(25).ok());
    EXPECT_DOUBLE_EQ(s.live.pressurescale.toDouble(), 2.5);
    EXPECT_EQ(qobject_cast<QSlider *>(widget("Slider1"))->value(), 25);
    EXPECT_FALSE(w->Slider1_Click2(0).ok());
    EXPECT_DOUBLE_EQ(s.live.pressurescale.toDouble(), 2.5);
}

TEST_F(PanelWindow, ChordAfterANoStillAsksForThePassword)
{
    const QString file = datafile(QStringLiteral("BREpassword.sys"));
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("4321")));
    w->show();
    // The chord as the keyboard gives it to the active main window (a window manager hands the
    // activation back once the prompt has gone).
    const auto chord = [this] {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    };
    // Who knows the password answers No: the file stays, the password goes for this run.
    dialogs.queueAnswer(platform::Answer::No);
    gated(chord, QStringLiteral("4321"));
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(core::userpasswordset());
    // The next chord asks for the file's password again: an empty entry, a wrong one or Esc
    // neither asks nor deletes.
    for (const auto &entry : {std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("9999")),
                              std::optional<QString>()}) {
        dialogs.clear();
        gated(chord, entry);
        EXPECT_TRUE(prompted);
        EXPECT_EQ(dialogs.shownTexts(), QStringList());
        EXPECT_TRUE(QFile::exists(file));
    }
    // The file's password: the question, and Yes deletes it.
    dialogs.queueAnswer(platform::Answer::Yes);
    gated(chord, QStringLiteral("4321"));
    EXPECT_TRUE(prompted);
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("delete password ??")});
    EXPECT_FALSE(QFile::exists(file));
    // Nothing is left to guard.
    dialogs.clear();
    gated(chord, std::nullopt);
    EXPECT_FALSE(prompted);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());
}

TEST_F(PanelWindow, DamagedPasswordFileGuardsUntilTheFactoryCodeClearsIt)
{
    const QString file = datafile(QStringLiteral("BREpassword.sys"));
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("4321")));
    QFile::remove(file);
    // A link planted under the name: its target's first line is no password.
    writedata("elsewhere.txt", "4321\r\n");
    ASSERT_TRUE(QFile::link(datafile(QStringLiteral("elsewhere.txt")), file));
    core::loaduserpassword();
    ASSERT_TRUE(core::userpasswordset());
    // The user functions stay guarded: the target's line does not open them.
    driver.calls.clear();
    w->panelmodel().setText(QStringLiteral("longpumpbox"), QStringLiteral("30"));
    gated([this] { static_cast<QPushButton *>(widget("setlongpumpbutton"))->click(); }, QStringLiteral("4321"));
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(driver.calls.filter(QStringLiteral("we 1c5")).isEmpty());
    // Ctrl+Alt+P with the factory code for a forgotten password: Yes removes the link itself.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    dialogs.queueAnswer(platform::Answer::Yes);
    gated([this] { QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier); }, QStringLiteral("3581"));
    EXPECT_TRUE(prompted);
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_TRUE(QFile::exists(datafile(QStringLiteral("elsewhere.txt"))));
    EXPECT_FALSE(core::userpasswordset());
}

TEST_F(PanelWindow, PasswordChord)
{
    const QString file = datafile(QStringLiteral("BREpassword.sys"));
    // Without a password and its file: nothing at all.
    QFile::remove(file);
    core::clearuserpassword(false);
    w->Form_KeyDown(Qt::Key_P, 6);
    EXPECT_EQ(dialogs.shownTexts(), QStringList());

    ASSERT_TRUE(core::setuserpassword(QStringLiteral("1234")));
    ASSERT_TRUE(QFile::exists(file));
    core::shared().calibrateform.pswbox = QStringLiteral("1234");
    // A wrong entry (or Esc) leaves password and file.
    for (const auto &entry : {std::optional<QString>(QStringLiteral("9999")), std::optional<QString>()}) {
        gated([this] { w->Form_KeyDown(Qt::Key_P, 6); }, entry);
        EXPECT_TRUE(prompted);
        EXPECT_TRUE(core::userpasswordset());
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(dialogs.shownTexts(), QStringList());
    }
    // The password itself: the question, Yes deletes the file.
    dialogs.queueAnswer(platform::Answer::Yes);
    gated([this] { w->Form_KeyDown(Qt::Key_P, 6); }, QStringLiteral("1234"));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("delete password ??")});
    EXPECT_EQ(dialogs.shown().first().title, QStringLiteral("Kaliver"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(core::userpasswordset());
    EXPECT_EQ(core::shared().calibrateform.pswbox, QString());

    // A forgotten password: the factory code of the factory window; No keeps the file.
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("4321")));
    dialogs.clear();
    dialogs.queueAnswer(platform::Answer::No);
    gated([this] { w->Form_KeyDown(Qt::Key_P, 6); }, QStringLiteral("3581"));
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("delete password ??")});
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(core::userpasswordset());

    // The chord reaches the window through the keyboard.
    ASSERT_TRUE(core::setuserpassword(QStringLiteral("4321")));
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    dialogs.clear();
    dialogs.queueAnswer(platform::Answer::Yes);
    gated([this] { QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier); }, QStringLiteral("4321"));
    EXPECT_TRUE(prompted);
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
