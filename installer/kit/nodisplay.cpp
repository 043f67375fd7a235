#include "nodisplay.h"

#include "displaycheck.h"
#include "roothome.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace installer {

QString unattendedCommand(const QString &program, const QStringList &args)
{
    return QStringLiteral("BREVOK_SETUP_UNATTENDED=1 QT_QPA_PLATFORM=offscreen \"%1\"%2")
        .arg(program, args.isEmpty() ? QString() : QLatin1Char(' ') + args.join(QLatin1Char(' ')));
}

QString runningProgram()
{
    const QString file = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return file.isEmpty() ? QString::fromLocal8Bit(program_invocation_name) : file;
}

int &needDisplay(int &argc, char **argv, const QString &what, const QString &todo)
{
    // The values in the line (the display, the root folder, the program's path, a removal log named
    // on the command line) come from the caller: every byte that is no printable ASCII is shown as
    // \xNN, so that no control character of theirs reaches the terminal, nor a second line.
    const auto line = [&](const QString &why) {
        return platform::shownbytes(QStringLiteral("%1: there is no display to show %2 on (%3). %4")
                                        .arg(QString::fromLocal8Bit(program_invocation_short_name), what, why, todo)
                                        .toUtf8())
            .toLatin1();
    };
    if (!platform::namesdisplay(argc, argv)) {
        const QString why = droppedDisplay();
        std::fprintf(stderr, "%s\n", line(why.isEmpty() ? QStringLiteral("DISPLAY is not set") : why).constData());
        std::fflush(stderr);
        ::_exit(1);
    }
    platform::endwithoutdisplay(line(QStringLiteral("the display %1 cannot be reached").arg(platform::nameddisplay())));
    return argc;
}

void displayReached()
{
    platform::displayreached();
    releaseDisplayHold();
}

} // namespace installer
