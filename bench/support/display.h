#pragma once
// How the benchmarks that weigh the monitor against the reference client (monitor, pid,
// recording) show their windows: all three paint to an X server, as the user's monitor does,
// each paint flushed over the X connection; the reference client, which they start, inherits
// the same platform. Painted offscreen instead, a frame costs less (no flush, no X events), so
// figures taken one way and the other cannot be compared. Each prints the way it measured; a
// run without a display says so on one line and ends with status 2 instead of Qt's abort.

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace bench {

namespace displaydetail {

inline const char *&program()
{
    static const char *name = "";
    return name;
}

inline void nodisplay(const char *why)
{
    std::fprintf(stdout,
                 "bench_%s: no display (%s): the windows are measured painted to an X server, as the monitor shows "
                 "them; run it with DISPLAY set, e.g. xvfb-run -a -s \"-screen 0 1600x1200x24\" bench/run %s\n",
                 program(), why, program());
    std::fflush(stdout);
}

inline QtMessageHandler &previous()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// While the application connects: Qt's platform plugin that cannot reach the display ends the
// program with a fatal message (an abort); it ends with the line above instead.
inline void whileconnecting(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        nodisplay(qPrintable(QStringLiteral("the X server at \"%1\" cannot be reached").arg(qEnvironmentVariable("DISPLAY"))));
        std::_Exit(2);
    }
    if (QtMessageHandler before = previous())
        before(type, context, message);
}

} // namespace displaydetail

// Before the application is made: its windows (and the reference client's) go to the X server
// named by DISPLAY, whatever QT_QPA_PLATFORM says; without one the program ends here. program:
// the benchmark's name for bench/run ("monitor").
inline void paintondisplay(const char *program)
{
    displaydetail::program() = program;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        displaydetail::nodisplay("DISPLAY is not set");
        std::exit(2);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    displaydetail::previous() = qInstallMessageHandler(displaydetail::whileconnecting);
}

// After the application is made: Qt's own handling of messages again, and the line that says
// how the windows are painted.
inline QString connectedtodisplay()
{
    qInstallMessageHandler(displaydetail::previous());
    return QStringLiteral("windows: painted to the X server at %1 (platform %2), the reference client likewise")
        .arg(qEnvironmentVariable("DISPLAY"), QGuiApplication::platformName());
}

} // namespace bench
