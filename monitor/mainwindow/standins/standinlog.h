#pragma once
// The calls that reached the stand-ins of windows not built yet ("PIDform.Mainloop", ...), in
// order, for the tests.

#include <QStringList>

namespace mainwindow {

QStringList &standincalls();
inline void recordstandincall(const QString &call) { standincalls() << call; }

} // namespace mainwindow
