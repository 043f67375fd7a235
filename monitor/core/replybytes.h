#pragma once
// Reply bytes: the hexadecimal dump of a read reply turned into byte tables, and the values the
// pump keeps in its memory read back from them (8.8, 16.8 and 8.16 fixed point, 16-bit
// integers) with the text forms the windows show.
//
// Byte numbers count the dump's pairs from 0; replybytes element k + 1 holds byte k. Readers
// take byte numbers 0 to 20; another number is an error (subscript out of range).

#include "coreerror.h"

#include <QString>

namespace core {

// Fills replybytes with up to 21 bytes of a dump. "write", "pon" and "pof" change nothing; a
// pair that is not hexadecimal ends the parse with an error (bytes before it keep their new
// values). Elements past the dump keep their old values.
Status parsereplybytes(const QString &buffer);
// Fills readreplybytes with up to 101 bytes of a dump (CR LF after every 16th byte skipped);
// "write" sets readreplybytes(0) to -1. Errors as parsereplybytes.
Status parsereadreply(const QString &buffer);

// Unsigned 8.8 (h < 0) or 16.8 value: byte i + byte f / 256 (+ 256 x byte h).
Expected<float> replyfixed(int f, int i, int h);
// Signed: 8.8 from 128 on minus 256 (h < 0); 16.8 from 32768 on minus 65536.
Expected<float> replyfixedsigned(int f, int i, int h);
// 8.8 with the temperature rule: above 245 minus 256.
Expected<float> replytemperature(int f, int i);
// 8.16: byte i + byte f / 256 + byte g / 65536, above 128 minus 256.
Expected<float> replyfixed3(int f, int i, int g);
// 256 x byte hi + byte lo, from 32768 on minus 65536.
Expected<qint32> replyinteger(int lo, int hi);
// 8.8 values as text with two decimals in the PC's number format.
Expected<QString> replyfixedtext(int f, int i);
Expected<QString> replyfixedsignedtext(int f, int i);

// "hh - mm"; hours of 100 and more keep their last two digits.
QString formatminutes(qint16 minutes);
// "hh - mm:ss".
QString formatseconds(qint16 seconds);
// The eight low bits, bit 7 first, with a "." after the fourth: "1010.0101".
QString bytetobits(qint32 value);

} // namespace core
