// A recording file into the viewer: its layout recognised and its records painted.
#include "graphicsform2.h"

#include "chartbox.h"
#include "formatdetection.h"
#include "viewerpaint.h"

#include "driverlink.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace recording {

namespace {

// The viewer's format state as the detection reads and sets it.
ViewerFormat formatState(const QString &caption)
{
    const core::SharedState &s = core::shared();
    const core::RecordingState &r = s.recording;
    return {r.viewfileformat, r.viewreclen, r.oldtype3layout, r.filestartminutes,
            s.GraphicsForm2.graphsetpoint, caption};
}

} // namespace

void GraphicsForm2::bepaalformaat(QString &KijkFile)
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    ViewerFormat f = formatState(curdirlabel->text());
    const QStringList messages = recording::bepaalformaat(KijkFile, r.viewfolder, f);
    r.viewfileformat = qint16(f.viewfileformat);
    r.viewreclen = qint16(f.viewreclen);
    r.oldtype3layout = f.oldtype3layout;
    r.filestartminutes = f.filestartminutes;
    s.GraphicsForm2.graphsetpoint = qint16(f.graphsetpoint);
    curdirlabel->setText(f.curdirCaption);
    r.lastdetected = displayedFile(KijkFile, f);
    // Inside a scheduler tick the boxes wait until the driver's bracket is released.
    for (const QString &m : messages)
        core::corebox(m, QStringLiteral("Kaliver"));
}

void GraphicsForm2::loadenvulscherm()
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    if (!stopoption->isChecked())
        return;
    if (r.mainrecordingopen) {
        if (r.mainfile)
            r.mainfile->close();
        r.mainfile.reset();
        r.mainrecordingopen = false;
    }
    s.GraphicsForm2.graphsetpoint = -190;

    if (r.selectedfilename.isEmpty())
        return;
    FileOnDisplay = r.viewfolder + r.selectedfilename;
    // The file on display carries its own layout, from a detection of this very file; the
    // format state may belong to another file chosen in the list meanwhile.
    if (r.viewfileformat == 0) {
        bepaalformaat(FileOnDisplay);
        r.fileondisplay = r.lastdetected;
    } else if (r.fileondisplay.path != FileOnDisplay) {
        if (r.lastdetected.path != FileOnDisplay)
            bepaalformaat(FileOnDisplay);
        r.fileondisplay = r.lastdetected;
    }
    if (!r.fileondisplay.isSet())
        return;

    recordingpic->hide();
    yerbij = 0;
    r.viewfileopen = true;
    const auto source = FileSource::open(r.fileondisplay.path);
    PaintResult result;
    if (source) {
        PaintState paint{columnstep, r.viewfirstrecord, r.skipnexttext, r.chartnotes};
        const bool refreshes = r.fileondisplay.type == 4;
        result = recording::loadenvulscherm(chart, r.fileondisplay, *source, paint, skipalamscheck->isChecked(),
                                            [this, refreshes](int column) {
                                                if (refreshes && (column == 200 || column == 400))
                                                    graphbox1->repaint();
                                            });
        columnstep = paint.columnstep;
        r.viewfirstrecord = paint.viewfirstrecord;
        r.skipnexttext = paint.skipnexttext;
        r.chartnotes = paint.notes;
    }
    if (result.painted) {
        // The slider follows the window; its change handling sees ignorechange and does nothing.
        ignorechange = true;
        if (displayscroll->maximum() != result.slider.max)
            displayscroll->setMaximum(result.slider.max);
        if (displayscroll->value() != result.slider.value)
            displayscroll->setValue(result.slider.value);
        ignorechange = false;
    }
    r.viewfileopen = false;
    displayisgevuld = true;
    // A file has no set points of now: the legends stay hidden until the live chart is back.
    for (QLabel *legend : {setpointlabel, boostsetpointlabel, autoflsetpointlabel})
        legend->hide();
    fullscalebutton->setVisible(!result.fullScale);
    skipalamscheck->setVisible(!result.fullScale);
    graphbox1->update();
}

} // namespace recording
