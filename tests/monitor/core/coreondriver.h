#pragma once
// The monitor core against the real driver: hadrel started by a private bus, polling the
// simulated pump on COM1; the core reaches it through HadrelDriver, with the decoder's steps
// that the core relies on routed to it.

#include "driverlink.h"
#include "hadreldriver.h"
#include "replyroute.h"
#include "sharedstate.h"

#include "dialogs.h"
#include "hadrelclient.h"
#include "privatebus.h"
#include "pumpsim.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

class CoreOnDriver : public ::testing::Test {
protected:
    static constexpr int EndMs = 5000;

    CoreOnDriver()
    {
        options.comNumber = 1;
        options.lineTiming = false;
        options.liveValues = false;
        options.profile = QStringLiteral("R62");
    }

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        pump = std::make_unique<sim::PumpSim>(options);
        ASSERT_TRUE(pump->start()) << pump->errorString().toStdString();
        ASSERT_TRUE(bus.start()) << bus.errorString().toStdString();
        connector = std::make_unique<hadrel::Connector>(bus.connect(QStringLiteral("monitor")));
        const hadrel::Status created = connector->tryCreate();
        ASSERT_TRUE(created.ok()) << created.text.toStdString();
        driver = std::make_unique<core::HadrelDriver>(connector->kaliver());
        platform::setDialogs(&dialogs);
        core::attachDriver(driver.get());
        coretest::routeRepliesToCore(*driver, driver.get());
    }

    void TearDown() override
    {
        core::detachDriver();
        platform::setDialogs(nullptr);
        driver.reset();
        if (connector) {
            connector->release();
            connector->waitDriverGone(QDeadlineTimer(EndMs));
            connector.reset();
        }
        bus.stop();
        pump->stop();
    }

    // Waits until the pump has received a line, at most ms.
    bool received(const QString &line, int ms = 3000)
    {
        return QTest::qWaitFor([&] { return pump->receivedLines().contains(line); }, ms);
    }

    // The pump the driver finds on COM1: an R62 standing still, unless a test's constructor
    // changes it.
    sim::PumpSim::Options options;
    QTemporaryDir root;
    std::unique_ptr<sim::PumpSim> pump;
    PrivateBus bus;
    std::unique_ptr<hadrel::Connector> connector;
    std::unique_ptr<core::HadrelDriver> driver;
    core::ScopedSharedState state;
    platform::QueuedDialogs dialogs;
};
