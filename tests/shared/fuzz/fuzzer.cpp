// libFuzzer entry: any bytes as the line delivered them (the first line names the command last
// sent). An empty corpus folder given first on the command line is filled with the seeds. A
// broken rule stops the run with the reply that broke it.
#include "replyfuzz.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i) {
        const QString arg = QString::fromLocal8Bit((*argv)[i]);
        if (arg.startsWith(u'-'))
            continue;
        QDir corpus(arg);
        if (corpus.exists() && corpus.isEmpty()) {
            const auto seeds = replyfuzz::seeds();
            for (int s = 0; s < seeds.size(); ++s) {
                QFile f(corpus.filePath(QStringLiteral("seed%1").arg(s)));
                if (f.open(QIODevice::WriteOnly))
                    f.write(seeds[s]);
            }
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString problem = replyfuzz::run(data, size);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "pumpreply_fuzzer: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
