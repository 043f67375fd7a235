#pragma once
// A firmware window's log box (Text1) as the firmware routines write it: the text is kept as
// written, CR LF and all, and the box shows it with the caret at the end, repainted at once.

#include "firmwarelog.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>

namespace firmware {

class BoxLog : public LogSink {
public:
    explicit BoxLog(QPlainTextEdit *box) : m_box(box) {}

    void textadd(const QString &text) override;
    QString text() const override { return m_text; }
    void setText(const QString &text) override;

private:
    void repaint();

    static constexpr int RepaintMs = 40;

    QPointer<QPlainTextEdit> m_box;
    QString m_text;
    QElapsedTimer m_painted;
};

} // namespace firmware
