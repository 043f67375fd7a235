#pragma once
// frmPump, the monitor's main window: its start-up and shutdown, the link to the driver and
// the COM port choice, the bootloader check at start-up, the scheduler's three ticks with the
// no-communication watchdog, and the handler of the driver's replies. Its public values live
// in core::shared().frmPump; its controls are members named as the window names them.
//
// Form_Load is the window's load and also the procedure that rebuilds the link from scratch:
// every step is harmless when it runs again. Waits inside pass events, so ticks, replies and
// clicks run in the middle of a start-up; code after a wait looks again at what may have
// changed.

#include "driverconnection.h"
#include "forms.h"

#include "dialogs.h"

#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace core {
class PumpDriver;
}

namespace mainwindow {

class commporttestform;
class DriverConnection;

// Twips (the windows' unit of position and size) to pixels: 15 twips make a pixel.
constexpr int twips(int t)
{
    return t >= 0 ? (t + 7) / 15 : -((-t + 7) / 15);
}

class frmPump : public core::Form {
    Q_OBJECT
public:
    explicit frmPump(QWidget *parent = nullptr);
    ~frmPump() override;

    // The loaded main window, or nullptr.
    static frmPump *instance();

    // Start-up and shutdown.
    void Form_Load() override;
    void startopnieuwop();
    void freshstart();
    void resetinitvalues();
    void maakdemappen();
    // Ends the program: the link dropped, every window unloaded, then the process ends.
    void Form_Terminate();
    void Form_Resize();
    void autorecordcheck_Click();

    // Driver link.
    void DriverInit();
    void driverconnect();
    void DriverDisconnect();
    void HERdriverinit();
    void comportbox_Click();
    void VerzetFocustimer_Timer();
    void finishcomportchange();
    // Starts VerzetFocustimer for a deferred action (interval set, timer stopped, started).
    void startVerzetFocustimer(int ms);
    // Waits, events running, until no driver holds the serial port, at most ms; true when
    // none does. For the windows that take the port over after DriverDisconnect.
    bool waitportfree(int ms);
    // The pump object of the link, or nullptr.
    core::PumpDriver *gDrv() const;

    // Bootloader at start-up.
    void checkbootloader();
    void comportlabelbox_Change();
    void comportlabelbox_LostFocus();

    // Periodic tasks (run by the master scheduler) and the replies.
    void RS232timer_Timer();
    void RS239timer_Timer();
    void RS23Atimer_Timer();
    // False when the event was blocked.
    bool doe1SECevent();
    void gDrv_PumpReady(qint32 prCommand, const QString &prPumpCommand, const QString &prBuffer);
    void GetData(qint32 &mCommand, QString &mPumpCommand, QString &mbuffer);

    // The COM port test.
    void testportbutton_Click();

    // The password gate for a function code.
    void paswordcall(qint32 &mode);

    // The panel's procedures that start-up and link use (filled in by the panel).
    void PStatTxt(const QString &text);
    void Heater(const QVariant &value);
    void togglevalve();
    void hideextflowinput();
    void hideextheater();
    void hideexttempinput();
    void animatedrips();

    // A message box of the start-up, the link and the port test. While the watchdog runs its
    // port test nobody is there to answer: the text goes to the test log and the box counts
    // as answered with its last button.
    platform::Answer box(const QString &text, const QString &title = QString(),
                         platform::Buttons buttons = platform::Buttons::Ok);

    // The port test window (the start-up's log).
    commporttestform *porttest();

    // Controls.
    QComboBox *comportbox;
    QLineEdit *comportlabelbox;
    QPlainTextEdit *PumpInfoBox;
    QLabel *combusylabel;
    std::array<QLabel *, 2> nocommlabel;
    std::array<QLineEdit *, 2> txtWarning;
    QLineEdit *txtSens1;
    QLineEdit *txtSens2;
    QLineEdit *txtFlowP;
    QLineEdit *txtTemp;
    QLabel *totalflowlabel;
    QLabel *feedingheightlabel;
    QPlainTextEdit *Text3;
    std::array<QPushButton *, 3> settingbutton;   // elements 1 and 2
    QPushButton *Servicebutton;
    QPushButton *editTDbutton;
    QPushButton *testportbutton;
    QFrame *busyframe;             // the scheduler's diagnosis, on the first workstation
    QLabel *updatedelaylabel22;
    QLabel *portinitslabel;
    QCheckBox *autorecordcheck;
    QProgressBar *BarMain;
    QProgressBar *BarExtra;
    QProgressBar *BarPOTm;
    QProgressBar *BarPA8;
    QProgressBar *BarPA4;
    QProgressBar *BarPA5;
    QProgressBar *BarPA5direct;
    QProgressBar *BarPA6;
    QTimer VerzetFocustimer;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    // Selects the list entry of a COM port (none outside 1 to 16) without starting a change.
    void selectcomport(int port);
    // The no-communication label: "NO communication" and the counter's last three characters.
    void shownocommunication();
    void setnocommvisible(bool visible);
    void watchdog();
    void releaselink();
    bool ensurefolder(const QString &path);
    void finishdeferred(qint16 action);
    // One tick's duration display on the factory window's labels.
    void showduration(double start, double end, qint32 &max, QString &label, QString &maxlabel,
                      quint32 &colour);

    std::unique_ptr<DriverConnection> m_conn;      // gConn while the link stands
    std::unique_ptr<DriverConnection> m_released;  // the last one, released (kept for the port hand-off)
    QPointer<core::PumpDriver> m_drv;
    QMetaObject::Connection m_ready;
    double m_actionstart = 0;                      // when the pending deferred action was armed
    bool m_minimised = false;
    int m_shownport = 0;                           // the port the code last selected in the list
};

// Unloads every other window of the monitor (the main window stays loaded).
void unloadallforms();

// How the program ends (Form_Terminate's last step): the process exits with code. Tests
// install their own; an empty function restores the default.
void setProgramEnd(std::function<void(int code)> end);

} // namespace mainwindow
