// libFuzzer driver for the package reader: each input is extracted into one scratch folder.
#include "clock.h"
#include "fuzzentries.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

// The extraction's pauses for its log lines take no time here.
class InstantClock : public platform::VirtualClock {
public:
    void wait(int ms, bool) override { advance(ms); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    static InstantClock clock;
    static QTemporaryDir folder;
    platform::setClock(&clock);
    const QString problem =
        fuzzentries::package(QByteArray(reinterpret_cast<const char *>(data), int(size)), folder.path());
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
