#pragma once
// The PID help window PIDinfoform ("PID info"): how the pump's PID regulation works, and the
// default PID values of the working mode the pump is in when the window opens. It loads when
// the PID window's "Info" shows it and unloads when closed, so the defaults follow the mode.

#include "forms.h"

#include <QString>

class QLabel;
class QPlainTextEdit;

namespace pid {

class PIDinfoform : public core::Form {
    Q_OBJECT
public:
    explicit PIDinfoform(QWidget *parent = nullptr);

    // Appends the line and CR LF to the help text.
    void addinfoline(const QString &line);
    // The help text as built (CR LF line ends).
    QString Ttext() const { return m_text; }

    QWidget *Picture1;
    QLabel *Label1, *modelabel4;
    QLabel *Td_Blabel[8];
    QPlainTextEdit *T;

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setdesigncaptions();
    QString m_text;
};

} // namespace pid
