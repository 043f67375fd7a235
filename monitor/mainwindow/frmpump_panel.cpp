// The panel's procedures that the start-up and the link call. The panel (status, heater,
// valve picture, external groups, drips) fills them in; until then they show nothing.
#include "frmpump.h"

namespace mainwindow {

void frmPump::PStatTxt(const QString &text)
{
    Q_UNUSED(text);
}

void frmPump::Heater(const QVariant &value)
{
    Q_UNUSED(value);
}

void frmPump::togglevalve() {}

void frmPump::hideextflowinput() {}

void frmPump::hideextheater() {}

void frmPump::hideexttempinput() {}

void frmPump::animatedrips() {}

} // namespace mainwindow
