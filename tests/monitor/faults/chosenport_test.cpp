// The COM port the user chose in the list holds through a driver started anew: the new driver
// searches from its port file and may link another pump first; the monitor hands it the chosen
// port before the pump's parameters are read, and the windows show that pump (or, while the
// chosen port does not answer, the other pump, said in words, until the chosen one answers). A
// pump picked in the list is laid out from what it answers, not from the last pump's mode.
#include "faultrig.h"
#include "otherprogram.h"

#include "calibrateform.h"
#include "facsetform.h"
#include "frmpump.h"
#include "sensordelayform.h"
#include "panelmodel.h"
#include "sharedstate.h"

#include "comports.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>

#include <csignal>
#include <memory>

namespace faulttest {
namespace {

// The R62 on COM1 and an injector pump (M26, working mode 22) on COM2, the monitor on the R62.
class ChosenPort : public FaultRig {
protected:
    void SetUp() override
    {
        startmonitor();
        ASSERT_FALSE(HasFatalFailure());
        if (!keepboxes)
            closeboxes();
        sim::PumpSim::Options o = defaults();
        o.changes.model = 'G';
        o.changes.mode = 22;
        // An entry made by hand stays when the pump's program ends (as a killed one leaves its
        // own).
        o.comNumber = handentry ? 0 : 2;
        injector = std::make_unique<sim::PumpSim>(o);
        ASSERT_TRUE(injector->start());
        if (handentry) {
            ASSERT_TRUE(platform::registerComPort(2, injector->devicePath()));
        }
    }
    void TearDown() override
    {
        run.reset();
        injector.reset();
    }
    // The list on the port, the monitor linked to a pump of that model with its version read.
    bool linked(int port, const char *letter)
    {
        const core::SharedState &s = state();
        return s.frmPump.comportbox == port && s.pump.serialletter == QLatin1String(letter) && s.link.deferredaction == 0
               && s.link.startupdone && !s.link.nopump && s.pump.firmwareversion != 0;
    }

    // The chosen port, COM2, away: the driver killed and the one started next links COM1,
    // whose pump is shown while the monitor says so in a box.
    void chosenportaway(const std::function<void()> &away)
    {
        main()->comportbox->setCurrentIndex(1);
        ASSERT_TRUE(waitunattended([&] { return linked(2, "G"); }, 20000));
        dialogs().clear();
        const quint32 link = state().driverlink.generation;
        away();
        ASSERT_TRUE(signaldriver(SIGKILL));
        ASSERT_TRUE(portfilenames(2));
        ASSERT_TRUE(waitunattended([&] { return state().driverlink.generation != link && linked(1, "C") && state().link.pumpinitialised
                                                && !dialogs().shown().isEmpty(); },
                                   40000));
        ASSERT_TRUE(dialogs().shownTexts().first().startsWith(QLatin1String("COM: 2 does not answer: the pump on COM: 1 (R62")))
            << dialogs().shownTexts().first().toStdString();
    }

