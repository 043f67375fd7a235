// libFuzzer driver for the Intel HEX reader.
#include "fuzzentries.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    // Any broken rule aborts the process, which libFuzzer reports as a crash and keeps the input
    // for replay.
    const QString problem = fuzzentries::intelHex(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
