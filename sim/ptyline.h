#pragma once
// The line end of a simulated device: a new pseudo-terminal (raw, 19200 8N1), whose slave
// we hold open ourselves so that the master sees no hang-up while no client is there; or a
// given serial device.
//
// A client that opens the slave exclusively (TIOCEXCL, as the serial port does) and is killed
// cannot lift the mark again; while our own hold keeps the pseudo-terminal alive, Linux would
// then refuse the line to everybody but root. So we watch the slave's closes and lift the mark
// when its last client has gone.

#include <QString>

#include <functional>

namespace sim {

struct LineEnds {
    int fd = -1;        // what the simulator reads and writes
    int slaveFd = -1;   // our own hold on a pseudo-terminal's slave
    int watchFd = -1;   // the slave's opens and closes by clients (inotify); read it when readable
    QString path;       // what a client opens
};

bool openLineEnds(const QString &devicePath, LineEnds *out, QString *error);
void closeLineEnds(LineEnds &ends);
// Takes in what watchFd reports; once no client has the slave open, lifts its exclusive mark.
// othersOnLine stands in for the look into /proc (tests); empty, the processes are looked into.
void takeClientChanges(LineEnds &ends, const std::function<bool(const LineEnds &)> &othersOnLine = {});

} // namespace sim
