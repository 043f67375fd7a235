#pragma once
// Recording stand-ins for the driver's windows and the pump image, so that tests can read
// what the engine showed and where it routed each reply.

#include "driverengine.h"
#include "enginereport.h"
#include "imagedecoders.h"

#include <QList>
#include <QString>
#include <QStringList>

class RecordingReport : public NullReport {
public:
    QStringList log;
    QStringList status;
    bool errorflag = false;
    int orange = 0;
    QList<bool> red;
    bool visible = true;
    QString inbuf;
    QStringList outbuf;
    int inits = 0;

    void statusmessage(const QString &text, bool flag) override
    {
        status << text;
        errorflag = flag;
    }
    void maakoranje() override { ++orange; }
    void redflash(bool on) override { red << on; }
    bool diagnosticsvisible() const override { return visible; }
    void addtext(const QString &line) override { log << line; }
    void inbuftext(const QString &text) override { inbuf = text; }
    void outbuftext(const QString &text) override { outbuf << text; }
    void initsbox(int count) override { inits = count; }

    bool logged(const QString &start) const
    {
        for (const QString &l : log) {
            if (l.startsWith(start))
                return true;
        }
        return false;
    }
};

class RecordingDecoders : public ImageDecoders {
public:
    QStringList calls;
    QString identity;
    QString information;

    // Rewrites the data as the port decoder does, so that tests see the event carry it.
    void decodeport(QString &reply, prPort port, prDirection direction) override
    {
        calls << QStringLiteral("port %1 %2").arg(port).arg(direction);
        reply = QString::number(reply.toInt(nullptr, 16));
    }
    void decoderegisters(QString &, int block) override
    {
        calls << QStringLiteral("registers %1").arg(block);
    }
    void decodepresets(QString &, int which) override
    {
        calls << QStringLiteral("presets %1").arg(which);
    }
    void decodeanalog(QString &) override { calls << QStringLiteral("analog"); }
    void decodetimer(QString &, TimeRequest which) override
    {
        calls << QStringLiteral("timer %1").arg(which);
    }
    void decoders232(int which, QString &) override
    {
        calls << QStringLiteral("rs232 %1").arg(which);
    }
    void setidentitytext(const QString &text) override { identity = text; }
    void setinformationtext(const QString &text) override { information = text; }
};

struct PumpEvent {
    prCommand kind;
    QString command;
    QString buffer;
};

// Collects every PumpReady of an engine.
inline void recordEvents(DriverEngine &engine, QList<PumpEvent> *events)
{
    QObject::connect(&engine, &DriverEngine::PumpReady, &engine,
                     [events](prCommand &kind, QString &command, QString &buffer) {
                         events->append({kind, command, buffer});
                     });
}
