#include "errorform.h"

#include "commands.h"
#include "frmpump.h"
#include "sharedstate.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>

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
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("error"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("command "), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("buffer"), this), 0, 2);
    ERRdisplay = new QPlainTextEdit(this);
    ERRdisplay->setObjectName(QStringLiteral("ERRdisplay"));
    ERRdisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ERRdisplay->setLineWrapMode(QPlainTextEdit::NoWrap);
    grid->addWidget(ERRdisplay, 1, 0, 1, 3);
    grid->setColumnStretch(2, 1);
}

void logdecodererror(int code, const QString &command, const QString &buffer)
{
    core::FrmPumpState &s = core::shared().frmPump;
    QApplication::beep();
    ++s.decodererrorcount;
    s.decodererrorlog += QString::number(s.decodererrorcount) + QStringLiteral(" getdata, err:") + QString::number(code)
                         + QStringLiteral("     ") + command + QStringLiteral("        ") + buffer
                         + QStringLiteral("  \r\n");
    if (s.decodererrorlog.size() > LogLimit)
        s.decodererrorlog = s.decodererrorlog.right(LogKeep);
    auto *w = core::shared().forms.touchAs<Errorform>(QStringLiteral("Errorform"));
    if (!w)
        return;
    w->ERRdisplay->setPlainText(s.decodererrorlog);
    QTextCursor c = w->ERRdisplay->textCursor();
    c.movePosition(QTextCursor::End);
    w->ERRdisplay->setTextCursor(c);
    w->show();
}

bool replyentry(const QString &command, const QString &buffer)
{
    core::SharedState &st = core::shared();
    if (st.link.pingpending)
        return false;
    if (st.link.replyeventcount < 32767)
        ++st.link.replyeventcount;
    if (frmPump *main = frmPump::instance()) {
        QString marker = QLatin1Char(' ') + main->panelmodel().text(QStringLiteral("combusylabel"));
        if (marker.size() > MarkerWidth)
            marker = QStringLiteral("=");
        main->panelmodel().setText(QStringLiteral("combusylabel"), marker);
    }
    const core::Status read = core::takereadreply(command, buffer);
    if (!read.ok()) {
        // The rest of that reply is abandoned.
        logdecodererror(read.error().number, command, buffer);
        return false;
    }
    return true;
}

} // namespace mainwindow
