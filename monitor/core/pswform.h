#pragma once
// The password gate. A fixed set of functions (opening the service, PID, factory and firmware
// windows, writing the main window's timer settings) goes through it, each under a function
// code: 1 to 7 are guarded by the user password (none set: they run at once), 77, 79 and 88 to
// 90 by the factory access codes (accesscodes.h). On the maker's in-house workstations every
// code is accepted at once. The prompt is the small window pswform, which disables the other
// windows while it waits.
//
// Every window enters through paswordcall(code). The function of a code is registered by the
// window that owns it (setgatefunction); 1 to 4 and 77 show and focus their windows unless
// replaced, 90 runs nothing (its caller reads passwordaccepted).

#include "forms.h"

#include <functional>

class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;

namespace core {

// The main window's Ctrl+Alt+P: clearing the user password takes the user password, or for a
// forgotten one the factory code of 77.
inline constexpr qint32 GateClearUserPassword = 78;

class pswform : public Form {
    Q_OBJECT
public:
    explicit pswform(QWidget *parent = nullptr);

    // The gate for passwordaction: prompts as needed, waits, runs the function when let through.
    void doepaswordfunctie();
    // Runs the function of passwordaction (after the hint on an in-house workstation).
    void voerfunctieuit();
    // Checks the entry and runs the function when it is right; ends the wait.
    void enterbutton_Click();
    // The hint animation: the enter button's "|" bar grows for 2.4 s.
    void eruitmetstreepjes();
    // The prompt waits for an entry.
    bool waiting() const { return m_waiting; }

    QLabel *Label1;
    QLabel *Label2;
    QLineEdit *pswbox;
    QPushButton *enterbutton;
    QLabel *eigenlabel;

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Esc: an empty entry, then Enter.
    void escape();

    int m_accepted = 0;
    int m_done = 0;
    bool m_waiting = false;
    bool m_checking = false;
    QEventLoop *m_loop = nullptr;
};

// frmPump.paswordcall: passwordaction := code, the gate, then the prompt is unloaded. A call
// while a prompt is open is ignored.
void paswordcall(qint32 code);
// Registers (or, with an empty fn, removes) the function of a code.
void setgatefunction(qint32 code, std::function<void()> fn);
// Runs the function of a code: the registered one, else the default (1 to 4, 77: show and
// focus the window; anything else: nothing).
void rungatefunction(qint32 code);
// Shows a window, raises it and gives it the focus (nothing when it is not registered).
void showandfocus(const QString &name);

} // namespace core
