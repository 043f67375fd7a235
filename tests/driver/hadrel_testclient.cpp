// A client of the driver in a process of its own, driven by a test through its standard input
// and output. It connects to the session bus of its environment, creates a connector and then:
//
//   prints  "READY <id>"                      once the connector exists
//           "EVENT <kind>|<command>|<buffer>"  for every PumpReady (CR and LF shown as \r and \n)
//           "WROTE true" / "WROTE false"      after "write"
//           "RELEASED", "TERMINATED"          after "release", "terminate"
//           "ERROR <code> <description>"      when a call failed
//   obeys   "write <command>"  PumpWrite
//           "release"          releases the connector
//           "terminate"        Class_Terminate on the connector
//           "debug on|off"     shows or hides the driver's diagnostics window (SetDebug)
//           "block on|off"     blokdriverevents; prints "BLOCK <result>"
//           "quit"             ends the program (releasing what is still held)

#include "hadrelclient.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString shown(QString text)
{
    return text.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

class Client : public QObject {
public:
    void start()
    {
        try {
            m_connector.create();
        } catch (const hadrel::AutomationError &e) {
            say(QStringLiteral("ERROR %1 %2").arg(e.code()).arg(e.description()));
            QCoreApplication::exit(1);
            return;
        }
        connect(m_connector.kaliver(), &hadrel::Kaliver::PumpReady, this,
                [](qint32 kind, const QString &command, const QString &buffer) {
                    say(QStringLiteral("EVENT %1|%2|%3").arg(kind).arg(shown(command), shown(buffer)));
                });
        say(QStringLiteral("READY %1").arg(m_connector.id()));
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, &Client::readInput);
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {   // the test has gone: end as a client that quits
            m_input->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        m_pending.append(buffer, n);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            obey(line);
        }
    }

    void obey(const QString &line)
    {
        try {
            if (line.startsWith(QLatin1String("write "))) {
                const bool queued = m_connector.kaliver()->PumpWrite(line.mid(6));
                say(queued ? QStringLiteral("WROTE true") : QStringLiteral("WROTE false"));
            } else if (line == QLatin1String("release")) {
                m_connector.release();
                say(QStringLiteral("RELEASED"));
            } else if (line == QLatin1String("terminate")) {
                m_connector.Class_Terminate();
                say(QStringLiteral("TERMINATED"));
            } else if (line == QLatin1String("debug on") || line == QLatin1String("debug off")) {
                m_connector.kaliver()->SetDebug(line.endsWith(QLatin1String("on")));
                say(QStringLiteral("DEBUG ") + line.mid(6));
            } else if (line == QLatin1String("block on") || line == QLatin1String("block off")) {
                bool on = line.endsWith(QLatin1String("on"));
                const bool result = m_connector.kaliver()->blokdriverevents(on);
                say(QStringLiteral("BLOCK %1").arg(result ? QStringLiteral("true") : QStringLiteral("false")));
            } else if (line == QLatin1String("quit")) {
                QCoreApplication::exit(0);
            }
        } catch (const hadrel::AutomationError &e) {
            say(QStringLiteral("ERROR %1 %2").arg(e.code()).arg(e.description()));
        }
    }

    hadrel::Connector m_connector;
    QSocketNotifier *m_input = nullptr;
    QByteArray m_pending;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Client client;
    QMetaObject::invokeMethod(&client, [&client] { client.start(); }, Qt::QueuedConnection);
    return app.exec();
}
