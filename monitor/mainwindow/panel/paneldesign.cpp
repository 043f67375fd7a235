/*
 * Builds the main window's starting control table. designpanel adds Frame3, then lets the left
 * column, the status strip and the pump picture add their controls through a Designer. Each add
 * starts a control that the chained setters refine, and the next add, in() or flush stores it in
 * the PanelModel. Each frame is added before in() names it as the container, and coordinates are
 * relative to that container. The build ends with a final flush and a takeDirty call.
 */
#include "paneldesign.h"

#include "state/display.h"

namespace panel {

namespace {

// Colours shared by several controls below, each made by core::rgb from its red, green and blue
// parts.
constexpr quint32 Orange = core::rgb(255, 128, 0);
constexpr quint32 LightRed = core::rgb(255, 128, 128);
constexpr quint32 Liquid = core::rgb(96, 160, 255);
constexpr quint32 Column = core::rgb(30, 90, 200);
constexpr quint32 Dark = core::rgb(64, 64, 64);
constexpr quint32 Wall = core::rgb(96, 96, 96);
constexpr quint32 Grey = core::rgb(192, 192, 192);

// Builds the table: each call adds one control; the setters after it refine the last one.
class Designer {
public:
    // Keeps a reference to the model, so the model must outlive the Designer; nothing reaches the
    // model until a control is flushed.
    explicit Designer(PanelModel &m) : m_model(m) {}

    // Stores the control still pending, then starts a fresh one from defaults with the current
    // container and the given box. The returned reference lets setters chain onto the new control,
    // which stays pending until the next add, in() or flush.
    Designer &add(Kind kind, const QString &name, double left, double top, double width, double height,
                  const QString &text = QString())
    {
        flush();
        m_current = Control{};
        m_current.name = name;
        m_current.kind = kind;
        m_current.container = m_container;
        m_current.left = left;
        m_current.top = top;
        m_current.width = width;
        m_current.height = height;
        m_current.text = text;
        m_pending = true;
        return *this;
    }
    // A line is a Line control with an empty box, placed by its two end points. Its width is set
    // here, but a following border() sets it again (to 1 when none is given), so the calls below
    // that want a wider line pass the width to both.
    Designer &line(const QString &name, double x1, double y1, double x2, double y2, int width = 1)
    {
        add(Kind::Line, name, 0, 0, 0, 0);
        m_current.x1 = x1;
        m_current.y1 = y1;
        m_current.x2 = x2;
        m_current.y2 = y2;
        m_current.borderwidth = width;
        return *this;
    }
    // The fill defaults to NoColour when none is given.
    Designer &shape(const QString &name, ShapeForm form, double left, double top, double width, double height,
                    quint32 fill = NoColour)
    {
        add(Kind::Shape, name, left, top, width, height);
        m_current.form = form;
        m_current.fillcolour = fill;
        return *this;
    }
    // Controls added from here on sit in this frame (empty: the window).
    void in(const QString &container)
    {
        // Flushing first stores the pending control before m_container changes; a control's
        // container is fixed at add, which assigns m_container to it.
        flush();
        m_container = container;
    }

    // The setters change only m_current. range() sets the limits and the starting value in one
    // call.
    Designer &hidden() { m_current.visible = false; return *this; }
    Designer &tip(const QString &t) { m_current.tip = t; return *this; }
    Designer &range(double min, double max, double value)
    {
        m_current.min = min;
        m_current.max = max;
        m_current.value = value;
        return *this;
    }
    Designer &back(quint32 c) { m_current.backcolour = c; return *this; }
    Designer &fore(quint32 c) { m_current.forecolour = c; return *this; }
    Designer &border(quint32 c, int width = 1, LineStyle style = LineStyle::Solid)
    {
        m_current.bordercolour = c;
        m_current.borderwidth = width;
        m_current.borderstyle = style;
        return *this;
    }
    // A border width of 0 means no border; a later border() call would set the width again.
    Designer &noborder() { m_current.borderwidth = 0; return *this; }
    Designer &clip() { m_current.clipped = true; return *this; }
    Designer &bold() { m_current.bold = true; return *this; }
    Designer &multiline() { m_current.multiline = true; return *this; }
    Designer &locked() { m_current.locked = true; return *this; }
    Designer &hatched() { m_current.hatched = true; return *this; }
    Designer &mirrored() { m_current.mirrored = true; return *this; }
    Designer &align(Qt::Alignment a) { m_current.alignment = a; return *this; }
    Designer &font(int points) { m_current.fontsize = points; return *this; }

