#include "graphicsform2.h"

#include "chartbox.h"

#include "sharedstate.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace recording {

namespace {

// Chart box and the window's pixel places of the controls (the window uses a pixel scale, so
// a label's top and a chart row are the same number).
constexpr int chartLeft = 48;
constexpr int sideLeft = chartLeft + ChartImage::graphWidth + 8;
constexpr int sideWidth = 150;

template <class W>
W *placed(QWidget *parent, W *w, const char *name, int left, int top, int width, int height)
{
    w->setParent(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

} // namespace

GraphicsForm2::GraphicsForm2(QWidget *parent)
    : mainwindow::GraphicsForm2Base(parent),
      graphbox1(new ChartBox(chart, this)),
      displayscroll(new QScrollBar(Qt::Horizontal)),
      curdirlabel(new QLabel(QStringLiteral("---"))),
      recordingpic(new QLabel(QStringLiteral("Live data"))),
      fullscalebutton(new QPushButton(QStringLiteral("display     full scale"))),
      skipalamscheck(new QCheckBox(QStringLiteral("skip  texts"))),
      pauseoption(new QRadioButton(QStringLiteral("Pause"))),
      savetextframe(new QGroupBox),
      savetextveld(new QLineEdit(QStringLiteral("text to save in file"))),
      savetextbutton(new QPushButton(QStringLiteral("save text in file")))
{
    buildControls();
}

GraphicsForm2::~GraphicsForm2() = default;

void GraphicsForm2::buildControls()
{
    setWindowTitle(QStringLiteral(" Brevok LN2 systems  data viewer "));
    setFixedSize(sideLeft + sideWidth + 6, 474);

    // The chart box's edge lies just outside the picture, so its pixels keep their places.
    auto *edge = new QFrame(this);
    edge->setFrameShape(QFrame::Box);
    edge->setGeometry(chartLeft - 1, 0, ChartImage::graphWidth + 2, ChartImage::graphHeight + 1);
    placed(this, graphbox1, "graphbox1", chartLeft, 0, ChartImage::graphWidth, ChartImage::graphHeight);
    graphbox1->raise();
    placed(this, displayscroll, "displayscroll", chartLeft, 410, ChartImage::graphWidth, 17);
    displayscroll->setRange(0, 60);
    placed(this, curdirlabel, "curdirlabel", 4, 454, sideLeft + sideWidth - 4, 17);
    // The mark travels over the chart with the newest column.
    placed(this, recordingpic, "recordingpic", chartLeft + 5, 50, 70, 16);
    recordingpic->setFrameShape(QFrame::Box);
    recordingpic->setAutoFillBackground(true);
    recordingpic->hide();

    // The recording options.
    placed(this, recordoption, "recordoption", sideLeft, 8, sideWidth, 20);
    placed(this, pauseoption, "pauseoption", sideLeft, 28, sideWidth, 20);
    placed(this, stopoption, "stopoption", sideLeft, 48, sideWidth, 20);
    stopoption->setChecked(true);

    placed(this, savetextframe, "savetextframe", sideLeft, 176, sideWidth, 72);
    placed(savetextframe, savetextveld, "savetextveld", 6, 14, sideWidth - 12, 22);
    placed(savetextframe, savetextbutton, "savetextbutton", 6, 42, sideWidth - 12, 24);
    savetextframe->hide();

    placed(this, fullscalebutton, "fullscalebutton", sideLeft, 330, sideWidth, 26);
    placed(this, skipalamscheck, "skipalamscheck", sideLeft, 360, sideWidth, 20);
    fullscalebutton->hide();
    skipalamscheck->hide();

    // The file filters of the list.
    placed(this, filesM00R00lCheck, "filesM00R00lCheck", sideLeft, 410, sideWidth, 18);
    placed(this, isM26check, "isM26check", sideLeft, 430, sideWidth, 18);
    filesM00R00lCheck->setChecked(true);
}

void GraphicsForm2::Form_Load()
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    recordingpic->setText(r.mainrecordingopen ? QStringLiteral("Recording") : QStringLiteral("Live data"));
    recordingpic->move(recordingpic->x(), 50);
    recordingpic->setVisible(r.mainrecordingopen);
    DisplayMode = 0;
    r.datarootdir = recordingFolder() + QLatin1Char('/');
    r.viewfolder = r.datarootdir;
    curdirlabel->setText(r.viewfolder);
    fullscalebutton->hide();
    skipalamscheck->hide();
    columnstep = 1;
    savetextframe->hide();
    r.viewfileformat = 0;
    displayisgevuld = false;
    chart.clear();
    graphbox1->update();
}

void GraphicsForm2::Mainloop()
{
    // The live chart's sample and the main recording's tick come here.
}

void GraphicsForm2::Timer4_Timer()
{
    // The set-point legends' alternation comes here.
}

} // namespace recording
