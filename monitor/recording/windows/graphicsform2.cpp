#include "graphicsform2.h"

#include "chartbox.h"
#include "filelists.h"

#include "frmpump.h"
#include "neighbours.h"
#include "sharedstate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace recording {

namespace {

// The window uses a pixel scale with the chart box at its top, so a label's top and a chart
// row are the same number. Left of the chart: the temperature, heater and pump-state labels,
// their underscores against the chart's edge; right of it the pressure and flow labels and the
// set-point legends, whose lines end at the box's edge; then the column of controls. The
// readout of a main recording's record stands right of the pressure and flow labels, where the
// legends are hidden while a file is on display.
constexpr int chartLeft = 72;
constexpr int chartRight = chartLeft + ChartImage::graphWidth;
constexpr int legendLeft = chartRight + 1;
constexpr int legendWidth = 215;
constexpr int sideLeft = legendLeft + legendWidth + 6;
constexpr int sideWidth = 150;
constexpr int labelHeight = 14;
constexpr int windowHeight = 474;

template <class W>
W *placed(QWidget *parent, W *w, const char *name, int left, int top, int width, int height)
{
    w->setParent(parent);
    if (name)
        w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

QLabel *scalelabel(QWidget *parent, const QString &name, const QString &caption, bool leftofchart)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignTop | (leftofchart ? Qt::AlignRight : Qt::AlignLeft));
    if (leftofchart)
        l->setGeometry(0, 0, chartLeft, labelHeight);
    else
        l->setGeometry(legendLeft, 0, legendWidth, labelHeight);
    return l;
}

} // namespace

GraphicsForm2::GraphicsForm2(QWidget *parent)
    : mainwindow::GraphicsForm2Base(parent),
      chart((core::shared().GraphicsForm2.chart.clear(), core::shared().GraphicsForm2.chart)),
      graphbox1(new ChartBox(chart, this)),
      displayscroll(new QScrollBar(Qt::Horizontal)),
      curdirlabel(new QLabel(QStringLiteral("---"))),
      recordingpic(new QLabel(QStringLiteral("Live data"))),
      fullscalebutton(new QPushButton(QStringLiteral("display     full scale"))),
      skipalamscheck(new QCheckBox(QStringLiteral("skip  texts"))),
      pauseoption(new QRadioButton(QStringLiteral("Pause"))),
      savetextframe(new QGroupBox),
      savetextveld(new QLineEdit(QStringLiteral("text to save in file"))),
      savetextbutton(new QPushButton(QStringLiteral("save text in file"))),
      datelabel(new QLabel),
      naamfilebox(new QListWidget),
      loadbutton(new QPushButton(QStringLiteral("load selected file"))),
      refreshbutton(new QPushButton(QStringLiteral("load last file")))
{
    buildControls();

    const std::pair<QRadioButton *, void (GraphicsForm2::*)()> options[] = {
        {recordoption, &GraphicsForm2::recordoption_Click}, {pauseoption, &GraphicsForm2::pauseoption_Click},
        {stopoption, &GraphicsForm2::stopoption_Click},     {timer07sec, &GraphicsForm2::timer07sec_Click},
        {timer1sec, &GraphicsForm2::timer1sec_Click},       {timer2sec, &GraphicsForm2::timer2sec_Click},
    };
    // An option's handler runs when it becomes selected, by a click or by code; selecting the
    // selected one runs nothing. The recording state follows "Pause" as it follows the others.
    using Option = core::RecordingState::Option;
    connect(pauseoption, &QRadioButton::toggled, this, [](bool on) {
        if (on)
            core::shared().recording.option = Option::Pause;
    });
    for (const auto &[option, click] : options) {
        connect(option, &QRadioButton::toggled, this, [this, click = click](bool on) {
            if (on)
                (this->*click)();
        });
    }
    core::RecordingState &r = core::shared().recording;
    r.option = stopoption->isChecked() ? Option::Stop : recordoption->isChecked() ? Option::Run : Option::Pause;
    connect(savetextveld, &QLineEdit::textChanged, this, [this] { savetextveld_Change(); });
    connect(savetextbutton, &QPushButton::clicked, this, [this] { savetextbutton_Click(); });
    connectViewer();
}

