#pragma once
// Values of the editable controls that windows' state objects hold, and the scope guard that
// raises a control's event guard for a while.
//
// An editable control's setter (on its window's state) runs the control's change handling only
// when the value really changes and not while the control's guard is raised, as a user's edit
// would; the windows show these values and route their users' edits through the same setters.

#include "coreerror.h"

#include <QtGlobal>

namespace core {

// A slider or scroll bar: a value that must stay within its range.
struct SliderState {
    qint32 value = 0;
    qint32 min = 0;
    qint32 max = 100;

    bool accepts(qint32 v) const { return v >= min && v <= max; }
};

// The error of a control that refuses a value (a slider outside its range, a list index that
// names no entry).
inline Error invalidPropertyValue()
{
    return {380, QStringLiteral("Invalid property value")};
}

// Raises a guard flag for the lifetime of the object and then puts back what it held before,
// also when the code between fails.
class ScopedGuard {
public:
    explicit ScopedGuard(bool &flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~ScopedGuard() { m_flag = m_previous; }
    ScopedGuard(const ScopedGuard &) = delete;
    ScopedGuard &operator=(const ScopedGuard &) = delete;

private:
    bool &m_flag;
    bool m_previous;
};

} // namespace core
