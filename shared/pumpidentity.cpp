/*
 * Applies the per-byte field checks of namespump to an eight-byte identity record taken as raw
 * bytes.
 */
#include "pumpidentity.h"

namespace pumpidentity {

namespace {

bool inrange(char byte, int low, int high)
{
    // Going through quint8 makes bytes above 0x7f compare as 128..255 instead of as negative
    // chars.
    const int value = quint8(byte);
    return value >= low && value <= high;
}

bool modelcode(char byte)
{
    return inrange(byte, '0', '9') || inrange(byte, 'A', 'Z') || inrange(byte, 'a', 'z');
}

} // namespace

bool namespump(const QByteArray &identity)
{
    if (identity.size() != Size)
        return false;
    // Month and day are compared as raw byte values, so 0x12 and 0x31 are their upper bounds. Byte
    // 6 is not checked.
    return modelcode(identity[0]) && identity[1] != Erased && inrange(identity[2], 0x01, 0x12)
        && identity[3] != Erased && identity[4] != Erased && inrange(identity[5], 0x01, 0x31)
        && inrange(identity[7], 0x00, 0x0f);
}

} // namespace pumpidentity
