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

BoxLog::BoxLog(QPlainTextEdit *box, core::LogText &state) : m_box(box), m_state(state)
{
    if (m_box && !m_state.text.isEmpty())
        m_box->setPlainText(shown(m_state.text));
    m_state.owner = this;
    m_state.shown = [this](const QString &added, bool whole) { show(added, whole); };
}

BoxLog::~BoxLog()
{
    if (m_state.owner == this) {
        m_state.shown = nullptr;
        m_state.owner = nullptr;
    }
}

void BoxLog::show(const QString &added, bool whole)
{
    if (!m_box)
        return;
    if (whole) {
        m_box->setPlainText(shown(added));
    } else {
        m_box->moveCursor(QTextCursor::End);
        m_box->insertPlainText(shown(added));
    }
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
