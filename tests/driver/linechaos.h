#pragma once
// A seeded run of faults against the real driver: two or three simulated pumps behind one line
// (sim::LineRelay), each prompt, late, jittered or handing its replies over in chunks; the line
// moved between them at every kind of moment, replies cut or spoiled, the line lost, the driver
// stopped; clients writing and reading all the while. Invariants are checked all the time from
// the pumps' own logs (the rig knows where the line leads) and the clients' signals. The seed
// draws everything, so that a failure replays.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace linechaos {

struct Options {
    quint32 seed = 1;
    int seconds = 60;
    // Every event drawn, as it happens (to stderr), not only the counts.
    bool verbose = false;
    // Added to every bound an invariant allows, for a loaded machine.
    int slackMs = 1500;
    // Called with each line of the run's report (the drawn profile, the events, the counts).
    std::function<void(const QString &)> say;
};

struct Counts {
    int writesfor = 0;        // given with PumpWriteFor and the identity last read
    int writesplain = 0;      // given with PumpWrite
    int reads = 0;            // reads given
    int copiescarried = 0;    // copies that reached a pump
    int copiesnamed = 0;      // copies named in CommandsDropped
    int readsanswered = 0;
    int readsnamed = 0;
    int moves = 0;
    int cuts = 0;
    int spoiled = 0;
    int losses = 0;
    int stops = 0;
    int pumpchanged = 0;
    int pumpunknown = 0;
    int polls = 0;            // polls that reached a pump
    int checks = 0;           // rounds of the invariants
};

struct Result {
    bool started = false;
    QString error;            // the rig could not be set up
    QStringList violations;   // each broken invariant, with when and what
    Counts counts;
};

Result run(const Options &options);

// The counts as one line of key=value.
QString countsline(const Counts &c);

} // namespace linechaos
