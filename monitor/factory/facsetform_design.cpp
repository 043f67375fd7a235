// The factory window's controls with their design captions and places (pixels inside their
// frame; 15 twips a pixel).
#include "facsetform.h"

#include "factorylogic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>

namespace factory {

namespace {

// Creates a widget of type W under the given parent, with its object name taken from a Latin-1
// string and its geometry in the parent's pixel coordinates. The parent owns the widget through
// Qt's parent-child tree, so the raw pointer it returns is never deleted by hand.
template <class W>
W *make(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *c = new W(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, h);
    return c;
}

// This overload also sets the initial text, so W must have a setText. That holds for every type it
// is used with here: QLabel, QLineEdit, QPushButton, QCheckBox and QRadioButton.
template <class W>
W *make(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &text)
{
    W *c = make<W>(parent, name, x, y, w, h);
    c->setText(text);
    return c;
}

// Makes an unnamed label for static captions that are not kept as members, 16 pixels high by
// default. The label is returned so that a caller can still style it, as the column captions, the
// RAM note and pumpmodelabel2 do.
QLabel *caption(QWidget *parent, int x, int y, int w, const QString &text, int h = 16)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// A read-only figure: a sunken label.
QLabel *figure(QWidget *parent, const char *name, int x, int y, int w, const QString &text = {})
{
    QLabel *l = make<QLabel>(parent, name, x, y, w, 19, text);
    // Figures are 19 pixels high, two less than the 21 of box(). Callers therefore place a figure
    // one pixel below the box beside it to centre it on that row, e.g. flwantbox at y 190 and
    // flwantlabel at y 191.
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAutoFillBackground(true);
    return l;
}

// An editable number or text field, always 21 pixels high.
QLineEdit *box(QWidget *parent, const char *name, int x, int y, int w, const QString &text = {})
{
    return make<QLineEdit>(parent, name, x, y, w, 21, text);
}

// Only the size is set; this file never moves the page frames, so each one keeps the position it
// gets at construction inside the window.
QGroupBox *frame(QWidget *parent, const char *name, int w, int h, const QString &title)
{
    auto *f = new QGroupBox(title, parent);
    f->setObjectName(QString::fromLatin1(name));
    f->resize(w, h);
    return f;
}

} // namespace

// A plain QObject, not a widget: it only holds a line's X1, Y1, X2, Y2 and Visible flag, which
// ChartPicture::paintEvent draws. Its parent owns it, and the name lets it be found with
// findChild.
LineControl::LineControl(QObject *parent, const QString &name) : QObject(parent)
{
    setObjectName(name);
}

// Gives the chart a fixed size and creates Segments line objects for each of its eight traces,
// plus one fixed reference line and two cursor lines. Every one of them is a child of the chart.
ChartPicture::ChartPicture(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Pic1"));
    setFixedSize(Width, Height);
    // Names each segment after its trace and index, e.g. "pressline(0)" up to
    // "pressline(Segments-1)". This fills every slot of the trace, so the scrolling loop in
    // Timer8_Timer can dereference any t[i].
    const auto trace = [this](Trace &t, const char *name) {
        for (int i = 0; i < Segments; ++i)
            t[std::size_t(i)] = new LineControl(this, QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i));
    };
    trace(flwantlijn, "flwantlijn");
    trace(PIDcopylijn, "PIDcopylijn");
    trace(pressline, "pressline");
    trace(zeroflowline, "zeroflowline");
    trace(Lein, "Lein");
    trace(heaterline, "heaterline");
    trace(TMBline, "TMBline");
    trace(PIDerbijlijn, "PIDerbijlijn");
    Line1 = new LineControl(this, QStringLiteral("Line1"));
    Line1->X1 = 0;
    Line1->X2 = Width;
    // The horizontal reference line spans the full width at height ChartPidLine and is never moved
    // in this file.
    Line1->Y1 = Line1->Y2 = ChartPidLine;
    cursorline = new LineControl(this, QStringLiteral("cursorline"));
    cursorline2 = new LineControl(this, QStringLiteral("cursorline2"));
    for (LineControl *c : {cursorline, cursorline2}) {
        c->X1 = 0;
        c->X2 = Width;
        // A height of -1 lies above row 0, so the cursors are drawn outside the widget and stay
        // unseen until Pic1_MouseDown or Form_KeyDown sets their height.
        c->Y1 = c->Y2 = -1;
    }
}

// Repaints the whole chart from the line objects: first black, then the reference line, then the
// cursors, then the traces. Whatever is painted later covers what came before where lines cross.
// Lines whose Visible flag is false are skipped, which is how Timer8_Timer hides the cursors
// during a step.
void ChartPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const auto line = [&p](const LineControl *l) {
        if (l->Visible)
            p.drawLine(l->X1, l->Y1, l->X2, l->Y2);
    };
    p.setPen(Qt::white);
    line(Line1);
    p.setPen(QColor(128, 128, 128));
    line(cursorline);
    line(cursorline2);
    struct Drawn {
        const Trace *trace;
        QColor colour;
    };
    // The order of this list sets the stacking of the traces; PIDerbijlijn, in white, is painted
    // last and so lies on top of the others.
    for (const Drawn &d : {Drawn{&flwantlijn, QColor(255, 255, 0)}, Drawn{&PIDcopylijn, QColor(255, 160, 0)},
                           Drawn{&pressline, QColor(0, 255, 0)}, Drawn{&zeroflowline, QColor(0, 200, 255)},
                           Drawn{&Lein, QColor(255, 80, 80)}, Drawn{&heaterline, QColor(255, 0, 255)},
                           Drawn{&TMBline, QColor(160, 160, 255)}, Drawn{&PIDerbijlijn, QColor(255, 255, 255)}}) {
        p.setPen(d.colour);
        for (const LineControl *l : *d.trace)
            line(l);
    }
}

