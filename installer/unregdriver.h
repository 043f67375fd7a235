#pragma once
// The console window of the driver's unregistration: it runs the driver with /unregserver in
// the driver's own folder and shows what it said, pausing for a key before and after.

#include <QPlainTextEdit>
#include <QWidget>

class unregdriver : public QWidget {
    Q_OBJECT
public:
    explicit unregdriver(QWidget *owner);

    // Shows the window, runs folder/hadrel /unregserver and returns once the user has closed
    // the window with a key (or closed it). The driver's exit status, -1 when it did not run.
    int run(const QString &folder);

    // Waits, with events running, for a key or the window to close.
    void waitforkey();

    QPlainTextEdit *Text1;
    bool waiting() const { return m_waiting; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

signals:
    void keypressed();

private:
    void say(const QString &line);
    bool m_waiting = false;
    bool m_closed = false;
};
