#pragma once
// A program with windows needs a display. Without one, or with one that cannot be reached (a
// forwarded display that is gone, a terminal multiplexer that outlived its desktop, another
// user's display after su), Qt aborts it (exit status 134) with a text about its plugins that
// tells the user nothing of what to do. With these it ends instead with exit status 1 and one
// line that says why and what to do.

#include <QByteArray>
#include <QString>

namespace platform {

// Whether the environment (or a -platform argument) names a display, or a platform that needs
// none: the platform is then left to try.
bool namesdisplay(int argc, char **argv);

// The display the environment names, for the user's eyes: DISPLAY, else WAYLAND_DISPLAY, shown
// as shownbytes shows it.
QString nameddisplay();

// Bytes of the environment as a terminal may be shown them: printable ASCII as it is, every
// other byte (a control character, an escape sequence, a line end) as \xNN.
QString shownbytes(const QByteArray &bytes);

// To stand right before the application object:
//   platform::endwithoutdisplay(line);
//   QApplication app(argc, argv);
//   platform::displayreached();
// A display that cannot be reached meanwhile ends the program with exit status 1 and line on
// stderr, in place of Qt's abort; so does an X display that does not answer a connection within
// DisplayAnswerMs (it took the connection and says nothing), before Qt waits for it for ever. Qt's messages on its platform wait meanwhile, and
// displayreached hands them on; so is the error output, where the X library writes a refusal of
// the display itself.
inline constexpr int DisplayAnswerMs = 5000;
void endwithoutdisplay(const QByteArray &line);
void displayreached();

// A program that falls back to another platform when X cannot be reached (QT_QPA_PLATFORM
// "xcb;offscreen", the driver's): when the X display does not answer a connection within
// DisplayAnswerMs, X is left out of the list, so that the next platform is taken at once, as
// for a display that refuses. Before the application object.
void leaveoutsilentdisplay();

} // namespace platform
