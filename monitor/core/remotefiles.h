#pragma once
// Remote command files: other programs on the PC drive the pump by dropping a small text file
// into the data folder or the program folder (Program Files (x86)/BrevokKaliver). After each
// on-time reply the monitor looks for them, carries each request out once and deletes it:
//   RScontrol.txt, RStemp.txt, RSflow.txt  first line: a remote set point for the driver
//   pon.txt, pof.txt                       switch the pump on or off
//   RM19.txt                               write the status dump RM19.dat next to the request
// Only regular files that belong to the monitor's user are taken; links, pipes and files of
// others are left alone.

#include "coreerror.h"
#include "ownfile.h"

#include <QString>

namespace core {

// One pass over both folders.
void checkremotefiles();

// The folders looked at, data folder first.
QString remotedatafolder();
QString remoteprogramfolder();

// The send handler of the calibration window's remote set-point page, for the register reg
// (rscTemprature, rscFlow or rscControl): an empty text becomes "0" (text changes with it), the
// text is converted to a 16-bit integer and given to the driver's RS232Set; a refusal shows the
// register's box (title "Kaliver"). Errors: text not a 16-bit number (nothing sent, no box),
// no driver.
Status sendremotesetpoint(qint32 reg, QString &text);

} // namespace core