void ChartPicture::mousePressEvent(QMouseEvent *event)
{
    // The event position is floating point; toPoint rounds it to whole pixels. The signal's
    // arguments (button, x, y) match the signature of facsetform::Pic1_MouseDown.
    const QPoint at = event->position().toPoint();
    emit mouseDown(event->button(), at.x(), at.y());
}

// The tab bar is a child of the strip, with its tabs on the left (west) side. It does not stretch
// the tabs to fill the strip. The four tabs are added in page order.
TabStrip::TabStrip(QWidget *parent) : QWidget(parent), tabs(new QTabBar(this))
{
    setObjectName(QStringLiteral("TabStrip1"));
    tabs->setObjectName(QStringLiteral("TabStrip1tabs"));
    tabs->setShape(QTabBar::RoundedWest);
    tabs->setExpanding(false);
    for (const char *t : {"M26", "setpoints", "pumptype", "nozzlcalibration"})
        tabs->addTab(QString::fromLatin1(t));
}

int TabStrip::selectedIndex() const
{
    // Pages are numbered from 1: the first tab, index 0, gives 1.
    return tabs->currentIndex() + 1;
}

void TabStrip::select(int index)
{
    // The inverse of selectedIndex: select(1) makes the first tab current.
    tabs->setCurrentIndex(index - 1);
}

void TabStrip::resizeEvent(QResizeEvent *)
{
    // Keeps the tab bar at its preferred width and at the strip's full height whenever the strip
    // is resized.
    tabs->setGeometry(0, 0, tabs->sizeHint().width(), height());
}

void TabStrip::paintEvent(QPaintEvent *)
{
    // The body the pages lie on.
    QPainter p(this);
    // Starting one pixel inside the tab bar's right edge makes the body's border touch the tabs.
    // With a one-pixel pen, drawRect covers width+1 pixels, hence the -1s. For example, a strip
    // 800 wide with a 100-pixel tab bar gets a rectangle from x 99 to x 799.
    const int left = tabs->sizeHint().width() - 1;
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(left, 0, width() - left - 1, height() - 1);
}

// Creates the tab strip and the two clock timers, builds the four pages, wires the handlers, and
// then hides every page frame.
facsetform::facsetform(QWidget *parent)
    : FacsetformBase(parent),
      TabStrip1(new TabStrip(this)),
      ztimer1(new platform::ClockTimer(this)),
      m_pingdeadline(new platform::ClockTimer(this))
{
    setWindowTitle(QStringLiteral("Factory settings"));
    // A fixed-size top-level window with only a title and a close button: there are no minimise or
    // maximise buttons.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    TabStrip1->move(4, 8);
    ztimer1->setObjectName(QStringLiteral("ztimer1"));
    // Two seconds between ticks; nothing in this file starts the timer.
    ztimer1->setInterval(2000);
    // The pages are built before connecthandlers runs, so the member widgets it works with already
    // exist.
    buildpage1();
    buildpage2();
    buildpage3();
    buildpage4();
    connecthandlers();
    // The casts give the initializer list one common element type.
    for (QWidget *f : {static_cast<QWidget *>(frameM26), static_cast<QWidget *>(levelsetframe),
                       static_cast<QWidget *>(tempsetpointframe), static_cast<QWidget *>(vesselframe),
                       static_cast<QWidget *>(pumptypeframe), static_cast<QWidget *>(timeframe)}) {
        f->hide();
        // Raising each frame puts it above the earlier-created TabStrip1 in the sibling stacking
        // order, so a page drawn over the tab strip's body is not hidden behind it.
        f->raise();
    }
}

// Child widgets, timers and line objects are deleted by Qt through their parents.
facsetform::~facsetform() = default;

