#pragma once
// The whole monitor as kaliver runs it (its real windows, the reply decoder, the master timer
// running) against the real driver on a private bus and a simulated pump, with
// the faults a pump bench meets: the driver stopped or killed, the USB-serial line lost, a box
// nobody answers.

#include "monitoronpump.h"

#include "dialogs.h"
#include "hadrelclient.h"

#include <QList>
#include <QPointF>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace core {
struct SharedState;
}
namespace mainwindow {
class frmPump;
}
class QLineEdit;
class QWidget;

namespace faulttest {

// The user brings the window to the front and types keys over the box's whole text.
void typeover(QWidget *window, QLineEdit *box, const QString &keys);

class FaultRig : public ::testing::Test {
public:
    ~FaultRig() override;

    // The monitor started and its pump's parameters fetched (or given up on, when fetchgivesup),
    // waited for as monitorstart.h does (a start that does not get there ends the case); from
    // then on boxes stay open until the test closes them.
    void startmonitor(const sim::PumpSim::Options &options = defaults(),
                      const std::function<void(sim::PumpSim &)> &prepare = {}, bool fetchgivesup = false);
    static sim::PumpSim::Options defaults();
    // The folder of the bus's service files for the next startmonitor (the build's when empty).
    QString servicedir;

    core::SharedState &state();
    mainwindow::frmPump *main();
    sim::PumpSim &pump() { return run->pump(); }
    platform::QueuedDialogs &dialogs() { return run->dialogs; }
    // Runs work every second from now on (in any of the monitor's waits too).
    void everysecond(std::function<void()> work);
    // A box that opens is closed at once (it stays in dialogs().shown()): for cases where none
    // may open, so that one fails the case instead of holding it.
    void closeboxes();
    // Runs events until the condition holds, at most ms.
    bool waitfor(const std::function<bool()> &condition, int ms);
    // The same while boxes stay open and nobody answers them: a timer watches the condition,
    // also inside a box's own loop. Once it holds (or the time is up) every box still open is
    // closed, so that the loops under this one unwind.
    bool waitunattended(const std::function<bool()> &condition, int ms);
    static qint64 now();

    // What the live scheduler and the decoder did, stamped with now().
    QList<qint64> mainticks;
    QList<qint64> decoded;
    // The longest gap between main ticks that lie between from and to (the edges included).
    qint64 longestgap(qint64 from, qint64 to) const;
    // Records of the running main recording (the header left out), 0 when none runs.
    qint64 mainrecords();
    // Messages of the monitor's log categories since the start.
    QStringList logged() const;

    // Watches a condition from a timer, which fires also inside the monitor's own waits: the
    // moment (now()) it first held, -1 while it has not.
    class Moment {
    public:
        explicit Moment(std::function<bool()> condition);
        qint64 at() const { return m_at; }

    private:
        std::function<bool()> m_condition;
        qint64 m_at = -1;
        QTimer m_timer;
    };

    // The driver's process (the owner of its bus name) and signals to it.
    qint64 driverpid();
    bool signaldriver(int signal);
    // Ends the driver as its shutdown code does (from a client of its own, kept until the end):
    // it closes its line and leaves the bus. True once it was asked.
    bool enddriver();

    // The next box, kept open for openms (nobody answers), then closed; what ran meanwhile.
    struct HeldBox {
        QString text;
        int ticks = 0;              // main ticks while it was open
        qint64 recordsatopen = 0, recordsatclose = 0;
        qint32 worstquietcount = 0; // the watchdog's count of quiet ticks, at worst
        qint64 longestgap = 0;      // between main ticks while it was open
        int depth = 0;              // the scheduler's passes, driver brackets and start-ups it opened in
        qint64 openedat = 0, closedat = 0;   // now() as it opened and as it was closed
    };
    // onopen runs as the box opens.
    std::optional<HeldBox> holdnextbox(int openms, int withinms, const std::function<void()> &onopen = {});

    // A click at a place of the main window, whatever stands there now, queued as the window
    // system queues it.
    void clickmain(const QPointF &local);

    // Passes of the scheduler, driver brackets and start-ups running now.
    static int depth();

    // Runs right after each connector of the monitor was created at the driver (the new
    // driver's Create answered), before the monitor uses it.
    std::function<void()> aftercreate;
    // Replies decoded after t.
    qsizetype decodedsince(qint64 t) const;

    std::unique_ptr<decodertest::MonitorOnPump> run;

private:
    // Notes where each box was asked for, then leaves it to the monitor's queued dialogs.
    class WhereAsked : public platform::DialogService {
    public:
        platform::QueuedDialogs *inner = nullptr;
        QList<int> depths;   // at each message and input box, in order
        platform::Answer message(const QString &text, const QString &title, platform::Buttons buttons,
                                 platform::Icon icon) override;
        std::optional<QString> input(const QString &prompt, const QString &title, const QString &defaultText) override
        {
            depths << depth();
            return inner->input(prompt, title, defaultText);
        }
        void notice(const QString &text, const QString &title, platform::Icon icon) override
        {
            inner->notice(text, title, icon);
        }
        bool dismiss(const QString &text) override { return inner->dismiss(text); }
    };
    WhereAsked m_whereasked;
    std::unique_ptr<hadrel::Connector> m_ender;
    QTimer m_everysecond, m_closer;
};

} // namespace faulttest
