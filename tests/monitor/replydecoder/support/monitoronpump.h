#pragma once
// The monitor as the program runs it, against the real driver on a private bus and a
// simulated pump on a pseudo-terminal: windows registered, the reply decoder installed, the
// main window's load (the whole start-up) run offscreen. What the monitor asks of its driver is
// recorded.

#include "recordingdriver.h"

#include "dialogs.h"
#include "privatebus.h"
#include "pumpsim.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace core {
class ScopedSharedState;
struct SharedState;
class WindowRegistry;
}
namespace mainwindow {
class frmPump;
}

namespace decodertest {

class MonitorOnPump {
public:
    explicit MonitorOnPump(const sim::PumpSim::Options &options);
    ~MonitorOnPump();

    // Starts the pump and the bus, then the monitor's start-up; false with the reason. prepare
    // runs on the started pump before the monitor starts.
    bool start(QString *error, const std::function<void(sim::PumpSim &)> &prepare = {});
    // Runs events until the condition holds, at most ms; true when it does.
    bool waitfor(const std::function<bool()> &condition, int ms);
    // Runs events until count more main ticks have run (each within ms); true when they did.
    bool waitticks(int count, int ms = 5000);

    sim::PumpSim &pump() { return *m_pump; }
    PrivateBus &bus() { return m_bus; }
    core::SharedState &state();
    mainwindow::frmPump *window();
    // The start-up fetch's log in the port test window.
    QString fetchlog() const;
    // Registers more windows before the start-up (the data viewer, for instance, or the PID
    // window in place of its stand-in, whose traffic holds no per-tick reads).
    std::function<void(core::WindowRegistry &)> windows;
    // The folder of the bus's service files (the build's when empty): where the bus finds the
    // driver's program to start.
    QString serviceDir;
    // Boxes the monitor asked for.
    platform::QueuedDialogs dialogs;
    Traffic traffic;

private:
    sim::PumpSim::Options m_options;
    QTemporaryDir m_root;
    QByteArray m_previousroot;
    QString m_previousdir;
    std::unique_ptr<core::ScopedSharedState> m_state;
    std::unique_ptr<sim::PumpSim> m_pump;
    PrivateBus m_bus;
    int m_connections = 0;
};

} // namespace decodertest
