#pragma once
// Folders of the run and the workstation flags of the maker's own computers, with the two
// control-event guards and the visibility saved by hideforms.

#include <QString>
#include <array>

namespace core {

struct PathsState {
    QString programfilesdir;          // ends in "/"
    QString programfilesx86dir;       // ends in "/"
    QString startdir;                 // the program folder, fixed at the first initpaths
    QString returndir;                // where the firmware windows change back to
    QString avrdudedir;               // the firmware folder, with its trailing "/"
    bool productioncomputer = false;  // the production folder exists (and is ours)
    bool inhousecomputer = false;     // a workstation marker exists
    bool orvekcomputer = false;       // workstation layout 1
    bool braskocomputer = false;      // workstation layout 2
    bool argoneventsblocked = false;  // the factory window's argon box sends nothing
    bool dosingeventsblocked = false; // the PID window's dosing-speed box sends nothing
    std::array<bool, 12> savedformvisible{};   // indexes 1 to 11 (6 unused)
    QString savedactiveform;                   // the window of those that had the keys
};

} // namespace core
