#pragma once
// Settings scripts: settings1.sys and settings2.sys in the data folder, text files a user
// writes to send a fixed set of pump commands with one click. A line such as
//     we 1c5 30; long-pump alarm 30 min
// sends "we 1c5 1e": the head (command, blank, hexadecimal address, blank) as written, the value
// read as a decimal number and sent in hexadecimal.

#include <QString>

class QAbstractButton;

namespace core {

// What one line of a script asks for.
struct SettingsLine {
    enum Kind {
        Skip,      // comment, no ";", too short: nothing happens
        Error,     // malformed: the box "error in" + text + " ,  skip"
        Command,   // text is the command to send
    };
    Kind kind = Skip;
    QString text;  // the command, or the line as cut and lower-cased for the error box
};

SettingsLine settingsline(const QString &line);

// The path of script n.
QString settingsfilepath(qint16 n);

// Sends the commands of script n (1 or 2) through sendpumpcommand, 0.5 s apart (events pass
// meanwhile), showing progress as a growing row of "|" on button, whose caption comes back at
// the end. A malformed line gives its box and the run goes on with the next. A script that
// cannot be opened sends nothing. A call while a script runs is ignored.
void runsettingsfile(qint16 n, QAbstractButton *button);

} // namespace core
