#pragma once
// Work that later parts of the monitor hang on the core: the scheduler's tasks and the places
// where a core operation hands on to a window. An empty hook does nothing.

#include <QString>
#include <functional>
#include <optional>

namespace core {

struct Hooks {
    // The master scheduler's tasks.
    std::function<void()> RS232timer_Timer;    // main tick (frmPump)
    std::function<void()> RS239timer_Timer;    // recording tick (frmPump)
    std::function<void()> RS23Atimer_Timer;    // factory tick (frmPump)
    std::function<void()> animatedrips;
    std::function<void()> animaterisingln2;
    std::function<void()> hidedrips;
    std::function<void()> Timer8_Timer;        // facsetform's strip chart
    // Asks the scheduler's timer for a pass soon (Mastertimerform, while loaded).
    std::function<void()> wakescheduler;
    // The keep-awake nudge; platform::keepAwake() when empty.
    std::function<void()> movemouseevent;

    // afterontimepoll: looks at the remote command files.
    std::function<void()> checkremotefiles;
    // refreshtick: the scheduler's diagnosis text, for the factory window's updatedelaylabel2
    // and the main window's busyframe.
    std::function<void(const QString &text)> refreshdiagnosis;

    // The factory window's nozzle-table adjustment (facsetform.regelauto), run at the end of
    // each status reply of the table page.
    std::function<void()> regelauto;

    // The reply decoder (frmPump.GetData): decodes one reply of the driver. The main window
    // calls it for every reply while a pump is linked; empty, it runs only the entry steps.
    std::function<void(qint32 &mCommand, QString &mPumpCommand, QString &mbuffer)> GetData;

    // Main-window procedures that later windows' handlings call: the display scaling of a
    // pressure (frmPump.schaalbarplus; the value unchanged when empty), and the main window's
    // part of setARofLNteksten (caption, low-level warning, information texts).
    std::function<float(double p)> schaalbarplus;
    std::function<void()> mediumtexts;

    // Another model came on the line (the reply decoder read its identity): what the last one
    // started on the main window ends; datalog: its "datalog" box was ticked (it is cleared).
    std::function<void(bool datalog)> lastmodelgone;

    // The firmware gate's rows of the main window: shown or hidden in the main window's panel,
    // whose later layouts (an alarm moving the left column, a new working mode) then keep them
    // so. False when the panel has no such control.
    std::function<bool(const QString &control, bool shown)> gatemaincontrol;
    // Whether such a row is shown in the panel; nothing when the panel has no such control.
    std::function<std::optional<bool>(const QString &control)> gatemainshown;
};

} // namespace core
