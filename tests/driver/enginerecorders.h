/*
 * Test doubles that record what the engine reports, decodes and emits. RecordingReport keeps each
 * call of the few hooks it overrides in public fields. RecordingDecoders logs each decode request
 * as a line in calls, and rewrites a port reply from hex to decimal. recordEvents appends every
 * PumpReady to a list. WindowsAndRecord passes each EngineReport call on to target, and keeps the
 * status messages, log lines and USB flags it sees along the way.
 */
#pragma once
// Recording stand-ins for the driver's windows and the pump image, so that tests can read
// what the engine showed and where it routed each reply.

#include "driverengine.h"
#include "enginereport.h"
#include "imagedecoders.h"

#include <QList>
#include <QString>
#include <QStringList>

// Only the hooks overridden here are recorded; every other report call falls through to
// NullReport.
class RecordingReport : public NullReport {
public:
    QStringList log;
    QStringList status;
    // Holds the flag of the latest statusmessage only, while status keeps every text in order.
    bool errorflag = false;
    int orange = 0;
    // Each redflash call is appended, so a test can check the sequence of on and off.
    QList<bool> red;
    // Returned as is from diagnosticsvisible; set it to false to make the engine see the
    // diagnostics as hidden.
    bool visible = true;
    // inbuf keeps only the latest text, while outbuf keeps every text in the order it came.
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

    // True if any log line begins with start; an empty log gives false.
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
        // The reply is read as hex and written back in decimal, so "1F" becomes "31". A reply that
        // is not hex becomes "0", because toInt returns 0 when parsing fails.
        reply = QString::number(reply.toInt(nullptr, 16));
    }
    // Unlike decodeport, this and the other decoders only log the call and leave the reply
    // unchanged.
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
    // The engine is the context object, so the connection ends when the engine is destroyed. The
    // list must outlive every emission, and each event is stored as a copy of the signal's
    // arguments.
    QObject::connect(&engine, &DriverEngine::PumpReady, &engine,
                     [events](prCommand &kind, QString &command, QString &buffer) {
                         events->append({kind, command, buffer});
                     });
}

// Shows everything in the real windows (target, usually loadedform::report()) and keeps what
// passes by, so that tests see both the windows and the order of what the driver reported.
class WindowsAndRecord : public EngineReport {
public:
    struct Status {
        QString text;
        bool errorflag;
    };
    // Every override below dereferences target, so it must be set before the engine reports
    // anything.
    EngineReport *target = nullptr;
    QList<Status> status;
    QStringList log;
    QList<bool> usb;

    // A match needs both the prefix and the same error flag.
    bool statusShown(const QString &start, bool errorflag) const
    {
        for (const Status &s : status)
            if (s.text.startsWith(start) && s.errorflag == errorflag)
                return true;
        return false;
    }
    bool logged(const QString &start) const
    {
        for (const QString &l : log)
            if (l.startsWith(start))
                return true;
        return false;
    }

    void statusmessage(const QString &text, bool errorflag) override
    {
        status.append({text, errorflag});
        target->statusmessage(text, errorflag);
    }
    void showstatuswindow() override { target->showstatuswindow(); }
    void maakoranje() override { target->maakoranje(); }
    void redflash(bool on) override { target->redflash(on); }
    // Each usberror call is recorded in order before it is passed on.
    void usberror(bool on) override
    {
        usb << on;
        target->usberror(on);
    }
    void statusbox(const QString &text) override { target->statusbox(text); }
    QString statusboxtext() const override { return target->statusboxtext(); }
    void setusers(qint32 conusers, qint32 monusers) override { target->setusers(conusers, monusers); }
    bool diagnosticsvisible() const override { return target->diagnosticsvisible(); }
    void addtext(const QString &line) override
    {
        log << line;
        target->addtext(line);
    }
    void inbuftext(const QString &text) override { target->inbuftext(text); }
    void outbuftext(const QString &text) override { target->outbuftext(text); }
    void queuelabels(int reqnr, int waiting) override { target->queuelabels(reqnr, waiting); }
    void comspeedbox(const QString &text) override { target->comspeedbox(text); }
    void polindexbox(PollList list, int index) override { target->polindexbox(list, index); }
    void initsbox(int initcount) override { target->initsbox(initcount); }
    void polsofflabel(bool visible) override { target->polsofflabel(visible); }
    void portbox(int port) override { target->portbox(port); }
    void showdiagnostics(bool visible) override { target->showdiagnostics(visible); }
};
