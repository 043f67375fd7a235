// Moving through a file on display: the cursor lines, the mouse on the chart (readout cursor,
// crosshair, reference point, dragging, the zoom click of the full-scale view), the arrow keys,
// the slider and the "<" and ">" buttons.
#include "graphicsform2.h"

#include "chartbox.h"
#include "viewerpaint.h"

#include "sharedstate.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <cmath>

namespace recording {

namespace {

constexpr QRgb cursorColour = 0xff808080;   // RGB(128, 128, 128)

} // namespace

void GraphicsForm2::drawcursorlines(int x, int y)
{
    // Cursor lines live beside the picture (the recordings store the picture), combined with it
    // by exclusive or where the chart is shown: drawn twice, a line is gone again.
    const qint16 format = core::shared().recording.viewfileformat;
    const bool band = format == 2 || format == 3;
    CursorOverlay &o = graphbox1->overlay;
    o.xorLine(x, 0, x, band ? 170 : 400, cursorColour);
    if (!(band && y >= 164))
        o.xorLine(0, y, lastColumn, y, cursorColour);
    graphbox1->update();
}

void GraphicsForm2::showpointer(int x, int y)
{
    Xlabel->setText(QString::number(x - newx2));
    Ylabel->setText(QString::number(y - newy2));
    pleklabel->setText(QString::number(165 - y));
}

void GraphicsForm2::graphbox1_MouseDown(int Button, int x, int y)
{
    Q_UNUSED(Button);
    // A press on the full-scale view zooms in there, and does nothing else.
    if (columnstep > 1) {
        columnstep = float(x) - fullScaleRequest;
        loadbutton_Click();
        return;
    }
    if (LeinStaat)
        drawcursorlines(leinX, lijnY);
    lijnY = y;
    if (displayisgevuld) {
        if (textboxstaat)
            drawcursorlines(testboxX, 0);
        testboxX = x;
        qint16 column = qint16(testboxX);
        showrecordvalues(column);
        textboxstaat = true;
        drawcursorlines(testboxX, 0);
    }
    if (!LeinStaat) {
        LeinStaat = true;
        leinX = x;
        lijnY = y;
        drawcursorlines(leinX, lijnY);
    }
    newx2 = x;
    newy2 = y;
    showpointer(x, y);
}

void GraphicsForm2::graphbox1_MouseMove(int Button, int x, int y)
{
    if (LeinStaat) {
        drawcursorlines(leinX, lijnY);
        leinX = x;
        lijnY = y;
        drawcursorlines(leinX, lijnY);
    }
    // The right button alone drags the reference point along.
    if (Button == 2) {
        newx2 = x;
        newy2 = y;
    }
    showpointer(x, y);
}

void GraphicsForm2::graphbox1_MouseUp(int Button, int x, int y)
{
    Q_UNUSED(Button);
    Q_UNUSED(y);
    if (LeinStaat) {
        LeinStaat = false;
        drawcursorlines(leinX, lijnY);
    }
    // Released far from the readout column: a painted file follows the pointer. The live
    // chart never moves: its columns are the recording's and a shift of its own.
    if (displayisgevuld && std::abs(x - testboxX) > 100) {
        core::RecordingState &r = core::shared().recording;
        r.viewfirstrecord = qint32(std::nearbyint(double(r.viewfirstrecord) + testboxX - x));
        drawchartframe(0);
        loadenvulscherm();
    }
}

void GraphicsForm2::graphbox1_KeyDown(int KeyCode)
{
    constexpr int left = 37, right = 39;
    if (KeyCode != left && KeyCode != right)
        return;
    drawcursorlines(testboxX, 0);
    testboxX = KeyCode == right ? std::min(testboxX + 1, lastColumn) : std::max(testboxX - 1, 1);
    qint16 column = qint16(testboxX);
    showrecordvalues(column);
    drawcursorlines(testboxX, 0);
}

bool GraphicsForm2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != graphbox1)
        return mainwindow::GraphicsForm2Base::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        const auto *m = static_cast<QMouseEvent *>(event);
        const QPoint p = m->position().toPoint();
        // Left 1, right 2, middle 4: the buttons held (a press and a release name theirs).
        const int button = int(event->type() == QEvent::MouseMove ? m->buttons() : m->button()) & 7;
        if (event->type() == QEvent::MouseButtonPress)
            graphbox1_MouseDown(button, p.x(), p.y());
        else if (event->type() == QEvent::MouseMove)
            graphbox1_MouseMove(button, p.x(), p.y());
        else
            graphbox1_MouseUp(button, p.x(), p.y());
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            graphbox1_KeyDown(key == Qt::Key_Left ? 37 : 39);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void GraphicsForm2::displayscroll_Change()
{
    // The pointer jumps up from the slider on every change (where the window system lets a
    // program move it).
    QCursor::setPos(QCursor::pos() + QPoint(0, -15));
    if (!stopoption->isChecked() || ignorechange)
        return;
    Clearbutton_Click();
    core::shared().recording.viewfirstrecord = displayscroll->value() * 10;
    loadenvulscherm();
    Clearbutton->setFocus();
}

void GraphicsForm2::beginofbutton_Click()
{
    if (!stopoption->isChecked() || ignorechange)
        return;
    Clearbutton_Click();
    core::shared().recording.viewfirstrecord = 0;
    loadenvulscherm();
}

void GraphicsForm2::eofbutton_Click()
{
    if (!stopoption->isChecked() || ignorechange)
        return;
    Clearbutton_Click();
    core::shared().recording.viewfirstrecord = displayscroll->maximum() * 10;
    loadenvulscherm();
}

} // namespace recording