    std::unique_ptr<sim::PumpSim> injector;
    bool keepboxes = false;   // boxes stay open until the test or the monitor closes them
    bool handentry = false;   // COM2's entry made by hand, not by the injector pump's program
};

class ChosenPortHandEntry : public ChosenPort {
protected:
    void SetUp() override
    {
        handentry = true;
        ChosenPort::SetUp();
    }
};

class ChosenPortBox : public ChosenPort {
protected:
    void SetUp() override
    {
        keepboxes = true;
        ChosenPort::SetUp();
    }
};

TEST_F(ChosenPort, ADriverStartedAnewLinksThePortTheUserChose)
{
    // The calibration window opened over the service window: the windows the change hides come
    // back in that order.
    core::Form *service = state().forms.touch(QStringLiteral("service"));
    core::Form *cal = state().forms.touch(QStringLiteral("calibrateform"));
    ASSERT_TRUE(service && cal);
    service->show();
    cal->show();
    // The user goes to the injector pump and back.
    main()->comportbox->setCurrentIndex(1);
    ASSERT_TRUE(waitfor([&] { return linked(2, "G"); }, 20000));
    EXPECT_TRUE(service->isVisible() && cal->isVisible());
    EXPECT_GT(cal->raisedat(), service->raisedat());
    main()->comportbox->setCurrentIndex(0);
    ASSERT_TRUE(waitfor([&] { return linked(1, "C"); }, 20000));

    // The driver killed (it writes nothing more); the one the bus starts next begins its search
    // at COM2.
    const quint32 link = state().driverlink.generation;
    ASSERT_TRUE(signaldriver(SIGKILL));
    ASSERT_TRUE(portfilenames(2));
    ASSERT_TRUE(waitfor([&] { return state().driverlink.generation != link && linked(1, "C") && state().link.pumpinitialised; },
                        40000))
        << "list on COM" << state().frmPump.comportbox << ", model " << state().pump.serialletter.toStdString();
    // The R62 is the pump polled, and the windows show it: its working mode's row, no "datalog".
    pump().clearLog();
    EXPECT_TRUE(waitfor([&] { return pump().receivedLines().filter(QRegularExpression(QStringLiteral("^rm 115"))).size() >= 3; },
                        20000));
    EXPECT_EQ(state().frmPump.PUMPINGMOODE, 2);
    EXPECT_TRUE(main()->panelmodel().visible(QStringLiteral("setlongpumpbutton")));
    EXPECT_EQ(main()->panelmodel().value(QStringLiteral("autorecordcheck")), 0);
    EXPECT_EQ(dialogs().shownTexts(), QStringList());
}

// A driver started anew while the pump on the chosen port is away for a moment (its USB line
// gone): the driver links the other pump, and the monitor says in words that the chosen port
// does not answer and which pump it shows (no box without a text), and takes the chosen port
// again once its pump is back.
TEST_F(ChosenPort, ADriverStartedAnewWhileTheChosenPortIsAwaySaysSoAndTakesThatPortBackWhenItAnswers)
{
    main()->comportbox->setCurrentIndex(1);
    ASSERT_TRUE(waitfor([&] { return linked(2, "G"); }, 20000));
    dialogs().clear();

    // Its line away for 12 s, the driver killed meanwhile; the one the bus starts next begins
    // its search at COM2.
    const quint32 link = state().driverlink.generation;
    injector->loseDevice(12000);
    ASSERT_TRUE(signaldriver(SIGKILL));
    ASSERT_TRUE(portfilenames(2));
    ASSERT_TRUE(waitfor([&] { return state().driverlink.generation != link && linked(1, "C") && state().link.pumpinitialised; },
                        40000));
    EXPECT_TRUE(waitfor([&] { return !dialogs().shownTexts().isEmpty(); }, 10000));
    const QStringList told = dialogs().shownTexts();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.first().startsWith(QLatin1String("COM: 2 does not answer: the pump on COM: 1 (R62")))
        << told.first().toStdString();
    for (const QString &text : told)
        EXPECT_FALSE(text.trimmed().endsWith(QLatin1Char('='))) << text.toStdString();
    // Back: the chosen port's pump is shown again.
    EXPECT_TRUE(waitfor([&] { return linked(2, "G"); }, 60000))
        << "list on COM" << state().frmPump.comportbox << ", model " << state().pump.serialletter.toStdString();
    EXPECT_EQ(dialogs().shownTexts(), told);
}

// The chosen port's pump silent behind a line that stays: the monitor asks that port again and
// again without giving up the pump it shows, whose version and values stay on the screen, and
// what the user types for it stays in its box; once the chosen port answers, its pump is shown,
// and the monitor says what of the user's typing it cleared for it.
TEST_F(ChosenPort, ASilentChosenPortIsAskedForWithoutForgettingThePumpShown)
{
    chosenportaway([&] { injector->setFault(sim::Fault::NoReply, -1); });
    ASSERT_FALSE(HasFatalFailure());
    // Built again for the chosen port's pump later.
    const QPointer<calibration::calibrateform> cal = state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    ASSERT_TRUE(cal);
    typeover(cal, cal->pressenscalbox, QStringLiteral("77"));
    ASSERT_FALSE(HasFatalFailure());
    const Moment forgotten([&] {
        return state().pump.firmwareversion == 0 || main()->panelmodel().text(QStringLiteral("sfversielabel")).isEmpty()
               || state().frmPump.comportbox != 1;
    });
    // Longer than the monitor waits between two asks of a port whose device stays.
    waitunattended([] { return false; }, 40000);
    EXPECT_EQ(forgotten.at(), -1) << "the pump shown forgotten after the box, at " << forgotten.at();
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->pressenscalbox->text(), QStringLiteral("77"));
    EXPECT_TRUE(linked(1, "C"));

