#pragma once
// The driver's pump image: the decoded copy of the pump (PumpImage) together with the driver's
// own writers. The writers build the pump's command lines and hand them, in order, to the
// callable that queues a command line; they never touch the port themselves.

#include "driversettings.h"
#include "pumpimage.h"

#include <QString>
#include <functional>

// Puts "0" in front of text until it is width characters long.
QString zeropad(const QString &text, int width);

class DriverImage : public PumpImage {
public:
    // Queues one command line (without its CR); the queue keeps write lines twice.
    using QueueCommand = std::function<bool(const QString &)>;

    enum class SetResult {
        Refused,            // the pump object answers False
        Accepted,           // True
        ShutdownRequested,  // True, and the driver is to close itself now
    };

    // The shutdown code of remote register 5 comes from the driver's settings file.
    explicit DriverImage(int shutdowncode = driversettings::shutdowncode());

    // Writers of the timer preset (minutes), feeding height and feeding length: EEPROM and RAM
    // lines, low byte first. Always true.
    bool writetimerpreset(qint16 minutes, const QueueCommand &queuecommand) const;
    bool writefeedingheight(qint16 value, const QueueCommand &queuecommand) const;
    bool writefeedinglength(qint16 value, const QueueCommand &queuecommand) const;

    // A remote set-point write: only pumps whose model letter allows remote control take it.
    // Throws MemberError::invalidArgument() while the identity is not read yet.
    SetResult rs232setregister(int reg, qint16 value, const QueueCommand &queuecommand) const;

private:
    int m_shutdowncode;
};
