#pragma once
// The password gate's shared values.

#include <QString>

namespace core {

struct PasswordState {
    QString userpassword;             // "" = none
    bool userpassworddamaged = false; // the password file failed: the user functions stay guarded
    qint32 pswformleft = 0;           // twips: where the gate opens its prompt
    qint32 pswformtop = 0;
    qint16 passwordaction = 0;        // the function code being run
    bool passwordaccepted = false;    // result of code 90
    bool passwordformopen = false;    // the password window is loaded
    // A notice other windows put on the password window (its eigenlabel) while it stays open
    // over their work; the core event passwordnotice tells the window.
    QString eigenlabel;
    bool eigenlabelvisible = false;
};

} // namespace core
