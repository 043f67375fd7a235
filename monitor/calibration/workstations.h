#pragma once
// The workstation switches of the factory page: ticking "orvek computer" or "brasko computer" on
// a production computer arranges the monitor's windows in that workstation's layout and leaves
// its marker file in the data folder, which makes the next start treat the PC as in-house;
// unticking (or any tick on another PC) takes the marker away.
//
// Markers grant rights at the next start, and only the user's own regular files count as
// markers. So a marker is created exclusively, never through a link; a file under its name that
// does not count (a link, another user's file, anything not regular) is removed (a link itself,
// never its target) and written anew; deletion never follows a link. A failure is one log line.

#include <QString>
#include <QWidget>
#include <functional>

namespace calibration {

// The calibration window as the switches use it: the window itself (its controls newpumpbutton
// and AVRCheck are found by name) and its settabblad(10).
struct WorkstationWindow {
    QWidget *window = nullptr;
    std::function<void()> settabblad10;
};

// orvekcomputercheck_Click and braskocomputercheck_Click for the box's present tick.
void orvekworkstation(bool ticked, const WorkstationWindow &self);
void braskoworkstation(bool ticked, const WorkstationWindow &self);

// The marker files in the data folder.
QString markerpath(const QString &name);
// True when name is a marker that counts: a regular file (not a link) of the user or of root.
bool markercounts(const QString &name);
// Writes a marker unless one that counts is there; then deletes the other workstation's marker.
void writemarker(const QString &name, const QString &line, const QString &other);
// Deletes a marker (a link itself, never its target) when there is one.
void removemarker(const QString &name);

} // namespace calibration
