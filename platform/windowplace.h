#pragma once
// Windows placed where the program puts them (fixed places, or beside another window) stay on
// the screen: a place that would put part of a window outside its screen's available area
// (the desktop's panels left out) is moved back inside it, as little as it takes. A window
// larger than that area keeps its top-left corner on it.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace platform {

// The top-left corner of a window's frame that keeps frame inside available.
QPoint keptinside(const QRect &frame, const QRect &available);

// Moves a top-level window back inside the available area of its screen, its frame included
// (before the window manager has framed it, the frame of the last framed window stands in).
void keeponscreen(QWidget *window);

// Puts a shown window above the others and gives it the focus. Without a window manager (a
// bare X server) activating a window does not stack it, so it would stay behind the window that
// opened it.
void bringtofront(QWidget *window);

// For the time a box or a prompt is open over the program's windows: when it closes, the window
// manager gives the focus to a window of its choosing (the main window, rather than the tool
// window the box was raised over). At its end the window that was active gets the focus back,
// unless a window brought to the front meanwhile (bringtofront) is still shown: that one keeps it.
class KeepActiveWindow {
public:
    KeepActiveWindow();
    ~KeepActiveWindow();
    KeepActiveWindow(const KeepActiveWindow &) = delete;
    KeepActiveWindow &operator=(const KeepActiveWindow &) = delete;

private:
    QPointer<QWidget> m_window;
    quint64 m_fronted;
};

// Installs, once for the program, the filter that runs keeponscreen for every top-level window
// as it is shown.
void keepwindowsonscreen();

} // namespace platform
