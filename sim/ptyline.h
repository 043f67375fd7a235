#pragma once
// The line end of a simulated device: a new pseudo-terminal (raw, 19200 8N1), whose slave
// we hold open ourselves so that the master sees no hang-up while no client is there; or a
// given serial device.

#include <QString>

namespace sim {

struct LineEnds {
    int fd = -1;        // what the simulator reads and writes
    int slaveFd = -1;   // our own hold on a pseudo-terminal's slave
    QString path;       // what a client opens
};

bool openLineEnds(const QString &devicePath, LineEnds *out, QString *error);
void closeLineEnds(LineEnds &ends);

} // namespace sim
