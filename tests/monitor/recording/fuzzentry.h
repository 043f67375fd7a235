#pragma once
// One fuzz entry for recording files, shared by the libFuzzer target and the seeded-mutation
// test: detection, every field and the readout of every record, the record behind a column, and
// painting a normal and a full-scale view.

#include "recordingfile.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

namespace recordingfuzz {

// Runs everything the viewer does with a file on these bytes.
void runOnSource(const recording::RecordSource &source);
void run(const std::uint8_t *data, std::size_t size);

// Small valid files of every layout: the starting points for mutations.
QList<QByteArray> seeds();

} // namespace recordingfuzz
