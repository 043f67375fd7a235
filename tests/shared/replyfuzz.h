#pragma once
// One fuzz entry for what the pump sends back, shared by the libFuzzer target and the
// seeded-mutation test: any bytes as the line delivered them, cut into replies at the prompt,
// split into echo and data, checked, routed, and fed to the pump image's decoders.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace replyfuzz {

// Runs the bytes through framing, split, check, routing and decoding. Returns what went wrong
// (empty when nothing did): an accepted read reply whose data does not hold exactly the bytes
// its echo asked for, or a framing that neither took a reply nor left the buffer alone.
QString run(const std::uint8_t *data, std::size_t size);
QString run(const QByteArray &bytes);

// Well-formed replies of every kind the pump gives, alone and several in a row: the starting
// points for mutations.
QList<QByteArray> seeds();

} // namespace replyfuzz