void GraphicsForm2::connectViewer()
{
    const std::pair<QPushButton *, void (GraphicsForm2::*)()> buttons[] = {
        {naamfileclickbutton, &GraphicsForm2::naamfileclickbutton_Click},
        {mapbutton, &GraphicsForm2::mapbutton_Click},
        {loadbutton, &GraphicsForm2::loadbutton_Click},
        {refreshbutton, &GraphicsForm2::refreshbutton_Click},
        {fullscalebutton, &GraphicsForm2::fullscalebutton_Click},
        {deletebutton, &GraphicsForm2::deletebutton_Click},
        {copytoimportantbutton, &GraphicsForm2::copytoimportantbutton_Click},
        {Clearbutton, &GraphicsForm2::Clearbutton_Click},
        {beginofbutton, &GraphicsForm2::beginofbutton_Click},
        {eofbutton, &GraphicsForm2::eofbutton_Click},
    };
    for (const auto &[button, click] : buttons)
        connect(button, &QPushButton::clicked, this, [this, click = click] { (this->*click)(); });
    // A line chosen, by the user or by the program, is a choice; the list forgetting its
    // chosen line is none.
    connect(naamfilebox, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            naamfilebox_Click();
    });
    connect(maplistbox, &QListWidget::itemClicked, this, [this] { maplistbox_Click(); });
    // The filters act on every change of their value, by a click or by code.
    connect(isM26check, &QCheckBox::toggled, this, [this] { isM26check_Click(); });
    connect(filesM00R00lCheck, &QCheckBox::toggled, this, [this] { filesM00R00lCheck_Click(); });
    connect(displayscroll, &QScrollBar::valueChanged, this, [this] { displayscroll_Change(); });
    graphbox1->installEventFilter(this);
    graphbox1->setMouseTracking(true);
    graphbox1->setFocusPolicy(Qt::ClickFocus);
}

GraphicsForm2::~GraphicsForm2() = default;

void GraphicsForm2::selectoption(core::RecordingState::Option o)
{
    // As a click: the handler runs in full even when it comes from inside another option's
    // handler (the writer's stop after a failed write).
    IsinOptionWissel = false;
    if (o == core::RecordingState::Option::Pause)
        pauseoption->setChecked(true);
    else
        GraphicsForm2Base::selectoption(o);
}

void GraphicsForm2::showinhousebuttons(bool shown)
{
    if (shown)
        deletebutton->show();
    copytoimportantbutton->setVisible(shown);
    mapbutton->setVisible(shown);
}

const DisplayedFile &GraphicsForm2::fileondisplay()
{
    return core::shared().recording.fileondisplay;
}

void GraphicsForm2::buildControls()
{
    setWindowTitle(QStringLiteral(" Brevok LN2 systems  data viewer "));
    setescapecloses(true);
    setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    setFixedSize(sideLeft + sideWidth + 6, windowHeight);

    // The chart box's edge lies just outside the picture, so its pixels keep their places.
    auto *edge = new QFrame(this);
    edge->setFrameShape(QFrame::Box);
    edge->setGeometry(chartLeft - 1, 0, ChartImage::graphWidth + 2, ChartImage::graphHeight + 1);
    placed(this, graphbox1, "graphbox1", chartLeft, 0, ChartImage::graphWidth, ChartImage::graphHeight);
    graphbox1->raise();
    placed(this, displayscroll, "displayscroll", chartLeft, 410, ChartImage::graphWidth, 17);
    displayscroll->setRange(0, 60);
    placed(this, curdirlabel, "curdirlabel", 4, 454, 560, 17);
    // The mark travels over the chart with the newest column.
    placed(this, recordingpic, "recordingpic", chartLeft + 5, 50, 62, 16);
    recordingpic->setFrameShape(QFrame::Box);
    recordingpic->setAutoFillBackground(true);
    recordingpic->setIndent(5);
    recordingpic->hide();

    layoutLabels();

    // The recording options and the sample interval.
    placed(this, recordoption, "recordoption", sideLeft, 4, sideWidth, 20);
    placed(this, pauseoption, "pauseoption", sideLeft, 24, sideWidth, 20);
    placed(this, stopoption, "stopoption", sideLeft, 44, sideWidth, 20);
    recordoption->group()->addButton(pauseoption);
    stopoption->setChecked(true);
    placed(this, sampletimeframe, "sampletimeframe", sideLeft, 68, sideWidth, 92);

    // The current values, each beside its name.
    const std::pair<QLineEdit **, const char *> boxes[] = {
        {&Maintempbox, "main"}, {&Extratempbox, "extra"}, {&mbarbox, "mbar"}, {&heatertextbox, "heater"}};
    int top = 168;
    for (const auto &[box, caption] : boxes) {
        placed(this, new QLabel(QString::fromLatin1(caption)), nullptr, sideLeft, top + 3, 50, 16);
        *box = placed(this, new QLineEdit(QStringLiteral("--")), nullptr, sideLeft + 52, top, sideWidth - 52, 22);
        (*box)->setReadOnly(true);
        top += 24;
    }
    Maintempbox->setObjectName(QStringLiteral("Maintempbox"));
    Extratempbox->setObjectName(QStringLiteral("Extratempbox"));
    mbarbox->setObjectName(QStringLiteral("mbarbox"));
    heatertextbox->setObjectName(QStringLiteral("heatertextbox"));
    placed(this, datelabel, "datelabel", sideLeft, 266, sideWidth, 16);

    placed(this, savetextframe, "savetextframe", sideLeft, 284, sideWidth, 66);
    placed(savetextframe, savetextveld, "savetextveld", 6, 8, sideWidth - 12, 22);
    placed(savetextframe, savetextbutton, "savetextbutton", 6, 36, sideWidth - 12, 24);
    savetextframe->hide();

    placed(this, fullscalebutton, "fullscalebutton", sideLeft, 356, sideWidth, 24);
    placed(this, skipalamscheck, "skipalamscheck", sideLeft, 384, sideWidth, 18);
    fullscalebutton->hide();
    skipalamscheck->hide();

    // The file filters.
    placed(this, filesM00R00lCheck, "filesM00R00lCheck", sideLeft, 410, sideWidth, 18);
    placed(this, isM26check, "isM26check", sideLeft, 430, sideWidth, 18);
    filesM00R00lCheck->setChecked(true);

    buildViewerControls();
}

