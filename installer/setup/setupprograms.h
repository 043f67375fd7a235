#pragma once
// setup.exe and st6unst as their programs run: the blue window, the run, the removal's
// question and the closing box. BREVOK_SETUP_UNATTENDED=1 skips the question and the boxes.
// The boxes go through the dialog service, so that a test answers them in its own process.

#include <QString>
#include <QStringList>

namespace installer {

// setup.exe: installs the package that lies in packageFolder. 0 when it is installed, 1 when
// the run failed (and was undone).
int setupProgram(const QString &packageFolder);

// st6unst with its arguments after the program name ("-n", the removal log). 0 when all is
// removed, 1 when something stays or the user said no, 2 for a wrong call.
int removalProgram(const QStringList &args);

} // namespace installer
