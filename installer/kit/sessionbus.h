#pragma once
// Talking to a session bus within a deadline. libdbus waits for a bus's answer to its
// authentication without any time limit, and for each call after it up to 25 s: a socket whose
// listener never answers, or answers the authentication and then nothing, holds the program, in
// Qt's connection (the accessibility bridge makes one as the application starts) as in ours. So a
// bus is tried first with a deadline, as libdbus begins: a connection, the EXTERNAL
// authentication with the caller's user id (answered with "OK <guid>"), and the bus's greeting
// Hello (answered with the connection's name); and the installer's own call to the bus goes
// through this small client as well, never through libdbus. A bus on the network (tcp:) cannot
// tell who connects: it refuses EXTERNAL and names what it takes (a cookie in the home folder,
// which libdbus goes on with), and that answer is as far as the look goes there.

#include <QByteArray>
#include <QString>

namespace installer {

// How long a bus may take to answer the authentication and the greeting, and a call.
constexpr int BusAnswerMs = 5000;

enum class BusAnswer {
    Answered,     // a place of the address took the authentication and answered the greeting (on the
                  // network: answered the authentication)
    Silent,       // none did within the time, or refused it: why says what happened
    CannotTell,   // the address names a place that cannot be tried (autolaunch:, nonce-tcp:, ...)
};

// Tries each place of address ("unix:path=", "unix:abstract=" or "tcp:host=...,port=...",
// separated by ';') in turn until one answers, all within ms, the host's lookup included.
BusAnswer tryBus(const QByteArray &address, int ms, QString *why);

// Calls member, a method without arguments of the bus itself (org.freedesktop.DBus), on the
// first place of address that answers, all within ms. Empty when the bus answered the call,
// else what happened; an address with a place that is no socket of this computer (tcp: too) is
// not called (why says so).
QString callBus(const QByteArray &address, const QByteArray &member, int ms);

// Before the application object: when DBUS_SESSION_BUS_ADDRESS names places that can be tried
// and none of them answers within BusAnswerMs, this run goes on without a session bus (the
// address set to one that reaches none, so that libdbus neither connects nor starts a bus of its
// own), with a line on stderr that says so.
void leaveSilentSessionBus();

// The address that reaches no bus.
constexpr char NoBus[] = "disabled:";

// Asks the session bus, when one is reachable, to read its configuration again: a bus started
// before the user's services folder existed, or that has read it before a registration changed,
// does not see the change otherwise. done says what the run has done that the bus would see,
// for the line said on stderr when the bus cannot be asked, which is returned as a sentence for
// a window; empty when the bus was asked, or there is none.
QString reloadSessionBus(const QString &done);

} // namespace installer
