#pragma once
// What the main window's sources share: the line end of its logs and boxes, the title of its
// boxes.

#include <QString>

namespace mainwindow {

inline const QString CrLf = QStringLiteral("\r\n");
inline const QString Kaliver = QStringLiteral("Kaliver");

} // namespace mainwindow
