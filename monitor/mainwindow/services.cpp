#include "services.h"

#include "frmpump.h"
#include "sharedstate.h"

#include "paths.h"

#include <QFile>
#include <QTextStream>

namespace mainwindow {

void showbusybox(const QString &text, const QWidget *near)
{
    Q_UNUSED(text);
    Q_UNUSED(near);
}

void unloadbusybox()
{
    core::shared().tools.busyformloaded = false;
}

void loaduserpassword()
{
    QString &password = core::shared().password.userpassword;
    password.clear();
    QFile f(platform::fromWindowsPath(QStringLiteral("c:\\BrevokLN2pump\\BREpassword.sys")));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    password = QTextStream(&f).readLine();
}

void frmPump::paswordcall(qint32 &mode)
{
    core::PasswordState &p = core::shared().password;
    p.passwordaction = qint16(mode);
    // The factory access of the bootloader upload: in-house workstations only, until the gate
    // asks for the code.
    p.passwordaccepted = mode == 90 && core::shared().paths.inhousecomputer;
}

} // namespace mainwindow
