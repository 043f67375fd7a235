#pragma once
// The recording windows on the monitor's state: a data folder of its own with its recording
// folder, the data viewer registered, the writers reading a main-window panel of the test's.

#include "graphicsform2.h"
#include "recordingwindows.h"
#include "refusingwriter.h"

#include "corefixture.h"
#include "paneldesign.h"
#include "replydecoder.h"

#include "recordingfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Record k (from 1) of a file of layout l.
inline recording::Record recordOf(const QString &path, const recording::Layout &l, int k)
{
    return recording::Record(l, contents(path).mid((k - 1) * l.length, l.length));
}

class RecordingWindowTest : public coretest::CoreTest {
protected:
    RecordingWindowTest()
    {
        previousroot = qgetenv("BREVOK_ROOT");
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        QDir().mkpath(recording::recordingFolder());
        recording::registerRecordingWindows(state().forms);
        replydecoder::setMainPanel([this] { return &main; });
    }
    ~RecordingWindowTest() override
    {
        replydecoder::setMainPanel({});
        RefusingWriter::refuseAt = 0;
        qputenv("BREVOK_ROOT", previousroot);
    }

    // The installed state (a case may install a fresh one of its own).
    core::SharedState &state() { return core::shared(); }
    recording::GraphicsForm2 *viewer()
    {
        return state().forms.touchAs<recording::GraphicsForm2>(QStringLiteral("GraphicsForm2"));
    }
    QStringList files() const { return QDir(recording::recordingFolder()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir root;
    QByteArray previousroot;
    panel::PanelModel main = panel::designpanel();
};
