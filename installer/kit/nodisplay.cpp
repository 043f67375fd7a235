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
    const QString start = QStringLiteral("%1: there is no display to show %2 on (%3). %4")
                              .arg(QString::fromLocal8Bit(program_invocation_short_name), what);
    if (!platform::namesdisplay(argc, argv)) {
        const QString why = droppedDisplay();
        std::fprintf(stderr, "%s\n",
                     qPrintable(start.arg(why.isEmpty() ? QStringLiteral("DISPLAY is not set") : why, todo)));
        std::fflush(stderr);
        ::_exit(1);
    }
    platform::endwithoutdisplay(
        start.arg(QStringLiteral("the display %1 cannot be reached").arg(platform::nameddisplay()), todo).toLocal8Bit());
    return argc;
}

void displayReached()
{
    platform::displayreached();
    releaseDisplayHold();
}

} // namespace installer
