/*
 * Shows the busy box with a text, placed near a widget when one is given, and forwards the main
 * window's password call to the core password call.
 */
#include "services.h"

#include "frmpump.h"

#include "busyform.h"
#include "pswform.h"

namespace mainwindow {

void showbusybox(const QString &text, const QWidget *near)
{
    core::busyform *box = core::busyformshow();
    core::busyformlabel(text);
    if (!box)
        return;
    if (near)
        box->setLeftTop(near->x() * 15 + 3500, near->y() * 15 + 800);
    box->Timer1->setInterval(300);
}

void frmPump::paswordcall(qint32 &mode)
{
    core::paswordcall(mode);
}

} // namespace mainwindow
