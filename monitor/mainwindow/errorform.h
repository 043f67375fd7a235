#pragma once
// Errorform: the reply decoder's error window ("Kaliver Errors").

#include "forms.h"

class QPlainTextEdit;

namespace mainwindow {

class Errorform : public core::Form {
    Q_OBJECT
public:
    explicit Errorform(QWidget *parent = nullptr);
    QPlainTextEdit *ERRdisplay;
};

// Appends one line to the decoder's error log ("n getdata, err:" code, the command and the
// data), keeps the log under 2000 characters (cut to its last 1000), shows it in Errorform
// with the caret at the end and makes the window visible. Beeps.
void logdecodererror(int code, const QString &command, const QString &buffer);

// The entry steps of every reply: false while a ping is pending (the reply is dropped); else
// the reply is counted (held at 32767), the activity marker moves and a pending EEPROM read is
// answered. False too when that read's data had a bad pair (logged as a decoder error).
bool replyentry(const QString &command, const QString &buffer);

// The activity marker's caption after steps replies from caption: each reply puts one blank in
// front, and a caption longer than 20 characters becomes "=". The main window counts the
// replies and makes the caption when the marker paints.
QString movedmarker(const QString &caption, qint64 steps);

} // namespace mainwindow
