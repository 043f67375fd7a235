#pragma once
// The driver's status window: a small borderless window in the screen's top left corner that
// shows what the driver is doing, how many clients it has, flashes orange on a bad reply and
// red on a reply time-out, and grows to show a message when something goes wrong. It owns the
// diagnostics window and shows the engine's reports in both (report()).

#include "errform.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class DriverEngine;
class EngineReport;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class loadedform : public QWidget {
    Q_OBJECT
public:
    // Layouts chosen by statusflag.
    static constexpr qint16 FlagNormal = 0;
    static constexpr qint16 FlagError = 1;
    static constexpr qint16 FlagClosing = 3;

    static constexpr int FrameWidthTwips = 2775;
    static constexpr int FrameHeightTwips = 1120;
    static constexpr int OranjeMs = 1000;
    static constexpr int ErrorDisplayMs = 4000;
    static constexpr int BarStepMs = 20;          // one fiftieth of a second
    static constexpr int BarLength = 30;
    static constexpr int AbortWaitMs = 1000;

    static inline const QColor Orange{255, 128, 0};
    static inline const QColor Red{255, 0, 0};
    static inline const QColor Green{0, 255, 0};
    static inline const QColor Blue{0, 0, 255};

    // driverclosing: the last client has just gone while the window loads. The engine may be
    // null; when given, it reports through this window until the window goes.
    explicit loadedform(DriverEngine *engine, bool driverclosing = false,
                        QWidget *parent = nullptr);
    ~loadedform() override;

    // What the engine and the other driver parts show, forwarded to both windows.
    EngineReport *report() const;
    // The diagnostics window, loaded hidden with this one; null once "abort" unloaded it.
    errform *diagnostics() const { return m_errform; }

    // ---- state ----
    qint16 statusflag = FlagNormal;
    QString statusmessage;
    QColor statusboxcolour;
    QString savedstatustext;
    qint32 loopsperms = 0;

    // ---- operations ----
    void formverschaal();
    void maakoranje();
    void redflash(bool on);
    // The lost USB-serial port: the box red with " USB ERROR " until the port is back.
    void usberror(bool on);
    // The status box; while the orange flash runs, the text waits until the flash ends.
    void setstatustext(const QString &text);
    QString statustext() const;
    void setusers(qint32 conusers, qint32 monusers);
    void hidepicture_Click();
    void abortbutton_Click();

    // Ends the driver process after "abort" (releasing the pump object on the way); defaults to
    // leaving the application's event loop.
    std::function<void()> endprocess;

    // ---- controls ----
    QGroupBox *loadedframe;
    QPlainTextEdit *loadedboxtext;
    QLabel *userslabel;
    QPushButton *abortbutton;
    QLabel *hidepicture;
    QLabel *busylabel;
    QLabel *errorlabel;
    QTimer oranjetimer;
    QTimer errortimer;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Report;

    void buildcontrols();
    void measureloops();
    void showboxtext(const QString &text);
    void setboxcolour(const QColor &colour);
    void refreshboxcolour();
    QColor diagnosticsbackground() const;
    void setwindowcolour(const QColor &colour);
    void resizetoframe(int extrawidthtwips, int extraheighttwips);
    void placeoutside();
    void oranjetimer_Timer();
    void errortimer_Timer();
    void busybar_Step();
    void closingbar_Step();
    void bringtofront();

    QPointer<DriverEngine> m_engine;
    QPointer<errform> m_errform;
    std::unique_ptr<Report> m_report;
    QString m_boxtext;          // the status box's text as written, CR LF included
    bool m_orange = false;
    bool m_red = false;
    bool m_usb = false;
    QTimer m_busybar;
    QTimer m_closingbar;
    QString m_closingsaved;
    bool m_aborting = false;
};
