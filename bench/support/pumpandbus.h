#pragma once
// The processes around a monitor measured in the benchmark's process: the simulated pump on COM1
// at the line rate, and a private bus whose first client starts the build's hadrel. Both are
// started and watched from the harness's thread (harness.h); a monitor connects to address().

#include "harness.h"
#include "privatebus.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

#ifndef PUMPSIM_PROGRAM
#error "PUMPSIM_PROGRAM: the path of pumpsim"
#endif

namespace bench {

class PumpAndBus {
public:
    explicit PumpAndBus(Harness &harness) : m_harness(harness) {}
    ~PumpAndBus() { stop(); }

    // Starts the pump (given its options, then its first line on standard input: "pump on\n")
    // and the bus; false with the reason in error.
    bool start(const QStringList &pumpoptions, const QByteArray &pumpinput, QString *error)
    {
        *error = m_harness.run([&] {
            m_pump = std::make_unique<QProcess>();
            m_pump->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_pump->start(QStringLiteral(PUMPSIM_PROGRAM), QStringList{QStringLiteral("--com"), QStringLiteral("1")} + pumpoptions);
            if (!m_pump->waitForStarted(5000) || !m_pump->waitForReadyRead(5000))
                return QStringLiteral("cannot start the simulated pump: ") + m_pump->errorString();
            if (!pumpinput.isEmpty()) {
                m_pump->write(pumpinput);
                m_pump->waitForBytesWritten(5000);
            }
            m_bus = std::make_unique<PrivateBus>();
            if (!m_bus->start())
                return QStringLiteral("cannot start a bus: ") + m_bus->errorString();
            return QString();
        });
        if (m_bus)
            m_address = m_bus->address();
        return error->isEmpty();
    }

    QString address() const { return m_address; }

    void stop()
    {
        if (!m_pump && !m_bus)
            return;
        m_harness.run([&] {
            m_bus.reset();
            if (m_pump) {
                m_pump->terminate();
                m_pump->waitForFinished(3000);
                m_pump.reset();
            }
        });
    }

private:
    Harness &m_harness;
    std::unique_ptr<QProcess> m_pump;
    std::unique_ptr<PrivateBus> m_bus;
    QString m_address;
};

} // namespace bench
