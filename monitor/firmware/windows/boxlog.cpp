#include "boxlog.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace firmware {

namespace {

// The box breaks lines at LF; a CR is not shown.
QString shown(QString text)
{
    return text.remove(QLatin1Char('\r'));
}

} // namespace

void BoxLog::textadd(const QString &text)
{
    m_text += text;
    if (!m_box)
        return;
    m_box->moveCursor(QTextCursor::End);
    m_box->insertPlainText(shown(text));
    repaint();
}

void BoxLog::setText(const QString &text)
{
    m_text = text;
    if (!m_box)
        return;
    m_box->setPlainText(shown(text));
    repaint();
}

void BoxLog::repaint()
{
    m_box->moveCursor(QTextCursor::End);
    m_box->ensureCursorVisible();
    // At once, as the routines expect; a burst of detail lines is drawn every few hundredths of
    // a second instead of once per line, which would cost more than the work it reports.
    if (!m_painted.isValid() || m_painted.elapsed() >= RepaintMs) {
        m_box->viewport()->repaint();
        m_painted.start();
    } else {
        m_box->viewport()->update();
    }
}

} // namespace firmware
