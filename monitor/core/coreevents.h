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
    // The reply decoder has handled a reply: windows that show state it writes show it again.
    void replydecoded();
    // The firmware folders the firmware windows show changed (ProductionState).
    void firmwarefolders();
    // The notice on the password window changed (PasswordState eigenlabel).
    void passwordnotice();
};

} // namespace core
