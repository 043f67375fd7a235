/*
 * Keeps the reply decoder's error log and its window, and runs the first steps of every reply.
 * replyentry counts the reply, steps the activity marker and passes a pending EEPROM read to
 * core::takereadreply. A failure there goes to logdecodererror, which appends to the shared log
 * and reloads the whole text into Errorform. movedmarker works out the marker's caption from a
 * step count alone, so nothing has to rewrite the caption at each reply.
 */
#include "errorform.h"

#include "commands.h"
#include "frmpump.h"
#include "sharedstate.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTextDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

namespace mainwindow {

namespace {

constexpr qsizetype LogLimit = 2000;
constexpr qsizetype LogKeep = 1000;
constexpr int MarkerWidth = 20;

} // namespace

Errorform::Errorform(QWidget *parent) : core::Form(parent)
{
    setWindowTitle(QStringLiteral("Kaliver Errors"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(7650), twips(3135));
    ERRdisplay = new QPlainTextEdit(this);
    ERRdisplay->setObjectName(QStringLiteral("ERRdisplay"));
    ERRdisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ERRdisplay->setLineWrapMode(QPlainTextEdit::NoWrap);
    ERRdisplay->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The column captions over where a log line's command and data begin.
    const int column = QFontMetrics(ERRdisplay->font()).horizontalAdvance(QLatin1Char('0'));
    // The x of 10 is the edit box's own offset. Adding its contents margin and document margin
    // puts the captions over the first text column rather than over the frame.
    const int left = 10 + ERRdisplay->contentsMargins().left() + int(ERRdisplay->document()->documentMargin());
    // Positions are in character widths of the fixed font, starting at left.
    const std::pair<const char *, int> captions[] = {{"error", 0}, {"command ", 22}, {"buffer", 38}};
    for (const auto &[caption, at] : captions) {
        auto *l = new QLabel(QString::fromLatin1(caption), this);
        l->move(left + at * column, 8);
    }
    ERRdisplay->setGeometry(10, 30, width() - 20, height() - 40);
}

void logdecodererror(int code, const QString &command, const QString &buffer)
{
    core::FrmPumpState &s = core::shared().frmPump;
    QApplication::beep();
    ++s.decodererrorcount;
    s.decodererrorlog += QString::number(s.decodererrorcount) + QStringLiteral(" getdata, err:") + QString::number(code)
                         + QStringLiteral("     ") + command + QStringLiteral("        ") + buffer
                         + QStringLiteral("  \r\n");
    // Cutting to 1000 rather than to 2000 leaves room for many more lines before the next cut.
    if (s.decodererrorlog.size() > LogLimit)
        s.decodererrorlog = s.decodererrorlog.right(LogKeep);
    auto *w = core::shared().forms.touchAs<Errorform>(QStringLiteral("Errorform"));
    // Without the window the line is still logged and counted; it is simply not shown.
    if (!w)
        return;
    w->ERRdisplay->setPlainText(s.decodererrorlog);
    QTextCursor c = w->ERRdisplay->textCursor();
    c.movePosition(QTextCursor::End);
    w->ERRdisplay->setTextCursor(c);
    w->show();
}

QString movedmarker(const QString &caption, qint64 steps)
{
    if (steps <= 0)
        return caption;
    // The step that first makes "=", from which it takes MarkerWidth steps to come back to it.
    const qint64 toequal = std::max<qint64>(1, MarkerWidth + 1 - caption.size());
    if (steps < toequal)
        return QString(steps, QLatin1Char(' ')) + caption;
    return QString((steps - toequal) % MarkerWidth, QLatin1Char(' ')) + QLatin1Char('=');
}

bool replyentry(const QString &command, const QString &buffer)
{
    core::SharedState &st = core::shared();
    // A reply during a pending ping is dropped before it is counted or moves the marker.
    if (st.link.pingpending)
        return false;
    if (st.link.replyeventcount < 32767)
        ++st.link.replyeventcount;
    if (frmPump *main = frmPump::instance())
        main->activitystep();
    const core::Status read = core::takereadreply(command, buffer);
    if (!read.ok()) {
        // The rest of that reply is abandoned.
        logdecodererror(read.error().number, command, buffer);
        return false;
    }
    return true;
}

} // namespace mainwindow
