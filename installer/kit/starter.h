#pragma once
// Starting other programs: setup programs, the removal program and the driver. Always an
// argument list, never a command line for a shell; a program the installer or a setup put in
// place runs as the file it opened and checked (openedprogram.h). Tests install their own
// starter to record what would start or to keep hold of the processes.

#include "openedprogram.h"
#include "process.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace installer {

// Every program starts as the file that was opened and checked (openedprogram.h), never by a
// path or a name looked up in PATH.
class Starter {
public:
    virtual ~Starter() = default;
    // Starts program and returns at once; false when it could not start.
    virtual bool startOpened(const OpenedProgram &program, const QStringList &args, const QString &workingDir);
    // The same, and ended runs from the event loop once the program has ended (not at all where
    // the system cannot tell).
    virtual bool startOpenedWatched(const OpenedProgram &program, const QStringList &args, const QString &workingDir,
                                    std::function<void()> ended);
    // Runs program to its end, letting events run meanwhile.
    virtual platform::ProcessResult runOpened(const OpenedProgram &program, const QStringList &args,
                                              const QString &workingDir);
};

Starter &starter();
void setStarter(Starter *s);   // nullptr restores the real one; the caller keeps ownership

} // namespace installer