// Page 1 is one 800 x 548 frame with a left column of tools, a RAM/EEPROM group, a middle column
// of buttons, and the chart column on the right.
void facsetform::buildpage1()
{
    frameM26 = frame(this, "frameM26", 800, 548, QString());
    QGroupBox *f = frameM26;

    // Left column: small tools.
    forcesinglecheck = make<QCheckBox>(f, "forcesinglecheck", 8, 14, 110, 20, QStringLiteral("force single"));
    errformviewbutton = make<QPushButton>(f, "errformviewbutton", 120, 12, 90, 24, QStringLiteral("view errors"));
    caption(f, 8, 42, 140, QStringLiteral("multihead 3,4,5,6,7,8"));
    multiheadbox = box(f, "multiheadbox", 150, 40, 50);
    caption(f, 8, 64, 140, QStringLiteral("flush minutes"));
    flushminutbox = box(f, "flushminutbox", 150, 62, 50);
    caption(f, 8, 86, 140, QStringLiteral("zeroflow at start"));
    ZflowStartlabel = figure(f, "ZflowStartlabel", 150, 85, 50);
    // The zero-flow box starts with 24, so a write without typing sends that figure.
    zeroflwritebox = box(f, "zeroflwritebox", 8, 108, 50, QStringLiteral("24"));
    zeroflwritebutton = make<QPushButton>(f, "zeroflwritebutton", 62, 106, 100, 24, QStringLiteral("write zerofl"));
    blockhoogverzetCheck = make<QCheckBox>(f, "blockhoogverzetCheck", 8, 132, 140, 20, QStringLiteral("block autoheight"));
    Doautoheightbutton = make<QPushButton>(f, "Doautoheightbutton", 8, 152, 100, 24, QStringLiteral("do autoheight"));
    clearhoogverzetbutton = make<QPushButton>(f, "clearhoogverzetbutton", 112, 152, 100, 24, QStringLiteral("clear hoogverzet"));

    // Dewar and nozzle calibration at its places (twips): columns 3000, 3480, 3960; rows 2760,
    // 3000, 3240; boxes 375 x 285.
    const auto twips = [](int t) { return t / 15; };
    // Column captions above the grid, broken into short lines.
    const char *columns[] = {"3 cm\nempty", "14 cm\nlevel", "calibra.\nfull\ndewar"};
    for (int c = 0; c < 3; ++c) {
        // Each caption starts 6 pixels left of its column and is 38 wide, so it is centred over a
        // 25-wide box. For column 0 that gives x 194 to 232 over a box at 200 to 225. Its height
        // of 37 holds three lines at 7 pt and ends at y 183, just above the first row at 184.
        QLabel *l = caption(f, twips(3000 + 480 * c) - 6, 146, 38, QString::fromLatin1(columns[c]), 37);
        l->setStyleSheet(QStringLiteral("font-size: 7pt"));
        l->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }
    // Each cell names its member through a pointer-to-member, so one loop can both build the nine
    // boxes and store them in their fields.
    struct Cell {
        const char *name;
        QLineEdit *facsetform::*member;
        int column, row;
    };
    const Cell cells[] = {
        {"dewaremptyboxR", &facsetform::dewaremptyboxR, 0, 0}, {"dewarmidboxR", &facsetform::dewarmidboxR, 1, 0},
        {"dewarfullboxR", &facsetform::dewarfullboxR, 2, 0},   {"dewaremptyboxS", &facsetform::dewaremptyboxS, 0, 1},
        {"dewarmidboxS", &facsetform::dewarmidboxS, 1, 1},     {"dewarfullboxS", &facsetform::dewarfullboxS, 2, 1},
        {"NozzEmptybox", &facsetform::NozzEmptybox, 0, 2},     {"Nozzmidbox", &facsetform::Nozzmidbox, 1, 2},
        {"NozzFullbox", &facsetform::NozzFullbox, 2, 2},
    };
    for (const Cell &c : cells) {
        // For example, column 1, row 2 lands at x twips(3960) = 264 and y twips(3240) = 216, with
        // a size of 25 x 19. Every box starts as "---".
        QLineEdit *e = make<QLineEdit>(f, c.name, twips(3000 + 480 * c.column), twips(2760 + 240 * c.row), twips(375), twips(285), QStringLiteral("---"));
        e->setStyleSheet(QStringLiteral("font-size: 7pt; padding: 0px"));
        this->*c.member = e;
    }
    const char *rows[] = {"auto", "single", "nozzle"};
    // The row captions sit at y 186, 202 and 218, two pixels below the grid rows at 184, 200 and
    // 216.
    for (int r = 0; r < 3; ++r)
        caption(f, 158, twips(2760 + 240 * r) + 2, 40, QString::fromLatin1(rows[r]));
    caption(f, 296, 168, 30, QStringLiteral("now"));
    autocalnow = figure(f, "autocalnow", 296, twips(2760), 30);
    singlcalnow = figure(f, "singlcalnow", 296, twips(3000), 30);
    nozzfactornow = figure(f, "nozzfactornow", 296, twips(3240), 30);
    // Brings the three "now" figures to the grid's 30 x 19 cell size at x 296, beside the third
    // column.
    for (QLabel *l : {autocalnow, singlcalnow, nozzfactornow})
        l->resize(30, twips(285));
    singlcorrbox = figure(f, "singlcorrbox", 330, twips(3000), 44);
    singlcorrbox->resize(44, twips(285));
    caption(f, 378, twips(3000) + 2, 30, QStringLiteral("corr"));
    nozzCalbox = make<QLineEdit>(f, "nozzCalbox", 330, twips(3240), 44, twips(285), QStringLiteral("--"));
    caption(f, 378, twips(3240) + 2, 40, QStringLiteral("ms/gr"));
    // twips(3360) = 224 puts the height correction row just below the grid's last row at 216.
    caption(f, 8, twips(3360) + 2, 108, QStringLiteral("feedingheihtCorr"));
    feedingheihtCorrbox = make<QLineEdit>(f, "feedingheihtCorrbox", 116, twips(3360), 40, twips(285), QStringLiteral("---"));
    // The write and read buttons sit at x 208 and 256, in the grid's first and third columns, on
    // row twips(3960) = 264.
    writeemptycalbutton = make<QPushButton>(f, "writeemptycalbutton", twips(3120), twips(3960), 44, 22, QStringLiteral("write"));
    reademptycalbutton = make<QPushButton>(f, "reademptycalbutton", twips(3840), twips(3960), 44, 22, QStringLiteral("read"));

    // Injector timing and figures of the PID window.
    struct Fig {
        const char *caption;
        const char *name;
        QLabel *facsetform::*member;
    };
    const Fig figs[] = {
        {"ON sec", "onseclabel", &facsetform::onseclabel},
        {"ON minutes", "OnMinlabel", &facsetform::OnMinlabel},
        {"OFF minutes", "offminlabel", &facsetform::offminlabel},
        {"OffSeconds", "Offseclabel", &facsetform::Offseclabel},
        {"difference", "bverschillabel2", &facsetform::bverschillabel2},
        {"flow wanted", "flwanttotallabel", &facsetform::flwanttotallabel},
        {"boost min", "boostminseclabel", &facsetform::boostminseclabel},
        {"pipe warm", "pipewarmlabel", &facsetform::pipewarmlabel},
        {"raw volume", "rawvolumelabel", &facsetform::rawvolumelabel},
        {"volume after stop", "VolumeNaStoplabel", &facsetform::VolumeNaStoplabel},
    };
    // Ten figures 20 pixels apart fill y 300 to 480, so y is 500 after the loop. The editable box
    // goes there, and the graph2 check box at 524 ends 4 pixels above the frame's 548 bottom.
    int y = 300;
    for (const Fig &g : figs) {
        caption(f, 8, y + 2, 120, QString::fromLatin1(g.caption));
        this->*g.member = figure(f, g.name, 140, y, 70);
        y += 20;
    }
    caption(f, 8, y + 2, 130, QStringLiteral("volume after stop x2"));
    volumenastopbox = box(f, "volumenastopbox", 140, y, 70);
    y += 24;
    graph2check = make<QCheckBox>(f, "graph2check", 8, y, 200, 20, QStringLiteral("start graph2"));

    // Middle column, top: free RAM/EEPROM access.
    auto *access = new QGroupBox(QStringLiteral("RAM / EEPROM"), f);
    // The group box sits at (222, 4) and is 300 x 140; its children's coordinates are relative to
    // it.
    access->setObjectName(QStringLiteral("ramromframe"));
    access->setGeometry(222, 4, 300, 140);
    caption(access, 8, 18, 220, QStringLiteral("address    Hexdata   Decdata"));
    // The starting figures agree with each other: hex 0f in databox is the 15 shown in
    // Decdatalabel.
    adressbox = box(access, "adressbox", 8, 36, 56, QStringLiteral("1df"));
    databox = box(access, "databox", 70, 36, 50, QStringLiteral("0f"));
    Decdatalabel = figure(access, "Decdatalabel", 126, 37, 50, QStringLiteral("15"));
    ramoption = make<QRadioButton>(access, "ramoption", 184, 25, 60, 18, QStringLiteral("Ram"));
    eepromoption = make<QRadioButton>(access, "eepromoption", 184, 43, 80, 18, QStringLiteral("EEprom"));
    // Radio buttons with the same parent exclude one another, so RAM is the only choice selected
    // at start.
    ramoption->setChecked(true);
    ramromreadbutton = make<QPushButton>(access, "ramromreadbutton", 8, 62, 60, 24, QStringLiteral("read"));
    ramromwritebutton = make<QPushButton>(access, "ramromwritebutton", 72, 62, 60, 24, QStringLiteral("write"));
    // The 32-pixel height gives the wrapped note two lines beside the read and write buttons.
    caption(access, 140, 61, 156, QStringLiteral("only use low case characters"), 32)->setWordWrap(true);
    // The warnings below the two lines beside the buttons.
    QLabel *w1 = caption(access, 8, 92, 286, QStringLiteral("ONLY USE WITH FACTORY INSTRUCTYIONS"));
    // At 30 pixels high, the second warning wraps onto two lines below the first at y 92, ending
    // at 138, inside the group's 140.
    QLabel *w2 = caption(access, 8, 108, 286, QStringLiteral("WRITING A WRONG VALUE MAY DESTROY THE PUMP"), 30);
    w2->setWordWrap(true);
    w2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel *w : {w1, w2})
        w->setStyleSheet(QStringLiteral("color: rgb(200,0,0); font-weight: bold"));

    // Middle column, below: ping, per-second read, test buttons, pressure calibration.
    pingbutton = make<QPushButton>(f, "pingbutton", 222, 304, 60, 24, QStringLiteral("Ping"));
    pingbox = box(f, "pingbox", 286, 305, 60);
    perseccheck = make<QCheckBox>(f, "perseccheck", 356, 306, 70, 20, QStringLiteral("per sec"));
    adres35dbox = box(f, "adres35dbox", 428, 305, 60, QStringLiteral("2be 3"));
    dat35dbox = box(f, "dat35dbox", 222, 332, 150);
    dat35dlabel = figure(f, "dat35dlabel", 378, 333, 110);

    struct Btn {
        const char *name;
        const char *text;
        QPushButton *facsetform::*member;
        int x, y, w;
    };
    const Btn buttons[] = {
        {"ONbutton", "PONn", &facsetform::ONbutton, 222, 362, 56},
        {"OFFbutton", "POFf", &facsetform::OFFbutton, 282, 362, 56},
        {"maxoffbutton", "max", &facsetform::maxoffbutton, 342, 362, 56},
        {"Onminclrbutton", "clr", &facsetform::Onminclrbutton, 402, 362, 56},
        {"PIDreadibutton", "force PIDready", &facsetform::PIDreadibutton, 222, 390, 116},
        {"presarrresetbutton", "reset pressarr", &facsetform::presarrresetbutton, 342, 390, 116},
        {"readfrozenbutton", "read frozentestsec", &facsetform::readfrozenbutton, 222, 418, 136},
        {"presscalbutton", "write pressurecalibration", &facsetform::presscalbutton, 222, 446, 176},
        {"PIDscreenbutton", "view PIDscreen", &facsetform::PIDscreenbutton, 222, 480, 116},
        {"viewupdatefilesbutton", "view upgrade files", &facsetform::viewupdatefilesbutton, 342, 480, 136},
        {"debugbutton", "driver debugmode", &facsetform::debugbutton, 222, 510, 136},
    };
    // Every button is 24 high; the rows at 362, 390, 418, 446, 480 and 510 follow the table.
    for (const Btn &b : buttons)
        this->*b.member = make<QPushButton>(f, b.name, b.x, b.y, b.w, 24, QString::fromLatin1(b.text));
    // Sits just right of readfrozenbutton, which ends at 222 + 136 = 358.
    frozenseclabel = figure(f, "frozenseclabel", 362, 420, 136, QStringLiteral("frozensec"));
    // Starts at 30, right of presscalbutton, which ends at 398.
    presscalbox = box(f, "presscalbox", 402, 447, 50, QStringLiteral("30"));
    loaddriverdebugcheck = make<QCheckBox>(f, "loaddriverdebugcheck", 362, 512, 120, 20, QStringLiteral("load on start"));

    // Right column: the strip chart and the ticks' timing.
    const int cx = 530;
    Pic1 = new ChartPicture(f);
    Pic1->move(cx, 14);
    timer8ONcheck = make<QCheckBox>(f, "timer8ONcheck", cx + 148, 14, 60, 20, QStringLiteral("ON"));
    // The status figures are stacked 22 pixels apart from y 36 to 146. Timer8_Timer writes
    // timer8label, eventtimelabel, heaterlabel, pressfraclabel and part3label on each step;
    // keyPressEvent writes keylabel.
    timer8label = figure(f, "timer8label", cx + 148, 36, 84);
    eventtimelabel = figure(f, "eventtimelabel", cx + 148, 58, 84);
    keylabel = figure(f, "keylabel", cx + 148, 80, 84);
    heaterlabel = figure(f, "heaterlabel", cx + 148, 102, 84);
    pressfraclabel = figure(f, "pressfraclabel", cx + 148, 124, 84);
    part3label = figure(f, "part3label", cx + 148, 146, 84);

    caption(f, cx, 192, 60, QStringLiteral("flow"));
    // Timer8_Timer reads the three boxes through chartboxnumber, writes the heights it computes
    // from them into the figures beside them, and also writes into flwantbox, pressbox and rawbox
    // each step.
    flwantbox = box(f, "flwantbox", cx + 44, 190, 50);
    flwantlabel = figure(f, "flwantlabel", cx + 100, 191, 50);
    caption(f, cx, 216, 60, QStringLiteral("press"));
    pressbox = box(f, "pressbox", cx + 44, 214, 50);
    presslabel = figure(f, "presslabel", cx + 100, 215, 50);
    caption(f, cx, 240, 60, QStringLiteral("raw"));
    rawbox = box(f, "rawbox", cx + 44, 238, 50);
    rawpresslabel = figure(f, "rawpresslabel", cx + 100, 239, 50);

    caption(f, cx, 268, 60, QStringLiteral("speed"));
    timer8slider = make<QSlider>(f, "timer8slider", cx + 60, 266, 160, 20);
    timer8slider->setOrientation(Qt::Horizontal);
    // Timer8_Timer passes this 0 to 9 value, which starts at 5, to chartinterval for the period of
    // later steps.
    timer8slider->setRange(0, 9);
    timer8slider->setValue(5);
    caption(f, cx, 292, 60, QStringLiteral("base"));
    Slider1 = make<QSlider>(f, "Slider1", cx + 60, 290, 160, 20);
    Slider1->setOrientation(Qt::Horizontal);
    // Slider1, 0 to 200 and starting at 60, is the base passed to all four height functions;
    // Slider3, 0 to 20 and starting at 0, is passed only to flowheight and rawheight.
    Slider1->setRange(0, 200);
    Slider1->setValue(60);
    caption(f, cx, 316, 60, QStringLiteral("apart"));
    Slider3 = make<QSlider>(f, "Slider3", cx + 60, 314, 160, 20);
    Slider3->setOrientation(Qt::Horizontal);
    Slider3->setRange(0, 20);
    Slider3->setValue(0);

    struct Timing {
        const char *caption;
        const char *name;
        const char *name2;
        QLabel *facsetform::*first;
        QLabel *facsetform::*second;
    };
    const Timing timings[] = {
        {"main tick", "seceventlabel", "maxeventlabel", &facsetform::seceventlabel, &facsetform::maxeventlabel},
        {"record tick", "seceventlabel9", "maxeventlabel9", &facsetform::seceventlabel9, &facsetform::maxeventlabel9},
        {"factory tick", "seceventlabelA", "maxeventlabelA", &facsetform::seceventlabelA, &facsetform::maxeventlabelA},
        {"tick ms, dev", "echtetijdlabel", "verschillabel", &facsetform::echtetijdlabel, &facsetform::verschillabel},
    };
    // Four timing rows 22 apart run from 346 to 412, so y is 434 for the zero button and the loop
    // time row, then 460 for the refresh row.
    y = 346;
    for (const Timing &t : timings) {
        caption(f, cx, y + 2, 80, QString::fromLatin1(t.caption));
        this->*t.first = figure(f, t.name, cx + 84, y, 64);
        this->*t.second = figure(f, t.name2, cx + 152, y, 64);
        y += 22;
    }
    zerobutton = make<QPushButton>(f, "zerobutton", cx + 152, y, 64, 22, QStringLiteral("zero"));
    caption(f, cx, y + 3, 80, QStringLiteral("loop time"));
    tijdtestlabel = figure(f, "tijdtestlabel", cx + 84, y + 1, 64);
    y += 26;
    caption(f, cx, y + 2, 80, QStringLiteral("refresh"));
    // Two lines: the item held with its counter, then the round robin's item.
    updatedelaylabel2 = figure(f, "updatedelaylabel2", cx + 84, y, 132);
    // Two font lines plus 6 pixels of frame. Moving y by the label's real height plus 3 keeps the
    // port inits row and pumpmode line clear of it at any font size.
    updatedelaylabel2->setFixedHeight(2 * updatedelaylabel2->fontMetrics().height() + 6);
    updatedelaylabel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    y += updatedelaylabel2->height() + 3;
    caption(f, cx, y + 2, 80, QStringLiteral("port inits"));
    comherinitsbox = box(f, "comherinitsbox", cx + 84, y, 64);
    pumpmodelabel2 = caption(f, cx, y + 25, 200, QStringLiteral("pumpmode ="));
    // caption() leaves labels unnamed, so this one is named afterward so that it can be found like
    // the other members.
    pumpmodelabel2->setObjectName(QStringLiteral("pumpmodelabel2"));
}

