#pragma once
// Where the dispatcher hands an accepted reply: the decoders of the pump image and the two
// texts the dispatcher builds itself. Decoders get the reply data by reference; what they
// leave in it is what the event carries. The defaults decode nothing.

#include "driverenums.h"

#include <QString>

class ImageDecoders {
public:
    virtual ~ImageDecoders() = default;

    virtual void decodeport(QString &reply, prPort port, prDirection direction)
    { (void)reply; (void)port; (void)direction; }
    virtual void decoderegisters(QString &reply, int block) { (void)reply; (void)block; }
    virtual void decodepresets(QString &reply, int which) { (void)reply; (void)which; }
    virtual void decodeanalog(QString &reply) { (void)reply; }
    virtual void decodetimer(QString &reply, TimeRequest which) { (void)reply; (void)which; }
    virtual void decoders232(int which, QString &reply) { (void)which; (void)reply; }

    virtual void setidentitytext(const QString &text) { (void)text; }
    virtual void setinformationtext(const QString &text) { (void)text; }
};
