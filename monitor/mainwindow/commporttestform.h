#pragma once
// commporttestform: the COM port test (the serial line to the pump checked without the
// driver) and the start-up's visible log, which also hosts the start-up parameter fetch.

#include "forms.h"

#include "serialport.h"
#include "state/production.h"

#include <array>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace mainwindow {

// A reply with at most five control characters (code below 30) stripped at each end; empty
// when it is, or becomes, 2 characters or shorter.
QString removecrlf(QString &daaat);

class commporttestform : public core::Form {
    Q_OBJECT
public:
    static constexpr int NormalWidthTwips = 4995;
    static constexpr int WideWidthTwips = 7260;

    explicit commporttestform(QWidget *parent = nullptr);
    ~commporttestform() override;

    // The log as every routine writes it (the core's porttestlog); the window shows each change
    // at once, caret at the end.
    static core::LogText &log();
    // Appends to the log, caret at the end, repaints and lets events run once.
    void textadd(const QString &display);
    // Shown as a log alone, without the test's controls (the start-up's, the bootloader
    // detection's), under title.
    void showaslog(const QString &title);
    // Shown as the COM port test: "run continue until error" ticked unless the watchdog runs it.
    void showastest();
    // The test itself.
    void testbutton_Click();
    // The start-up parameter fetch.
    void waitforparameters();

    platform::SerialPort MSComm1;
    QPlainTextEdit *Text1;
    QPushButton *testbutton;
    QCheckBox *continuecheck;
    QLabel *tiplabel;
    std::array<QLabel *, 5> Label;   // elements 1 to 4: the latency hint beyond the normal width

    bool testrunning = false;
    qint16 waitround = 0;

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void continuecheck_Click();
    void placewindow();
    // The log down to the first test control that is shown.
    void fitlog();
    void setwidth(int twipswidth);
    // The test's box: in the log instead while the watchdog runs the test.
    void testbox(const QString &text);
    // Collects input until done() holds; false after limitMs (or once the continue box is
    // unticked, when stopOnUntick; *stopped is then set).
    bool collect(QByteArray &input, const std::function<bool(const QByteArray &)> &done, int limitMs,
                 bool stopOnUntick, bool *stopped);
    enum class Outcome { Done, Stopped, Failed, Broken };
    Outcome speedtest(const QByteArray &command, int passes, int minimum, int length, const QString &reference,
                      const QString &lengthtext);
    void widenforslowport(double seconds);
};

} // namespace mainwindow