// Page 2 has three frames: level set points of the main and extra sensors, the temperature set
// point, and the vessel sensor.
void facsetform::buildpage2()
{
    // Level set points of the main and extra sensor.
    levelsetframe = frame(this, "levelsetframe", 640, 368, QStringLiteral("setpoints for level detection modes 2,3,4,5,B,16,20 on 33 mA"));
    QGroupBox *f = levelsetframe;
    // Builds one sensor column at offset x and hands each new widget back through the reference
    // parameters, so the same layout fills both the main and the extra members.
    const auto sensor = [f](int x, const char *slider, const char *button, const QString &buttontext, const char *txt,
                            const char *templabel, const char *sliderlabel, const char *inpump, const char *stringbox,
                            QScrollBar *&sl, QPushButton *&bt, QLabel *&tx, QLabel *&tl, QLabel *&sll,
                            QLineEdit *&ip, QLineEdit *&sb) {
        sl = make<QScrollBar>(f, slider, x, 40, 18, 266);
        sl->setOrientation(Qt::Vertical);
        // Min (80) at the top, Max (11) at the bottom.
        sl->setInvertedAppearance(true);
        // Inverted controls make the keys and the wheel move the handle in the direction it is
        // drawn.
        sl->setInvertedControls(true);
        sl->setRange(11, 80);
        sl->setValue(11);
        // End labels of the scale: -160 at the top and -192 at the bottom.
        caption(f, x + 22, 40, 40, QStringLiteral("-160"));
        caption(f, x + 22, 290, 40, QStringLiteral("-192"));
        caption(f, x + 112, 40, 92, QStringLiteral("switch point"));
        tl = figure(f, templabel, x + 206, 39, 64);
        caption(f, x + 112, 64, 92, QStringLiteral("slider"));
        sll = figure(f, sliderlabel, x + 206, 63, 64);
        caption(f, x + 112, 88, 92, QStringLiteral("new (hex)"));
        tx = figure(f, txt, x + 206, 87, 64);
        caption(f, x + 112, 112, 92, QStringLiteral("in pump (hex)"));
        ip = box(f, inpump, x + 206, 111, 64);
        sb = box(f, stringbox, x + 112, 140, 158);
        bt = make<QPushButton>(f, button, x + 112, 168, 196, 30, buttontext);
    };
    // The main sensor column starts at x 10 and the extra sensor column at 320.
    sensor(10, "MainSlider", "Mainbutton", QStringLiteral("WRITE ** Main sensor  setpoint"), "maintxt", "maintemplabel",
           "mainsliderlabel", "maininpump", "mainstringbox", MainSlider, Mainbutton, maintxt, maintemplabel,
           mainsliderlabel, maininpump, mainstringbox);
    sensor(320, "ExtraSlider", "Extrabutton", QStringLiteral("WRITE * Extra sensor setpoint"), "extratxt",
           "extratemplabel", "extrasliderlabel", "extrainpump", "extrastringbox", ExtraSlider, Extrabutton, extratxt,
           extratemplabel, extrasliderlabel, extrainpump, extrastringbox);
    // The button captions are left-aligned so that both read from the same starting point.
    for (QPushButton *b : {Mainbutton, Extrabutton})
        b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px"));
    // The default marks beside the sliders (their tops are set by the page refresh).
    default180label1 = make<QLabel>(f, "default180label1", 32, 1300 / 15, 80, 16, QStringLiteral("-180 default"));
    default180label2 = make<QLabel>(f, "default180label2", 342, 3200 / 15, 80, 16, QStringLiteral("-180 default"));
    bloktellerlabel = figure(f, "bloktellerlabel", 122, 330, 40);

    // Temperature set point.
    tempsetpointframe = frame(this, "tempsetpointframe", 430, 368, QStringLiteral("temperature setpoint mode 6,17,19 or 22"));
    f = tempsetpointframe;
    tempslider = make<QScrollBar>(f, "tempslider", 10, 40, 18, 266);
    tempslider->setOrientation(Qt::Vertical);
    tempslider->setInvertedAppearance(true);
    tempslider->setInvertedControls(true);
    // The same layout as the sensor sliders, but the range starts at 8 instead of 11.
    tempslider->setRange(8, 80);
    tempslider->setValue(8);
    caption(f, 32, 40, 40, QStringLiteral("-160"));
    caption(f, 32, 290, 40, QStringLiteral("-192"));
    caption(f, 130, 40, 120, QStringLiteral("slider (counts)"));
    tempslidertxt = figure(f, "tempslidertxt", 250, 39, 70);
    caption(f, 130, 64, 120, QStringLiteral("slider"));
    tempsliderlabel = figure(f, "tempsliderlabel", 250, 63, 70);
    caption(f, 130, 88, 120, QStringLiteral("offset in pump"));
    tempoffsetinpump = box(f, "tempoffsetinpump", 250, 87, 70);
    caption(f, 130, 112, 120, QStringLiteral("sensor setpoint"));
    senstemplabel = figure(f, "senstemplabel", 250, 111, 70);
    tempstringbox = box(f, "tempstringbox", 130, 140, 190);
    settempstpointbutton = make<QPushButton>(f, "settempstpointbutton", 130, 168, 196, 30, QStringLiteral("WRITE ** Main sensor  setpoint"));
    settempstpointbutton->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px"));
    // 2160/15 = 144 is the starting top of the default mark.
    defaultlabel = make<QLabel>(f, "defaultlabel", 32, 2160 / 15, 90, 16, QStringLiteral("-190 default"));
    bloktellerlabel2 = figure(f, "bloktellerlabel2", 130, 330, 40);
    // The main sensor's -196 count.
    caption(f, 130, 228, 100, QStringLiteral("-196call"));
    // The write button and the count box of the -196 calibration sit on one row below the set
    // point controls.
    write_196calbutton = make<QPushButton>(f, "write_196calbutton", 130, 246, 60, 24, QStringLiteral("write"));
    cal_196box = box(f, "cal_196box", 196, 247, 70, QStringLiteral("--"));

    // Vessel sensor.
    vesselframe = frame(this, "vesselframe", 232, 368, QStringLiteral("vesselsensor"));
    f = vesselframe;
    rawinputbox = box(f, "rawinputbox", 8, 24, 56, QStringLiteral("237"));
    rawISbutton = make<QPushButton>(f, "rawISbutton", 70, 22, 30, 24, QStringLiteral("="));
    rawgradenbox = box(f, "rawgradenbox", 106, 24, 70);
    // A row whose degrees name is null gets only the count box; its second member is then never
    // touched.
    struct Row {
        const char *caption;
        const char *count;
        const char *degrees;
        QLineEdit *facsetform::*first;
        QLineEdit *facsetform::*second;
    };
    const Row rows[] = {
        {"calibration -196", "vesselcalbox", nullptr, &facsetform::vesselcalbox, nullptr},
        {"now", "vesselintbox", "vesselgrabox", &facsetform::vesselintbox, &facsetform::vesselgrabox},
        {"setpoint high", "vesselsetpHintbox", "vesselsetpHgrabox", &facsetform::vesselsetpHintbox, &facsetform::vesselsetpHgrabox},
        {"setpoint low", "vesselsetpLintbox", "vesselsetpLgrabox", &facsetform::vesselsetpLintbox, &facsetform::vesselsetpLgrabox},
    };
    // Captions at y 60, 104, 148 and 192, each with its boxes 16 pixels below it.
    int y = 60;
    for (const Row &r : rows) {
        caption(f, 8, y, 200, QString::fromLatin1(r.caption));
        this->*r.first = box(f, r.count, 8, y + 16, 70);
        if (r.degrees)
            this->*r.second = box(f, r.degrees, 86, y + 16, 70);
        y += 44;
    }

}

