// The record readout: the values of the record under the cursor, as a text beside the chart
// (main recordings) or printed into the band below the chart (PID recordings and the older
// 1604-byte files).
#include "graphicsform2.h"

#include "chartbox.h"
#include "recordreadout.h"

#include "sharedstate.h"

#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace recording {

namespace {

void showShape(QFrame *shape, const QRect &place)
{
    shape->setGeometry(place);
    shape->show();
}

} // namespace

void GraphicsForm2::showrecordvalues(qint16 &column)
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    if (r.mainrecordingopen || r.viewfileformat < 2 || !stopoption->isChecked())
        return;
    r.cursorcolumn = column;
    // The painter's read handle is closed; the readout reads the file on display by itself,
    // with the layout that file was shown with. Any failure ends the readout silently.
    r.viewfileopen = false;
    const DisplayedFile &file = r.fileondisplay;
    const Layout *layout = file.layout();
    if (!file.isSet() || !layout || file.type < 2)
        return;
    if (file.type == 3)
        savetextframe->show();
    const auto source = FileSource::open(file.path);
    if (!source)
        return;
    const int offset = file.type == 3 && !file.oldType3Layout ? -1 : 0;
    const RecordChoice choice = selectRecord(column, {columnstep, r.viewfirstrecord}, source->size(), file.recordLength, offset);
    if (choice.moved) {
        testboxX = choice.column;
        column = qint16(choice.column);
    }
    if (choice.record < 1)
        return;
    const auto bytes = RecordingReader(*source, file.recordLength).record(choice.record);
    if (!bytes)
        return;
    r.cursorrecord = qint32(choice.record);
    const Record record(*layout, *bytes);

    ReadoutContext cx;
    cx.record = choice.record;
    cx.filestartminutes = file.startMinutes;
    cx.ism26 = s.frmPump.ISM26;
    cx.degreesign = s.display.degreesign;
    cx.lineHeight = ChartImage::lineHeight();

    if (file.type == 4) {
        const Type4Readout t = type4Readout(record, cx);
        datatext->show();
        datatext->raise();
        textboxstaat = true;
        savetextframe->show();
        savetextveld->setText(t.note);
        if (t.graphsetpoint)
            s.GraphicsForm2.graphsetpoint = *t.graphsetpoint;
        if (t.text)
            datatext->setPlainText(*t.text);
        return;
    }

    const BandReadout b = file.type == 2 ? type2Readout(record, column, cx) : type3Readout(record, column, cx);
    savetextframe->show();
    if (b.note)
        savetextveld->setText(*b.note);
    if (b.graphsetpoint)
        s.GraphicsForm2.graphsetpoint = *b.graphsetpoint;
    paintBand(chart, b);
    if (b.sensbusy) {
        sensbusyshape->move(b.sensbusyLeft, sensbusyshape->y());
        QPalette fill = sensbusyshape->palette();
        fill.setColor(QPalette::Window, QColor::fromRgb(*b.sensbusy));
        sensbusyshape->setPalette(fill);
        sensbusyshape->show();
    }
    if (b.openbar && b.closebar) {
        showShape(openshape, *b.openbar);
        showShape(closeshape, *b.closebar);
    } else if (b.openbar) {
        openshape->setGeometry(*b.openbar);
    }
    graphbox1->update();
}

} // namespace recording
