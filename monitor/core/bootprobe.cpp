/*
 * Asks the pump's bootloader to introduce itself before an upgrade. Without a pump link it tries
 * on the caller's port; with a link it goes only by whether the no-communication warning has been
 * shown. A failure sets tries to 3 and raises one box.
 */
#include "bootprobe.h"

#include "commands.h"
#include "corelog.h"
#include "driverlink.h"
#include "sharedstate.h"

#include "paths.h"
#include "serialport.h"

namespace core {

namespace {

constexpr qint16 Failed = 3;
constexpr float AnswerWait = 1.0f;

void fail(qint16 &tries)
{
    tries = Failed;
    corebox(QStringLiteral("sorry, failed, please retry"), QStringLiteral("Kaliver"));
}

// One try on the port: true when the bootloader introduced itself.
bool asked(platform::SerialPort *port)
{
    if (!port || !port->isOpen()) {
        qCWarning(lcCore) << "bootloader probe: the port is not open";
        return false;
    }
    port->discardInput();
    if (port->write(QByteArrayLiteral("i\r")) < 0) {
        qCWarning(lcCore).noquote() << "bootloader probe: cannot write:" << port->errorString();
        return false;
    }
    waitseconds(AnswerWait);
    // The port may have been closed by an event handler meanwhile.
    if (!port->isOpen())
        return false;
    // Only the bytes that arrived within the one-second wait are searched, and "Bootloader " must
    // be among them whole.
    return port->readAll().contains("Bootloader ");
}

} // namespace

void probebootloader(qint16 &tries, platform::SerialPort *port)
{
    if (!shared().link.nopump) {
        if (shared().services.nocommshown)
            fail(tries);
        else
            tries = 0;
        return;
    }
    // tries is not reset here: a caller passing 1 gets two tries, and 3 or more goes straight to
    // failure.
    while (tries < Failed) {
        if (asked(port))
            return;
        ++tries;
    }
    fail(tries);
}

QString upgrademarker()
{
    return platform::fromWindowsPath(QStringLiteral("C:\\BrevokLN2pump\\avrdude\\upgradeunderway.sys"));
}

} // namespace core
