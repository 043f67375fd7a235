#pragma once
// Whether a session bus takes a client. libdbus waits for a bus's answer to its authentication
// without any time limit: a socket whose listener never answers holds the program for good, in
// Qt's connection (the accessibility bridge makes one as the application starts) as in ours. So a
// bus is tried first with a deadline, as libdbus would begin: a connection and the EXTERNAL
// authentication with the caller's user id, which a bus answers with "OK <guid>".

#include <QByteArray>
#include <QString>

namespace installer {

// How long a bus may take to answer the authentication.
constexpr int BusAnswerMs = 5000;

enum class BusAnswer {
    Answered,     // a place of the address took the authentication
    Silent,       // none did within the time, or refused it: why says what happened
    CannotTell,   // the address names no socket on this computer (tcp:, autolaunch:, ...)
};

// Tries each place of address ("unix:path=" or "unix:abstract=", separated by ';') in turn
// until one answers, all within ms.
BusAnswer tryBus(const QByteArray &address, int ms, QString *why);

} // namespace installer
