#pragma once
// What others write into the feeding-height window (opvoerform); the window shows it.

#include <QString>

namespace core {

struct OpvoerformState {
    QString opvoerhoogtebox;          // feeding height in cm ("??" when it cannot be computed)
    QString opvoerhoogtelabel3;       // "= + " and the feeding-height pressure in mbar
    QString afvoerlengtebox;          // fill-line length in metres
    QString afvoerlengtelabel3;       // "=" and the maximum pressure in mbar
};

} // namespace core