    // Adds the pending control at most once. Because m_pending drops to false, a second flush, or
    // an in() right after one, adds nothing. The last control of a build stays pending until this
    // is called.
    void flush()
    {
        if (m_pending)
            m_model.add(m_current);
        m_pending = false;
    }

private:
    // m_current is reused for every control; m_pending is true from add until the control is
    // stored; m_container is set by in(), and empty means the window.
    PanelModel &m_model;
    Control m_current;
    QString m_container;
    bool m_pending = false;
};

// Passes a name and an index on to indexed, for controls built as numbered sets such as Shape7 0
// to 18.
QString n(const char *name, int index)
{
    return indexed(name, index);
}

// Wraps a Latin-1 literal as a QString, for names and captions.
QString s(const char *name)
{
    return QLatin1String(name);
}

// Left column, pixels on the window.
void leftcolumn(Designer &d)
{
    // Resets the container to the window, so this works whatever container the Designer had last.
    d.in(QString());
    // Frame5 grows over the input frame in working mode 20, whose pumps have none.
    d.add(Kind::Frame, s("extinputframe"), 4, 266, 336, 64, s("External inputs and outputs"));
    // Frame5 spans 0 to 213 pixels down and Alarmframe starts at 208, so the two overlap by 5
    // pixels.
    d.add(Kind::Frame, s("Frame5"), 4, 0, 336, 213, s("Pump information"));
    d.add(Kind::TextBox, s("PumpInfoBox"), 4, 336, 336, 44).multiline().locked();
    d.add(Kind::Frame, s("pumptoolongframe"), 4, 384, 336, 42).noborder();
    d.add(Kind::TextBox, s("comportlabelbox"), 8, 436, 150, 20, s("com. port    not found")).noborder();
    d.add(Kind::ComboBox, s("comportbox"), 160, 434, 70, 22);
    d.add(Kind::Label, s("combusylabel"), 236, 436, 102, 20, s(".."));
    d.add(Kind::Button, s("testportbutton"), 8, 462, 80, 26, s("test port"));
    // Starts hidden on a light red background.
    d.add(Kind::Label, n("nocommlabel", 0), 96, 466, 121, 18, s("NO communication 000")).back(LightRed).hidden();
    // Right of the warning grown to its text ("NO communication" and three digits).
    d.add(Kind::Label, n("nocommlabel", 1), 232, 466, 30, 18);
    d.add(Kind::Button, s("showdatabutton"), 8, 496, 80, 26, s("data view")).tip(s("view recorded data files"));
    d.add(Kind::Button, s("Servicebutton"), 92, 496, 110, 26, s("service settings")).hidden();
    d.add(Kind::CheckBox, s("autorecordcheck"), 208, 498, 70, 22, s("datalog"));
    d.add(Kind::CheckBox, s("fahrenheitbutton"), 8, 528, 90, 22, s("Fahrenheit"));
    // The two setting buttons and Slider1 (1 to 40, starting at 10) start hidden.
    d.add(Kind::Button, n("settingbutton", 1), 104, 526, 80, 26, s("setting1")).hidden();
    d.add(Kind::Button, n("settingbutton", 2), 188, 526, 80, 26, s("setting2")).hidden();
    d.add(Kind::Slider, s("Slider1"), 280, 530, 50, 20).range(1, 40, 10).hidden();
    d.add(Kind::Frame, s("busyframe"), 344, 500, 300, 52, s("busy")).hidden();
    // The alarm frame grows over the frames below it.
    d.add(Kind::Frame, s("Alarmframe"), 4, 208, 336, 57).noborder();

    // Inside Frame5, twips.
    d.in(s("Frame5"));
    // Frame5's three captions sit 120 twips in, stacked 240 apart (240, 480, 720), each 240 high.
    d.add(Kind::Label, s("PumpStatus"), 120, 240, 2900, 240, s("Pump status: Sleep")).bold();
    d.add(Kind::Label, s("serialnumberlabel"), 3000, 240, 1950, 240).align(Qt::AlignRight | Qt::AlignTop);
    d.add(Kind::Label, s("PumpMode"), 120, 480, 4800, 240, s("Pump mode: ")).bold();
    d.add(Kind::Label, s("firmwarelabel"), 120, 720, 1560, 240, s("firmware in pump:"));
    d.add(Kind::Label, s("sfversielabel"), 1710, 720, 3210, 240);
    // Text3 spans 990 to 3000, and Timerframe follows at 3030.
    d.add(Kind::TextBox, s("Text3"), 120, 990, 4800, 2010, s("starting up, please wait\r\nor select COM port"))
        .multiline()
        .locked()
        .font(8);
    // Timerframe is nested in Frame5 and starts hidden; its children come after in("Timerframe").
    d.add(Kind::Frame, s("Timerframe"), 120, 3030, 4800, 816).hidden();
    d.in(s("Timerframe"));
    // Three rows with labels at 240, 555 and 915. Each box starts 45 twips above its label and is
    // 60 taller; the Set buttons are 330 high at 180 and 855.
    d.add(Kind::Label, s("lblTimer"), 90, 240, 2400, 240, s("Timer preset (d - hh : mm)"));
    d.add(Kind::TextBox, s("txtTimPre"), 2520, 195, 1200, 300, s("0 - 00:00"));
    d.add(Kind::Button, s("refilltimebutton"), 3780, 180, 900, 330, s("Set"));
    d.add(Kind::Label, s("lblTimer1"), 90, 555, 2400, 240, s("time since last filling"));
    d.add(Kind::TextBox, s("txtTimCur"), 2520, 510, 1200, 300, s("00 - 00:00")).locked();
    d.add(Kind::Label, s("repeattimelabel"), 90, 915, 2400, 240, s("Repeat time (hh - mm)"));
    d.add(Kind::TextBox, s("repeattimebox"), 2520, 870, 1200, 300, s("00 - 00"));
    d.add(Kind::Button, s("setrepeattimebutton"), 3780, 855, 900, 330, s("Set"));

    d.in(s("Alarmframe"));
    // txtAlarm and txtWarning(0) share one top-left corner and both start hidden; the warning is
    // 570 twips tall, the alarm 100.
    d.add(Kind::TextBox, s("txtAlarm"), 60, 180, 4920, 100).multiline().locked().bold().hidden();
    d.add(Kind::TextBox, n("txtWarning", 0), 60, 180, 4920, 570).multiline().locked().bold().back(Orange).hidden();

    d.in(s("extinputframe"));
    // Frame6 and RS232inputframe share one box and both start hidden. extoutputframe begins at
    // 2550, 60 twips past their right edge (60 + 2430 = 2490).
    d.add(Kind::Frame, s("Frame6"), 60, 210, 2430, 690, s("Status ext. logic inputs")).hidden();
    d.add(Kind::Frame, s("RS232inputframe"), 60, 210, 2430, 690, s("RS232 Inputs")).hidden();
    d.add(Kind::Frame, s("extoutputframe"), 2550, 210, 2430, 690, s("Status  RS232 outputs")).hidden();
    d.in(s("extoutputframe"));
    d.add(Kind::Label, s("outptempsetplabel"), 90, 240, 900, 240, s("temp. set"));
    d.add(Kind::Label, s("outptempsetpvalue"), 1000, 240, 600, 240);

    d.in(s("pumptoolongframe"));
    d.add(Kind::Label, s("pumptoolonglabel"), 120, 210, 2250, 240, s("alarm after pumping"));
    d.add(Kind::TextBox, s("longpumpbox"), 2400, 165, 600, 300, s("255"));
    d.add(Kind::Label, s("longpumplabel"), 3060, 210, 450, 240, s("min"));
    d.add(Kind::Button, s("setlongpumpbutton"), 3600, 150, 900, 330, s("Set")).tip(s("make alarm after xx min pumping"));

    d.in(s("busyframe"));
    // The busy frame's two labels start without text.
    d.add(Kind::Label, s("updatedelaylabel22"), 90, 210, 3000, 480);
    d.add(Kind::Label, s("portinitslabel"), 3150, 210, 1200, 240);
}

// The status strip at the top of Frame3, twips.
void statusstrip(Designer &d)
{
    d.in(s("Frame3"));
    const char *legend[] = {"lblStatusLED", "pumplabel(0)", "pumplabel(1)", "pumplabel(2)"};
    const char *captions[] = {"Status ", "Extra Sensor  *", "Main Sensor **", "Warning"};
    // Rows 300 twips apart: for i from 0 to 3, LED i+1 has its top at 240 + 300i (240, 540, 840,
    // 1140) and its legend sits 15 higher. The names run Led1 to Led4, while both arrays are
    // indexed from 0.
    for (int i = 0; i < 4; ++i) {
        d.shape(QStringLiteral("Led%1").arg(i + 1), ShapeForm::Circle, 180, 240 + 300 * i, 195, 195, Grey)
            .border(Dark);
        d.add(Kind::Label, QLatin1String(legend[i]), 480, 225 + 300 * i, 1500, 240, QLatin1String(captions[i]));
    }
    d.add(Kind::Label, s("heaterlabel"), 2100, 225, 1050, 240, s("heater"));
    // Runs from 0 to 265, starting at 0.
    d.add(Kind::Bar, s("barHeater"), 3210, 240, 750, 210).range(0, 265, 0);
    d.add(Kind::Label, s("txtHeater"), 4020, 225, 540, 240, s("0%"));
    d.add(Kind::Label, s("ontimelabel"), 2100, 555, 1125, 240, s("pump on time"));
    // Right of its label's text.
    d.add(Kind::TextBox, s("TxtPumpOnTime"), 3300, 510, 1290, 300, s("0 - 00:00:00")).locked();
    d.add(Kind::Label, s("presslabel"), 2100, 870, 1050, 240, s("pressure"));
    d.add(Kind::Label, s("txtPress2"), 3210, 870, 1290, 240);
    d.add(Kind::Label, s("injlevellabel"), 2100, 1140, 2400, 240).hidden();
    d.add(Kind::Label, s("autoheightlabel"), 2100, 1380, 2400, 240).hidden();

    // PIDframe spans 4620 to 5970 and temppotmframe 6030 to 7500; both start hidden, with the
    // buttons to their right at 7620.
    d.add(Kind::Frame, s("PIDframe"), 4620, 90, 1350, 1260, s("regulation")).hidden();
    d.add(Kind::Frame, s("temppotmframe"), 6030, 90, 1470, 1260, s("temp. preset")).hidden();
    d.add(Kind::Button, s("editTDbutton"), 7620, 90, 1620, 360, s("PID view")).tip(s("view and edit PID settings"));
    d.add(Kind::Button, s("delaysetbutton"), 7620, 510, 1620, 360, s("set delay"))
        .tip(s("adjust switching OFF delay time"))
        .hidden();
    // Shown in working mode 22 only, where the delay button's place above it is free (at 930 it
    // lay on "feeding height").
    d.add(Kind::Label, s("notreadylabel"), 7620, 570, 1620, 240, s("PID busy")).hidden();

    d.in(s("PIDframe"));
    d.add(Kind::Label, s("Label39"), 90, 225, 1200, 240, s("flow allowed"));
    // Runs from 0 to 100, starting empty.
    d.add(Kind::Bar, s("barFlpercent"), 90, 510, 1200, 195).range(0, 100, 0);
    d.add(Kind::Label, s("flpercentlabel"), 90, 750, 1200, 240, s("0 %"));
    d.add(Kind::Label, s("regulationlabel1"), 90, 990, 600, 240);
    d.add(Kind::Label, s("regulationlabel2"), 690, 990, 600, 240);

    d.in(s("temppotmframe"));
    d.add(Kind::Label, s("lblTempPreset"), 90, 225, 1300, 240, s("set point"));
    d.add(Kind::Label, s("txtTemp"), 90, 510, 1300, 240, s("0"));
    d.add(Kind::Label, s("tempfloatlabel"), 90, 795, 1300, 240, s("Td="));
}

// The pump picture, twips in Frame3.
void picture(Designer &d)
{
    d.in(s("Frame3"));

    // Ruler beside the dewar: its inside runs from the gauge zero upwards.
    d.add(Kind::Frame, s("rulerframe"), 90, 2300, 1080, 4600).mirrored().noborder();

    // Both shapes span 1470 to 3930, between the inner vessel's dashed walls, and both end at
    // 6735. ln2levelok is a 180-twip band (6555 to 6735), while undeflevelshape reaches up to the
    // inner neck's top at 2880.
    d.shape(s("ln2levelok"), ShapeForm::Rectangle, 1470, 6555, 2460, 180, Liquid).border(Liquid).clip();
    d.shape(s("undeflevelshape"), ShapeForm::Rectangle, 1470, 2880, 2460, 3855).hatched().border(Grey).clip();
    d.shape(s("lowlevelsensorshape"), ShapeForm::Square, 1620, 6420, 165, 165, core::rgb(0, 255, 0)).border(Dark);

    // The riser tube with its liquid column, the gas return.
    d.shape(s("kolomshape"), ShapeForm::Rectangle, 2580, 2650, 90, 4085, Column).border(Column);
    d.line(n("Line1", 0), 2565, 2400, 2565, 6675).border(Dark);
    d.line(n("Line1", 1), 2685, 2520, 2685, 6615).border(Dark);
    // Both ends lie on one point.
    d.line(s("Line14"), 2625, 6615, 2625, 6615).border(Dark);
    // Two dashed verticals at 2790 and 2850, from 6615 up to 2700.
    d.line(n("Line54", 8), 2790, 6615, 2790, 2700).border(Dark, 1, LineStyle::Dash);
    d.line(n("Line54", 9), 2850, 2700, 2850, 6615).border(Dark, 1, LineStyle::Dash);

    // Dewar: outer wall (thick), inner vessel (dashed), neck and shoulders at their scale.
    d.line(s("dewarwall(0)"), 1290, 4434, 1290, 6810, 3).border(Wall, 3);
    d.line(s("dewarwall(1)"), 4110, 4434, 4110, 6810, 3).border(Wall, 3);
    d.line(s("dewarwall(2)"), 1290, 6810, 4110, 6810, 3).border(Wall, 3);
    d.line(s("dewarwall(3)"), 2310, 2700, 2310, 3374, 3).border(Wall, 3);
    d.line(s("dewarwall(4)"), 3090, 2700, 3090, 3374, 3).border(Wall, 3);
    d.line(n("Line4", 0), 1290, 4434, 2310, 3374, 3).border(Wall, 3);
    d.line(n("Line4", 1), 3090, 3374, 4110, 4434, 3).border(Wall, 3);
    // The inner vessel, dashed: a neck at 2490 and 2910 from 2880 to 4194, shoulders out to 5154,
    // and walls at 1470 and 3930 down to 6720.
    d.line(s("Line25"), 2490, 4194, 2490, 2880).border(Wall, 1, LineStyle::Dash);
    d.line(s("Line53"), 2910, 4194, 2910, 2880).border(Wall, 1, LineStyle::Dash);
    d.line(n("Line54", 10), 1470, 5154, 2490, 4194).border(Wall, 1, LineStyle::Dash);
    d.line(n("Line54", 11), 3930, 5154, 2910, 4194).border(Wall, 1, LineStyle::Dash);
    d.line(s("dewarwall(5)"), 1470, 5154, 1470, 6720).border(Wall, 1, LineStyle::Dash);
    d.line(s("dewarwall(6)"), 3930, 5154, 3930, 6720).border(Wall, 1, LineStyle::Dash);
    // Pump head and the line to it, the rising line and the feeding line to the cup.
    d.line(s("suctionline(0)"), 2565, 2400, 3240, 2400).border(Dark);
    d.line(s("suctionline(1)"), 2685, 2520, 3240, 2520).border(Dark);
    // Fills the gap between the suction lines: 2580 to 3240 across, 2425 to 2505 down.
    d.shape(n("risingln2", 0), ShapeForm::Rectangle, 2580, 2425, 660, 80, Liquid).border(Liquid).hidden();
    d.shape(s("pumphead"), ShapeForm::RoundedRectangle, 3240, 2190, 510, 420, core::rgb(210, 210, 210)).border(Dark);
    // Starts at the pump head's bottom (2190 + 420 = 2610) and runs 45 twips down.
    d.line(s("risingln3"), 3540, 2610, 3540, 2655, 8).border(Liquid, 8).hidden();
    // Two walls 120 apart: the even indices at 3480 turning down at 5160, the odd ones at 3600
    // turning down at 5280. feedingline(1) is a single point.
    d.line(s("feedingline(0)"), 3480, 2580, 3480, 2700).border(Dark);
    d.line(s("feedingline(1)"), 3600, 2580, 3600, 2580).border(Dark);
    d.line(s("feedingline(2)"), 3480, 2700, 5160, 2700).border(Dark);
    d.line(s("feedingline(3)"), 3600, 2580, 5280, 2580).border(Dark);
    d.line(s("feedingline(4)"), 5160, 2700, 5160, 5820).border(Dark);
    d.line(s("feedingline(5)"), 5280, 2580, 5280, 5820).border(Dark);
    const double along[] = {3540, 3960, 4380, 4800};
    // Each oval is 90 wide from along[i] - 45, so it centres on along[i]. Its top of 2595 centres
    // it at 2640, midway between 2580 and 2700.
    for (int i = 0; i < 4; ++i)
        d.shape(n("Shape7", i), ShapeForm::Oval, along[i] - 45, 2595, 90, 90, Liquid).border(Liquid).hidden();
    // Eleven ovals (4 to 14) at 5175, 90 wide, so centred at 5220 between the walls at 5160 and
    // 5280. Their tops step by 312, so i = 14 lands at 5760.
    for (int i = 4; i <= 14; ++i)
        d.shape(n("Shape7", i), ShapeForm::Oval, 5175, 2640 + (i - 4) * 312, 90, 120, Liquid).border(Liquid).hidden();
    // These widen around the same centre: i = 15 is 180 wide from 5130 at top 5940, and i = 18 is
    // 450 wide from 4995 at top 6180, both centred on 5220.
    for (int i = 15; i <= 18; ++i)
        d.shape(n("Shape7", i), ShapeForm::Oval, 5130 - (i - 15) * 45, 5940 + (i - 15) * 80, 180 + (i - 15) * 90, 60,
                Liquid)
            .border(Liquid)
            .hidden();

    // Exhaust valve on the neck with its flow arrow and the cloud above it.
    d.shape(s("openklep"), ShapeForm::Rectangle, 1935, 2505, 330, 120, core::rgb(255, 255, 255)).border(Dark);
    d.line(s("blokklep"), 1905, 2565, 2295, 2565, 6).border(core::rgb(200, 0, 0), 6).hidden();
    // Runs from the valve's bottom at 2625 down to 2700, then across to the neck wall at 2310.
    d.line(s("valveline"), 2100, 2625, 2100, 2700).border(Dark);
    d.line(s("valveline(1)"), 2100, 2700, 2310, 2700).border(Dark);
    // The arrow frame is 300 wide from 1950, centred on 2100 above the valve.
    d.add(Kind::Frame, s("kleppijl"), 1950, 2040, 300, 420).noborder();
    // The three clouds are centred on 2100; the higher index sits lower and is smaller (index 4 is
    // 300 wide at 1860, index 2 is 500 wide at 1410).
    d.shape(n("risingln2", 4), ShapeForm::Oval, 1950, 1860, 300, 150, core::rgb(230, 240, 255)).border(Grey).hidden();
    d.shape(n("risingln2", 3), ShapeForm::Oval, 1900, 1650, 400, 180, core::rgb(230, 240, 255)).border(Grey).hidden();
    d.shape(n("risingln2", 2), ShapeForm::Oval, 1850, 1410, 500, 210, core::rgb(230, 240, 255)).border(Grey).hidden();

    // Pressure bars with their marks between the dewar and the feeding line.
    d.add(Kind::Bar, s("BarPA4"), 4440, 3600, 180, 2640).range(0, 1024, 0);
    d.add(Kind::Bar, s("BarPA6"), 4650, 3600, 90, 2640).range(0, 1024, 0);
    d.line(s("reqflowline"), 4380, 3600, 4800, 3600).border(core::rgb(0, 0, 200), 2).hidden();
    // The three marks begin on the same line at 6220, differing only in colour.
    d.line(s("nulline"), 4260, 6220, 4420, 6220).border(Dark);
    d.line(s("voordrukline"), 4260, 6220, 4420, 6220).border(core::rgb(0, 128, 0));
    d.line(s("opvoerline"), 4260, 6220, 4420, 6220).border(core::rgb(200, 0, 0));
    d.add(Kind::Label, s("txtPress"), 4170, 6300, 450, 240, s("0")).align(Qt::AlignHCenter | Qt::AlignTop);
    d.add(Kind::TextBox, s("txtFlowP"), 4620, 6270, 450, 285).locked();
    d.add(Kind::Label, s("flowplabel"), 4170, 6555, 900, 240, s("mBar")).align(Qt::AlignHCenter | Qt::AlignTop);
    d.add(Kind::Label, s("opvoerhoogtelabel2"), 4170, 6825, 1050, 480).font(7);

    // The cup (the application) with the sensors in it and their bars.
    d.line(s("cupwall(0)"), 5085, 5400, 5085, 6420, 2).border(Wall, 2);
    d.line(s("cupwall(1)"), 5085, 6420, 6750, 6420, 2).border(Wall, 2);
    d.line(s("cupwall(2)"), 6750, 6420, 6750, 5400, 2).border(Wall, 2);
    d.shape(s("bakjelevel"), ShapeForm::Rectangle, 5100, 6000, 1635, 375, Liquid).border(Liquid);
    d.add(Kind::Label, s("levelcalclabel"), 5130, 5430, 1500, 240, s("calculated level")).hidden();

    d.shape(s("Shape8"), ShapeForm::Rectangle, 5700, 5520, 120, 420, core::rgb(240, 240, 160)).border(Dark);
    // The wire runs from Shape8's top middle (5760,5520) up to 4440, across to 5970, then up to
    // 4140, which is BarExtra's bottom (1680 + 2460).
    d.line(n("line30", 0), 5760, 5520, 5760, 4440).border(Dark);
    d.line(n("line30", 1), 5760, 4440, 5970, 4440).border(Dark);
    d.line(n("line30", 5), 5970, 4440, 5970, 4140).border(Dark);
    // Runs from 82 to 517 and starts at its minimum; BarMain, BarPOTm and BarPA8 use the same
    // range.
    d.add(Kind::Bar, s("BarExtra"), 5910, 1680, 135, 2460).range(82, 517, 82);
    d.add(Kind::Label, s("txtSens1"), 5640, 1395, 900, 240, s("0")).align(Qt::AlignHCenter | Qt::AlignTop);
    d.add(Kind::Label, s("lblSens1PresC"), 5670, 3900, 240, 195, s("--"));
    d.add(Kind::Label, s("lblSens1PresW"), 6090, 3900, 240, 195, s("--"));

    d.shape(s("Shape9"), ShapeForm::Rectangle, 6360, 5700, 120, 480, core::rgb(240, 240, 160)).border(Dark);
    d.shape(s("Shape21"), ShapeForm::Rectangle, 6360, 5100, 120, 300, core::rgb(240, 240, 160)).border(Dark).hidden();
    d.shape(s("Shape22"), ShapeForm::Rectangle, 6600, 5100, 120, 300, core::rgb(240, 240, 160)).border(Dark).hidden();
    // Runs from Shape9's top-left (6360,5700) to 5040, which is BarMain's bottom (2580 + 2460).
    // The extra shapes and lines after it start hidden.
    d.line(n("line30", 4), 6360, 5700, 6420, 5220).border(Dark);
    d.line(n("line30", 3), 6420, 5220, 6570, 5220).border(Dark);
    d.line(n("line30", 2), 6570, 5220, 6570, 5040).border(Dark);
    d.line(s("Line24"), 6360, 5400, 6360, 5700).border(Dark).hidden();
    d.line(s("Line39"), 6660, 5400, 6660, 5700).border(Dark).hidden();
    d.line(s("Line40"), 6660, 5400, 6660, 5100).border(Dark).hidden();
    d.line(s("Line41"), 6780, 5100, 6660, 5100).border(Dark).hidden();
    d.add(Kind::Bar, s("BarMain"), 6510, 2580, 135, 2460).range(82, 517, 82);
    d.add(Kind::Label, s("txtSens2"), 6180, 2295, 900, 240, s("0")).align(Qt::AlignHCenter | Qt::AlignTop);
    d.add(Kind::Label, s("lblSens2PresC"), 6390, 4800, 240, 195, s("--"));
    d.add(Kind::Label, s("lblSens2PresW"), 6570, 4800, 240, 195, s("--"));

    // Temperature set point beside the regulating sensor.
    d.add(Kind::Bar, s("BarPOTm"), 6360, 2580, 130, 2460).range(82, 517, 82).hidden();
    d.line(s("pa7Line1"), 6490, 5040, 6490, 2580).border(core::rgb(0, 0, 200)).hidden();
    d.line(s("pa7line2"), 6900, 5055, 6480, 5055).border(core::rgb(0, 0, 200)).hidden();
    // A single point at pa7Line1's top end.
    d.line(s("mainsenssqueezeline"), 6490, 2580, 6490, 2580).border(core::rgb(0, 0, 200)).hidden();

    // Extra allowed flow (M22) by the extra sensor.
    d.add(Kind::Bar, s("FLpercent2bar"), 5280, 1680, 120, 1500).range(0, 100, 0).hidden();
    d.add(Kind::Label, s("flp2label"), 5100, 3240, 720, 240).hidden();
    d.line(n("line30", 9), 5340, 3180, 5340, 3600).border(Dark).hidden();
    d.line(n("line30", 10), 5340, 3600, 5910, 3600).border(Dark).hidden();

    // How long a sensor has been below its cold set point: wide enough for its longest caption
    // ("<-196   pumping = off", and the pump's seconds up to five digits).
    d.add(Kind::Frame, s("time192frame"), 6810, 4560, 2400, 540).hidden();
    d.line(n("line30", 6), 6810, 4830, 5820, 5520).border(core::rgb(200, 0, 0)).hidden();
    d.line(n("line30", 7), 6810, 4950, 6750, 5460).border(core::rgb(200, 0, 0)).hidden();
    d.line(n("line30", 8), 6750, 5460, 6480, 5700).border(core::rgb(200, 0, 0)).hidden();

    // Dewar texts.
    d.add(Kind::Label, s("levellabel"), 1290, 6870, 2820, 480, s("LN2 level   ??cm")).bold().multiline().align(Qt::AlignHCenter | Qt::AlignTop);
    d.add(Kind::Label, s("dewarlabel"), 1290, 7350, 2820, 240, s("35 liter dewar")).align(Qt::AlignHCenter | Qt::AlignTop);
    d.add(Kind::Label, s("levelnotyetdeterlabel"), 3120, 3300, 1095, 795).back(core::rgb(255, 255, 225)).hidden();
    d.add(Kind::TextBox, n("txtWarning", 1), 1650, 5850, 2100, 300, s("LN2 level   low")).locked().back(Orange).hidden();
    d.add(Kind::Label, s("vorigetijdlabel"), 5100, 6450, 2400, 240).hidden();

    // Sensor types and the required pressure.
    d.add(Kind::Label, s("ExtraSensTypelabel"), 5280, 6690, 2400, 240);
    d.add(Kind::Label, s("MainSensTypelabel"), 5280, 6930, 2400, 240);
    d.add(Kind::Label, s("totalflowlabel"), 5280, 7170, 4000, 240, s("total      required      ..  mBar   +30 boost"));

    // Feeding height and prepressure.
    d.add(Kind::Label, s("feedingtxtlabel"), 7650, 990, 1620, 240, s("feeding height"));
    d.add(Kind::Label, s("feedingheightlabel"), 7650, 1245, 900, 240, s("?"));
    d.add(Kind::Button, s("setopvoerhoogte"), 8640, 1200, 600, 300, s("SET"))
        .tip(s("to change feeding height/length compensation"));
    d.add(Kind::Label, s("afvoerlengtelabel"), 7650, 1515, 1620, 240);
    d.add(Kind::Label, s("prepressuretxtlabel"), 7650, 1830, 960, 240, s("prepressure"));
    d.add(Kind::Label, s("prepressurelabel"), 8700, 1830, 750, 240, s("?? mBar"));
    d.add(Kind::Label, s("maxflowlabel"), 7650, 2130, 1620, 240, s("max. flow = 100%")).hidden();

    // External inputs: flow, temperature set point and heater.
    d.add(Kind::Frame, s("extflowinpframe"), 7620, 2430, 1620, 2160, s("ext. flow input")).hidden();
    d.add(Kind::Label, s("extralabel"), 7650, 4650, 1620, 480, s("... %")).hidden();
    d.add(Kind::Label, s("lblExtTemp"), 7650, 4710, 900, 240, s("ext. temp.")).hidden();
    d.add(Kind::Bar, s("BarPA8"), 7710, 4980, 180, 1500).range(82, 517, 82).hidden();
    d.add(Kind::Label, s("txtTempE"), 7950, 5550, 630, 240).hidden();
    d.add(Kind::Label, s("lblExtHeater"), 8580, 4710, 690, 240, s("heater")).hidden();
    d.add(Kind::Bar, s("BarExtheater"), 8640, 4980, 180, 1500).range(0, 255, 0).hidden();
    d.add(Kind::Label, s("TxtExtHeater"), 8880, 5550, 390, 240).hidden();
    d.add(Kind::Frame, s("extflw2frame"), 7620, 6570, 1620, 600, s("extra input")).hidden();

    d.in(s("extflowinpframe"));
    // Both bars span 300 to 2040. maxextflowlabel at 240 and minextflowlabel at 1830 sit beside
    // their ends.
    d.add(Kind::Bar, s("BarPA5"), 120, 300, 180, 1740).range(0, 1024, 0);
    d.add(Kind::Bar, s("BarPA5direct"), 330, 300, 90, 1740).range(0, 1024, 0).hidden();
    d.add(Kind::Label, s("maxextflowlabel"), 360, 240, 700, 240, s("100%"));
    d.add(Kind::Label, s("minextflowlabel"), 360, 1830, 700, 240, s("0%-"));
    d.add(Kind::Label, s("lblExtFlow"), 360, 540, 1200, 240, s("ext. input"));
    d.add(Kind::Label, s("txtFlowE"), 360, 810, 1230, 720);

    d.in(s("extflw2frame"));
    d.add(Kind::Bar, s("PA5extra"), 120, 300, 1380, 195).range(0, 1024, 0);

    d.in(s("time192frame"));
    d.add(Kind::Label, s("time192label"), 60, 150, 2280, 330);

    d.in(s("kleppijl"));
    // The shaft runs up the frame's middle at 150 from 400 to 60, and the heads go out to 60 and
    // 240 at 180, so the arrow points upwards.
    d.line(n("kleppijlline", 0), 150, 400, 150, 60, 2).border(Dark, 2);
    d.line(n("kleppijlline", 1), 150, 60, 60, 180, 2).border(Dark, 2);
    d.line(n("kleppijlline", 2), 150, 60, 240, 180, 2).border(Dark, 2);

    d.in(s("rulerframe"));
    // Seven labels 726 apart; for k = 3 the top is 3 × 726 + 90 = 2268 and the caption is "30 cm".
    // Only k = 0 uses its own caption.
    for (int k = 0; k <= 6; ++k)
        d.add(Kind::Label, n("vollabel", k), 0, k * 726 + 90, 630, 195, k == 0 ? s("0  cm") : QString::number(k * 10) + s(" cm"))
            .align(Qt::AlignRight | Qt::AlignVCenter)
            .font(7);
    const char *ticks[] = {"rulerzero", "Line43", "Line19", "Line44", "Line18", "Line63(0)", "Line63(1)"};
    // Each tick is 90 below its label's top (for k = 3, at 2358) and runs from 690 to 990.
    for (int k = 0; k <= 6; ++k)
        d.line(QLatin1String(ticks[k]), 690, k * 726 + 180, 990, k * 726 + 180).border(Dark);
    // Runs along the ticks' right ends from 180 to 4600, past the last tick at 6 × 726 + 180 =
    // 4536.
    d.line(s("rulerline"), 990, 180, 990, 4600).border(Dark);
}

} // namespace

PanelModel designpanel()
{
    // Frame3 is added first, at window level from 346 to 986 pixels; statusstrip and picture then
    // place their controls in it.
    PanelModel m;
    Designer d(m);
    d.in(QString());
    d.add(Kind::Frame, s("Frame3"), 346, 0, 640, 540);
    leftcolumn(d);
    statusstrip(d);
    picture(d);
    // Stores the last control, which is still pending after picture returns.
    d.flush();
    // Runs after the final flush, so it covers every control added; its result is discarded.
    m.takeDirty();
    return m;
}

} // namespace panel
