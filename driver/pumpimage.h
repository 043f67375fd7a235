#pragma once
// The driver's decoded copy of the pump: the last value of every quantity the polls bring in.
// The dispatcher hands each accepted reply to one decoder here; the pump object's properties
// and the sensor conversions only read the arrays, so reading never causes serial traffic.
// Each decoder checks the exact length of the data first and leaves the image alone on a reply
// of any other length or with a value outside its accepted range.
//
// The writers build the pump's command lines and hand them, in order, to the callable that
// queues a command line; they never touch the port themselves.

#include "driverenums.h"
#include "driversettings.h"
#include "imagedecoders.h"
#include "sensorconversion.h"

#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <optional>

// Puts "0" in front of text until it is width characters long.
QString zeropad(const QString &text, int width);

class PumpImage : public ImageDecoders {
public:
    // Queues one command line (without its CR); the queue keeps write lines twice.
    using QueueCommand = std::function<bool(const QString &)>;

    enum class SetResult {
        Refused,            // the pump object answers False
        Accepted,           // True
        ShutdownRequested,  // True, and the driver is to close itself now
    };

    static constexpr int PresetRows = 9;
    static constexpr int PresetColumns = 7;
    static constexpr int Ports = 5;
    static constexpr int Directions = 3;

    // The shutdown code of remote register 5 comes from the driver's settings file.
    explicit PumpImage(int shutdowncode = driversettings::shutdowncode());

    // The image. Elements start at 0, variants empty (not read yet), texts empty.
    std::array<qint16, 23> analogcounts{};                          // by Sensor
    std::array<qint16, PresetRows * PresetColumns> presetimage{};   // row + 9 x column
    std::array<qint16, 23> registerimage{};                         // by regRequest
    std::array<QVariant, 5> timertexts{};                           // by TimeRequest
    std::array<QVariant, Ports * Directions> portimage{};           // port + 5 x direction
    std::array<qint16, 6> rs232registers{};                         // 5: COM port in use
    QString identitytext;      // set by the dispatcher from "re 80 8"
    QString informationtext;   // set by the dispatcher and the port search

    // Element access by row and column, port and direction (no range check).
    qint16 &preset(int row, int column) { return presetimage[row + PresetRows * column]; }
    qint16 preset(int row, int column) const { return presetimage[row + PresetRows * column]; }
    QVariant &port(int port, int direction) { return portimage[port + Ports * direction]; }

    // Readers behind the pump object's properties; an index outside the arrays throws
    // MemberError::subscriptOutOfRange().
    QVariant Preset(int presetrequest, int presetresult) const;
    QVariant PumpTimer(int req) const;
    QVariant PumpRegister(int req) const;
    QVariant PumpPort(int req, int dir) const;

    // Decoders, given the reply data (the text after the echo line) and the selector.
    // decodeport replaces the data by the port byte as decimal text ("-1" when not hex), so
    // that the event raised for the reply carries that text; the others leave it as it is.
    void decodeport(QString &reply, prPort port, prDirection direction) override;
    void decoderegisters(QString &reply, int block) override;
    void decodepresets(QString &reply, int which) override;
    void decodeanalog(QString &reply) override;
    void decodetimer(QString &reply, TimeRequest which) override;
    void decoders232(int which, QString &reply) override;
    void setidentitytext(const QString &text) override { identitytext = text; }
    void setinformationtext(const QString &text) override { informationtext = text; }

    // Writers of the timer preset (minutes), feeding height and feeding length: EEPROM and RAM
    // lines, low byte first. Always true.
    bool writetimerpreset(qint16 minutes, const QueueCommand &queuecommand) const;
    bool writefeedingheight(qint16 value, const QueueCommand &queuecommand) const;
    bool writefeedinglength(qint16 value, const QueueCommand &queuecommand) const;

    // A remote set-point write: only pumps whose model letter allows remote control take it.
    // Throws MemberError::invalidArgument() while the identity is not read yet.
    SetResult rs232setregister(int reg, qint16 value, const QueueCommand &queuecommand) const;
    // A remote set-point read; empty for registers without a reading.
    QVariant RS232Get(int reg) const;

    // The pump object's ADC member on this image; nothing for the null variant.
    std::optional<QVariant> ADC(int sensor, int desired) const;
    sensorconversion::Readings readings() const;

private:
    int m_shutdowncode;
};
