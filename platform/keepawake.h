#pragma once
// Keeps the PC from going to sleep or blanking its screen while a program watches a pump: a
// nudge, to be repeated every few minutes, that tells the desktop the user is active
// (org.freedesktop.ScreenSaver on the session bus). Without such a service it does nothing and
// says so once in the log.

namespace platform {

void keepAwake();

} // namespace platform
