// The PID window's controls at their design places and with their design captions. Places are
// in twips (15 to a pixel) of the control's container, as the window's design keeps them.

#include "pidform.h"

#include "chartbox.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace pid {

namespace {

// Builds the PID window's widget tree in buildcontrols and supplies the small widget classes it
// uses. Every place is given in twips and converted by px, so the design coordinates stay as
// written. put parents, names and places a widget, while caption, valuelabel, plainvalue, vslider
// and hslider add the look that each kind of control shares. Grouped controls come from tables of
// references to member pointers, so a single loop both creates the widgets and stores them in the
// form. As its last step, buildcontrols moves every direct child at or right of one x position
// into a single hidden container, which needs all of them created first.
constexpr int px(int twips)
{
    // Integer division truncates: 5595 twips give 373 pixels, and 1450 give 96.
    return twips / 15;
}

template <class W>
W *put(W *w, QWidget *parent, const char *name, int left, int top, int width, int height)
{
    w->setParent(parent);
    // With a null name, no object name is set.
    if (name)
        w->setObjectName(QString::fromLatin1(name));
    // All four values pass through px, so width and height round down just as the position does.
    w->setGeometry(px(left), px(top), px(width), px(height));
    return w;
}

// A caption of the design; the named ones are those other code finds by name.
QLabel *caption(QWidget *parent, const char *name, const char *text, int left, int top, int width, int height = 210)
{
    auto *l = put(new QLabel(QString::fromLatin1(text)), parent, name, left, top, width, height);
    // Only captions taller than 240 twips (16 pixels) wrap, such as the 450-twip slider captions.
    l->setWordWrap(height > 240);
    return l;
}

// A value label on grey, as the sliders' grey labels and the value column show them.
QLabel *valuelabel(QWidget *parent, const char *name, const char *text, int left, int top, int width,
                   int height = 240, QColor back = QColor(192, 192, 192))
{
    auto *l = put(new QLabel(QString::fromLatin1(text)), parent, name, left, top, width, height);
    // Without autoFillBackground, the palette's Window colour would not be painted behind the
    // label.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, back);
    l->setPalette(p);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QLabel *plainvalue(QWidget *parent, const char *name, const char *text, int left, int top, int width, int height = 210)
{
    auto *l = put(new QLabel(QString::fromLatin1(text)), parent, name, left, top, width, height);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

PidSlider *vslider(QWidget *parent, const char *name, int min, int max, int left, int top, int height)
{
    // The width is fixed at 300 twips, which is 20 pixels.
    auto *s = put(new PidSlider(Qt::Vertical), parent, name, left, top, 300, height);
    s->setRange(min, max);
    // Min at the top, as the pump software's vertical sliders count.
    s->setInvertedAppearance(true);
    // Inverted controls make the wheel and the keys move the same way as the inverted look.
    s->setInvertedControls(true);
    return s;
}

PidSlider *hslider(QWidget *parent, const char *name, int min, int max, int left, int top)
{
    // 2100 by 300 twips gives 140 by 20 pixels.
    auto *s = put(new PidSlider(Qt::Horizontal), parent, name, left, top, 2100, 300);
    s->setRange(min, max);
    return s;
}

void smallfont(QWidget *w, qreal points = 6.5)
{
    QFont f = w->font();
    f.setPointSizeF(points);
    w->setFont(f);
}

void background(QWidget *w, QColor c)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    // Base is set as well because line edits fill from Base, as speedlabelbox does.
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

// The drawing of the regulation's two phases: the temperature falls fast while the boost
// constant Td_B rules, then levels off under the steady constant Td_S.
class PhasePicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QColor(128, 128, 128));
        // The outline is inset by one pixel so that the right and bottom sides fall inside the
        // widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const int w = width(), h = height();
        // Example: the 1080-twip picture is 72 pixels wide, so the split lies at 28.
        const int split = w * 2 / 5;
        p.setPen(QPen(QColor(160, 160, 160), 1, Qt::DotLine));
        p.drawLine(split, 2, split, h - 3);
        p.setPen(QPen(QColor(0, 0, 192), 1));
        // The boost line drops from the top left to 12 pixels above the bottom at the split. The
        // steady line then drops only two more pixels across to the right edge.
        p.drawLine(3, 4, split, h - 12);
        p.drawLine(split, h - 12, w - 4, h - 10);
        QFont f = font();
        f.setPointSizeF(7);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(4, h - 14, split, 12), Qt::AlignLeft, QStringLiteral("Td_B"));
        p.drawText(QRect(split + 3, 2, w - split - 4, 12), Qt::AlignLeft, QStringLiteral("Td_S "));
    }
};

