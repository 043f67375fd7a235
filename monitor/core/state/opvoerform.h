#pragma once
// What others write into the feeding-height window (opvoerform); the window shows it.

#include <QString>

namespace core {

struct OpvoerformState {
    // Design texts until the pump has told its values.
    QString opvoerhoogtebox = QStringLiteral("...");     // feeding height in cm ("??" when it cannot be computed)
    QString opvoerhoogtelabel3 = QStringLiteral("...."); // "= + " and the feeding-height pressure in mbar
    QString afvoerlengtebox = QStringLiteral("...");     // fill-line length in metres
    QString afvoerlengtelabel3 = QStringLiteral("....");  // "=" and the maximum pressure in mbar
};

} // namespace core
