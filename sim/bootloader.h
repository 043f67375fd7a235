#pragma once
// The pump's serial bootloader: answers single command bytes (no CR), as the AVR109 boot
// loaders do. For now it knows its identification and the leave command; the programming
// commands join here.

#include <QByteArray>

namespace sim {

class Bootloader {
public:
    // The identification: 24 characters ending in CR.
    static QByteArray identification();

    struct Answer {
        QByteArray reply;     // what goes back on the line (may be empty)
        bool leave = false;   // back to the normal firmware once the reply is out
    };
    // One byte received while the bootloader runs.
    Answer take(char byte);
};

} // namespace sim