    // The chosen port's pump answers again: it is shown, and the user is told of the text.
    const qsizetype before = dialogs().shown().size();
    injector->setFault(sim::Fault::None);
    EXPECT_TRUE(waitunattended([&] { return linked(2, "G"); }, 60000))
        << "list on COM" << state().frmPump.comportbox << ", model " << state().pump.serialletter.toStdString();
    EXPECT_TRUE(waitunattended([&] { return dialogs().shown().size() > before; }, 10000));
    const QStringList told = dialogs().shownTexts().mid(before);
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(told.first().startsWith(QLatin1String("COM: 2 answers again: its pump is shown."))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QLatin1String("\"77\""))) << told.first().toStdString();
}

// The chosen port is asked only on the device its pump answered on, and leaves the line as it
// found it: the pump silent on COM2 (its line set up by hand as a terminal's, cooked at 38400)
// keeps those modes through the asks; then the pump killed, its entry left naming its
// pseudo-terminal, and the number taken by another program's terminal (cooked at 38400), whose
// device then serves a simulated pump line of that program's: neither gets a byte, the terminal
// keeps its modes, the driver is never handed COM2, and the port test log says that COM2 names
// another device now.
TEST_F(ChosenPortHandEntry, TheChosenPortIsAskedOnlyOnTheDeviceItsPumpAnsweredOnAndItsLineIsLeftAsFound)
{
    chosenportaway([&] { injector->setFault(sim::Fault::NoReply, -1); });
    ASSERT_FALSE(HasFatalFailure());
    const QString line = injector->devicePath();
    const auto asked = [&] {
        return logged().filter(QStringLiteral("the port chosen, COM2, does not answer yet (no answer)")).size();
    };
    ASSERT_TRUE(setcookedat(line));
    const qsizetype askedbefore = asked();
    ASSERT_TRUE(waitunattended([&] { return asked() >= askedbefore + 2; }, 30000));
    EXPECT_EQ(linemodesof(line), (LineModes{true, B38400}));

    // Never handed to the driver from here on.
    const Moment handed([&] { return state().frmPump.comportbox != 1; });
    const qsizetype handedbefore = logged().filter(QStringLiteral("handed")).size();
    injector.reset();
    Terminal terminal;
    ASSERT_TRUE(terminal.openwithin(line, 10000)) << "no terminal under " << line.toStdString();
    const LineModes cooked = linemodes(terminal.line);
    ASSERT_EQ(cooked, (LineModes{true, B38400}));
    // Longer than the monitor waits between two asks of a port whose device stays.
    const auto told = [&] { return logged().filter(QStringLiteral("COM: 2 names another device now (") + line).size(); };
    EXPECT_TRUE(waitunattended([&] { return told() > 0 && run->fetchlog().contains(QStringLiteral("COM: 2 names another device now")); },
                               10000));
    waitunattended([] { return false; }, 15000);
    EXPECT_EQ(terminal.received(), QByteArray());
    EXPECT_EQ(linemodes(terminal.line), cooked);

    // The device then serves another program's simulated pump line: it answers "i" as a pump
    // does, with its prompt.
    QByteArray requests;
    QSocketNotifier answering(terminal.master, QSocketNotifier::Read);
    QObject::connect(&answering, &QSocketNotifier::activated, [&] {
        const QByteArray got = terminal.received();
        requests += got;
        const QByteArray answer = QByteArrayLiteral("i\r\nLN2 ctrl BREVOK R00 series pump\r\nReady\r\n");
        if (got.contains('\r') && ::write(terminal.master, answer.constData(), size_t(answer.size())) < 0)
            ADD_FAILURE() << "the simulated pump line could not answer";
    });
    waitunattended([] { return false; }, 15000);
    EXPECT_EQ(requests, QByteArray());
    EXPECT_EQ(handed.at(), -1);
    EXPECT_EQ(logged().filter(QStringLiteral("handed")).size(), handedbefore);
    EXPECT_TRUE(linked(1, "C"));
}

