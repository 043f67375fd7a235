#pragma once
// The parameter chain: the decoder's map of the pump's RAM and EEPROM parameters, one entry per
// read command. A prcOther reply whose echo is a read with a hex dump is parsed into replybytes
// and compared, in the chain's order, with each entry's command text (whole, case-sensitive,
// untrimmed); the first entry that equals it decodes the reply and ends the chain. An echo that
// no entry has changes nothing.
//
// The order: the fixed command texts first, then the service tools, whose command is the text
// their window sent last (an empty text matches nothing). Each entry's decoder is a function of
// its own, declared in chainentries.h.

#include "replydecoder.h"

#include <QString>
#include <vector>

namespace replydecoder {

struct ChainEntry {
    // A fixed command text ("rm 214 6"), or nullptr for a tool entry.
    const char *command;
    // A tool entry: the command its window sent last.
    QString (*toolcommand)();
    // What the entry does; nullptr: the reply is recognised and changes nothing.
    void (*decode)(Context &c);
};

// The whole chain in its order of comparison.
const std::vector<ChainEntry> &parameterchain();

// The entry a reply's echo selects, or nullptr.
const ChainEntry *chainentry(const QString &command);

// Whether a reply takes part in the chain: the echo of a read ("rm ", "re ") and, as data, a
// hex dump of whole bytes in the pump's layout.
bool chainreply(const QString &command, const QString &buffer);

} // namespace replydecoder
