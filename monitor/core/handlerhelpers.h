#pragma once
// Small pieces the windows' change handlings share: the forms of the values they write to the
// pump and the way a slider takes a new value.

#include "state/controls.h"

#include <QString>

namespace core {

// A value as the pump's commands take it: lower-case hexadecimal without leading zeros.
inline QString hexlower(qint64 v)
{
    return QString::number(v, 16);
}

// A check box's state as the pump keeps it: "1" ticked, "0" not.
inline QString bit(bool ticked)
{
    return ticked ? QStringLiteral("1") : QStringLiteral("0");
}

// A slider's new value: refused outside its range (error 380), false when it is the value it
// already shows (nothing to run), true when it changed.
inline Expected<bool> slidertakes(SliderState &slider, qint32 v)
{
    if (!slider.accepts(v))
        return invalidPropertyValue();
    if (slider.value == v)
        return false;
    slider.value = v;
    return true;
}

} // namespace core
