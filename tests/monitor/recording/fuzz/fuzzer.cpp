// libFuzzer entry: any bytes as a recording file. An empty corpus folder given first on the
// command line is filled with the seed files.
#include "fuzzentry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The chart font needs an application. It is never destroyed: at libFuzzer's exit Qt's
    // thread storage is gone already (fuzz/lsan.supp names what it keeps).
    new QGuiApplication(*argc, *argv);
    for (int i = 1; i < *argc; ++i) {
        const QString arg = QString::fromLocal8Bit((*argv)[i]);
        if (arg.startsWith(u'-'))
            continue;
        QDir corpus(arg);
        if (corpus.exists() && corpus.isEmpty()) {
            const auto seeds = recordingfuzz::seeds();
            for (int s = 0; s < seeds.size(); ++s) {
                QFile f(corpus.filePath(QStringLiteral("seed%1.frc").arg(s)));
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
    recordingfuzz::run(data, size);
    return 0;
}
