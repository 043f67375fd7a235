#pragma once
// What the poll engine shows of itself: the status window's text, error flag and flashes, and
// the diagnostics window's log, boxes, labels and counters. The windows implement this; until
// they exist, or in a process without windows, the defaults show nothing.

#include <QString>

class EngineReport {
public:
    enum class PollList { Fast, Normal, Slow };

    virtual ~EngineReport() = default;

    // Status window.
    virtual void statusmessage(const QString &text, bool errorflag) { (void)text; (void)errorflag; }
    virtual void showstatuswindow() {}
    virtual void maakoranje() {}                        // orange data-error flash, about 1 s
    virtual void redflash(bool on) { (void)on; }        // reply time-out: red while on
    virtual void usberror(bool on) { (void)on; }        // red " USB ERROR " box during a recovery
    // statusmessage(text, false) sets the status box and clears the error flag; statusbox only
    // sets the box (a text set during the orange flash shows when the flash ends).
    virtual void statusbox(const QString &text) { (void)text; }
    virtual QString statusboxtext() const { return QString(); }
    virtual void setusers(qint32 conusers, qint32 monusers) { (void)conusers; (void)monusers; }

    // Diagnostics window.
    virtual bool diagnosticsvisible() const { return false; }
    virtual void addtext(const QString &line) { (void)line; }
    virtual void inbuftext(const QString &text) { (void)text; }
    virtual void outbuftext(const QString &text) { (void)text; }
    virtual void queuelabels(int reqnr, int waiting) { (void)reqnr; (void)waiting; }
    virtual void comspeedbox(const QString &text) { (void)text; }
    virtual void polindexbox(PollList list, int index) { (void)list; (void)index; }
    virtual void initsbox(int initcount) { (void)initcount; }
    virtual void polsofflabel(bool visible) { (void)visible; }
    virtual void portbox(int port) { (void)port; }
    virtual void showdiagnostics(bool visible) { (void)visible; }
};
