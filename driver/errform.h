#pragma once
// The driver's diagnostics window: a bounded running log, the raw traffic, the queue and poll
// counters, a slider for the poll period and a few test buttons that act on the engine.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class DriverEngine;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;

// Both driver windows are measured in twips, as their layout was drawn in them.
constexpr int TwipsPerPixel = 15;
constexpr int twipstopixels(int twips)
{
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

class errform : public QWidget {
    Q_OBJECT
public:
    static constexpr int WidthTwips = 8325;
    static constexpr int HeightTwips = 6525;
    static constexpr int TopTwips = 6000;
    static constexpr int LeftTwips = 100;
    // The log is cut to its last LogKeep characters once it grows past LogLimit.
    static constexpr int LogLimit = 4000;
    static constexpr int LogKeep = 3000;

    // The engine may be null (the buttons then only change the window). loopsperms is the
    // status window's loop measurement, shown in sleeptimerlabel.
    explicit errform(DriverEngine *engine, qint32 loopsperms = 0, QWidget *parent = nullptr);

    // Appends text and CR LF to the log and scrolls to it.
    void addtext(const QString &text);
    // The log as the driver wrote it, CR LF line ends included (the box shows plain line breaks).
    QString logtext() const { return m_log; }

    void showloopsperms(qint32 loopsperms);
    // The queue counters (several changes every poll tick) and the line's speed (once a
    // second): shown at once while the window is shown; while it is hidden, the last values
    // are kept and shown when it opens.
    void showqueue(int reqnr, int waiting);
    void showcomspeed(const QString &text);

    // "+1" / "-1": the client count lives with the bus side, which rewrites the users label.
    std::function<void(int delta)> conuserschange;

    // ---- controls ----
    QPlainTextEdit *Text1;
    QPlainTextEdit *inbuftext;
    QLineEdit *outbuftext;
    QLabel *reqnrlabel;
    QLabel *waitinglabel;
    QLineEdit *initsbox;
    QLineEdit *portbox;
    QLineEdit *fastpolbox;
    QLineEdit *polbox;
    QLineEdit *slowpolbox;
    QLineEdit *comspeedbox;
    QLabel *polsofflabel;
    QSlider *fastpolslider;
    QLabel *fastpollabel;
    QLabel *sleeptimerlabel;
    QLabel *versielabel;
    QLabel *runlabel;
    QPushButton *clearbutton;
    QPushButton *freezebutton;
    QPushButton *makeerrorbutton;
    QPushButton *resetinits;
    QPushButton *connusersplusbutton;
    QPushButton *connusersminbutton;

    void fastpolslider_Click();
    void clearbutton_Click();
    void freezebutton_Click();
    void makeerrorbutton_Click();
    void resetinits_Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildcontrols();
    void showfastpol();

    QPointer<DriverEngine> m_engine;
    QString m_log;
    bool m_frozen = false;
    int m_reqnr = 0, m_waiting = 0;
    QString m_comspeed;
};
