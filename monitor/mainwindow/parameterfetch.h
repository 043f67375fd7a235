#pragma once
// The items the start-up parameter fetch waits for, stage by stage: whether a value has come
// and the line the log shows for it.

#include <QString>
#include <optional>

namespace core {
struct SharedState;
}

namespace mainwindow {

constexpr int FirstStageItems = 4;
constexpr int SecondStageItems = 5;

// The log line (with its CR LF) of item (0 to 30) of stage 1 or 2 once its value has come;
// nothing while it has not, or for an item the stage does not have. heightcaption is the
// feeding-height label's caption.
std::optional<QString> fetchitemline(int stage, int item, const core::SharedState &s, const QString &heightcaption);

} // namespace mainwindow
