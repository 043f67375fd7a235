#pragma once
// A firmware window's log box (Text1) as the firmware routines write it: the text is the core's
// (a LogText of the production state), kept as written, CR LF and all; the box shows it with the
// caret at the end, repainted at once. StateLog writes such a log without its window.

#include "firmwarelog.h"
#include "state/production.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>

namespace firmware {

class BoxLog : public LogSink {
public:
    // The box shows state from now on, until this log is gone.
    BoxLog(QPlainTextEdit *box, core::LogText &state);
    ~BoxLog() override;
    BoxLog(const BoxLog &) = delete;
    BoxLog &operator=(const BoxLog &) = delete;

    void textadd(const QString &text) override { m_state.textadd(text); }
    QString text() const override { return m_state.text; }
    void setText(const QString &text) override { m_state.setText(text); }

private:
    void show(const QString &added, bool whole);
    void repaint();

    static constexpr int RepaintMs = 40;

    QPointer<QPlainTextEdit> m_box;
    core::LogText &m_state;
    QElapsedTimer m_painted;
};

// A log of the production state written where its window may not be loaded; which names the
// log, looked up at each write (the state of the run in force).
class StateLog : public LogSink {
public:
    explicit StateLog(std::function<core::LogText &()> which) : m_which(std::move(which)) {}
    void textadd(const QString &text) override { m_which().textadd(text); }
    QString text() const override { return m_which().text; }
    void setText(const QString &text) override { m_which().setText(text); }

private:
    std::function<core::LogText &()> m_which;
};

} // namespace firmware
