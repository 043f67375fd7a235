// Registration of the stand-ins: one line each, which the window's own issue removes together
// with its stand-in's files. Every window has its own now; the call stays for the callers.
#include "mainwindowregistration.h"

#include "standinlog.h"

namespace mainwindow {

QStringList &standincalls()
{
    static QStringList calls;
    return calls;
}

void registerStandIns(core::WindowRegistry &forms)
{
    Q_UNUSED(forms);
}

} // namespace mainwindow
