#pragma once
// Windows whose values change many times a second (the main window's panel with its activity
// marker and animations, the PID window) paint at most once per frame: the updates their
// widgets ask for between two frames are painted together at the next one. Each paint of a
// window costs a pass over all its widgets and a round to the display server, whatever the
// size of the change; about 35 replies a second and the animations' steps, each painted on
// its own, cost more than all the rest of the monitor's work.
//
// Only the paints Qt schedules itself are held. A paint a caller asks for at once (repaint())
// while one is held is painted at once, with everything else that waits. A held paint goes out
// with the thread's first wake-up after its frame (the next reply, a timer), so that a paint
// seldom wakes the thread on its own; when nothing else comes, it goes out lateMs after the
// frame.

#include <functional>

class QWidget;

namespace platform {

// The shortest time between two paints of a paced window: 20 frames a second, which still
// shows every step of the animations (10 and 8 a second).
inline constexpr int FrameMs = 50;
// The longest a held paint waits past its frame for a wake-up it can share.
inline constexpr int LateMs = 20;

// Paces the paints of window (a top-level widget) for as long as it lives.
void paceframes(QWidget *window, int frameMs = FrameMs, int lateMs = LateMs);

// Runs work (which brings window's widgets up to date) before window's next paint: at once when
// window is not paced, or when its last paint and the last work are a frame old and no paint is
// held; otherwise at the end of the frame, right before the paint goes out (each work given
// meanwhile runs then, in order). The widgets then change at most once a frame, and every paint
// shows the latest state.
void atframe(QWidget *window, std::function<void()> work);
// Runs the work waiting for window's next frame now: what a caller then reads from the widgets is
// what the next paint shows.
void runframework(QWidget *window);

} // namespace platform
