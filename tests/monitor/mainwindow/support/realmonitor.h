#pragma once
// The monitor against the real driver: its own root folder, a private session bus that starts
// the build's hadrel, simulated pumps on pseudo-terminals registered as COM ports (every other
// COM port leads nowhere), the monitor's windows registered with the fixture decoder, real
// time. The program's end is recorded instead of taken.

#include "dialogs.h"
#include "privatebus.h"
#include "pumpsim.h"
#include "sharedstate.h"

#include "frmpump.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace mwtest {

class RealMonitorTest : public ::testing::Test {
public:
    RealMonitorTest();
    ~RealMonitorTest() override;

    // A simulated pump on COMn (line timing off unless asked).
    sim::PumpSim &pumpon(int com, const QString &profile = QStringLiteral("R62"), bool linetiming = false);
    // Starts the bus and the monitor's windows; false when the bus does not start.
    bool startbus();
    // The main window loaded: the whole start-up against the driver.
    mainwindow::frmPump *load();
    mainwindow::frmPump *main() const { return mainwindow::frmPump::instance(); }
    QString logtext() const;
    // A second client of the driver on the same bus.
    QDBusConnection otherclient();
    // True once no driver is on the bus.
    bool drivergone(int ms = 5000);
    // Waits until pump has received line.
    bool received(sim::PumpSim &pump, const QString &line, int ms = 5000);

    QTemporaryDir root;
    QByteArray previousroot;
    std::vector<std::unique_ptr<sim::PumpSim>> pumps;
    PrivateBus bus;
    std::optional<core::ScopedSharedState> scope;
    platform::QueuedDialogs dialogs;
    QList<int> exits;
};

} // namespace mwtest