// What the user typed for the pump shown is cleared when another pump is shown, whatever brought
// it, and the user is told in a box what was cleared: a port picked in the list, and a driver
// started anew that links another pump (the chosen port's line away meanwhile; the typing held
// through the link's start-up is not given back to the other pump either).
TEST_F(ChosenPort, WhatWasTypedForThePumpShownIsToldWhenAnotherPumpIsShown)
{
    struct Case {
        const char *name;
        int from;
        const char *fromletter;
        std::function<void()> change;
        const char *told;
    };
    const Case cases[] = {
        {"a port picked in the list", 1, "C", [&] { main()->comportbox->setCurrentIndex(1); },
         "Another pump answers on COM: 2 and is shown. What was typed for the last pump is cleared, not written:\r\n"},
        {"a driver started anew linking another pump", 2, "G",
         [&] {
             injector->loseDevice(12000);
             ASSERT_TRUE(signaldriver(SIGKILL));
             ASSERT_TRUE(portfilenames(2));
         },
         "Another pump answers on COM: 1 and is shown. What was typed for the last pump is cleared, not written:\r\n"},
    };
    const QPointer<calibration::calibrateform> cal = state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    ASSERT_TRUE(cal);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitunattended([&] { return linked(c.from, c.fromletter) && state().link.pumpinitialised; }, 60000));
        dialogs().clear();
        typeover(cal, cal->pressenscalbox, QStringLiteral("77"));
        ASSERT_FALSE(HasFatalFailure());
        c.change();
        ASSERT_FALSE(HasFatalFailure());
        const auto told = [&] {
            const QStringList texts = dialogs().shownTexts();
            return std::find_if(texts.begin(), texts.end(), [&](const QString &t) { return t.startsWith(QLatin1String(c.told)); })
                   != texts.end();
        };
        EXPECT_TRUE(waitunattended([&] { return !linked(c.from, c.fromletter) && told(); }, 60000)) << dialogs().shownTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(dialogs().shownTexts().filter(QLatin1String(c.told)), QStringList{QLatin1String(c.told) + QStringLiteral("service settings: \"77\"")});
        // Nor is it given back to that pump.
        waitunattended([] { return false; }, 3000);
        ASSERT_TRUE(cal);
        EXPECT_NE(cal->pressenscalbox->text(), QStringLiteral("77"));
    }
}

// The box saying that the chosen port does not answer goes once that port answers: it does not
// stand over a window that shows the chosen port's pump.
TEST_F(ChosenPortBox, TheBoxThatTheChosenPortDoesNotAnswerClosesWhenItAnswers)
{
    main()->comportbox->setCurrentIndex(1);
    ASSERT_TRUE(waitunattended([&] { return linked(2, "G"); }, 20000));
    dialogs().clear();
    const quint32 link = state().driverlink.generation;
    injector->loseDevice(12000);
    ASSERT_TRUE(signaldriver(SIGKILL));
    ASSERT_TRUE(portfilenames(2));
    // Nobody answers the box meanwhile.
    const Moment open([&] { return dialogs().openText().startsWith(QLatin1String("COM: 2 does not answer")); });
    EXPECT_TRUE(waitunattended(
        [&] { return state().driverlink.generation != link && open.at() >= 0 && linked(2, "G") && dialogs().openBoxes() == 0; },
        70000))
        << "list on COM" << state().frmPump.comportbox << ", open: " << dialogs().openText().toStdString();
}

