#pragma once
// How the benchmarks that weigh the monitor against the reference client (monitor, pid,
// recording) show their windows: all three paint to an X server, as the user's monitor does,
// each paint flushed over the X connection; the reference client, which they start, inherits
// the same platform. Painted offscreen instead, a frame costs less (no flush, no X events), so
// figures taken one way and the other cannot be compared. Each prints the way it measured; a
// run without a display says so on one line and ends with status 1 instead of Qt's abort, as
// the monitor itself does.

#include "displaycheck.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace bench {

// Before the application is made: its windows (and the reference client's) go to the X server
// named by DISPLAY, whatever QT_QPA_PLATFORM says; without one the program ends here. program:
// the benchmark's name for bench/run ("monitor").
inline void paintondisplay(const char *program)
{
    const QByteArray todo = QByteArray("the windows are measured painted to an X server, as the monitor shows them; run it "
                                       "with DISPLAY set, e.g. xvfb-run -a -s \"-screen 0 1600x1200x24\" bench/run ")
                            + program;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_%s: no display (DISPLAY is not set): %s\n", program, todo.constData());
        std::exit(1);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    platform::endwithoutdisplay(QByteArray("bench_") + program + ": no display (the X server at \""
                                + platform::nameddisplay().toLocal8Bit() + "\" cannot be reached): " + todo);
}

// After the application is made: Qt's own handling of messages again, and the line that says
// how the windows are painted.
inline QString connectedtodisplay()
{
    platform::displayreached();
    return QStringLiteral("windows: painted to the X server at %1 (platform %2), the reference client likewise")
        .arg(platform::nameddisplay(), QGuiApplication::platformName());
}

} // namespace bench