void GraphicsForm2::buildViewerControls()
{
    const auto button = [this](const char *name, const char *caption, int left, int top, int width, int height) {
        return placed(this, new QPushButton(QString::fromLatin1(caption)), name, left, top, width, height);
    };
    const auto check = [this](const char *name, const char *caption, int left, int width) {
        return placed(this, new QCheckBox(QString::fromLatin1(caption)), name, left, listTop, width, listHeight);
    };

    // The lists, one line high at the bottom left; they grow upward over the chart.
    placed(this, naamfilebox, "naamfilebox", listLeft, listTop, 180, listHeight);
    maplistbox = placed(this, new QListWidget, "maplistbox", listLeft, listTop, 180, listHeight);
    maplistbox->hide();
    naamfileclickbutton = button("naamfileclickbutton", "^", 186, 431, 18, 19);
    mapbutton = button("mapbutton", "map", 206, 431, 34, 19);
    placed(this, loadbutton, "loadbutton", 244, 430, 108, 21);
    placed(this, refreshbutton, "refreshbutton", 356, 430, 86, 21);
    loadonselectoption = check("loadonselectoption", "load on select", 446, 98);
    loadonselectoption->setChecked(true);
    loadendcheck = check("loadendcheck", "load end", 544, 70);
    Clearbutton = button("Clearbutton", "Clear  screen", 616, 430, 78, 21);
    deletebutton = button("deletebutton", "delete this file", 570, 452, 100, 20);
    copytoimportantbutton = button("copytoimportantbutton", "copy to \\important", 674, 452, 112, 20);
    copytoimportantbutton->hide();

    // Paging beside the slider; the pointer's place at the bottom right.
    beginofbutton = button("beginofbutton", "<", chartLeft - 22, 410, 20, 17);
    eofbutton = button("eofbutton", ">", chartRight + 2, 410, 20, 17);
    placed(this, new QLabel(QStringLiteral("X")), nullptr, 800, 454, 10, 17);
    Xlabel = placed(this, new QLabel, "Xlabel", 812, 454, 40, 17);
    placed(this, new QLabel(QStringLiteral("Y")), nullptr, 856, 454, 10, 17);
    Ylabel = placed(this, new QLabel, "Ylabel", 868, 454, 40, 17);
    pleklabel = placed(this, new QLabel, "pleklabel", 912, 454, 40, 17);

    // The main recording's readout, beside the chart (placed by Form_Load).
    datatext = placed(this, new QPlainTextEdit, "datatext", legendLeft, 56, sideLeft - legendLeft - 4, 392);
    datatext->setReadOnly(true);
    datatext->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont small = datatext->font();
    small.setPixelSize(9);
    datatext->setFont(small);
    datatext->hide();

    // The marks of the readout band, inside the chart box.
    sensbusyshape = placed(graphbox1, new QFrame, "sensbusyshape", 0, 172, 8, 25);
    sensbusyshape->setAutoFillBackground(true);
    openshape = placed(graphbox1, new QFrame, "openshape", 0, 262, 9, 0);
    closeshape = placed(graphbox1, new QFrame, "closeshape", 0, 262, 9, 0);
    for (QFrame *bar : {openshape, closeshape})
        bar->setFrameShape(QFrame::Box);
    for (QFrame *shape : {sensbusyshape, openshape, closeshape})
        shape->hide();
}

void GraphicsForm2::placereadout()
{
    // Clear of the pressure and flow labels right of the chart, as wide as the room up to the
    // column of controls.
    int right = legendLeft;
    for (const QLabel *l : {Label3[0], Label3[1], Label3[2], Label6, Label7, Label8, Label9})
        right = std::max(right, l->x() + l->fontMetrics().horizontalAdvance(l->text()));
    const int left = right + 6;
    datatext->setGeometry(left, 56, sideLeft - left - 4, 392);
}

