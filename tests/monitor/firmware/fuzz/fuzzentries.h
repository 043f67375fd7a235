#pragma once
// Fuzz entries for the two readers of outside input: Intel HEX images and firmware packages.
// Each takes arbitrary bytes and returns what went wrong, or an empty text. libFuzzer runs
// them on its own inputs; the seeded-mutation test runs them on mutations of sound files.

#include <QByteArray>
#include <QString>

namespace fuzzentries {

// An image the reader accepts must keep its byte map through the emitter, and a patch of
// one of its data records must leave a file the reader still accepts. Rejections must name
// a line of the file.
QString intelHex(const QByteArray &data);

// Extraction of the bytes as a package into an empty folder: nothing may appear there but
// the six entry names, and none may be larger than the package.
QString package(const QByteArray &data, const QString &emptyFolder);

} // namespace fuzzentries
