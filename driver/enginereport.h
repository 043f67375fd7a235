#pragma once
// What the poll engine shows of itself: the status window's text, error flag and flashes, and
// the diagnostics window's log, boxes, labels and counters. The windows implement all of it;
// every method is pure, so that a display the windows forget cannot go unnoticed. NullReport
// shows nothing, for a process or a test without windows.

#include <QString>

class EngineReport {
public:
    enum class PollList { Fast, Normal, Slow };

    virtual ~EngineReport() = default;

    // Status window.
    virtual void statusmessage(const QString &text, bool errorflag) = 0;
    virtual void showstatuswindow() = 0;
    virtual void maakoranje() = 0;                 // orange data-error flash, about 1 s
    virtual void redflash(bool on) = 0;            // reply time-out: red while on
    virtual void usberror(bool on) = 0;            // red " USB ERROR " box during a recovery
    // statusmessage(text, false) sets the status box and clears the error flag; statusbox only
    // sets the box (a text set during the orange flash shows when the flash ends).
    virtual void statusbox(const QString &text) = 0;
    virtual QString statusboxtext() const = 0;
    virtual void setusers(qint32 conusers, qint32 monusers) = 0;

    // Diagnostics window.
    virtual bool diagnosticsvisible() const = 0;
    virtual void addtext(const QString &line) = 0;
    virtual void inbuftext(const QString &text) = 0;
    virtual void outbuftext(const QString &text) = 0;
    virtual void queuelabels(int reqnr, int waiting) = 0;
    virtual void comspeedbox(const QString &text) = 0;
    virtual void polindexbox(PollList list, int index) = 0;
    virtual void initsbox(int initcount) = 0;
    virtual void polsofflabel(bool visible) = 0;
    virtual void portbox(int port) = 0;
    virtual void showdiagnostics(bool visible) = 0;
};

class NullReport : public EngineReport {
public:
    void statusmessage(const QString &, bool) override {}
    void showstatuswindow() override {}
    void maakoranje() override {}
    void redflash(bool) override {}
    void usberror(bool) override {}
    void statusbox(const QString &) override {}
    QString statusboxtext() const override { return QString(); }
    void setusers(qint32, qint32) override {}
    bool diagnosticsvisible() const override { return false; }
    void addtext(const QString &) override {}
    void inbuftext(const QString &) override {}
    void outbuftext(const QString &) override {}
    void queuelabels(int, int) override {}
    void comspeedbox(const QString &) override {}
    void polindexbox(PollList, int) override {}
    void initsbox(int) override {}
    void polsofflabel(bool) override {}
    void portbox(int) override {}
    void showdiagnostics(bool) override {}
};