void GraphicsForm2::layoutLabels()
{
    const char *const temperatures[] = {"-196  _", "-150  _", "-100  _", "-50   _", "0 C _", "+50   _"};
    for (int i = 0; i < 6; ++i)
        Label1[i] = scalelabel(this, QStringLiteral("Label1(%1)").arg(i), QString::fromLatin1(temperatures[i]), true);
    const char *const heater[] = {"0%  _", "50%   _", "100% _"};
    for (int i = 0; i < 3; ++i)
        Label16[i] = scalelabel(this, QStringLiteral("Label16(%1)").arg(i), QString::fromLatin1(heater[i]), true);
    const char *const pressures[] = {"_ 0mbar", "_ 50mbar", "_100mbar"};
    for (int i = 0; i < 3; ++i)
        Label3[i] = scalelabel(this, QStringLiteral("Label3(%1)").arg(i), QString::fromLatin1(pressures[i]), false);
    statuslabel = scalelabel(this, QStringLiteral("statuslabel"), QStringLiteral("standby   -- "), true);
    // Its text a little lower in its box, clear of the heater's "0%" just above it.
    statuslabel->setContentsMargins(0, 2, 0, 0);
    statuslabel->resize(statuslabel->width(), labelHeight + 2);

    // Flow allowed, beside its rows 84, 69 and 54.
    Label6 = scalelabel(this, QStringLiteral("Label6"), QStringLiteral("_ 0%"), false);
    Label7 = scalelabel(this, QStringLiteral("Label7"), QStringLiteral("_ 50%"), false);
    Label8 = scalelabel(this, QStringLiteral("Label8"), QStringLiteral("_100%"), false);
    Label9 = scalelabel(this, QStringLiteral("Label9"), QStringLiteral("Flow allowed"), false);
    Label6->move(legendLeft, 74);
    Label7->move(legendLeft, 59);
    Label8->move(legendLeft, 44);
    Label9->move(legendLeft, 26);

    setpointlabel = scalelabel(this, QStringLiteral("setpointlabel"), QStringLiteral("OFF"), false);
    boostsetpointlabel = scalelabel(this, QStringLiteral("boostsetpointlabel"), QStringLiteral("OFF"), false);
    autoflsetpointlabel = scalelabel(this, QStringLiteral("autoflsetpointlabel"), QStringLiteral("OFF"), false);
}

void GraphicsForm2::Form_Load()
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    if (auto *main = mainwindow::frmPump::instance())
        setWindowIcon(main->windowIcon());
    printrecordingpic(r.mainrecordingopen ? QStringLiteral("Recording") : QStringLiteral("Live data"), 50);
    recordingpic->setVisible(r.mainrecordingopen);
    DisplayMode = 0;

    // The filters and the in-house buttons, by the pump and the workstation.
    for (QWidget *w : std::initializer_list<QWidget *>{copytoimportantbutton, mapbutton, isM26check, filesM00R00lCheck})
        w->hide();
    if (!s.link.pumpinitialised) {
        isM26check->show();
        filesM00R00lCheck->show();
    }
    if (const core::CalibrateformState &c = s.calibrateform;
        s.forms.touch(QStringLiteral("calibrateform")) && (c.braskocomputercheck || c.orvekcomputercheck)) {
        for (QWidget *w : std::initializer_list<QWidget *>{deletebutton, isM26check, copytoimportantbutton, mapbutton})
            w->show();
    }
    r.datarootdir = recordingFolder() + QLatin1Char('/');
    r.viewfolder = r.datarootdir;
    curdirlabel->setText(r.viewfolder);
    if (s.frmPump.ISM26) {
        // The PID window's files are this pump's recordings.
        isM26check->show();
        filesM00R00lCheck->show();
        isM26check->setChecked(true);
        filesM00R00lCheck->setChecked(false);
    }
    setWindowTitle((s.pump.mediumtype == 1 ? QStringLiteral(" Brevok LAr systems  data viewer ")
                                           : QStringLiteral(" Brevok LN2 systems  data viewer "))
                   + s.display.versiontext);

    datatext->hide();
    textboxstaat = false;
    fullscalebutton->hide();
    skipalamscheck->hide();
    r.cursorrecord = 0;
    placereadout();
    r.filelistindex = -1;
    maplistbox->hide();
    fillfilelist();
    fillfolderlist();
    maakklein();

    SetRecordOffTimeR00.reset();
    columnstep = 1;
    savetextframe->hide();
    r.viewfileformat = 0;
    r.fileondisplay = {};
    r.lastdetected = {};
    drawchartframe(0);
}

} // namespace recording
