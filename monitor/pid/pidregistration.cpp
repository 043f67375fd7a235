/*
 * Registers window factories under the names PIDform and PIDinfoform; each factory call builds a
 * new window.
 */
#include "pidregistration.h"

#include "pidform.h"
#include "pidinfoform.h"

#include "forms.h"

namespace pid {

void registerPidWindows(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("PIDform"), [] { return new PIDform; });
    forms.registerWindow(QStringLiteral("PIDinfoform"), [] { return new PIDinfoform; });
}

} // namespace pid
