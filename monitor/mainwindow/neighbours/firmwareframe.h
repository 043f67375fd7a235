#pragma once
// The choices of the calibration window's firmware frame: which external AVR programmer and
// port the operator named, and the text the upgrade windows start with.

#include <QString>
#include <optional>

namespace mainwindow::firmwareframe {

// The programmer's parts of avrdude's command line and its name in the messages.
struct Programmer {
    QString avrprogrammer;
    QString avrport;
    QString avrprogrammername;
};

// The question's text: "what AVR programmer are you using" and a line per programmer.
QString programmerprompt();
// The programmer an answer names: the first of the digits 2, 1, 3 and 4, in that order, that
// occurs anywhere in it; 0 when none does.
int programmerinanswer(const QString &answer);
// Programmers 2 (AVR-Dragon), 3 (Atmel-ICE) and 4 (AVR-STK600), all on USB.
Programmer programmer(int number);
// Programmer 1, the AVR-STK500, on the COM port the answer begins with (1 to 8); none for any
// other answer.
std::optional<Programmer> stk500(const QString &answer);
// What both upgrade windows' logs start with.
QString upgradewindowtext(const QString &startdir);
// "program new pump": the production window shown, unloaded and shown again, so that every
// opening loads it afresh.
void opennewpumpwindow();

} // namespace mainwindow::firmwareframe