// The column header of the hex dump: its caption, each column name drawn over its byte of the
// fixed-pitch dump lines.
class DumpHeader : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        // One column is three digit widths, two hex digits and a space, matching the fixed-pitch
        // dump lines.
        const int column = 3 * QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
        // SkipEmptyParts drops the runs of spaces in the header text, so only the order of the
        // names matters, not their spacing.
        const QStringList names = text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int k = 0; k < names.size(); ++k)
            p.drawText(QRect(k * column, 0, column, height()), Qt::AlignLeft | Qt::AlignVCenter, names[k]);
    }
};

// The injector's LN2 level: a vessel outline behind the level shape.
class VesselPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QColor(64, 64, 64));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

} // namespace

void PIDform::buildcontrols()
{
    setWindowTitle(QStringLiteral("PID parameters"));

    // PID sliders.
    PIDsliderframe = put(new QGroupBox(QStringLiteral("PID dead time constant (Td= )")), this, "PIDsliderframe", 60, 0, 5595, 2955);
    QWidget *f = PIDsliderframe;
    caption(f, "Label2", "Timeconstant during boost", 120, 240, 3000);
    // The horizontal sliders' ranges (0..30, 4..50 and 10..30) are the ranges the edit handlers
    // clamp into last.
    TB_Bslider = hslider(f, "TB_Bslider", 0, 30, 120, 450);
    TB_Bsliderlabel = valuelabel(f, "TB_Bsliderlabel", "0", 2280, 480, 420);
    caption(f, "Label5", "sec", 2760, 495, 300);
    TD_Binpumplabel = plainvalue(f, "TD_Binpumplabel", "0", 2280, 750, 420);
    caption(f, "Label3", "Timeconstant  when steady", 120, 1050, 3000);
    TB_S_Lslider = hslider(f, "TB_S_Lslider", 4, 50, 120, 1260);
    TB_S_LsliderLabel = valuelabel(f, "TB_S_LsliderLabel", "0", 2280, 1290, 420);
    caption(f, "Label6", "sec", 2760, 1305, 300);
    TD_S_Linpumplabel = plainvalue(f, "TD_S_Linpumplabel", "0", 2280, 1560, 420);
    Label4 = caption(f, "Label4", "Burstvalue", 120, 1860, 3000);
    TB_Burstslider = hslider(f, "TB_Burstslider", 10, 30, 120, 2070);
    TB_BurstsliderLabel = valuelabel(f, "TB_BurstsliderLabel", "0", 2280, 2100, 420);
    TD_Burstinpumplabel = plainvalue(f, "TD_Burstinpumplabel", "0", 2280, 2370, 420);

    // The vertical sliders count from their bottom end; the grey label shows Max - Value.
    struct Vertical {
        // These are references to the member pointers, so assigning through them in the loop sets
        // the form's own members.
        PidSlider *&slider;
        QLabel *&captionlabel;
        QLabel *&grey;
        QLabel *&inpump;
        const char *name, *captionname, *captiontext, *greyname, *inpumpname;
        int min, max, left;
    };
    const Vertical verticals[] = {
        {Pfacslider, Label15, Pfaclabel, PfacInPumpLabel, "Pfacslider", "Label15", "P_   factor", "Pfaclabel",
         "PfacInPumpLabel", 0, 24, 3240},
        {Ifacslider, Label16, Ifaclabel, IfacInPumpLabel, "Ifacslider", "Label16", "I_ factor", "Ifaclabel",
         "IfacInPumpLabel", 0, 24, 3780},
        {Coldcapslider, Label17, ColdcapLabel, ColdcapInPumpLabel, "Coldcapslider", "Label17", "D_ factor",
         "ColdcapLabel", "ColdcapInPumpLabel", 0, 24, 4320},
        {afterboostslider, Label11, afterboostlabel, AfterboostInPumpLabel, "afterboostslider", "Label11",
         "after boost correction", "afterboostlabel", "AfterboostInPumpLabel", 1, 5, 4860},
    };
    for (const Vertical &v : verticals) {
        // Each caption over its own slider, wrapped into its column ("P_" over "factor").
        const int width = QLatin1String(v.captionname) == QLatin1String("Label11") ? 720 : 540;
        v.captionlabel = caption(f, v.captionname, v.captiontext, v.left - 15, 165, width, 450);
        v.captionlabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        smallfont(v.captionlabel, 6);
        // Each slider sits 90 twips right of its column's left and its labels 30 right. The four
        // columns stand 540 twips apart.
        v.slider = vslider(f, v.name, v.min, v.max, v.left + 90, 630, 1230);
        v.grey = valuelabel(f, v.greyname, "0", v.left + 30, 1890, 420);
        v.inpump = plainvalue(f, v.inpumpname, " 0", v.left + 30, 2160, 420);
    }
    // Level 8 of the P, I and D sliders.
    niveau8line = new LineControl(3240, 630 + 820, 5460, 630 + 820, QColor(0, 128, 0), f);
    niveau8line->setObjectName(QStringLiteral("niveau8line"));

    infobutton = put(new QPushButton(QStringLiteral("Info")), f, "infobutton", 120, 2580, 600, 315);
    writeTDbutton = put(new QPushButton(QStringLiteral("write in pump")), f, "writeTDbutton", 780, 2580, 1380, 315);
    Picture1 = put(new PhasePicture, f, "Picture1", 2880, 2430, 1080, 465);
    // TDlabel is a child of Picture1, so its place is measured inside the picture, near the
    // picture's right end.
    TDlabel = put(new QLabel(QStringLiteral("44")), Picture1, "TDlabel", 690, 240, 360, 210);
    TDlabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    smallfont(TDlabel);
    PIDtellerbar = put(new QProgressBar, f, "PIDtellerbar", 4020, 2445, 1440, 105);
    PIDtellerbar->setTextVisible(false);
    // Range 0..255, starting empty with no text.
    PIDtellerbar->setRange(0, 255);
    PIDtellerbar->setValue(0);
    singlelabel = valuelabel(f, "singlelabel", "Manual mode", 4020, 2565, 1440, 180, QColor(192, 192, 0));
    dosingblockedlabel = valuelabel(f, "dosingblockedlabel", "Dosing blocked", 4020, 2760, 1440, 180, QColor(192, 192, 0));
    smallfont(singlelabel);
    smallfont(dosingblockedlabel);
    // This label shares the place at 4020, 2565 with singlelabel and, being taller, also covers
    // dosingblockedlabel; it starts hidden.
    PIDnotreadylabel = valuelabel(f, "PIDnotreadylabel", "Adjusting Zeroflow", 4020, 2565, 1440, 375, QColor(255, 255, 0));
    smallfont(PIDnotreadylabel);
    PIDnotreadylabel->hide();

    // The strip chart and its readings.
    const core::PIDformState &st = core::shared().PIDform;
    Pic1 = put(new recording::ChartBox(st.Pic1), this, "Pic1", 60, 3060, 2115, 2595);
    // The fixed size from ChartImage replaces the size that put set from the design.
    Pic1->setFixedSize(recording::ChartImage::pidWidth, recording::ChartImage::pidHeight);
    // The form filters the chart's events through its own eventFilter.
    Pic1->installEventFilter(this);
    cursorline = new QWidget(Pic1);
    cursorline->setObjectName(QStringLiteral("cursorline"));
    // One pixel high at y = -1, so the cursor line sits just above the chart's visible area.
    cursorline->setGeometry(0, -1, recording::ChartImage::pidWidth, 1);
    background(cursorline, QColor(128, 128, 128));
    smallfont(caption(this, "Label7", "sensor temp.", 2220, 3060, 990));
    mainlabel = plainvalue(this, "mainlabel", "", 2220, 3270, 960, 225);
    smallfont(caption(this, "Label8", "wanted temp.", 2220, 3540, 990));
    txtTemp = plainvalue(this, "txtTemp", "", 2220, 3750, 960, 225);
    verschilstepslabel = plainvalue(this, "verschilstepslabel", "", 2220, 4080, 960, 225);
    busylabel33 = plainvalue(this, "busylabel33", "", 2220, 4350, 960, 225);
    zerolabel2 = caption(this, "zerolabel2", "zero flow", 2220, 4650, 990);
    smallfont(zerolabel2);
    zerolabel = plainvalue(this, "zerolabel", "", 2220, 4860, 960, 225);
    PIDFlwantlabel = caption(this, "PIDFlwantlabel", "PIDFlwant", 2220, 5130, 960);
    pidflwant2label = caption(this, "pidflwant2label", "", 2220, 5340, 960);
    PIDFlwantlabel->hide();
    pidflwant2label->hide();
    degreescheck = put(new QCheckBox(QStringLiteral("degrees")), this, "degreescheck", 2220, 5580, 960, 240);
    degreescheck->hide();
    // recordingpic draws the form's own m_recordingpicimage, while Pic1 and kopiepic draw images
    // held in the shared PIDformState.
    recordingpic = put(new recording::ChartBox(m_recordingpicimage), this, "recordingpic", 1680, 5640, 975, 255);

    // Injector.
    injectorframe = put(new QGroupBox(QStringLiteral("#J70 Injector")), this, "injectorframe", 3240, 3000, 3615, 2655);
    QWidget *j = injectorframe;
    struct Injector {
        // As with Vertical, the reference members let the loop store each created widget in its
        // member.
        PidSlider *&slider;
        QLabel *&captionlabel;
        QLabel *&value;
        const char *name, *captionname, *captiontext, *valuename;
        int max, left;
    };
    const Injector injectors[] = {
        {injInfluenceSlider, Label12, InjecInfluencelabel, "injInfluenceSlider", "Label12", "influence auto    dose",
         "InjecInfluencelabel", 20, 60},
        {inflsingledoseslider, Label13, inflsingledoselabel, "inflsingledoseslider", "Label13",
         "infuence single dose", "inflsingledoselabel", 20, 750},
        {Sens1boostminslider, Label14, sens1boostminlabel, "Sens1boostminslider", "Label14", "end  boost",
         "sens1boostminlabel", 35, 1440},
    };
    for (const Injector &i : injectors) {
        i.captionlabel = caption(j, i.captionname, i.captiontext, i.left, 225, 690, 450);
        i.captionlabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        smallfont(i.captionlabel, 6);
        // All three injector sliders start from 0. The handlers' Max - Value + 5 therefore reaches
        // at most 25 for the first two and 40 for end boost.
        i.slider = vslider(j, i.name, 0, i.max, i.left + 195, 675, 1305);
        i.value = valuelabel(j, i.valuename, "11", i.left + 135, 2010, 420);
    }
    writemultibutton = put(new QPushButton(QStringLiteral("write in pump")), j, "writemultibutton", 90, 2295, 1890, 300);
    smallfont(caption(j, "Label18", "injector LN2 level", 2220, 210, 1380));
    // The injector's vessel down to where its level's drawing ends (2415), whatever the level.
    auto *vessel = put(new VesselPicture, j, "Shape1", 2280, 480, 480, 1935);
    Q_UNUSED(vessel);
    // Created after the vessel, so as a later sibling it is painted on top of the outline.
    InjLN2levelshape = put(new ShapeControl(false), j, "InjLN2levelshape", 2295, 1560, 450, 165);
    InjLN2levelshape->setFill(QColor(0, 160, 255));
    caption(j, "Label19", "40", 2820, 480, 300);
    dubblabel = caption(j, "dubblabel", "?", 2820, 900, 300);
    dubblabel->hide();
    injlevlmmlabel = caption(j, "injlevlmmlabel", "", 2820, 1500, 720);
    // Beside the vessel, below the level's figure in millimetres.
    PIDvaluesframe2 = put(new QGroupBox, j, "PIDvaluesframe2", 2820, 1800, 735, 660);
    caption(PIDvaluesframe2, "Label20", "FlowAdd", 60, 120, 615);
    InjectorInvloedLabel = plainvalue(PIDvaluesframe2, "InjectorInvloedLabel", "", 60, 360, 615, 225);
    // The injector frame starts hidden together with everything inside it, including this inner
    // frame.
    PIDvaluesframe2->hide();
    injectorframe->hide();

    // PID values.
    PIDvaluesframe = put(new QGroupBox(QStringLiteral("PID")), this, "PIDvaluesframe", 6960, 1560, 1215, 4095);
    QWidget *v = PIDvaluesframe;
    caption(v, "Label21", "PID counter", 60, 210, 1100);
    pidcounterbox = put(new QLineEdit, v, "pidcounterbox", 60, 420, 1080, 285);
    caption(v, "Label23", "P", 60, 780, 200);
    PID_Plabel = plainvalue(v, "PID_Plabel", "", 300, 780, 840);
    caption(v, "Label24", "I", 60, 1050, 200);
    PID_Ilabel = plainvalue(v, "PID_Ilabel", "", 300, 1050, 840);
    caption(v, "Label25", "D", 60, 1320, 200);
    PID_Dlabel = plainvalue(v, "PID_Dlabel", "", 300, 1320, 840);
    caption(v, "Label26", "total", 60, 1620, 1080);
    PIDtotallabel = plainvalue(v, "PIDtotallabel", "", 60, 1830, 1080);
    caption(v, "Label27", "PIDflowAdd", 60, 2130, 1080);
    PIDflerbijlabel = plainvalue(v, "PIDflerbijlabel", "", 60, 2340, 1080);
    caption(v, "Label28", "FlowWant", 60, 2640, 1080);
    PIDFlgewlabel = plainvalue(v, "PIDFlgewlabel", "", 60, 2850, 1080);
    pidflmbarlabel = plainvalue(v, "pidflmbarlabel", "", 60, 3120, 1080);
    // zeroPIDlabel takes the window's button colour instead of the grey default.
    zeroPIDlabel = valuelabel(v, "zeroPIDlabel", "zero PIDlevel", 60, 3480, 1080, 420, palette().color(QPalette::Button));
    zeroPIDlabel->setWordWrap(true);
    PIDvaluesframe->hide();

    // Dosing extras.
    PIDvaluesframe3 = put(new QGroupBox, this, "PIDvaluesframe3", 8280, 1560, 2055, 2415);
    QWidget *d = PIDvaluesframe3;
    extBlockingenabledCheck = put(new QCheckBox(QStringLiteral("block dose signal")), d, "extBlockingenabledCheck", 120, 180, 1860, 270);
    primecheck = put(new QCheckBox(QStringLiteral("prime function")), d, "primecheck", 120, 510, 1860, 270);
    primebusylabel = valuelabel(d, "primebusylabel", "priming busy", 120, 870, 1200, 240, QColor(0, 255, 0));
    primevollabel = caption(d, "primevollabel", "prime volume             rpr.", 120, 1230, 1860);
    primevolbox = put(new QLineEdit(QStringLiteral("--")), d, "primevolbox", 120, 1470, 780, 300);
    writeprimevolbutton = put(new QPushButton(QStringLiteral("write")), d, "writeprimevolbutton", 990, 1455, 840, 330);
    // The prime controls start hidden inside a frame that is itself hidden, so showing the frame
    // alone does not show them.
    for (QWidget *w : std::initializer_list<QWidget *>{primecheck, primebusylabel, primevollabel, primevolbox, writeprimevolbutton})
        w->hide();
    PIDvaluesframe3->hide();

    // Dosing speed.
    speedframe = put(new QGroupBox, this, "speedframe", 6960, 480, 3375, 1080);
    QWidget *sp = speedframe;
    caption(sp, "Label30", "speed now =", 120, 180, 1000);
    speedlabelbox = put(new QLineEdit(QStringLiteral("-------")), sp, "speedlabelbox", 1140, 150, 900, 270);
    speedlabelbox->setFrame(false);
    // Read-only and frameless with a grey fill, the speed box only displays a value.
    speedlabelbox->setReadOnly(true);
    background(speedlabelbox, QColor(224, 224, 224));
    caption(sp, "Label31", "sec", 2100, 180, 400);
    caption(sp, "Label32", "dosing speed    time out", 120, 510, 1000, 420);
    dosingspeedcombox = put(new QComboBox, sp, "dosingspeedcombox", 1140, 540, 1110, 315);
    auto *reduce = caption(sp, "Label33", "reduce pumping  after  x sec no bottle", 2310, 450, 1020, 585);
    smallfont(reduce);
    speedframe->hide();

    // Recording.
    recordframe = put(new QGroupBox, this, "recordframe", 8280, 3960, 2055, 1695);
    QWidget *r = recordframe;
    smallfont(caption(r, "Label34", "recording datafile", 90, 150, 1290));
    recminlabel = put(new QLabel(QStringLiteral("999")), r, "recminlabel", 1380, 150, 300, 210);
    recminlabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    smallfont(caption(r, "Label35", "min.", 1710, 150, 330));
    smallfont(recminlabel);
    naamfilebox = put(new QLineEdit, r, "naamfilebox", 120, 390, 1830, 285);
    naamfilebox->setEnabled(false);
    recordbutton = put(new QPushButton(QStringLiteral("Record")), r, "recordbutton", 120, 750, 870, 345);
    savetextbutton = put(new QPushButton(QStringLiteral("save text")), r, "savetextbutton", 1050, 750, 900, 345);
    zeeftekstlabel = caption(r, "zeeftekstlabel", "text", 120, 1230, 330);
    textinfilebox = put(new QLineEdit(QStringLiteral("Text to save in file")), r, "textinfilebox", 450, 1200, 1500, 285);
    // The line edit cuts the saved text at 20 characters.
    textinfilebox->setMaxLength(20);

    // Top row.
    showvaluesbutton = put(new QCheckBox(QStringLiteral("show values")), this, "showvaluesbutton", 5760, 0, 1230, 255);
    smallfont(showvaluesbutton);
    extendcheck = put(new QCheckBox(QStringLiteral("extend")), this, "extendcheck", 5760, 240, 900, 240);
    extendcheck->hide();
    flushforcetbutton = put(new QPushButton(QStringLiteral("force into flushmode")), this, "flushforcetbutton", 7020, 0, 1710, 285);
    smallfont(flushforcetbutton);
    updatedelaylabel = put(new QLabel, this, "updatedelaylabel", 8790, 15, 210, 240);
    caption(this, "Label36", "mode =", 9060, 15, 540);
    modelabel = put(new QLabel, this, "modelabel", 9600, 15, 600, 240);

    // Display options.
    heatershowcheck = put(new QCheckBox(QStringLiteral("show heater/ PIDflwant")), this, "heatershowcheck", 10380, 2325, 2280, 255);
    lockwitcheck = put(new QCheckBox(QStringLiteral("lockwhite")), this, "lockwitcheck", 10380, 2610, 1080, 255);
    autoscalecheck = put(new QCheckBox(QStringLiteral("auto scale")), this, "autoscalecheck", 10380, 2865, 1080, 255);
    // Auto scale starts checked, as does copy further down.
    autoscalecheck->setChecked(true);
    TMBCheck = put(new QCheckBox(QStringLiteral("TMB")), this, "TMBCheck", 10380, 3120, 1080, 255);
    // put only reparents, names and places the three radio buttons. They must already exist, since
    // put calls through the pointer.
    put(Option07sec, this, "Option07sec", 11520, 2610, 780, 255);
    put(Option1sec, this, "Option1sec", 11520, 2865, 780, 255);
    put(Option2sec, this, "Option2sec", 11520, 3120, 780, 255);
    for (QRadioButton *o : {Option07sec, Option1sec, Option2sec})
        o->hide();
    displayframe = put(new QGroupBox, this, "displayframe", 10380, 3420, 1260, 1230);
    caption(displayframe, "Label37", "display scale", 90, 90, 1080);
    displayscalebox = plainvalue(displayframe, "displayscalebox", "--", 90, 330, 1080, 225);
    displayscaleCombo = put(new QComboBox, displayframe, "displayscaleCombo", 90, 660, 1080, 315);
    Groflabel = valuelabel(this, "Groflabel", "HeatRrough", 11700, 3420, 1020, 225, palette().color(QPalette::Window));
    smallfont(Groflabel);
    // The scale frame moves under it in working mode 22.
    Groflabel->raise();
    // The trace positions of the chart.
    positionheaterlabel = caption(this, "positionheaterlabel", "position heater", 11640, 3690, 660, 300);
    smallfont(positionheaterlabel, 6);
    // The pressure and heater sliders span -150..150 and -100..100, drawn with min at the top like
    // every vslider.
    pressposslider = vslider(this, "pressposslider", -150, 150, 11700, 3990, 690);
    heatposslider = vslider(this, "heatposslider", -100, 100, 12000, 3990, 690);
    // Line31 runs along the bottom ends of both sliders: 3990 + 690 = 4680.
    Line31 = new LineControl(11700, 4680, 12300, 4680, QColor(255, 0, 0), this);
    Line31->setObjectName(QStringLiteral("Line31"));
    Label22 = caption(this, "Label22", "position FLwant", 12300, 3690, 480, 300);
    smallfont(Label22, 6);
    flowwantposslider = vslider(this, "flowwantposslider", -150, 150, 12390, 3990, 690);
    Line23 = new LineControl(12390, 4680, 12690, 4680, QColor(0, 0, 255), this);
    Line23->setObjectName(QStringLiteral("Line23"));
    for (QWidget *w : std::initializer_list<QWidget *>{Label22, flowwantposslider, Line23})
        w->hide();

    // Factory area.
    auto *factory = valuelabel(this, "Label40", "factory use only", 10440, 0, 2040, 225, QColor(255, 128, 128));
    smallfont(factory);
    monitordosingcheck = put(new QCheckBox(QStringLiteral("monitor timing")), this, "monitordosingcheck", 10440, 270, 1350, 255);
    copycheck = put(new QCheckBox(QStringLiteral("copy")), this, "copycheck", 11820, 270, 660, 255);
    copycheck->setChecked(true);
    struct Row {
        const char *captionname, *captiontext;
        QLabel **first, **second;
        const char *firstname, *secondname;
    };
    const Row rows[] = {
        {"Label41", "sensor=", &sensormainlabel, &sens1busylabel2, "sensormainlabel", "sens1busylabel2"},
        {"Label42", "handshake", &sens1hoogenlaagtellabel, &sens1hoogenlaagcountlabel, "sens1hoogenlaagtellabel",
         "sens1hoogenlaagcountlabel"},
        {"Label43", "adc", &adcpin2resultlabel, &sens1mshoogenlaagcountlabel, "adcpin2resultlabel",
         "sens1mshoogenlaagcountlabel"},
        {"Label44", "boven", &pressintlabel, &pressmbarlabel, "pressintlabel", "pressmbarlabel"},
    };
    // The rows' readings are as long as " 285  522ms=798.2": the copy chart stands right of them.
    int top = 555;
    // Each row sits 225 twips below the last. After four rows from 555, top is 1455 for the
    // sensbusy row.
    for (const Row &row : rows) {
        smallfont(caption(this, row.captionname, row.captiontext, 10440, top, 750));
        *row.first = plainvalue(this, row.firstname, "", 11190, top, 795);
        *row.second = plainvalue(this, row.secondname, "", 11985, top, 1485);
        smallfont(*row.first);
        smallfont(*row.second);
        top += 225;
    }
    smallfont(caption(this, "Label45", "sensbusy", 10440, top, 720));
    // Oval shapes, drawn antialiased by ShapeControl.
    sensbusyshape1 = put(new ShapeControl(true), this, "sensbusyshape1", 11160, top, 210, 210);
    sensbusyshape2 = put(new ShapeControl(true), this, "sensbusyshape2", 11460, top, 210, 210);
    sensbusyshape1->hide();
    sensbusyshape2->hide();
    smallfont(caption(this, "Label46", "dosing", 10440, 1710, 600));
    smallfont(caption(this, "Label47", "blocking", 11100, 1710, 600));
    baselevelSbox = put(new QLineEdit(QStringLiteral("--")), this, "baselevelSbox", 10440, 1920, 600, 300);
    blocklevelbox = put(new QLineEdit(QStringLiteral("--")), this, "blocklevelbox", 11100, 1920, 600, 300);
    writesens1levelsbutton = put(new QPushButton(QStringLiteral("write")), this, "writesens1levelsbutton", 11760, 1905, 660, 315);

    kopiepic = put(new recording::ChartBox(st.kopiepic), this, "kopiepic", 13480, 240, 2115, 2595);
    kopiepic->setFixedSize(recording::ChartImage::pidWidth, recording::ChartImage::pidHeight);
    Piclenbox = put(new QWidget, this, "Piclenbox", 13540, 240, 1500, 300);
    Piclenbox->hide();

    smallfont(caption(this, "Label48", "PIDverhoog", 13840, 2880, 1000));
    InjFlwantbox = put(new QLineEdit(QStringLiteral("---")), this, "InjFlwantbox", 13840, 3090, 660, 285);
    // Disabled, so the box only displays its value.
    InjFlwantbox->setEnabled(false);
    PIDresetbutton = put(new QPushButton(QStringLiteral("panic reset")), this, "PIDresetbutton", 14560, 3105, 1020, 345);
    smallfont(PIDresetbutton);
    // Inverted like the other vsliders: the top (0) stands for 80 and the bottom (80) for 0.
    forceLfwantslider = vslider(this, "forceLfwantslider", 0, 80, 13870, 3480, 1200);
    forceLfwantslider->setValue(80);   // no forced flow until the user sets one
    forceflwantlabel = valuelabel(this, "forceflwantlabel", "----", 14260, 3540, 600, 240);
    forceFlwantbutton = put(new QPushButton(QStringLiteral("force PIDFlwant")), this, "forceFlwantbutton", 14260, 3840, 1410, 330);
    smallfont(forceFlwantbutton);

    // Hex dump.
    dumpcheck = put(new QCheckBox(QStringLiteral("Hexdump")), this, "dumpcheck", 10440, 4740, 1140, 255);
    dumpbox = put(new QLineEdit(QStringLiteral("45f")), this, "dumpbox", 11640, 4725, 600, 285);
    dumpminbutton = put(new QPushButton(QStringLiteral("-")), this, "dumpminbutton", 12300, 4725, 330, 285);
    dumpplusbutton = put(new QPushButton(QStringLiteral("+")), this, "dumpplusbutton", 12660, 4725, 330, 285);
    clearbuffbutton = put(new QPushButton(QStringLiteral("clr")), this, "clearbuffbutton", 13020, 4725, 480, 285);
    // A system fixed-pitch font keeps each hex byte in the same column on every dump line and in
    // the header.
    const QFont fixed = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(7.5);
        return font;
    }();
    // Each dump line is 195 twips high, so the header at 5040 is followed by lines at 5235, 5430
    // and 5625.
    auto dumpline = [&](const char *name, const char *text, int y) {
        auto *l = put(new QLabel(QString::fromLatin1(text)), this, name, 10440, y, 5700, 195);
        l->setFont(fixed);
        return l;
    };
    auto *header = put(new DumpHeader(QStringLiteral("0   1  2   3  4  5   6  7    8  9  a  b  c   d  e   f")), this, "Label49",
                       10440, 5040, 5700, 195);
    header->setFont(fixed);
    dumplabel = dumpline("dumplabel", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", 5235);
    dumplabel2 = dumpline("dumplabel2", "", 5430);
    dumplabel3 = dumpline("dumplabel3", "", 5625);

    // Factory value column: title and value pairs.
    struct Pair {
        const char *titlename, *title;
        QLabel **value;
        const char *valuename;
    };
    const Pair pairs[] = {
        {"Label50", "ZeroFlow", &PIDflwanSaveLbox, "PIDflwanSaveLbox"},
        {"Label51", "PIDFlltotal", &PIDFlltotlabel, "PIDFlltotlabel"},
        {"Label52", "PIDverhoog", &PIDverhooglabel, "PIDverhooglabel"},
        {"Label53", "InjBoostErbij", &InjBoostErbijlabel, "InjBoostErbijlabel"},
        {"Label54", "DezeDruk", &DezeDrukbox, "DezeDrukbox"},
        {"Label55", "BoostminTal", &BoostminTallabel, "BoostminTallabel"},
        {"Label56", "BoostMinAftel", &BoostMinAftellabel, "BoostMinAftellabel"},
        {"Label57", "DosenTeller", &DosenTellerlabel, "DosenTellerlabel"},
        {"Label58", "BlockDosing", &BlockDosinglabel, "BlockDosinglabel"},
        {"Label59", "sens1busy", &sens1busylabel, "sens1busylabel"},
        {"Label60", "DrukNu-1sec", &DrukNU_1label, "DrukNU_1label"},
        {"Label61", "InjONsec", &InjONsecondlabel, "InjONsecondlabel"},
        {"Label62", "RunPressNiveau", &RunPressNiveaulabel, "RunPressNiveaulabel"},
        {"Label63", "VolumeNaStop", &VolumeNaStoplabel, "VolumeNaStoplabel"},
        {"Label64", "NUerbij ", &erbijlabel, "erbijlabel"},
        {"Label65", "daal/dose", &daalerbijlabel, "daalerbijlabel"},
        {"Label66", "volumeMoet", &volumeMoetlabel, "volumeMoetlabel"},
        {"volcountdisplaylabel", "volumeCount", &volumeCountlabel, "volumeCountlabel"},
        {"Label67", "Begindruk", &Begindruklabel, "Begindruklabel"},
    };
    // Nineteen pairs, 225 twips apart from 480, end at 4530.
    top = 480;
    for (const Pair &p : pairs) {
        QLabel *t = caption(this, p.titlename, p.title, 15610, top, 1050);
        t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        smallfont(t, 6);
        // Only this pair's title is kept in a member, found by comparing its name.
        if (QString::fromLatin1(p.titlename) == QLatin1String("volcountdisplaylabel"))
            volcountdisplaylabel = t;
        *p.value = plainvalue(this, p.valuename, "", 16690, top, 510);
        smallfont(*p.value);
        top += 225;
    }

    // What lies right of the value frames (the display options and the factory area) shows
    // only in the extended window: one area, hidden while "extend" is off, so that no slice of
    // it shows at the edge of a narrower window.
    constexpr int ExtendedLeft = 10380, ExtendedRight = 17230, Height = 5910;
    // ExtendedLeft of 10380 twips is x = 692 pixels. The area measures 456 by 394 pixels.
    extendedarea = new QWidget(this);
    extendedarea->setObjectName(QStringLiteral("extendedarea"));
    extendedarea->setGeometry(px(ExtendedLeft), 0, px(ExtendedRight - ExtendedLeft), px(Height));
    // findChildren returns its list before the loop starts, so reparenting inside the loop does
    // not change what is visited.
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Widgets that start left of x = 692 stay on the form. One that starts at exactly 692, as
        // the display options do, moves.
        if (w == extendedarea || w->isWindow() || w->x() < extendedarea->x())
            continue;
        const QPoint at = w->pos() - extendedarea->pos();
        // setParent hides a widget, so its hidden state is saved here and restored after the move.
        const bool hidden = w->isHidden();
        w->setParent(extendedarea);
        // The position is made relative to the area, so the widget stays where the design put it.
        w->move(at);
        w->setHidden(hidden);
    }
    extendedarea->hide();
}

