#include "bootloader.h"

namespace sim {

QByteArray Bootloader::identification()
{
    return QByteArrayLiteral("Brevok Bootloader Mode \r");
}

Bootloader::Answer Bootloader::take(char byte)
{
    Answer a;
    switch (byte) {
    case 'i':
        a.reply = identification();
        break;
    case 'L':   // leave: AVR109 confirms with CR
        a.reply = QByteArrayLiteral("\r");
        a.leave = true;
        break;
    case '\r':
    case '\n':
        // Line ends after a command typed on a terminal (or "i" CR from a probe) are not
        // commands; answering them with "?" would leave a stray byte behind every probe.
        break;
    default:
        a.reply = QByteArrayLiteral("?");
        break;
    }
    return a;
}

} // namespace sim