// The COM list from a pump in another working mode (and firmware) to a 7.50 pump in mode 2: the
// new pump is laid out in its own mode with its own version, from what it answers, and no box
// of the last pump's mode (mode 22's "NOT compatible" for firmware below 8.60) comes for it.
TEST_F(FaultRig, APumpPickedInTheListIsLaidOutInItsOwnModeWithoutTheLastPumpsBoxes)
{
    struct Case {
        const char *name;
        char model;
        int mode;
        const char *modetext;
    };
    const Case cases[] = {
        {"M26 8.63 in mode 22", 'G', 22, "Pump mode: (22) 1-point level flow control"},
        {"M20 8.63 in mode 20", '1', 20, "Pump mode: (20) timer controlled injector"},
    };
    sim::PumpSim::Options r62 = defaults();
    r62.changes.firmware = QStringLiteral("7.50");
    startmonitor(r62);
    ASSERT_FALSE(HasFatalFailure());
    closeboxes();
    const auto shown = [&](int port, const char *letter, int mode, const char *modetext, int version) {
        const core::SharedState &s = state();
        return s.frmPump.comportbox == port && s.pump.serialletter == QLatin1String(letter) && s.link.deferredaction == 0
               && !s.link.nopump && s.pump.firmwareversion == version && s.frmPump.PUMPINGMOODE == mode
               && main()->panelmodel().text(QStringLiteral("PumpMode")) == QLatin1String(modetext)
               && s.calibrateform.builtfor.mode == mode;
    };
    ASSERT_TRUE(waitfor([&] { return shown(1, "C", 2, "Pump mode: (2) fill control", 750); }, 20000));
    // The factory and sensor delay windows left open through the changes follow the pump shown.
    auto *factory = state().forms.touchAs<factory::facsetform>(QStringLiteral("facsetform"));
    auto *delay = state().forms.touchAs<calibration::sensordelayform>(QStringLiteral("sensordelayform"));
    ASSERT_TRUE(factory && delay);
    factory->show();
    delay->show();
    const auto following = [&](int mode) {
        const QString pumpmode = QStringLiteral("pumpmode = ") + QString::number(mode);
        const bool delayed = mode == 2;
        return factory->isVisible() && delay->isVisible() && factory->pumpmodelabel->text() == pumpmode
               && factory->pumpmodelabel2->text() == pumpmode && delay->Framezesnulacht->isVisibleTo(delay) == delayed
               && (!delayed || !delay->Label49->text().contains(QLatin1String("<0 ")));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim::PumpSim::Options o = defaults();
        o.changes.model = c.model;
        o.changes.mode = c.mode;
        o.comNumber = 2;
        sim::PumpSim other(o);
        ASSERT_TRUE(other.start());
        const char letter[] = {c.model, '\0'};
        main()->comportbox->setCurrentIndex(1);
        ASSERT_TRUE(waitfor([&] { return shown(2, letter, c.mode, c.modetext, 863); }, 30000))
            << "mode " << state().frmPump.PUMPINGMOODE << ", "
            << main()->panelmodel().text(QStringLiteral("PumpMode")).toStdString();
        EXPECT_TRUE(waitfor([&] { return following(c.mode); }, 5000)) << factory->pumpmodelabel->text().toStdString();
        main()->comportbox->setCurrentIndex(0);
        ASSERT_TRUE(waitfor([&] { return shown(1, "C", 2, "Pump mode: (2) fill control", 750); }, 30000))
            << "mode " << state().frmPump.PUMPINGMOODE << ", "
            << main()->panelmodel().text(QStringLiteral("PumpMode")).toStdString();
        // It stays so while its replies come.
        pump().clearLog();
        EXPECT_TRUE(waitfor([&] { return pump().receivedLines().filter(QRegularExpression(QStringLiteral("^rm 115"))).size() >= 4; },
                            20000));
        EXPECT_TRUE(shown(1, "C", 2, "Pump mode: (2) fill control", 750))
            << main()->panelmodel().text(QStringLiteral("PumpMode")).toStdString();
        EXPECT_TRUE(waitfor([&] { return following(2); }, 5000))
            << factory->pumpmodelabel->text().toStdString() << ", " << delay->Label49->text().toStdString();
        EXPECT_EQ(dialogs().shownTexts(), QStringList());
    }
}

} // namespace
} // namespace faulttest
