#pragma once
// Signals of the core for windows that are not built into it.

#include <QObject>

namespace core {

class CoreEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // A conversion met a main or extra sensor with an LN2 calibration count of 20 or less:
    // calibrateform.temppresetslider goes to 0.
    void temppresetsliderToZero();
    // The windows' state objects may have changed (the reply decoder handled a reply, a
    // procedure on the state ran): windows show their state again.
    void statechanged();
};

} // namespace core
