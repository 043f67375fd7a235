#pragma once
// A seeded run of faults against the real driver: two or three simulated pumps behind one line
// (sim::LineRelay), each prompt, late, jittered or handing its replies over in chunks; the line
// moved between them at every kind of moment, replies cut or spoiled, noise between replies, the
// line lost (once, or again while the driver takes it back), the driver stopped, starved in short
// runs or sharing its processor with busy processes, pump resets, port switches, a client that
// holds the driver's sending and leaves, production writing a pump's identity while a pump with
// the old one waits to be moved in; clients writing (for the link they saw, a stale one or none)
// and reading all the while. Invariants are checked all the time from the pumps' own logs and the
// line's traffic (the rig knows which pump each reply came from) and the clients' signals. The
// seed draws everything, so that a failure replays.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace linechaos {

// Which of the mixes aimed at single moments each minute deals (besides the weighted draws, which
// every run draws alike). A minute has room for only a part of them all, so CI runs one part per
// case, side by side, each with its own share: the losses and the driver's recovery, writes and
// the links they name, a pump's pace and pumps in turn, bursts and a write's two copies, blank
// writes and calm stretches. The long runs deal them all.
enum class Part { Whole, Losses, Links, Paces, Bursts, Blanks };

// The part's name as a case and a report name it: "Losses", "Whole".
QString partname(Part part);

struct Options {
    quint32 seed = 1;
    int seconds = 60;
    // A part's draws come from the seed and the part together: the parts of one seed differ.
    Part part = Part::Whole;
    // Every event drawn, as it happens (to stderr), not only the counts.
    bool verbose = false;
    // Added to every bound an invariant allows, for a loaded machine.
    int slackMs = 1500;
    // The run ends at its first broken invariant (the gauge of mutants needs no more).
    bool stopatfirst = false;
    // Called with each line of the run's report (the drawn profile, the events, the counts).
    std::function<void(const QString &)> say;
};

struct Counts {
    int writesfor = 0;        // given with PumpWriteFor and the identity last read
    int writesstale = 0;      // of those, for a link before the last break
    int writeslinkless = 0;   // of those, naming no link
    int writesplain = 0;      // given with PumpWrite
    int reads = 0;            // reads given
    int copiescarried = 0;    // copies that reached a pump
    int copiesnamed = 0;      // copies named in CommandsDropped
    int readsanswered = 0;
    int readsnamed = 0;
    int moves = 0;
    int breaklessmoves = 0;   // moves that lose no request: only an identity read shows them
    int cuts = 0;
    int spoiled = 0;
    int noise = 0;
    int losses = 0;
    int doublelosses = 0;     // the line lost again while the driver takes it back
    int stops = 0;
    int starvations = 0;      // stopped and let run in short turns
    int loads = 0;            // the driver's processor shared with busy processes
    int resets = 0;
    int switches = 0;
    int leaves = 0;           // a client gone, its hold on the sending with it
    int restarts = 0;         // the driver ended and started again, a client leaving its search
    int bursts = 0;           // a writer faster than any pump takes writes
    int aliases = 0;          // production on a pump while one with its old identity waits
    int pumpchanged = 0;
    int pumpunknown = 0;
    int polls = 0;            // polls that reached a pump
    int idreads = 0;          // identity reads a client saw, with the pump they came from
    int idunknown = 0;        // of those, from a pump the rig could not tell
    int splitcopies = 0;      // writes whose second copy reached the line in a later write
    int checks = 0;           // rounds of the invariants
    int mixesdealt = 0;       // of the minute's deck
    int mixesplayed = 0;
};

struct Result {
    bool started = false;
    QString error;              // the rig could not be set up
    QStringList violations;     // each broken invariant, with when and what
    double firstviolation = -1; // seconds into the run of the first, -1: none
    Counts counts;
};

Result run(const Options &options);

// The counts as one line of key=value.
QString countsline(const Counts &c);

} // namespace linechaos
