// The calibration window's controls with their design captions and places (pixels inside their
// frame; 15 twips a pixel). The page frames lie to the right of the tab strip at design time;
// the page layout moves the frames of the selected page over it.
#include "calibrateform.h"

#include "remotepage.h"

#include "paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>

namespace calibration {

namespace {

// Design places of the page frames, out of the tab strip's way.
constexpr int DesignLeft = 680;

// Creates the widget as a child of parent, so Qt deletes it with that parent. The object name
// given here is the name a control goes by, and array elements keep the "Label15(0)" form. The
// geometry is in pixels relative to the parent, not in twips.
template <class W>
W *make(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *c = new W(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, h);
    return c;
}

// Works only for widget types that have setText: the labels, buttons, check boxes, radio buttons
// and line edits used below. QGroupBox has no setText, so frame() sets its caption with setTitle
// instead.
template <class W>
W *make(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &text)
{
    W *c = make<W>(parent, name, x, y, w, h);
    c->setText(text);
    return c;
}

QGroupBox *frame(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &caption)
{
    auto *f = make<QGroupBox>(parent, name, x, y, w, h);
    f->setTitle(caption);
    // The page frames share the same design place: flowframe and thumbframe lie on one another,
    // and so do tempframe and temppotframe. Frames are also moved over the tab strip. An opaque
    // background keeps whatever lies underneath from showing through the frame on top.
    f->setAutoFillBackground(true);
    return f;
}

// A caption that wraps within its width.
QLabel *label(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &text)
{
    // QLabel centres its text vertically by default, so a caption given two or three lines of
    // height would float in the middle of its box. Top-left alignment keeps the first line at the
    // box's top edge.
    auto *l = make<QLabel>(parent, name, x, y, w, h, text);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// For fixed captions that no handler needs to reach. They get no object name, so they can't be
// found by name later.
QLabel *label(QWidget *parent, int x, int y, int w, int h, const QString &text)
{
    return label(parent, "", x, y, w, h, text);
}

// Long help texts in a smaller print.
template <class W>
W *small(W *w)
{
    // Copies the widget's current font and changes only the point size to 7, so family and weight
    // stay as they were. It returns the same pointer, which lets it wrap a label() call in place.
    QFont f = w->font();
    f.setPointSizeF(7);
    w->setFont(f);
    return w;
}

// A figure the pump's replies fill: a sunken box.
QLabel *figure(QWidget *parent, const char *name, int x, int y, int w, const QString &text = {}, int h = 19)
{
    // The height defaults to 19. The setpoint rows pass 17, and the direct-value frame passes 16,
    // to fit their tighter rows.
    auto *l = make<QLabel>(parent, name, x, y, w, h, text);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The grey value labels beside the sliders.
QLabel *grey(QWidget *parent, const char *name, int x, int y, int w, const QString &text = {})
{
    // The height is fixed at 17. Only the WindowText role is greyed, so the label's background
    // stays as the window's.
    auto *l = make<QLabel>(parent, name, x, y, w, 17, text);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    l->setPalette(p);
    return l;
}

QPushButton *button(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &text)
{
    return make<QPushButton>(parent, name, x, y, w, h, text);
}

// A button whose caption wraps over its lines.
QPushButton *wrapbutton(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &text)
{
    // The result is returned as a QPushButton pointer, so WrapButton must derive from QPushButton;
    // callers see it as an ordinary button.
    return make<WrapButton>(parent, name, x, y, w, h, text);
}

// The slider is 26 pixels high with ticks below, and its range runs from min to max inclusive. For
// example, flowpresetslider gets 0 to 511, which is 512 positions.
RangeSlider *rangeslider(QWidget *parent, const char *name, int x, int y, int w, int min, int max)
{
    auto *s = make<RangeSlider>(parent, name, x, y, w, 26);
    s->setRange(min, max);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
}

// A plain QSlider is vertical by default, so the orientation has to be set to horizontal here for
// these 26-pixel-high strips.
QSlider *slider(QWidget *parent, const char *name, int x, int y, int w, int min, int max)
{
    auto *s = make<QSlider>(parent, name, x, y, w, 26);
    s->setOrientation(Qt::Horizontal);
    s->setRange(min, max);
    s->setTickPosition(QSlider::TicksBelow);
    return s;
}

// Both the Window and Base roles are set, so the colour takes on labels, which paint Window, as
// well as on input widgets, which paint Base. Auto-fill is needed because a QLabel does not paint
// its own background otherwise.
void background(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::Base, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The small drawing of the four sensor jumpers.
class JumperPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Draws four jumper blocks 16 pixels apart, starting at x = 6, so at x = 6, 22, 38 and 54.
    // Each block is 10 by 22 pixels with two pins, at y = 10 and y = 20. The numbers under them
    // run 5, 4, 3, 2, the same order as the JP5, JP4, JP3, JP2 captions beside the picture. The
    // last text box spans x 50 to 68, which stays inside the 72-pixel-wide widget.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1));
        for (int i = 0; i < 4; ++i) {
            const int x = 6 + i * 16;
            p.setBrush(Qt::white);
            p.drawRect(x, 4, 10, 22);
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(x + 5, 10), 2.5, 2.5);
            p.drawEllipse(QPointF(x + 5, 20), 2.5, 2.5);
            p.drawText(QRect(x - 4, 28, 18, 14), Qt::AlignCenter, QString::number(5 - i));
        }
    }
};

} // namespace

// All page frames start at x = 680 and y = 8, and most are 308 pixels high. The mode frame is 205
// pixels wide, so it ends at x = 885.
void calibrateform::buildmodepage()
{
    modeframe = frame(this, "modeframe", DesignLeft, 8, 205, 308, QStringLiteral("working mode"));
    // Starts with no caption. Its 96-pixel height leaves room for several wrapped lines in 7-point
    // print.
    modelabel = small(label(modeframe, "modelabel", 8, 20, 190, 96, {}));
    // One line ("This pump can work in mode 0 to F"), the frame's whole width: a caption cut
    // by a narrow font shows in the screen check, one wrapped would not.
    thispumpkanmodeslabel = label(modeframe, "thispumpkanmodeslabel", 8, 124, 195, 20, {});
    // label() switches word wrap on, so it has to be switched off again after the call.
    thispumpkanmodeslabel->setWordWrap(false);
    // Made with the unnamed overload, so only the member pointer reaches it and control() cannot
    // find it by name.
    currmodecaption = label(modeframe, 8, 156, 90, 17, QStringLiteral("current mode:"));
    currmodelabel = figure(modeframe, "currmodelabel", 98, 154, 100);
    viewmodesbutton = button(modeframe, "viewmodesbutton", 8, 184, 190, 22, QStringLiteral("View all modes"));
    Dconnectorbutton = button(modeframe, "Dconnectorbutton", 8, 210, 190, 22, QStringLiteral("25p Dconnector"));
    showprintbutton = button(modeframe, "showprintbutton", 8, 236, 190, 22, QStringLiteral("Show jumpers"));
    SleepmodesSETbutton = wrapbutton(modeframe, "SleepmodesSETbutton", 8, 266, 190, 34,
                                     QStringLiteral("Set all sleepmodes on this computer to NEVER"));

    // The views beside the mode frame: window controls, placed by their handlers.
    auto *strip = make<QTabBar>(this, "modetabstrip", DesignLeft, 330, 413, 22);
    // Without expanding, each tab keeps its natural width instead of the 16 tabs being stretched
    // over the strip's 413 pixels. With scroll buttons off, no arrows appear at the strip's ends.
    strip->setExpanding(false);
    strip->setUsesScrollButtons(false);
    strip->setDrawBase(true);
    // The captions are the hexadecimal digits of the tab index in capitals. For example, index 10
    // gives "a", which becomes "A", and index 15 gives "F", so the strip reads 0 to F.
    for (int i = 0; i < 16; ++i)
        strip->addTab(QString::number(i, 16).toUpper());
    modetabstrip = strip;
    // The text view sits directly under the 22-pixel strip: 330 + 22 + 2 = 354. The vertical
    // scroll bar is always shown, so the text width does not jump when a long section needs
    // scrolling.
    modestext = make<QPlainTextEdit>(this, "modestext", DesignLeft, 354, 410, 200);
    modestext->setReadOnly(true);
    modestext->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    modestext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // printpicture and DCpicture take the same design corner as the tab strip (680, 330). The
    // three views overlap, and their handlers place and show the one wanted.
    printpicture = make<QLabel>(this, "printpicture", DesignLeft, 330, 361, 291);
    printpicture->setFrameShape(QFrame::Box);
    DCpicture = make<QLabel>(this, "DCpicture", DesignLeft, 330, 371, 305);
    DCpicture->setFrameShape(QFrame::Box);
    // DCbutton is a child of the window, not of modeframe. It sits at x = 680 + 220 = 900, which
    // is 15 pixels right of the mode frame's edge at 885, and level with that frame's buttons.
    DCbutton = button(this, "DCbutton", DesignLeft + 220, 202, 60, 22, QStringLiteral("DC"));
}

void calibrateform::buildflowpages()
{
    // flowframe and thumbframe have the same place and size (549 by 308). Page 2 shows one or the
    // other, so each has its own set of controls.
    flowframe = frame(this, "flowframe", DesignLeft, 8, 549, 308, QStringLiteral("flow preset"));
    Label66 = label(flowframe, "Label66", 16, 24, 420, 34, QStringLiteral("The pumping pressure (= flow rate) can be set here"));
    flowpresetlabel = figure(flowframe, "flowpresetlabel", 16, 66, 70);
    Label35 = label(flowframe, "Label35", 92, 68, 40, 17, QStringLiteral("mBar"));
    logaritmcheck = make<QCheckBox>(flowframe, "logaritmcheck", 400, 66, 130, 20, QStringLiteral("linear"));
    // 512 positions with a tick every 32 give 16 tick intervals across the 515-pixel slider.
    flowpresetslider = rangeslider(flowframe, "flowpresetslider", 16, 110, 515, 0, 511);
    flowpresetslider->setTickInterval(32);
    flowslidervaluelabel = make<QLabel>(flowframe, "flowslidervaluelabel", 16, 142, 120, 17);
    flowpresetsliderlabel = grey(flowframe, "flowpresetsliderlabel", 140, 142, 80);
    writeflowpresetbutton = button(flowframe, "writeflowpresetbutton", 16, 250, 130, 26, QStringLiteral("write in pump"));
    readflowbutton = button(flowframe, "readflowbutton", 160, 250, 80, 26, QStringLiteral("read"));

    thumbframe = frame(this, "thumbframe", DesignLeft, 8, 549, 308, QStringLiteral("thumbwheel range"));
    Label6 = label(thumbframe, "Label6", 16, 24, 515, 34,
                   QStringLiteral("The pump flowrate is set by the white thumbwheel numbered 0-7 on the side of the pump housing."));
    Label24 = label(thumbframe, "Label24", 16, 62, 515, 17, QStringLiteral("The range for this thumbwheel can be selected here."));
    Label26 = label(thumbframe, "Label26", 16, 100, 200, 17, QStringLiteral("set range for pumping pressure "));
    // The combo box has no items at design; its range choices are added elsewhere.
    thumbwheelcombo = make<QComboBox>(thumbframe, "thumbwheelcombo", 16, 120, 200, 24);
    thumbwheelbutton = button(thumbframe, "thumbwheelbutton", 240, 119, 130, 26, QStringLiteral("write in pump"));
    Label58 = label(thumbframe, "Label58", 16, 170, 110, 17, QStringLiteral("current flowset ="));
    currflowsetlabel = figure(thumbframe, "currflowsetlabel", 130, 168, 100);
}

void calibrateform::buildtemppages()
{
    // tempframe and temppotframe cover each other like the two flow frames. temppotframe carries
    // only one large caption box.
    tempframe = frame(this, "tempframe", DesignLeft, 8, 413, 308, QStringLiteral("temperature preset"));
    temppresetlabel = figure(tempframe, "temppresetlabel", 16, 30, 70);
    Label41 = label(tempframe, "Label41", 92, 32, 60, 17, QStringLiteral("degrees"));
    hextemplabel = grey(tempframe, "hextemplabel", 160, 32, 60);
    currtemplabel = make<QLabel>(tempframe, "currtemplabel", 240, 32, 150, 17);
    // The label is as wide as the slider below it (380 pixels) and centred, so its "---" to "++"
    // marks spread over the slider's length.
    Label40 = make<QLabel>(tempframe, "Label40", 16, 78, 380, 17, QStringLiteral("---    --    -   +   ++ "));
    Label40->setAlignment(Qt::AlignCenter);
    // 256 positions with a tick every 16 give 16 intervals.
    temppresetslider = rangeslider(tempframe, "temppresetslider", 16, 96, 380, 0, 255);
    temppresetslider->setTickInterval(16);
    tempslidervaluelabel = make<QLabel>(tempframe, "tempslidervaluelabel", 16, 128, 120, 17);
    temppresetsliderlabel = grey(tempframe, "temppresetsliderlabel", 140, 128, 60);
    writetemppresetbutton = button(tempframe, "writetemppresetbutton", 16, 250, 130, 26, QStringLiteral("write in pump"));
    readtempbutton = button(tempframe, "readtempbutton", 160, 250, 80, 26, QStringLiteral("read"));

    temppotframe = frame(this, "temppotframe", DesignLeft, 8, 413, 308, QStringLiteral("temperature preset"));
    temppotlabel = label(temppotframe, "temppotlabel", 16, 40, 380, 80, {});
}

void calibrateform::buildcooldownpage()
{
    cooldownboostframe = frame(this, "cooldownboostframe", DesignLeft, 8, 333, 308, QStringLiteral("Cooldown boost"));
    QWidget *f = cooldownboostframe;
    Label30 = label(f, "Label30", 12, 22, 310, 34,
                    QStringLiteral("Increase of pressure while ext. sensor is more than 30C warmer than setpoint  "));
    Label21 = label(f, "Label21", 12, 58, 310, 17, QStringLiteral("This speeds up the cooldown time of the fill hose"));
    // The dots stand in the box until a reply or the slider writes a figure into it.
    cooldownlabel = figure(f, "cooldownlabel", 12, 84, 70, QStringLiteral("........."));
    Label31 = label(f, "Label31", 88, 86, 50, 17, QStringLiteral("mBar."));
    Label57 = label(f, "Label57", 200, 86, 120, 17, QStringLiteral("default = 30"));
    Label34 = make<QLabel>(f, "Label34", 12, 118, 300, 17, QStringLiteral("0                       50"));
    // The range runs from 0 to 138 with a tick every 10, which gives 13 full intervals and a
    // shorter last one.
    cooldownslider = slider(f, "cooldownslider", 12, 136, 300, 0, 138);
    cooldownslider->setTickInterval(10);
    Label33 = label(f, "Label33", 12, 170, 70, 17, QStringLiteral("new value"));
    newpresserbijllabel = figure(f, "newpresserbijllabel", 84, 168, 60);
    teststartlabel = make<QLabel>(f, "teststartlabel", 160, 170, 160, 17);
    writecooldownbutton = wrapbutton(f, "writecooldownbutton", 12, 250, 200, 34,
                                     QStringLiteral("write new cooldown boost value in pump"));
    readcooldownbutton = button(f, "readcooldownbutton", 224, 254, 80, 26, QStringLiteral("read"));
}

void calibrateform::buildautoflowpage()
{
    autoflowframe = frame(this, "autoflowframe", DesignLeft, 8, 353, 308, QStringLiteral("Autoflow"));
    autoflowcheck = make<QCheckBox>(autoflowframe, "autoflowcheck", 16, 26, 250, 20, QStringLiteral("autoadjust pumpflow ON"));
    autofllabel2 = label(autoflowframe, "autofllabel2", 270, 28, 80, 17, QStringLiteral("default: OFF"));
    // A 325 by 230 box under the check box; its help text is set elsewhere.
    autofllabel1 = label(autoflowframe, "autofllabel1", 16, 60, 325, 230, {});
}

void calibrateform::buildrs232page()
{
    // The RS232 frame is 328 pixels high, 20 more than the other pages, to hold three 94-pixel
    // set-point groups stacked on the right.
    RS232frame = frame(this, "RS232frame", DesignLeft, 8, 400, 328, QStringLiteral("RS232"));
    QWidget *f = RS232frame;
    // The 7-point print keeps the one-line caption within its 14-pixel height.
    Label49 = small(label(f, "Label49", 10, 18, 380, 14, QStringLiteral("In this working mode the following commands can be send by RS232")));

    // Always there: pon/pof and the status dump, on the left.
    ponpofframe = frame(f, "ponpofframe", 10, 38, 180, 150, QStringLiteral("RS232 pon/pof"));
    // The box only displays the command text; being disabled, it can't be edited. The Send button
    // beside it does the action.
    ponbox = make<QLineEdit>(ponpofframe, "ponbox", 8, 22, 40, 22, QStringLiteral("pon"));
    ponbox->setEnabled(false);
    ponbutton = button(ponpofframe, "ponbutton", 52, 21, 46, 24, QStringLiteral("Send"));
    small(label(ponpofframe, 102, 20, 76, 28, QStringLiteral("PumpingON = Standby")));
    pofbox = make<QLineEdit>(ponpofframe, "pofbox", 8, 56, 40, 22, QStringLiteral("pof"));
    pofbox->setEnabled(false);
    pofbutton = button(ponpofframe, "pofbutton", 52, 55, 46, 24, QStringLiteral("Send"));
    small(label(ponpofframe, 102, 54, 76, 28, QStringLiteral("PumpingOFf = Sleep")));
    label(ponpofframe, 10, 92, 160, 40, QStringLiteral("or send \"pon.txt\" or \"pof.txt\" file"));

    // The folder where this system keeps them, on a line of its own.
    const QString folder = platform::dataFolder();
    // The button is created before its caption is built, because the folder text is measured with
    // the button's own font metrics. The shown folder may not be the whole path, so the tooltip
    // carries the full folder with native separators.
    RM19createbutton = wrapbutton(f, "RM19createbutton", 10, 198, 180, 40, QString());
    RM19createbutton->setText(QStringLiteral("Create RM19.dat in\n") + shownfolder(folder, RM19createbutton->fontMetrics(), 170));
    RM19createbutton->setToolTip(QDir::toNativeSeparators(folder));
    // A local label not kept as a member. It measures the folder with its own font over 180 pixels
    // and copies the button's tooltip so both show the same path.
    QLabel *requestlabel = label(f, 10, 242, 180, 34, QString());
    requestlabel->setText(QStringLiteral("or send \"RM19.txt\" file in\n") + shownfolder(folder, requestlabel->fontMetrics(), 180));
    requestlabel->setToolTip(RM19createbutton->toolTip());
    label(f, 10, 280, 180, 34, QStringLiteral("RM19.dat file will contain actual state values"));

    // The set points of the working modes that take them, on the right.
    const auto setframe = [f](const char *name, int y, const QString &title, const char *readback, QLabel *&readbox,
                              const char *input, QLineEdit *&inputbox, const char *send, QPushButton *&sendbutton,
                              const char *range, QLabel *&rangelabel, const QString &rangetext, const QString &filetext) {
        QGroupBox *g = frame(f, name, 198, y, 192, 94, title);
        // The read-back box starts as "?" until a reply fills it.
        readbox = figure(g, readback, 8, 20, 50, QStringLiteral("?"));
        inputbox = make<QLineEdit>(g, input, 64, 19, 62, 22);
        sendbutton = button(g, send, 132, 18, 52, 24, QStringLiteral("Send"));
        rangelabel = label(g, range, 8, 44, 180, 30, rangetext);
        label(g, 8, 74, 180, 17, filetext);
        return g;
    };
    rstemperaturesetframe = setframe("rstemperaturesetframe", 38, QStringLiteral("RS232 Temperature"), "rsTemprbox", rsTemprbox,
                                     "TempSet", TempSet, "SetTemp", SetTemp, "tempsetlabel2", tempsetlabel2,
                                     QStringLiteral("-200 to +100 degrees C."), QStringLiteral("or send \"RStemp.txt\" file"));
    // This group gets no range caption at design, unlike the temperature and control groups.
    rsflowsetframe = setframe("rsflowsetframe", 134, QStringLiteral("RS232 Flow"), "rsFlowbox", rsFlowbox, "FlowSet", FlowSet,
                              "SetFlow", SetFlow, "flowsetlabel2", flowsetlabel2, QString(),
                              QStringLiteral("or send \"RSflow.txt\" file"));
    rscontrolsetframe = setframe("rscontrolsetframe", 230, QStringLiteral("RS232 Control"), "rsControlbox", rsControlbox,
                                 "ContrSet", ContrSet, "SetContr", SetContr, "contrsetlabel2", contrsetlabel2,
                                 QStringLiteral("0 = sleep      1 = standby   3 = pumping"),
                                 QStringLiteral("or send \"RScontrol.txt\" file"));
}

void calibrateform::buildcalibrationpage()
{
    // At 935 by 530 pixels, this is the largest page frame; it holds the two sensor frames, the
    // vessel and pressure frame and the jumper frame side by side.
    calibrationframe = frame(this, "calibrationframe", DesignLeft, 8, 935, 530, QStringLiteral("Calibration"));
    QWidget *c = calibrationframe;
    // Given an object name though no member keeps the pointer, so it can still be reached by that
    // name.
    label(c, "Label14", 10, 20, 600, 17, QStringLiteral("Rough calibration, to set parameters corresponding to hardware settings"));
    small(label(c, "Label15(0)", 10, 38, 600, 26,
          QStringLiteral("For level control, with 33 mA current through the sensor, the sensor will heat up ab. 25 degrees above "
                         "gastemperature, and will have the right temperature when reaching liquid")));
    Label15_1 = small(label(c, "Label15(1)", 10, 64, 600, 14,
                      QStringLiteral("First set jumpers, then press button to select the sensor type, to write rough calibration "
                                     "values into the pump")));
    auto *warning = label(c, "Label3", 620, 20, 305, 34,
                          QStringLiteral("Only use this calibration with the right jumper settings. !!        Read user manual first !!"));
    background(warning, QColor(255, 192, 192));
    Label36 = label(c, "Label36", 620, 58, 140, 17, QStringLiteral("marked (**)"));
    Label37 = label(c, "Label37", 770, 58, 140, 17, QStringLiteral("marked (*)"));
    small(label(c, "Label16", 10, 80, 900, 24,
          QStringLiteral("Fine calibration. Make sure the sensor is in LN2 or at 20 degrees or at 30 degrees, then click "
                         "corresponding button to write the fine calibration values into the pump")));

    // Under each sensor frame: what shows when the model has no such sensor.
    label(c, "Label51", 16, 130, 290, 17, QStringLiteral("no external main sensor"));
    label(c, "Label54", 322, 130, 290, 17, QStringLiteral("no external extra sensor"));

    // Both sensor frames are untitled, 300 by 360, at y = 106. Main sits at x = 8 and extra at x =
    // 8 + 300 + 8 = 316.
    const auto sensorframe = [](QWidget *parent, const char *name, int x) {
        return frame(parent, name, x, 106, 300, 360, QString());
    };
    // Main sensor.
    mainsensorframe = sensorframe(c, "mainsensorframe", 8);
    QWidget *m = mainsensorframe;
    label(m, "Label1", 8, 18, 100, 17, QStringLiteral("main sensor "));
    main33 = button(m, "main33", 8, 38, 120, 22, QStringLiteral("main  33 mA"));
    main1 = button(m, "main1", 8, 72, 120, 22, QStringLiteral("main  1 mA"));
    maindouble = button(m, "maindouble", 8, 106, 120, 22, QStringLiteral("main  double 33 mA"));
    Label7 = small(label(m, "Label7", 132, 36, 162, 34, QStringLiteral("selfheating sensor (for level control) (is standard)     JP3, JP5 closed")));
    Label8 = small(label(m, "Label8", 132, 70, 162, 34, QStringLiteral("non heating sensor, for temperature control   JP3, JP5 open ")));
    Label9 = small(label(m, "Label9", 132, 103, 162, 40, QStringLiteral("Dual sensor on two wires, for two point level control (special sensor) JP3, JP5 closed")));
    Label13 = label(m, "Label13", 8, 143, 284, 30, QStringLiteral("click corresponding button when sensor is exactly -196 or +20 or +30"));
    calmain196button = button(m, "calmain196button", 8, 174, 100, 22, QStringLiteral("calibrate -196"));
    calmain20button = button(m, "calmain20button", 8, 200, 100, 22, QStringLiteral("calibrate +20"));
    calmain30button = button(m, "calmain30button", 8, 226, 100, 22, QStringLiteral("calibrate +30"));
    label(m, "Label18", 116, 174, 80, 17, QStringLiteral("main sensor"));
    maintempboxcal = figure(m, "maintempboxcal", 200, 174, 90);
    label(m, 116, 202, 80, 17, QStringLiteral("LN2 count"));
    mainoffsetLN2box = figure(m, "mainoffsetLN2box", 200, 200, 90);
    label(m, 116, 228, 80, 17, QStringLiteral("+30 count"));
    mainoffset30box = figure(m, "mainoffset30box", 200, 226, 90);
    label(m, "Label38", 8, 258, 100, 17, QStringLiteral("+30 correction"));
    // The range runs from −20 to 20 with a tick every 5, giving 8 intervals. The box beside it
    // starts at "0", the slider's middle.
    MainSlider = slider(m, "MainSlider", 8, 276, 230, -20, 20);
    MainSlider->setTickInterval(5);
    Label27 = figure(m, "Label27", 246, 278, 44, QStringLiteral("0"));
    maindefaultlabel = make<QLabel>(m, "maindefaultlabel", 8, 310, 284, 17);
    // Extra sensor.
    extrasensorframe = sensorframe(c, "extrasensorframe", 316);
    QWidget *e = extrasensorframe;
    label(e, "Label2", 8, 18, 100, 17, QStringLiteral("extra sensor "));
    extra33 = button(e, "extra33", 8, 38, 120, 22, QStringLiteral("extra 33 mA"));
    extra1 = button(e, "extra1", 8, 72, 120, 22, QStringLiteral("extra 1 mA"));
    extradouble = button(e, "extradouble", 8, 106, 120, 22, QStringLiteral("extra  double 33 mA"));
    Label10 = small(label(e, "Label10", 132, 36, 162, 34, QStringLiteral("selfheating sensor (for level control) (is standard)      JP2, JP4 closed")));
    Label11 = small(label(e, "Label11", 132, 70, 162, 34, QStringLiteral("non heating sensor, for temperature control JP2, JP4 open")));
    Label22 = small(label(e, "Label22", 132, 103, 162, 40, QStringLiteral("Dual sensor on two wires, for two point level control (special sensor) JP3, JP5 closed")));
    Label23 = label(e, "Label23", 8, 143, 284, 30, QStringLiteral("click correspondingbutton when sensor is exactly -196 or +20 or +30"));
    calextra196button = button(e, "calextra196button", 8, 174, 100, 22, QStringLiteral("calibrate -196"));
    calextra20button = button(e, "calextra20button", 8, 200, 100, 22, QStringLiteral("calibrate +20"));
    calextra30button = button(e, "calextra30button", 8, 226, 100, 22, QStringLiteral("calibrate +30"));
    label(e, "Label19", 116, 174, 80, 17, QStringLiteral("extra sensor"));
    extratempboxcal = figure(e, "extratempboxcal", 200, 174, 90);
    label(e, 116, 202, 80, 17, QStringLiteral("LN2 count"));
    extraoffsetLN2box = figure(e, "extraoffsetLN2box", 200, 200, 90);
    label(e, 116, 228, 80, 17, QStringLiteral("+30 count"));
    extraoffset30box = figure(e, "extraoffset30box", 200, 226, 90);
    label(e, "Label39", 8, 258, 100, 17, QStringLiteral("+30 correction"));
    ExtraSlider = slider(e, "ExtraSlider", 8, 276, 230, -20, 20);
    ExtraSlider->setTickInterval(5);
    Label28 = figure(e, "Label28", 246, 278, 44, QStringLiteral("0"));
    extradefaultlabel = make<QLabel>(e, "extradefaultlabel", 8, 310, 284, 17);

    // Vessel and pressure sensors.
    vesselpressframe = frame(c, "vesselpressframe", 624, 106, 303, 300, QString());
    QWidget *v = vesselpressframe;
    label(v, "Label5", 8, 18, 200, 30, QStringLiteral("internal       almost empty vessel sensor"));
    label(v, 210, 18, 90, 17, QStringLiteral("default 237,637"));
    calibratevesselbutton = button(v, "calibratevesselbutton", 8, 50, 100, 22, QStringLiteral("calibrate -196"));
    calibratevessel30button = button(v, "calibratevessel30button", 8, 76, 100, 22, QStringLiteral("calibrate +30"));
    vesseltempboxcal = figure(v, "vesseltempboxcal", 116, 50, 80);
    vesseloffsetLN2box = figure(v, "vesseloffsetLN2box", 204, 50, 90);
    vesseloffset30box = figure(v, "vesseloffset30box", 204, 76, 90);
    label(v, "Label25", 8, 110, 200, 17, QStringLiteral("internal pressure sensor"));
    calibratepressurebutton = button(v, "calibratepressurebutton", 8, 130, 120, 22, QStringLiteral("calibrate 0 mBar"));
    pressureoffset0mbarbox = figure(v, "pressureoffset0mbarbox", 136, 130, 60);
    pressureombarboxcal = figure(v, "pressureombarboxcal", 204, 130, 90);
    label(v, "Label29", 8, 156, 290, 17, QStringLiteral("click button when pump is out of LN2"));
    pressensLabel = label(v, "pressensLabel", 8, 184, 150, 17, QStringLiteral("full dewar cal.  = H-18cm"));
    pressenscalbox = make<QLineEdit>(v, "pressenscalbox", 160, 181, 60, 22, QStringLiteral("--"));
    writepresscalbutton = button(v, "writepresscalbutton", 226, 180, 68, 24, QStringLiteral("write"));
    pressensLabel2 = label(v, "pressensLabel2", 8, 208, 290, 17, QStringLiteral("35L=50   50L=58   100L=110"));
    // The restart button belongs to the base; it is moved into the vessel frame, and its geometry
    // from here on is relative to that frame.
    restartbutton->setParent(v);
    restartbutton->setGeometry(8, 240, 100, 26);
    resetlabel = label(v, "resetlabel", 112, 234, 186, 60,
                       QStringLiteral("Pump must be resetted after this procedure to complete.  (power off and on or RESET)"));

    // Jumpers.
    jumperframe = frame(c, "jumperframe", 624, 410, 303, 112, QStringLiteral("jumpers"));
    label(jumperframe, "Label17", 8, 18, 200, 17, QStringLiteral("closed=33mA, open = 1 mA"));
    label(jumperframe, "Label47(0)", 84, 36, 210, 16, QStringLiteral("JP5 closed MAIN sensor"));
    label(jumperframe, "Label47(1)", 84, 52, 210, 16, QStringLiteral("JP4 closed EXTRA sensor"));
    label(jumperframe, "Label47(2)", 84, 68, 210, 16, QStringLiteral("JP3 closed MAIN sensor"));
    label(jumperframe, "Label47(3)", 84, 84, 210, 16, QStringLiteral("JP2 closed EXTRA sensor"));
    // The picture sits left of the four JP captions at x = 84. Its 72-pixel width ends at x = 80,
    // before the captions start.
    auto *jumpers = new JumperPicture(jumperframe);
    jumpers->setGeometry(8, 40, 72, 46);
    // A child of the calibration frame at y = 474, under the sensor frames, whose bottom is at 106
    // + 360 = 466.
    Label20 = label(c, "Label20", 10, 474, 600, 17, QStringLiteral("For complete jumper layout, see ' mode' tab"));
}

void calibrateform::buildpasswordpage()
{
    passwordframe = frame(this, "passwordframe", DesignLeft, 8, 200, 308, QStringLiteral("password"));
    QWidget *f = passwordframe;
    label(f, 10, 24, 180, 34, QStringLiteral("Enter new password for editable functions"));
    label(f, 10, 70, 180, 34, QStringLiteral("give password (1 to 4 char. or numbers)"));
    pswbox = make<QLineEdit>(f, "pswbox", 10, 108, 100, 22);
    pswenterbutton = button(f, "pswenterbutton", 118, 107, 70, 24, QStringLiteral("Enter"));
    clrpswbutton = wrapbutton(f, "clrpswbutton", 10, 160, 178, 40, QStringLiteral("    Clear password     (= no password)"));
}

void calibrateform::buildfirmwarepage()
{
    // The base's frame: the page places its controls itself.
    delete firmwareframe->layout();
    firmwareframe->setGeometry(DesignLeft, 8, 200, 308);
    firmwareframe->setAutoFillBackground(true);
    // Made before the tab strip: raised over it like the other page frames.
    firmwareframe->raise();
    firmlabel = label(firmwareframe, "firmlabel", 8, 20, 186, 220, {});
    // The base's controls are placed by hand, now that no layout places them.
    upgradefirmwarebutton->setGeometry(8, 248, 120, 26);
    AVRCheck->setGeometry(136, 251, 60, 20);
}

void calibrateform::buildfactorypage()
{
    factoryframe = frame(this, "factoryframe", DesignLeft, 8, 453, 308, QStringLiteral("Factory"));
    QWidget *f = factoryframe;
    // Mouse tracking delivers move events while no button is pressed, which factoryframe_MouseMove
    // relies on.
    f->setMouseTracking(true);
    // The factory setup button's caption runs over three lines.
    {
        // The base's button is replaced by a wrapping one under the same member, keeping its
        // caption. Deleting a QObject drops every connection made to it, so this has to run before
        // handlers are connected to CalM00button.
        const QString design = CalM00button->text();
        delete CalM00button;
        CalM00button = wrapbutton(f, "CalM00button", 8, 16, 200, 49, design);
    }
    calllabel = label(f, "calllabel", 214, 16, 232, 68,
                      QStringLiteral("set sensor main 5 mA, sensor extra 33 mA, pressuresensor 0 mBar, feeding height 50 cm,        "
                                     "          reset "));
    // The local QFont named small hides the small() helper for the rest of this function. The
    // scaling is relative to the current size: for example, 9 points become 7.65.
    QFont small = calllabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    calllabel->setFont(small);
    calllabel2 = label(f, "calllabel2", 8, 65, 200, 13, QStringLiteral("This will reset almost all user parameters"));
    calllabel2->setFont(small);

    powerupframe = frame(f, "powerupframe", 8, 78, 200, 64, QStringLiteral("powerup"));
    ContM20ONbutton = button(powerupframe, "ContM20ONbutton", 8, 18, 120, 20, QStringLiteral("Powerup = ON"));
    ContM20OFFbutton = button(powerupframe, "ContM20OFFbutton", 8, 40, 120, 20, QStringLiteral("Powerup = OFF"));
    // Both check boxes are disabled, so they only show the powerup state and can't be clicked.
    CheckM20on = make<QCheckBox>(powerupframe, "CheckM20on", 140, 19, 20, 18);
    CheckM20off = make<QCheckBox>(powerupframe, "CheckM20off", 140, 41, 20, 18);
    CheckM20on->setEnabled(false);
    CheckM20off->setEnabled(false);

    standbypressframe = frame(f, "standbypressframe", 8, 144, 200, 86, QStringLiteral("STANDBY pressure"));
    OptionActive0 = make<QRadioButton>(standbypressframe, "OptionActive0", 8, 18, 180, 20, QStringLiteral(" 0 mBar"));
    OptionActivePrepress = make<QRadioButton>(standbypressframe, "OptionActivePrepress", 8, 38, 180, 20,
                                              QStringLiteral("prepressure   value"));
    // Radio buttons under one parent are exclusive by default, so checking this one leaves
    // OptionActive0 unchecked at start.
    OptionActivePrepress->setChecked(true);
    activepressbutton = button(standbypressframe, "activepressbutton", 8, 60, 110, 22, QStringLiteral("write in pump"));

    facsetbutton = button(f, "facsetbutton", 8, 234, 98, 24, QStringLiteral("factory settings"));
    nozzcalibrbutton = button(f, "nozzcalibrbutton", 110, 234, 98, 24, QStringLiteral("nozzle calibrate"));
    newpumpbutton = button(f, "newpumpbutton", 8, 260, 200, 22, QStringLiteral("program new pump"));
    // Both buttons are hidden at design; their places stay reserved in the frame.
    nozzcalibrbutton->hide();
    newpumpbutton->hide();
    // The two base check boxes are moved into the factory frame, both at the same place (8, 284).
    orvekcomputercheck->setParent(f);
    orvekcomputercheck->setGeometry(8, 284, 122, 20);
    braskocomputercheck->setParent(f);
    braskocomputercheck->setGeometry(8, 284, 122, 20);
    fahrenheitbutton = make<QCheckBox>(f, "fahrenheitbutton", 132, 284, 80, 20, QStringLiteral("fahrenheit"));

    // The switching points of the main and extra sensor, and what the live chart reads.
    setpointsframe = frame(f, "setpointsframe", 214, 84, 232, 218, QStringLiteral("setpoints"));
    QWidget *s = setpointsframe;
    label(s, "Label60", 44, 16, 140, 16, QStringLiteral("value       U       degrees"));
    Label48 = label(s, "Label48", 190, 16, 40, 16, QStringLiteral("value"));
    // Each row has a caption and four boxes, for value, U, degrees and count, at x = 44, 82, 126
    // and 188 with widths 36, 42, 60 and 38. The caption is set one pixel lower than the boxes so
    // its text lines up with theirs. Rows come at y = 34, 53, 72 and 91, which is 19 apart.
    const auto setrow = [s](int y, const char *caption, const char *rowlabel, QLabel *&val, const char *valname, QLabel *&u,
                            const char *uname, QLabel *&deg, const char *dname, QLabel *&count, const char *cname) {
        label(s, rowlabel, 4, y + 1, 40, 16, QString::fromLatin1(caption));
        val = figure(s, valname, 44, y, 36, {}, 17);
        u = figure(s, uname, 82, y, 42, {}, 17);
        deg = figure(s, dname, 126, y, 60, {}, 17);
        count = figure(s, cname, 188, y, 38, {}, 17);
    };
    setrow(34, "mainH", "Label43", setpmainHval, "setpmainHval", setpmainHU, "setpmainHU", setpmainHdegree, "setpmainHdegree",
           setpmainH, "setpmainH");
    setrow(53, "mainL", "Label45", setpmainLval, "setpmainLval", setpmainLU, "setpmainLU", setpmainLdegree, "setpmainLdegree",
           setpmainL, "setpmainL");
    setrow(72, "extraH", "Label44", setpextraHval, "setpextraHval", setpextraHU, "setpextraHU", setpextraHdegree,
           "setpextraHdegree", setpextraH, "setpextraH");
    setrow(91, "extraL", "Label46", setpextraLval, "setpextraLval", setpextraLU, "setpextraLU", setpextraLdegree,
           "setpextraLdegree", setpextraL, "setpextraL");
    // The temp row has value, degrees and count boxes but no U box, so x = 82 to 124 stays empty.
    label(s, "Label59", 4, 111, 40, 16, QStringLiteral("temp"));
    setptempval = figure(s, "setptempval", 44, 110, 36, {}, 17);
    setptempdegree = figure(s, "setptempdegree", 126, 110, 60, {}, 17);
    setptemp = figure(s, "setptemp", 188, 110, 38, {}, 17);
    label(s, "Label69", 4, 130, 40, 16, QStringLiteral("press"));
    presschoonbox = figure(s, "presschoonbox", 44, 129, 36, {}, 17);
    // The read button takes the degrees column of the press row (x = 126, width 60).
    setpointsreadbutton = button(s, "setpointsreadbutton", 126, 129, 60, 20, QStringLiteral("read"));

    // Each box wide enough for the longest value it shows: a ten-bit count ("1023"), volts with
    // three decimals ("4.999"), and the extra sensor's both divided by 16 ("63.9375",
    // "0.3124375").
    FrameM20extrsens = frame(s, "FrameM20extrsens", 4, 150, 224, 64, QStringLiteral("direct , /16"));
    QWidget *d = FrameM20extrsens;
    label(d, "Label53", 36, 14, 120, 14, QStringLiteral("value    U"));
    label(d, "Label32", 4, 29, 32, 16, QStringLiteral("Main"));
    Mainsensval = figure(d, "Mainsensval", 36, 28, 32, {}, 16);
    MainsensU = figure(d, "MainsensU", 70, 28, 36, {}, 16);
    label(d, "Label52", 4, 46, 32, 16, QStringLiteral("Extra"));
    extrasensval = figure(d, "extrasensval", 36, 45, 32, {}, 16);
    extrasensU = figure(d, "extrasensU", 70, 45, 36, {}, 16);
    extrasensval16 = figure(d, "extrasensval16", 108, 45, 48, {}, 16);
    // The widest box ends at x = 158 + 62 = 220, inside the frame's 224 pixels.
    extrasensU16 = figure(d, "extrasensU16", 158, 45, 62, {}, 16);
}

} // namespace calibration
