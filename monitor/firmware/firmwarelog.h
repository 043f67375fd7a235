#pragma once
// The log boxes of the firmware windows as the firmware routines see them. A routine appends
// text unchanged (the windows' textadd), or reads the whole text and puts it back with a
// progress mark after it, replaced in place as the work goes on.

#include <QString>

namespace firmware {

class LogSink {
public:
    virtual ~LogSink() = default;
    // Appends the text unchanged; the window moves the caret to the end and repaints.
    virtual void textadd(const QString &text) = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;

    // Appends the text and a line end.
    void line(const QString &text) { textadd(text + QStringLiteral("\r\n")); }
};

// A log kept in memory: for tests, and for a window's log while it is not on screen.
class TextLog : public LogSink {
public:
    void textadd(const QString &text) override { m_text += text; }
    QString text() const override { return m_text; }
    void setText(const QString &text) override { m_text = text; }

private:
    QString m_text;
};

// Drops everything: a routine called with no log to write.
class NoLog : public LogSink {
public:
    void textadd(const QString &) override {}
    QString text() const override { return QString(); }
    void setText(const QString &) override {}
};

} // namespace firmware