// Page 3: pump model and mode controls, supply figures, the gas pump group and a hidden text
// panel.
void facsetform::buildpage3()
{
    pumptypeframe = frame(this, "pumptypeframe", 640, 330, QStringLiteral("Pump type"));
    QGroupBox *f = pumptypeframe;
    argonpumpcheck = make<QCheckBox>(f, "argonpumpcheck", 10, 22, 180, 20, QStringLiteral("ArgonPump = -186 C"));
    autoflowcheck = make<QCheckBox>(f, "autoflowcheck", 190, 22, 120, 20, QStringLiteral("autoflow off"));
    pumpmodellabel = make<QLabel>(f, "pumpmodellabel", 10, 48, 300, 32, QStringLiteral("pumpmodel ="));
    pumpmodellabel->setWordWrap(true);
    pumpmodellabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pumpmodelbox = box(f, "pumpmodelbox", 10, 84, 40);
    pumpmodelwritebutton = make<QPushButton>(f, "pumpmodelwritebutton", 56, 82, 70, 24, QStringLiteral("write"));
    // The combo box and the mode list are created empty here.
    pumptypecombo = make<QComboBox>(f, "pumptypecombo", 132, 83, 100, 22);
    pumpmodelabel = make<QLabel>(f, "pumpmodelabel", 10, 114, 200, 16, QStringLiteral("pumpmode ="));
    modelabel = make<QLabel>(f, "modelabel", 10, 134, 200, 16, QStringLiteral("mode ="));
    overrulelabel = make<QLabel>(f, "overrulelabel", 10, 156, 100, 16, QStringLiteral("overrule mode"));
    modelistbox = make<QListWidget>(f, "modelistbox", 10, 174, 60, 120);
    resetbutton = make<QPushButton>(f, "resetbutton", 80, 174, 110, 24, QStringLiteral("reset overrule"));

    caption(f, 200, 114, 60, QStringLiteral("supply L"));
    supplyLbox = box(f, "supplyLbox", 262, 112, 60);
    caption(f, 200, 138, 60, QStringLiteral("supply H"));
    supplyHbox = box(f, "supplyHbox", 262, 136, 60);
    heatlabel = make<QLabel>(f, "heatlabel", 200, 162, 110, 16, QStringLiteral("Heater"));
    valvelabel = make<QLabel>(f, "valvelabel", 200, 180, 110, 16, QStringLiteral("Valve"));

    // A group nested in the pump type frame; its children use coordinates inside it.
    gaspompframe = new QGroupBox(QStringLiteral("Gas pump 24V"), f);
    gaspompframe->setObjectName(QStringLiteral("gaspompframe"));
    gaspompframe->setGeometry(80, 210, 230, 96);
    caption(gaspompframe, 8, 20, 150, QStringLiteral("heatervalue max 255"));
    gasheaterbox = box(gaspompframe, "gasheaterbox", 8, 38, 50);
    writegasheaterbutton = make<QPushButton>(gaspompframe, "writegasheaterbutton", 64, 36, 60, 24, QStringLiteral("write"));
    valve12vlabel = make<QLabel>(gaspompframe, "valve12vlabel", 8, 68, 50, 18, QStringLiteral("valve"));
    valve12vcheck = make<QCheckBox>(gaspompframe, "valve12vcheck", 64, 68, 80, 18, QStringLiteral("12V"));

    eigenlabel = make<QLabel>(f, "eigenlabel", 336, 20, 296, 300);
    eigenlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    eigenlabel->setFrameShape(QFrame::Panel);
    eigenlabel->setFrameShadow(QFrame::Sunken);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    // The style hint lets Qt pick another fixed-pitch font if the named one is absent, so
    // column-aligned text in the panel stays aligned.
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(8);
    eigenlabel->setFont(mono);
    // The panel starts hidden.
    eigenlabel->hide();
}

void facsetform::buildpage4()
{
    // Page 4: two combo boxes and the set-24.00 button on the right; buildtimetables fills in the
    // rest of the frame.
    timeframe = frame(this, "timeframe", 690, 490, QStringLiteral("nozzle time tables"));
    QGroupBox *f = timeframe;
    caption(f, 490, 26, 90, QStringLiteral("PID force"));
    PIDforcecombo = make<QComboBox>(f, "PIDforcecombo", 590, 24, 80, 22);
    caption(f, 490, 52, 90, QStringLiteral("large step"));
    Largestepcombo = make<QComboBox>(f, "Largestepcombo", 590, 50, 80, 22);
    zset24button = make<QPushButton>(f, "zset24button", 590, 80, 80, 24, QStringLiteral("set 24.00"));
    buildtimetables();
}

} // namespace factory
