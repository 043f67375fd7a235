// The seeded run of pump swaps: the whole monitor on the real driver, whose line (a relay) is
// moved back and forth between three pumps of other versions and identities (A 8.63, B 7.50
// without the long-pumping alarm, C 8.63 of another serial number), each move at a drawn moment
// of the traffic after a drawn gap of 0 to 800 ms. The user clicks the long-pumping alarm's
// "Set" wherever it stands, a new value each time, and types into the calibration page, both
// at a steady pace. Checked throughout and at the end: no gated write reaches a pump that lacks
// the row, no change reaches a pump other than the one whose panel was shown at its click,
// every click is carried out or told (or left behind by a later one of the same pump, which
// is), and no key typed is lost or put out of order.
//
// A minute with a fresh seed, printed first; BREVOK_CHAOS_SEED replays a run and
// BREVOK_CHAOS_SECONDS sets its length.
#include "faultrig.h"

#include "calibrateform.h"
#include "frmpump.h"
#include "linerelay.h"
#include "memorymap.h"
#include "panelmodel.h"
#include "panelview.h"
#include "sharedstate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <qpa/qwindowsysteminterface.h>

#include <cstdio>

namespace faulttest {
namespace {

struct Pump {
    const char *name;
    const char *firmware;
    char seriallow;   // the identity's low serial byte (in the information text as well)
    bool row;         // its firmware has the long-pumping alarm
};
const Pump Pumps[] = {{"A", "8.63", 0x42, true}, {"B", "7.50", 0x51, false}, {"C", "8.63", 0x52, true}};

class SwapChaos : public FaultRig {
protected:
    void SetUp() override
    {
        sim::PumpSim::Options a = defaults();
        a.lineTiming = true;
        a.changes.firmware = QLatin1String(Pumps[0].firmware);
        startmonitor(a, [&](sim::PumpSim &pumpa) {
            pumpa.setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, Pumps[0].seriallow));
            QStringList devices{pumpa.devicePath()};
            for (int i = 1; i < 3; ++i) {
                sim::PumpSim::Options o = a;
                o.changes.firmware = QLatin1String(Pumps[i].firmware);
                others.push_back(std::make_unique<sim::PumpSim>(o));
                ASSERT_TRUE(others.back()->start()) << others.back()->errorString().toStdString();
                others.back()->setEeprom(sim::mem::EeIdentity + 4, QByteArray(1, Pumps[i].seriallow));
                devices << others.back()->devicePath();
            }
            QString error;
            ASSERT_TRUE(relay.start(devices, 1, &error)) << error.toStdString();
        });
        ASSERT_FALSE(HasFatalFailure());
        main()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main()));
        closeboxes();
    }
    void TearDown() override
    {
        run.reset();
        relay.stop();
        others.clear();
    }
    sim::PumpSim &pumpat(int i) { return i == 0 ? pump() : *others[size_t(i - 1)]; }
    // The pump whose panel is shown: the serial number its information text gave the firmware
    // line, -1 while none is shown.
    int shownpump()
    {
        const QString line = main()->panelmodel().text(QStringLiteral("sfversielabel"));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("serial 00([0-9a-f]{2})")).match(line);
        for (int i = 0; m.hasMatch() && i < 3; ++i) {
            if (m.captured(1).toInt(nullptr, 16) == uchar(Pumps[i].seriallow))
                return i;
        }
        return -1;
    }
    bool longpumprow() { return main()->panelmodel().visible(QStringLiteral("pumptoolongframe")); }

    std::vector<std::unique_ptr<sim::PumpSim>> others;
    sim::LineRelay relay;
};

quint32 chaosseed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("BREVOK_CHAOS_SEED").toUInt(&ok);
    return ok ? seed : QRandomGenerator::global()->generate();
}

