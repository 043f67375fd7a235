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

#include "clocktimer.h"
#include "driverconnection.h"
#include "forms.h"
#include "panelmodel.h"
#include "portprobe.h"
#include "timers.h"

#include "coreerror.h"

#include "dialogs.h"

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace panel {
class PanelBar;
class PanelView;
}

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
    // Another model on the line: the recordings of the last one end.
    void lastmodelgone(bool datalog);

    // Driver link.
    void DriverInit();
    // A driver started anew on another port than the one the user chose: it is handed that port.
    int linkchosenport(int inuse);
    void driverconnect();
    void DriverDisconnect();
    void HERdriverinit();
    // HERdriverinit after the port test: the link it took down stood, so a driver that cannot
    // be had now counts as a lost link, which is made again by itself.
    void restorelink();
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
    // A pump found in its bootloader at this start, which a marker may be of, was asked about and
    // stays there: it is not asked about again until the monitor starts anew (a reload of the
    // link is no new start).
    bool bootloaderkept = false;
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

    // The panel: the controls as data (every panel control is written through it; the view
    // shows each change at once) and the display procedures the reply decoder calls.
    panel::PanelModel &panelmodel() { return m_panel; }
    panel::PanelView *panelview() const { return m_view; }
    // The activity marker: one step per reply, its caption made when it paints; showactivity
    // puts it back to caption (also when the panel has that caption already).
    void activitystep();
    void showactivity(const QString &caption);

    // Status, alarms, ports, heater and timers.
    core::Status PStatTxt(QString &text);
    core::Status PortC(const QString &text);
    void PortB(const QString &text);
    core::Status AlarmTxt(qint16 value);
    void Heater(const QVariant &value);
    void PumpOnTime(const QString &text);
    void TimCur(const QString &text);
    void TimPre(const QString &text);
    core::Status ADGemText(const QString &text, const QString &bar);
    // Working mode, firmware version and description.
    core::Status PumpModeTxt(QString &text);
    void showmodedescription(const QString &mode);
    // Bars, levels and scales.
    core::Status Esetbarvalues(qint16 bar, qint32 value);
    core::Status Preset(QVariant &value, const QVariant &Sensor, const QVariant &ColdWarm);
    float schaalbarplus(double tussendruk);
    float schaalbarmin(double tussendruk);
    core::Status setdewartype();
    core::Status setpressurescale(qint16 &flow);
    core::Status Slider1_Click2(qint32 newslidervalue);
    // The user's settings.
    QString Calc_Minutes();
    qint32 getminuten(const QString &tijddd);
    void doeschrijfrefilltime();
    void doeschrijfrepeattime();
    void doelongpump();
    void refilltimebutton_Click();
    void setrepeattimebutton_Click();
    void setlongpumpbutton_Click();
    void setopvoerhoogte_Click();
    void Servicebutton_Click();
    void delaysetbutton_Click();
    void editTDbutton_Click();
    void showdatabutton_Click();
    void fahrenheitbutton_Click();
    void Frame3_MouseMove(double x, double y);
    void Form_KeyDown(int keycode, int shift);
    // Ctrl+Alt+P once through the gate: asks to delete the password file, clears the password.
    void clearuserpassword();
    // The picture.
    void animatedrips();
    void animaterisingln2();
    void hidedrips();
    void togglevalve();
    void showlowlevelgreen();
    void showlowlevelred();
    void showextrasensor();
    void hideextrasensor();
    void showmainsensor(qint16 wide);
    void hidemainsensor();
    void showextflowinput();
    void hideextflowinput();
    void showreqflowline();
    void hidereqflowline();
    void showexttempinput();
    void hideexttempinput();
    void showextheater();
    void hideextheater();
    void showflowallowed();
    void hideflowallowed();
    void showextraflowallowed();
    void hideextraflowallowed();
    void hidetime192();
    void showmaxflowlabel();
    void hidemaxflowlabel();
    void showfeedinggroup();
    void hidefeedinggroup();
    void showtemppreset(qint16 mode);
    void hidetemppreset();
    void showtimerframe();
    void hidetimerframe();

    // A message box of the start-up, the link and the port test. While the watchdog runs its
    // port test nobody is there to answer: the text goes to the test log and the box counts
    // as answered with its last button. In a start-up that makes a lost link again the box
    // comes after the start-up, which goes on as if it was answered with its last button.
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
    std::array<QWidget *, 2> txtWarning;
    QLabel *txtSens1;
    QLabel *txtSens2;
    QLineEdit *txtFlowP;
    QLabel *txtTemp;
    QLabel *totalflowlabel;
    QLabel *feedingheightlabel;
    QPlainTextEdit *Text3;
    std::array<QPushButton *, 3> settingbutton;   // elements 1 and 2
    QPushButton *Servicebutton;
    QPushButton *editTDbutton;
    QPushButton *testportbutton;
    QWidget *busyframe;            // the scheduler's diagnosis, on the first workstation
    QLabel *updatedelaylabel22;
    QLabel *portinitslabel;
    QCheckBox *autorecordcheck;
    panel::PanelBar *BarMain;
    panel::PanelBar *BarExtra;
    panel::PanelBar *BarPOTm;
    panel::PanelBar *BarPA8;
    panel::PanelBar *BarPA4;
    panel::PanelBar *BarPA5;
    panel::PanelBar *BarPA5direct;
    panel::PanelBar *BarPA6;
    platform::ClockTimer VerzetFocustimer;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    // Wires the panel's user events: clicks, edit holds, mouse, the password chord.
    void wirepanel();
    void editevent(const QString &box, panel::EditEvent event);
    // Selects the list entry of a COM port (none outside 1 to 16) without starting a change.
    void selectcomport(int port);
    // The no-communication label: "NO communication" and the counter's last three characters.
    void shownocommunication();
    void setnocommvisible(bool visible);
    void watchdog();
    // The watchdog's talking display: the warning hidden, the replies of the last tick shown.
    void showtalking();
    // The watchdog's COM port test after 104 quiet ticks, with the main recording paused.
    void watchdogporttest();
    // Runs work with a running main recording stopped, then starts it again (in a new file).
    void withmainrecordingpaused(const std::function<void()> &work);
    // The driver left the bus: the link goes down at once and is made again.
    void driverlost();
    // The driver linked a pump anew or its line broke: its firmware counts as not read (the
    // gate hides what the oldest firmware hides) until its information text comes and is taken
    // again.
    void pumpchanged(int port, const QString &why);
    // The pump on the line may be another one: its text, version and build are read again, and
    // the user's kept changes wait for its identity.
    void forgetpump();
    // While the text is awaited: the driver is asked for it again.
    void infotimer_Timer();
    // The information text of a pump linked anew: shown, its version read, the gate run.
    void takepumpinfo(const QString &text);
    // The firmware build of a pump linked anew, asked once the link decodes replies again.
    void askfirmwarebuild();
    // The awaited firmware build has been decoded: the version caption shows it.
    void firmwarebuildread();
    // A new link attempt after the pause, once no pass and no start-up runs.
    void schedulerelink();
    void relinktimer_Timer();
    void wantrelink(bool wanted);
    void relink();
    // The end of a start-up: a link that was lost, or never made because the driver went away
    // or did not answer, is tried again (a few times) before the no-pump mode is settled.
    void afterstartup();
    // Drops the link (DriverDisconnect's steps) without giving up a new link attempt.
    void droplink();
    // No pump known: its version forgotten and the firmware gate run for none.
    void forgetversion();
    // What the user types into a box of another window is kept until the version is read again.
    void keeptyping();
    void releaselink();
    // The deferred-action timer's work, after the pass.
    void deferredtick();
    // The link stands on another port than the one the user chose (it did not answer when a
    // driver started anew was handed it): said in words, and the chosen port is asked for again
    // (chosentimer_Timer) until the driver links it.
    void chosenportaway(int port);
    void chosentimer_Timer();
    // The chosen port answered the monitor's own ask: the driver is handed it.
    void askchosenport(int port);
    // The link stands on the chosen port: the device its pump answers on is the one asked later.
    void notechosendevice();
    // Whether the chosen port leads to the device its pump answered on; another device is said
    // in the port test log (once for each) and never asked.
    PortLook lookatchosen();
    bool ensurefolder(const QString &path);
    void finishdeferred(qint16 action);
    // One tick's duration display on the factory window's labels.
    void showduration(double start, double end, qint32 &max, QString &label, QString &maxlabel,
                      quint32 &colour);

    panel::PanelModel m_panel;
    panel::PanelView *m_view = nullptr;
    std::unique_ptr<DriverConnection> m_conn;      // gConn while the link stands
    std::unique_ptr<DriverConnection> m_released;  // the last one, released (kept for the port hand-off)
    QPointer<core::PumpDriver> m_drv;
    QMetaObject::Connection m_ready;
    QMetaObject::Connection m_gone;
    QMetaObject::Connection m_changed;
    bool m_placed = false;                         // put at its place on the screen (once)
    bool m_infoawaited = false;                    // a pump linked anew: its information text is awaited
    bool m_buildawaited = false;                   // ... and its firmware build
    bool m_buildasked = false;                     // ... which was asked for
    QString m_textidentity;                        // the identity reply read since the text was taken
    QString m_infobefore;                          // the text of the pump known before
    QString m_identitybefore;                      // ... and the identity read for it
    QString m_identityagain;                       // the identity reply since the pump was forgotten
    QString m_pendinginfo;                         // a text that came before the identity of its link
    quint32 m_pendinglink = 0;                     // ... that link
    platform::ClockTimer m_infotimer;              // asks the driver for the awaited text again
    std::unique_ptr<core::KeptTyping> m_typingkept;   // what the user typed while the pump is forgotten
    bool m_relinkwanted = false;                   // the link went down by a fault: make it again
    bool m_relinkscheduled = false;                // a relink job is on its way
    int m_relinkattempts = 0;                      // relink start-ups since the link last stood
    bool m_lostduringlink = false;                 // the last connect failed by the driver, not for want of a pump
    bool m_unattended = false;                     // a relink's start-up: nobody waits for its boxes
    bool m_restoringlink = false;                  // the start-up after the port test
    bool m_linkbeforetest = false;                 // a link stood when the port test began
    bool m_pumpmissing = false;                    // the last relink's driver found no pump: look again slowly
    bool m_slowlogged = false;                     // the slow relinks of this fault are logged
    platform::ClockTimer m_relinktimer;            // the pause before the next relink attempt
    QMetaObject::Connection m_settled;             // waiting for a driver to take a late release
    double m_actionstart = 0;                      // when the pending deferred action was armed
    bool m_minimised = false;
    int m_shownport = 0;                           // the port the code last selected in the list
    int m_chosenport = 0;                          // the port a change in the list ended on (0: none)
    platform::ClockTimer m_chosentimer;            // looks whether the chosen port is back, while another is linked
    PortDevice m_chosendevice;                     // the device its pump last answered on: the only one asked
    QString m_chosenother;                         // another device it led to, said in the log (once)
    bool m_chosenthere = false;                    // its device was there at the last look
    double m_chosenasked = 0;                      // when the driver was last handed it
    bool m_askingchosen = false;                   // the port change under way is the monitor's own ask for it
    PortProbe m_probe;                             // asks the chosen port itself whether its pump answers
    QString m_chosenbox;                           // the box saying it does not answer, until it does
};

// Unloads every other window of the monitor (the main window stays loaded).
void unloadallforms();

// How the program ends (Form_Terminate's last step): the process exits with code. Tests
// install their own; an empty function restores the default.
void setProgramEnd(std::function<void(int code)> end);

} // namespace mainwindow
