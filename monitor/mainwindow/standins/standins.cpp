// Registration of the stand-ins: one line each, which the window's own issue removes together
// with its stand-in's files.
#include "mainwindowregistration.h"

#include "service.h"
#include "standinlog.h"

namespace mainwindow {

QStringList &standincalls()
{
    static QStringList calls;
    return calls;
}

void registerStandIns(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("service"), [] { return new standin::service; });
}

} // namespace mainwindow
