/*
 * A fixed-size log viewer whose one read-only text box is bound through a BoxLog to the shared
 * updatelog, so whatever is written to that log shows here. Loading takes the main window's icon
 * and places the window at 7000 twips across. Unloading resets the log to its "logfile" heading,
 * so the next run starts from that line.
 */
#include "updatelogform.h"

#include "frmpump.h"

#include "sharedstate.h"

#include <QFont>
#include <QPlainTextEdit>

namespace firmware {

using mainwindow::twips;

updatelogform::updatelogform(QWidget *parent)
    : core::Form(parent), logtext(new QPlainTextEdit(this)), m_log(logtext, core::shared().production.updatelog)
{
    setWindowTitle(QStringLiteral("logform"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(6000), twips(6900));
    logtext->setObjectName(QStringLiteral("logtext"));
    // The box fills the window, less a 4 pixel margin on each side; width() and height() already
    // hold the fixed size set just above.
    logtext->setGeometry(4, 4, width() - 8, height() - 8);
    logtext->setReadOnly(true);
    // Only a vertical scroll bar: avrdude's long lines (its progress bars) wrap.
    logtext->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    logtext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_log.setText(QStringLiteral("logfile\r\n"));
}

void updatelogform::Form_Load()
{
    if (const core::Form *main = core::shared().forms.loaded(QStringLiteral("frmPump")))
        setWindowIcon(main->windowIcon());
    move(twips(7000), twips(200));
}

void updatelogform::Form_Unload()
{
    m_log.setText(QStringLiteral("logfile\r\n"));
}

} // namespace firmware
