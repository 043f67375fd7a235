// Test helper: writes a main recording into the folder given, record after record, and prints
// each record's number once its write has returned. The test kills it at a random moment.
#include "recordingfile.h"
#include "recordvalues.h"

#include <QDateTime>

#include <cstdio>

using namespace recording;

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    Type4Values v;
    v.mainTempText = v.extraTempText = v.tmbTempText = v.tempSetpointText = v.vesselText = "20";
    v.pressMbar = 10;
    v.lineLength = v.pressCalLow = 0;
    v.presIntText = "0";
    v.pressureScale = 1;
    v.flowAdjustMbar = 0;
    v.supplyHex = "26A";
    v.pixels = headerPixels(4);
    auto writer = RecordWriter::create(QString::fromLocal8Bit(argv[1]), RecordingKind::Main,
                                       QDateTime({2024, 5, 6}, {7, 8}), encodeType4(v).record.bytes());
    if (!writer)
        return 1;
    v.pixels.assign(401, 0x00f0f0f0);
    for (int n = 1; n <= 20000; ++n) {
        v.waitMinutes = n;
        v.pixels[400] = n;
        if (!writer->append(encodeType4(v).record.bytes()))
            return 1;
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
    return 0;
}
