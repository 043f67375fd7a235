/*
 * Drives one byte source through everything the viewer does with a recording file. runOnSource
 * detects the format into a ViewerFormat, builds the DisplayedFile from it, and stops unless that
 * yields a layout. It then reads up to 5000 records through a RecordingReader, reading every field
 * and each record's readout, asks which record lies behind a few columns of two view windows, and
 * paints three views that share one PaintState. run first copies the raw fuzzer bytes into a
 * MemorySource, and seeds builds small valid files of five layouts.
 */
#include "fuzzentry.h"

#include "formatdetection.h"
#include "recordreadout.h"
#include "recordvalues.h"
#include "viewerpaint.h"

#include <QtEndian>

namespace recordingfuzz {

using namespace recording;

namespace {

// Reads every field of a record, so that a field outside its record would show.
qint64 touchFields(const Record &r)
{
    qint64 sum = 0;
    // Both the layout's own fields and the shared pidBlockFields are read, then each pixel row and
    // the note, so any offset past the record's bytes gets touched.
    for (const FieldSpec &f : r.layout().fields)
        sum += r.value(f.field);
    for (const FieldSpec &f : pidBlockFields)
        sum += r.value(f.field);
    for (int y = 0; y < r.layout().pixelRows; ++y)
        sum += r.pixel(y);
    return sum + r.note().size();
}

// The readout of a record as the viewer shows it; a few are drawn into the band of a chart.
qint64 readOut(const Record &r, qint64 k, ChartImage &chart, bool draw)
{
    ReadoutContext cx;
    cx.record = k;
    // The context values vary with k so that records differ: k = 1501 gives start minutes 1 and,
    // being odd, ism26 false.
    cx.filestartminutes = qint32(k % 1500);
    cx.ism26 = k % 2 == 0;
    // Type 4 has its own readout and draws nothing; the lengths of its note and optional text are
    // the result.
    if (r.layout().type == 4) {
        const Type4Readout t = type4Readout(r, cx);
        return t.note.size() + (t.text ? t.text->size() : 0);
    }
    // Types 2 and 3 get column k % 601, which lies within 0 to 600. Any other type keeps a default
    // BandReadout, which is still painted when draw is set.
    BandReadout b;
    if (r.layout().type == 2)
        b = type2Readout(r, int(k % 601), cx);
    else if (r.layout().type == 3)
        b = type3Readout(r, int(k % 601), cx);
    if (draw)
        paintBand(chart, b);
    return qint64(b.lines.size());
}

} // namespace

void runOnSource(const RecordSource &source)
{
    ViewerFormat state;
    // The returned message is ignored; what counts is the state that displayedFile reads next.
    bepaalformaat(&source, QStringLiteral("2024_01_01__12_00.frc"), QStringLiteral("/d/"), state);
    const DisplayedFile file = displayedFile(QStringLiteral("/d/2024_01_01__12_00.frc"), state);
    if (!file.isSet() || !file.layout())
        return;
    const RecordingReader reader(source, file.recordLength);
    // Every result is added into the volatile sink so that the reads are not optimised away.
    volatile qint64 sink = 0;
    // The cap keeps a source that claims a huge size, such as a terabyte, from being walked record
    // by record.
    const qint64 records = qMin<qint64>(reader.recordCount(), 5000);
    ChartImage chart;
    for (qint64 k = 1; k <= records; ++k) {
        if (const auto bytes = reader.record(k)) {
            const Record rec(*file.layout(), *bytes);
            // Only the first two records and the last are painted.
            sink = sink + touchFields(rec) + readOut(rec, k, chart, k <= 2 || k == records);
        }
    }
    // The records behind the columns of a normal and a full-scale view, the last one past the data.
    for (const ViewWindow w : {ViewWindow{1, 1}, ViewWindow{float(reader.recordCount()) / 580, 1}}) {
        for (int column : {0, 1, 300, 600})
            sink = sink + selectRecord(column, w, source.size(), file.recordLength, file.recordLength == 868 ? -1 : 0).record;
    }
    PaintState paint;
    loadenvulscherm(chart, file, source, paint, false);
    paint.columnstep = fullScaleRequest;
    loadenvulscherm(chart, file, source, paint, true);
    // 30 - 1000 gives -970.
    paint.columnstep = 30 - 1000;   // a click at column 30 of the full scale
    loadenvulscherm(chart, file, source, paint, false);
}

void run(const std::uint8_t *data, std::size_t size)
{
    const MemorySource source(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    runOnSource(source);
}

QList<QByteArray> seeds()
{
    QList<QByteArray> out;
    // Appends records 2 up to records after the given first one. Record k has pixel row y set to
    // 0x00101010 × (k % 8) + y, and every fifth record, e.g. k = 10, carries the note "note 10".
    const auto withRecords = [](const Layout &l, const QByteArray &first, int records) {
        QByteArray b = first;
        for (int k = 2; k <= records; ++k) {
            Record r(l);
            for (int y = 0; y < l.pixelRows; ++y)
                r.setPixel(y, 0x00101010 * (k % 8) + y);
            r.setNote(k % 5 == 0 ? QStringLiteral("note %1").arg(k) : QString());
            b += r.bytes();
        }
        return b;
    };
    Type4Values v4;
    v4.pixels = headerPixels(4);
    v4.note = QStringLiteral("start");
    v4.graphSetpoint = -185;
    out << withRecords(type4Layout(), encodeType4(v4).record.bytes(), 40);
    Type3Values v3;
    v3.pixels = headerPixels(3);
    v3.tempSetpointText = QStringLiteral("-180");
    const QByteArray header3 = encodeType3(v3).bytes();
    out << withRecords(type3Layout(), header3, 30);
    // The old-layout seed is the type-3 header cut to 860 bytes, with '6' and '0' written as
    // little-endian 32-bit values into elements 34 and 35, at byte offsets 136 and 140.
    QByteArray header860 = header3.left(860);
    qToLittleEndian<qint32>('6', header860.data() + 4 * 34);
    qToLittleEndian<qint32>('0', header860.data() + 4 * 35);
    out << withRecords(type3OldLayout(), header860, 30);
    out << withRecords(type2Layout(), Record(type2Layout()).bytes(), 12);
    QByteArray type1 = withRecords(type1Layout(), Record(type1Layout()).bytes(), 12);
    // Offsets step by 1564 bytes per record, and each of the 12 records gets the value 7 at byte
    // 120.
    for (int k = 0; k < 12; ++k)
        qToLittleEndian<qint32>(7, type1.data() + k * 1564 + 120);
    for (int k = 0; k < 12; ++k)   // no type-2 or type-3 probe fits
        type1[k * 1564 + 1000] = 1;
    out << type1;
    return out;
}

} // namespace recordingfuzz