TEST_F(SwapChaos, SwappedPumpsGetOnlyTheChangesClickedOnTheirOwnPanelAndNoKeyIsLost)
{
    const quint32 seed = chaosseed();
    const int seconds = qEnvironmentVariableIsSet("BREVOK_CHAOS_SECONDS") ? qEnvironmentVariableIntValue("BREVOK_CHAOS_SECONDS") : 60;
    std::printf("swap chaos: seed=%u seconds=%d (BREVOK_CHAOS_SEED=%u replays it)\n", seed, seconds, seed);
    std::fflush(stdout);
    SCOPED_TRACE(testing::Message() << "BREVOK_CHAOS_SEED=" << seed);
    QRandomGenerator random(seed);
    QStringList violations;
    const auto violated = [&](const QString &what) {
        if (violations.size() < 50)
            violations << QStringLiteral("%1 ms: ").arg(now()) + what;
    };

    mainwindow::frmPump *w = main();
    panel::PanelModel &m = w->panelmodel();
    ASSERT_TRUE(waitunattended([&] { return longpumprow() && shownpump() == 0; }, 20000));

    // Every line each pump gets, as it gets it.
    struct Line {
        qint64 at;
        int pump;
        QString text;
    };
    QList<Line> lines;
    for (int i = 0; i < 3; ++i) {
        QObject::connect(&pumpat(i), &sim::PumpSim::lineReceived, main(),
                         [&lines, i](const QString &line) { lines.append({now(), i, line}); }, Qt::QueuedConnection);
    }

    // The clicks: the value typed into the row's box, and the pump shown as "Set" is pressed.
    struct Click {
        qint64 at;
        QString value;   // hexadecimal, as written
        int shown;
    };
    QList<Click> clicks;
    QString pending;   // the value typed for the click on its way
    qint64 pendingat = 0;
    QAbstractButton *set = qobject_cast<QAbstractButton *>(w->panelview()->widget(QStringLiteral("setlongpumpbutton")));
    ASSERT_TRUE(set);
    const QPointF where = set->mapTo(w, set->rect().center());
    QObject::connect(set, &QAbstractButton::pressed, main(), [&] {
        if (pending.isEmpty())
            return;
        const int shown = shownpump();
        if (shown < 0 || !longpumprow())
            violated(QStringLiteral("\"Set\" pressed with no pump's row shown"));
        clicks.append({now(), std::exchange(pending, {}), shown});
    });
    int value = 0;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // A press that did not land on "Set" (the row hid meanwhile) is no click.
        if (!pending.isEmpty() && now() - pendingat > 3000)
            pending.clear();
        if (!longpumprow() || !pending.isEmpty() || m.text(QStringLiteral("setlongpumpbutton")).startsWith(QLatin1Char('|'))
            || m.text(QStringLiteral("longpumpbox")).contains(QLatin1Char('-')))
            return;
        const int minutes = 20 + value++ % 230;
        m.setText(QStringLiteral("longpumpbox"), QString::number(minutes));
        pending = QString::number(minutes, 16);
        pendingat = now();
        clickmain(where);
    });
    // When each box was shown.
    QList<qint64> boxat;
    QTimer boxwatch;
    QObject::connect(&boxwatch, &QTimer::timeout, [&] {
        while (boxat.size() < dialogs().shown().size())
            boxat << now();
    });

    // The keys: a drawn digit every 150 ms from the keyboard to the calibration window, into its
    // pressure calibration box, while that box shows. What the box holds is always a run of the
    // keys typed, in order, with none left out.
    auto *cal = state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    ASSERT_TRUE(cal);
    cal->show();
    int page = -1;
    for (int i = 0; i < cal->TabStrip->count(); ++i) {
        if (cal->TabStrip->tabText(i) == QLatin1String("calibration"))
            page = i;
    }
    ASSERT_GE(page, 0);
    cal->TabStrip->setCurrentIndex(page);
    QString typed;
    int keys = 0, typedboxes = 0;
    QPointer<QLineEdit> typinginto;
    const auto box = [&]() -> QLineEdit * {
        const core::Form *c = state().forms.loaded(QStringLiteral("calibrateform"));
        return c ? c->findChild<QLineEdit *>(QStringLiteral("pressenscalbox")) : nullptr;
    };
    QTimer keyboard;
    QObject::connect(&keyboard, &QTimer::timeout, [&] {
        QLineEdit *b = box();
        if (!b || !b->isVisible())
            return;
        if (b != typinginto || !b->hasFocus()) {
            // The user puts the cursor into the box (a window built anew, or the box shown
            // again): types on after what was typed there, or over the pump's value.
            b->activateWindow();
            b->setFocus();
            if (b == typinginto && b->isModified() && typed.endsWith(b->text())) {
                b->end(false);
            } else {
                b->selectAll();
                typed += QLatin1Char('|');
            }
            typinginto = b;
            ++typedboxes;
        }
        const QChar digit(QLatin1Char(char('0' + random.bounded(10))));
        typed += digit;
        ++keys;
        const Qt::Key key = Qt::Key(Qt::Key_0 + digit.digitValue());
        QWindow *to = b->window()->windowHandle();
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(to, QEvent::KeyPress, key,
                                                                                            Qt::NoModifier, digit);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(to, QEvent::KeyRelease, key,
                                                                                            Qt::NoModifier, digit);
    });
    QTimer checker;
    QObject::connect(&checker, &QTimer::timeout, [&] {
        QLineEdit *b = box();
        if (!b || b->text().isEmpty() || b->text() == QLatin1String("--") || b->text() == QLatin1String("busy"))
            return;
        if (!b->isModified())
            return;   // the pump's value, not what was typed
        if (!typed.contains(b->text()))
            violated(QStringLiteral("the box holds \"%1\", not a run of the keys typed").arg(b->text()));
    });

    // The moves.
    int moves = 0;
    const int momentcount = 4;
    const sim::LineRelay::Moment moments[momentcount] = {sim::LineRelay::Moment::Now, sim::LineRelay::Moment::InsideReply,
                                                         sim::LineRelay::Moment::BetweenReplies,
                                                         sim::LineRelay::Moment::AfterWrite};
    const char *momentnames[momentcount] = {"now", "inside a reply", "between replies", "after a write"};
    QTimer mover;
    mover.setSingleShot(true);
    int movingto = 0;
    qint64 movedat = 0;
    // A move waiting for a write that does not come (the line on the pump without the row)
    // is made now.
    const auto movenow = [&] {
        if (!relay.moved() && now() - movedat > 5000)
            relay.moveTo(movingto, 0, sim::LineRelay::Moment::Now);
    };
    QObject::connect(&mover, &QTimer::timeout, [&] {
        movenow();
        if (relay.moved()) {
            const int to = (relay.current() + 1 + int(random.bounded(2))) % 3;
            const int gap = int(random.bounded(801));
            const int moment = int(random.bounded(momentcount));
            std::printf("swap chaos: %lld ms: to %s, %d ms gap, %s\n", qlonglong(now()), Pumps[to].name, gap, momentnames[moment]);
            std::fflush(stdout);
            relay.moveTo(to, gap, moments[moment]);
            movingto = to;
            movedat = now();
            ++moves;
        }
        mover.start(1000 + int(random.bounded(4000)));
    });

    const qint64 start = now();
    clicker.start(250);
    boxwatch.start(20);
    keyboard.start(150);
    checker.start(50);
    mover.start(int(random.bounded(1500)));
    waitunattended([] { return false; }, seconds * 1000);
    mover.stop();
    clicker.stop();
    keyboard.stop();
    // The line settles on the pump it leads to, which is shown; then what the clicks left is
    // carried out or told.
    ASSERT_TRUE(waitunattended([&] {
        movenow();
        return relay.moved();
    }, 15000));
    EXPECT_TRUE(waitunattended([&] { return shownpump() == relay.current() && longpumprow() == Pumps[relay.current()].row; }, 30000))
        << "shown " << shownpump() << ", on the line " << relay.current();
    waitunattended([] { return false; }, 6000);
    checker.stop();

    // The writes of the row.
    static const QRegularExpression rowwrite(QStringLiteral("^(we 1c5|wm 13c) ([0-9a-f]+)$"));
    int carried = 0;
    QSet<int> reached;   // clicks whose writes reached their pump
    for (const Line &l : std::as_const(lines)) {
        const QRegularExpressionMatch match = rowwrite.match(l.text);
        if (!match.hasMatch())
            continue;
        if (!Pumps[l.pump].row)
            violated(QStringLiteral("%1 on pump %2, which lacks the row").arg(l.text, QLatin1String(Pumps[l.pump].name)));
        // The last click of that value before it.
        int click = -1;
        for (int i = 0; i < clicks.size() && clicks[i].at <= l.at; ++i) {
            if (clicks[i].value == match.captured(2))
                click = i;
        }
        if (click < 0) {
            violated(QStringLiteral("%1 on pump %2 without a click").arg(l.text, QLatin1String(Pumps[l.pump].name)));
        } else if (clicks[click].shown != l.pump) {
            violated(QStringLiteral("%1 (clicked at %2 ms on pump %3's panel) reached pump %4")
                         .arg(l.text)
                         .arg(clicks[click].at)
                         .arg(QLatin1String(clicks[click].shown >= 0 ? Pumps[clicks[click].shown].name : "none"),
                              QLatin1String(Pumps[l.pump].name)));
        } else if (match.captured(1) == QLatin1String("we 1c5") && !reached.contains(click)) {
            reached.insert(click);
            ++carried;
        }
    }
    // Each click carried out, told, or left behind by a later click on the same pump's panel
    // (of one setting only the last change kept is sent).
    QSet<int> told;
    int boxes = 0;
    boxwatch.stop();
    for (qsizetype n = 0; n < dialogs().shown().size(); ++n) {
        const auto &shownbox = dialogs().shown().at(n);
        const qint64 at = boxat.value(n, now());
        if (!shownbox.text.startsWith(QLatin1String("error in sending pump command ")))
            continue;
        ++boxes;
        const QString value = shownbox.text.section(u' ', 7, 7).section(u'\r', 0, 0);
        for (int i = int(clicks.size()) - 1; i >= 0; --i) {
            if (clicks[i].value == value && clicks[i].at <= at) {
                told.insert(i);
                break;
            }
        }
    }
    int behind = 0;
    for (int i = 0; i < clicks.size(); ++i) {
        if (reached.contains(i) || told.contains(i))
            continue;
        bool later = false;
        for (int j = i + 1; j < clicks.size() && !later; ++j)
            later = clicks[j].shown == clicks[i].shown && (reached.contains(j) || told.contains(j));
        if (later) {
            ++behind;
            continue;
        }
        violated(QStringLiteral("the click at %1 ms (value %2, pump %3's panel) neither carried out nor told")
                     .arg(clicks[i].at)
                     .arg(clicks[i].value, QLatin1String(clicks[i].shown >= 0 ? Pumps[clicks[i].shown].name : "none")));
    }
    // The keys typed last, with the line settled, reached the box.
    QLineEdit *b = box();
    if (Pumps[relay.current()].row && b && b->isVisible() && b == typinginto && b->isModified() && !typed.endsWith(b->text()))
        violated(QStringLiteral("the box holds \"%1\", typed last: \"%2\"").arg(b->text(), typed.right(b->text().size())));

    std::printf("swap chaos: seed=%u seconds=%lld moves=%d clicks=%lld carried=%d told=%lld behind=%d boxes=%d keys=%d "
                "boxes-typed-into=%d violations=%lld\n",
                seed, qlonglong((now() - start) / 1000), moves, qlonglong(clicks.size()), carried, qlonglong(told.size()),
                behind, boxes, keys, typedboxes, qlonglong(violations.size()));
    std::fflush(stdout);
    EXPECT_GT(moves, 0);
    EXPECT_GT(clicks.size(), 0);
    EXPECT_EQ(violations, QStringList()) << violations.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace faulttest
