#include "kv_savescreen.h"

#include "graphicsform2.h"
#include "samplevalues.h"

#include "driverlink.h"
#include "sharedstate.h"

#include "clock.h"

#include <QFileInfo>

namespace recording {

namespace {

// The name "yyyy_mm_dd__hh_nn.frc" or "Noyy_mm_dd__hh_nn.frc" as a date and time.
std::optional<QDateTime> startOfName(RecordingKind kind, const QString &name)
{
    const QDateTime t = kind == RecordingKind::Main
                            ? QDateTime::fromString(name, QStringLiteral("yyyy_MM_dd__HH_mm'.frc'"))
                            : QDateTime::fromString(name, QStringLiteral("'No'yy_MM_dd__HH_mm'.frc'"));
    if (!t.isValid())
        return std::nullopt;
    if (kind == RecordingKind::Pid)
        return QDateTime(t.date().addYears(100), t.time());   // "yy" is read as 19yy
    return t;
}

// A new recording file with its header record, named like wanted (folder and name) or, when
// that name is taken, after the next free minute. An unusable wanted name gives the clock's.
std::unique_ptr<RecordWriter> newRecordingFile(RecordingKind kind, const QString &wanted,
                                               const QByteArray &header)
{
    const QFileInfo info(wanted);
    const QString folder = wanted.isEmpty() ? recordingFolder() : info.absolutePath();
    const QDateTime start = startOfName(kind, info.fileName()).value_or(platform::clock().dateTime());
    QString error;
    const auto &make = core::shared().recording.makewriter;
    return make ? make(folder, kind, start, header, &error)
                : RecordWriter::create(folder, kind, start, header, &error);
}

GraphicsForm2 *viewer()
{
    return core::shared().forms.touchAs<GraphicsForm2>(QStringLiteral("GraphicsForm2"));
}

// The end of a type-4 recording after a failure at step errline. The pump is left as it is.
void stopMainRecording(int errline)
{
    core::RecordingState &r = core::shared().recording;
    recordingbox(QStringLiteral("no pump?, can not save line, errline= ") + QString::number(errline));
    r.mainrecordingopen = false;
    if (r.mainfile) {
        r.mainfile->close();
        r.mainfile.reset();
    }
    // "STOP-save" as a click on it: its handling hides the note box.
    r.select(core::RecordingState::Option::Stop);
}

} // namespace

void recordingbox(const QString &text, bool afterrelink)
{
    if (core::shared().recording.autostartquiet)
        return;
    if (afterrelink)
        core::boxafterrelink(text, QStringLiteral("Kaliver"));
    else
        core::corebox(text, QStringLiteral("Kaliver"));
}

void startrecordfile(bool reportfailure)
{
    core::SharedState &s = core::shared();
    s.PIDform.pidrecording = false;
    s.recording.pidfile.reset();
    const QString name = recordingFileName(RecordingKind::Pid, platform::clock().dateTime());
    s.PIDform.naamfilebox = name;
    s.recording.pidrecordingpath = recordingFolder() + QLatin1Char('/') + name;
    qint16 header = -200;
    if (!writerecordtype3(header) && reportfailure)
        core::corebox(QStringLiteral("error in fileopen"), QStringLiteral("Kaliver"));
}

bool writerecordtype3(qint16 &column)
{
    core::SharedState &s = core::shared();
    if (s.link.nopump)
        return true;
    core::RecordingState &r = s.recording;
    const bool opening = column == -200;
    std::vector<qint32> pixels;
    if (opening) {
        pixels = headerPixels(3);
    } else {
        column = qint16(s.PIDform.PIXsaveplek);
        if (!s.PIDform.pidrecording)
            return true;
        pixels = s.PIDform.Pic1.storedColumn(column, type3Layout().pixelRows);
    }
    const QString note = r.pidrecordnote;
    r.pidrecordnote.clear();
    const Record record = encodeType3(type3values(std::move(pixels), note));

    if (opening) {
        auto file = newRecordingFile(RecordingKind::Pid, r.pidrecordingpath, record.bytes());
        if (!file)
            return false;
        r.pidrecordingpath = file->path();
        s.PIDform.naamfilebox = file->fileName();
        r.pidfile = std::move(file);
        s.PIDform.pidrecording = true;
    } else if (r.pidfile) {
        r.pidfile->append(record.bytes());   // a failed write is passed over
    }
    return true;
}

void writerecordtype4(qint16 &column)
{
    core::RecordingState &r = core::shared().recording;
    const bool opening = column == -200;
    int errline = 100;
    std::vector<qint32> pixels;
    if (opening) {
        pixels = headerPixels(4);
    } else {
        errline = 200;
        if (!r.mainrecordingopen || r.paused())
            return;
        // The viewer draws the chart: without it there is nothing to store.
        if (!viewer()) {
            stopMainRecording(errline);
            return;
        }
        pixels = core::shared().GraphicsForm2.chart.storedColumn(column, type4Layout().pixelRows);
    }
    const QString note = r.mainrecordnote;
    r.mainrecordnote.clear();
    const Type4Encoding encoded = encodeType4(type4values(std::move(pixels), note));
    if (!encoded.ok()) {
        stopMainRecording(encoded.errline);
        return;
    }
    if (opening) {
        errline = 960;
        auto file = newRecordingFile(RecordingKind::Main, r.mainrecordingpath, encoded.record.bytes());
        if (!file) {
            stopMainRecording(errline);
            return;
        }
        r.mainfile = std::move(file);
        r.mainrecordingpath = r.mainfile->path();
        r.mainrecordingopen = true;
    } else {
        errline = 970;
        if (r.mainrecordingopen && !(r.mainfile && r.mainfile->append(encoded.record.bytes())))
            stopMainRecording(errline);
    }
}

} // namespace recording
