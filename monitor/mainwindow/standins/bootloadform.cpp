#include "bootloadform.h"

#include "frmpump.h"
#include "sharedstate.h"
#include "standinlog.h"

#include "dialogs.h"

namespace mainwindow::standin {

bootloadform::bootloadform(QWidget *parent) : BootloadformBase(parent)
{
    setWindowTitle(QStringLiteral("bootloader"));
}

void bootloadform::startbutton_Click()
{
    recordstandincall(QStringLiteral("bootloadform.startbutton_Click"));
    platform::dialogs().message(QStringLiteral("firmware upload through the bootloader is not built yet"),
                                QStringLiteral("Kaliver"));
    // The port is closed before the driver link is made again, and the link is remade only when
    // the main window exists.
    MSComm1.close();
    if (auto *main = frmPump::instance())
        main->HERdriverinit();
}

void bootloadform::Form_Unload()
{
    MSComm1.close();
}

} // namespace mainwindow::standin
