#pragma once
// pumpsim's command line and the control lines it takes on standard input while it runs.
// Both live here rather than in main() so that tests can drive them.

#include "pumpsim.h"

#include <QString>
#include <QStringList>

namespace sim {

struct CommandLine {
    PumpSim::Options options;
    Fault fault = Fault::None;
    int faultCount = -1;
    bool saveOnExit = false;
    QString ramFile;             // images to save on exit (also loaded when they exist)
    QString eepromFile;
    bool listProfiles = false;
    bool help = false;
};

// Parses pumpsim's arguments (args[0] is the program name). False: *error says why.
bool parseCommandLine(const QStringList &args, CommandLine *out, QString *error);
// What --help prints: every option, then the control lines.
QString commandLineHelp();
// One line per profile, as --list-profiles prints them.
QStringList profileLines();

struct ControlAnswer {
    bool understood = false;
    QStringList lines;           // what pumpsim prints for it
    QString error;               // why it was refused, when it says more than "not understood"
};
// Carries out one control line.
ControlAnswer runControlLine(PumpSim &sim, const QString &line);
QString controlLineHelp();

} // namespace sim
