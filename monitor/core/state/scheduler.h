#pragma once
// The master scheduler: its task flags and intervals (shared), and the time base and
// statistics that its window Mastertimerform keeps. The state outlives a reload of that window,
// so that a task running while the window is reloaded is still known to run.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace core {

// A time a label of Mastertimerform shows ("0.123 sec"), none until first measured. Kept as a
// number: the scheduler measures at every animation step, the window formats when it shows.
struct SecondsLabel {
    std::optional<double> seconds;
    void set(double s) { seconds = s; }
    // "" while none, else the seconds to three decimals and " sec".
    QString text() const;
};

struct SchedulerState {
    bool maintickon = false;          // main, recording and factory ticks run
    float maintickinterval = 1;       // seconds: 0.7, 1 or 2; also the recordings' sample interval
    float recordtickinterval = 1;
    float factorytickinterval = 1;
    bool dripstaskon = false;
    float dripsinterval = 0.1f;
    bool valvecloudtaskon = false;
    float valvecloudinterval = 0.12f;
    bool timer8taskon = false;        // factory strip chart
    float timer8interval = 0.5f;
    qint32 lastkeepawake = 0;         // time base (whole seconds) of the last keep-awake nudge
    qint16 tickphase = 0;             // 0..3, advanced by the one-second event

    // The pump's cycle counter from the reply to "rm 700 b". The phase lock corrects the main
    // tick only on a counter that arrived since the previous main tick: set it through here.
    qint16 pumpphasecounter() const { return m_pumpphasecounter; }
    bool pumpphasecounterfresh() const { return m_phasecounterfresh; }
    void setpumpphasecounter(qint16 counter)
    {
        m_pumpphasecounter = counter;
        m_phasecounterfresh = true;
        mid29mslabel = QString::number(counter);
    }
    void takepumpphasecounter() { m_phasecounterfresh = false; }

    // Mastertimerform's fields, in seconds of the scheduler's clock.
    double timebase = 0;              // whole second at a resync, then steps of 1/64 s
    qint32 starttime = 0;
    double mainnext = 0, recordnext = 0, factorynext = 0, dripsnext = 0, valvecloudnext = 0;
    double Timer8Timertijdsec = 0;
    double lastpasstime = 0, maxpassgap = 0;
    quint64 passes = 0;               // passes since the monitor started
    double lastmaintime = 0;
    double lastdripstime = 0, maxdripsgap = 0;
    double lastvalvecloudtime = 0, maxvalvecloudgap = 0;

    // What Mastertimerform's labels show.
    SecondsLabel masterlooptijdlabel, looptijdlabel, lblTimer;
    SecondsLabel showdripslabel, showdripslabel2, klepwolklabel, klepwolklabel2;
    QString mid29mslabel;
    bool showdripslabellate = false;  // showdripslabel in RGB(255, 122, 122)

    // The scheduler's clock: the time of day when it was first initialised plus the monotonic
    // time since, so that it neither falls at midnight nor follows changes of the PC's clock.
    bool clockset = false;
    qint64 clockstartmono = 0;        // ms
    double clockstartday = 0;         // seconds since midnight

    // Passes nest (a task that waits lets the timer fire); a task never runs inside itself.
    int passdepth = 0;
    quint32 runningtasks = 0;         // bit per task (MasterScheduler::Task) while it runs
    quint32 initgeneration = 0;       // counts the window's initialisations

private:
    qint16 m_pumpphasecounter = 0;
    bool m_phasecounterfresh = false;
};

} // namespace core
