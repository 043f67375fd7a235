#pragma once
// The decoded copy of the pump: the last value of every quantity the polls bring in. The
// driver's dispatcher hands each accepted reply to one decoder here; a client keeps the same
// image up to date from the events the driver raises for those replies (applyevent), so both
// copies run the same decoders in the same order. The pump object's image members and the
// sensor conversions only read the arrays, so reading never causes serial traffic.
// Each decoder checks the exact length of the data first and leaves the image alone on a reply
// of any other length or with a value outside its accepted range.

#include "driverenums.h"
#include "imagedecoders.h"
#include "sensorconversion.h"

#include <QString>
#include <QVariant>
#include <array>
#include <optional>

class PumpImage : public ImageDecoders {
public:
    static constexpr int PresetRows = 9;
    static constexpr int PresetColumns = 7;
    static constexpr int Ports = 5;
    static constexpr int Directions = 3;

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

    // Readers behind the pump object's members; an index outside the arrays throws
    // MemberError::subscriptOutOfRange().
    QVariant Preset(int presetrequest, int presetresult) const;
    QVariant PumpTimer(int req) const;
    QVariant PumpRegister(int req) const;
    QVariant PumpPort(int req, int dir) const;
    // A remote set-point read; empty for registers without a reading.
    QVariant RS232Get(int reg) const;
    // The pump object's ADC member on this image; nothing for the null variant.
    std::optional<QVariant> ADC(int sensor, int desired) const;
    sensorconversion::Readings readings() const;

    // Decoders, given the reply data (the text after the echo line) and the selector.
    // decodeport replaces the data by the port byte as decimal text ("-1" when not hex), so
    // that the event raised for the reply carries that text, and stores it through storeport;
    // the others leave the data as it is.
    void decodeport(QString &reply, prPort port, prDirection direction) override;
    void decoderegisters(QString &reply, int block) override;
    void decodepresets(QString &reply, int which) override;
    void decodeanalog(QString &reply) override;
    void decodetimer(QString &reply, TimeRequest which) override;
    void decoders232(int which, QString &reply) override;
    void setidentitytext(const QString &text) override { identitytext = text; }
    void setinformationtext(const QString &text) override { informationtext = text; }
    // A port byte as the port decoder leaves it (decimal text): kept when it is 0..255.
    void storeport(const QString &decimal, int port, int direction);

    // Feeds the image from one event raised by the driver (the echoed command routes it, as in
    // the dispatcher; the buffer is the reply data as the driver's decoders left it).
    void applyevent(const QString &command, const QString &buffer);
};
