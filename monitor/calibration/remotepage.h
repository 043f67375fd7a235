#pragma once
// The remote-control page's handlers as plain functions: the three set-point sends share the
// remote command files' path (core::sendremotesetpoint), the switch buttons send "pon" and "pof".

#include <QString>
#include <QtGlobal>

class QFontMetrics;

namespace calibration {

// The box of a refused set point of register reg (rscTemprature, rscFlow, rscControl).
QString refusalmessage(qint32 reg);

// A send handler on its input box's text: an empty box becomes "0", the text goes to the
// driver's RS232Set; a text that is no 16-bit number, a value the driver refuses and a call that
// fails all show the register's refusal box (title "Kaliver") and send nothing.
void sendsetpoint(qint32 reg, QString &text);

// "pon" or "pof" through sendpumpcommand (dropped while pump commands are blocked).
void sendswitch(const QString &command);

// The data folder as the page names it, where the status dump and the request files go: the
// home folder written "~", a path too wide for width pixels of fm shortened in its middle.
QString shownfolder(const QString &folder, const QFontMetrics &fm, int width);

// The input box of a register: "TempSet", "FlowSet" or "ContrSet".
QString setpointboxname(qint32 reg);
// Lets the remote command files show their value in the page's box of the register before it
// is sent (core services' remotesetpointbox); the calibration window is loaded for it.
void wireremotepage();

} // namespace calibration
