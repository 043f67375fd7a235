#include "registration.h"

#include "forms.h"
#include "mastertimerform.h"

namespace core {

void registerCoreWindows(WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("Mastertimerform"), [] { return new Mastertimerform; });
}

} // namespace core