PidSlider::PidSlider(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent)
{
    // Mouse tracking makes mouseMoveEvent arrive even with no button held, so hovered fires on
    // plain pointer movement.
    setMouseTracking(true);
    // A click on the groove moves the slider one step at a time.
    setPageStep(1);
}

void PidSlider::mouseMoveEvent(QMouseEvent *event)
{
    QSlider::mouseMoveEvent(event);
    // The slider handles the move first, and hovered is emitted after it.
    emit hovered();
}

LineControl::LineControl(int x1, int y1, int x2, int y2, QColor colour, QWidget *parent)
    : QWidget(parent), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2), m_colour(colour)
{
    // Transparent to the mouse, so a line drawn across the sliders does not take their clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    place();
}

void LineControl::setX1(int x1)
{
    m_x1 = x1;
    // The widget is placed again first, so its geometry matches the new end before the repaint.
    place();
    update();
}

void LineControl::place()
{
    const int left = px(std::min(m_x1, m_x2)), top = px(std::min(m_y1, m_y2));
    // One pixel is added to each size, so a horizontal line is one pixel high. Example:
    // niveau8line from 3240 to 5460 at 1450 gives left 216, top 96, and a size of 149 by 1.
    setGeometry(left, top, px(std::abs(m_x2 - m_x1)) + 1, px(std::abs(m_y2 - m_y1)) + 1);
}

void LineControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(m_colour);
    // From the line's own corner, wherever its parent puts it.
    const int left = px(std::min(m_x1, m_x2)), top = px(std::min(m_y1, m_y2));
    // The ends are converted in the same truncating way as in place, so they land inside the
    // widget's bounds.
    const int x1 = px(m_x1) - left, y1 = px(m_y1) - top, x2 = px(m_x2) - left, y2 = px(m_y2) - top;
    p.drawLine(x1, y1, x2, y2);
}

// The fill starts green until setFill changes it.
ShapeControl::ShapeControl(bool oval, QWidget *parent) : QWidget(parent), m_oval(oval), m_fill(0, 255, 0) {}

void ShapeControl::setFill(QColor colour)
{
    // An unchanged colour schedules no repaint.
    if (colour == m_fill)
        return;
    m_fill = colour;
    update();
}

void ShapeControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Antialiasing is on only for ovals, so rectangles stay on pixel edges.
    p.setRenderHint(QPainter::Antialiasing, m_oval);
    p.setPen(Qt::black);
    p.setBrush(m_fill);
    if (m_oval)
        p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    else
        p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace pid
