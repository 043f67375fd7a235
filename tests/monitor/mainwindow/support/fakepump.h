#pragma once
// A calibrated R62 behind the recording fake driver: each command the monitor writes is
// answered after a short virtual delay with the reply the driver would raise, and the
// driver's own status poll arrives every pollMs while the pump answers.

#include "fakedriver.h"
#include "virtualtime.h"

#include <QHash>
#include <QString>

namespace mwtest {

class FakePump {
public:
    FakePump(coretest::FakeDriver &driver, coretest::VirtualTime &time);
    // Starts answering (and polling).
    void start();

    bool answering = true;
    int delayMs = 20;
    int pollMs = 100;
    // Reply data by command; commands not listed answer "00".
    QHash<QString, QString> data;
    // Commands that get no answer.
    QStringList unanswered;

    // As the driver holds it: the pump's 82 characters, then CR LF.
    static QString info() { return QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.63 (c)2019\r\nmodel  R62  serial 0042 \r\n"); }

private:
    void answer(const QString &command);
    coretest::FakeDriver &m_driver;
    coretest::VirtualTime &m_time;
};

} // namespace mwtest
