/*
 * Turns a tab number and the pump's inputs into a PageLayout value without touching any widget.
 * The value lists the frames to place and where, further controls to show or hide, captions, and
 * an optional slider range. The helpers in the anonymous namespace append to the layout being
 * built. place reads the layout's strip height at the moment it is called, so a page that changes
 * the height must do so first. modelblocks returns one fixed per-model table, built once and
 * shared by reference.
 */
#include "pagelayout.h"

#include <QLocale>

namespace calibration {

namespace {

// Line separator for every multi-line text built in this file, so each caption's lines end in
// carriage return plus line feed.
const QString CrLf = QStringLiteral("\r\n");

// A frame at Top 300 and Left x with the strip's height less 380.
void place(PageLayout &p, const char *frame, int left)
{
    // The height comes from p.stripheight as it stands at the call: 5000 - 380 = 4620 on an
    // ordinary page, and 5300 - 380 = 4920 once tab 6 has switched to the RS232 strip height.
    p.frames.append({QString::fromLatin1(frame), left, FrameTop, p.stripheight - 380});
}

// Appends rather than replaces, so a control captioned twice keeps both entries and
// PageLayout::text returns the first.
void text(PageLayout &p, const char *control, const QString &caption)
{
    p.texts.append({QString::fromLatin1(control), caption});
}

// Each name goes into exactly one of the two lists, chosen by on, so one call shape serves pages
// that show a control on one branch and hide it on another.
void shown(PageLayout &p, std::initializer_list<const char *> controls, bool on)
{
    for (const char *c : controls)
        (on ? p.shown : p.hidden).append(QString::fromLatin1(c));
}

// Takes the layout by value and only sets the flag, keeping anything already added; every caller
// here passes a layout that still has no frames or texts.
PageLayout notavailable(PageLayout p)
{
    p.notavailable = true;
    return p;
}

} // namespace

// Linear search in insertion order where the first matching pair wins. A control the page never
// named yields an empty string, which a caller cannot tell from a deliberately empty caption.
QString PageLayout::text(const QString &control) const
{
    for (const auto &t : texts) {
        if (t.first == control)
            return t.second;
    }
    return {};
}

// Includes controls that only some pages bring back, such as logaritmcheck and the three RS232
// sub-frames. After this reset, a control is visible only if the new page's layout shows it again.
QStringList pagecontrols()
{
    return {QStringLiteral("modeframe"),      QStringLiteral("cooldownboostframe"),    QStringLiteral("autoflowframe"),
            QStringLiteral("thumbframe"),     QStringLiteral("flowframe"),             QStringLiteral("tempframe"),
            QStringLiteral("temppotframe"),   QStringLiteral("RS232frame"),            QStringLiteral("rstemperaturesetframe"),
            QStringLiteral("rscontrolsetframe"), QStringLiteral("rsflowsetframe"),     QStringLiteral("calibrationframe"),
            QStringLiteral("firmwareframe"),  QStringLiteral("factoryframe"),          QStringLiteral("standbypressframe"),
            QStringLiteral("passwordframe"),  QStringLiteral("modestext"),             QStringLiteral("printpicture"),
            QStringLiteral("modetabstrip"),   QStringLiteral("DCbutton"),              QStringLiteral("DCpicture"),
            QStringLiteral("logaritmcheck")};
}

QString modeexplanation()
{
    return QStringLiteral("The working mode can be selected by setting the small (black) 16 position switch inside the pump "
                          "housing (under the cap) with a small screwdriver. ")
         + CrLf + QStringLiteral("This switch is positioned on the printed circuit board behind the LEDs.") + CrLf
         + QStringLiteral("Factory default at shipping is mode 5.");
}

// For 0 to 9 the hexadecimal and decimal strings are equal, so only the number is returned. From
// 10 up the switch position is appended, e.g. 10 gives "10 ( switch=A)".
QString modetext(qint16 mode)
{
    const QString decimal = QString::number(mode);
    const QString hex = QString::number(mode, 16).toUpper();
    if (hex == decimal)
        return decimal;
    return decimal + QStringLiteral(" ( switch=") + hex + QLatin1Char(')');
}

// The version is shown as hundredths with two decimals in the PC's locale. 859 gives 8.59 and the
// programmer-board text; 860 and above give the bootloader text, and both end with the same
// password line.
QString firmwaretext(qint16 v)
{
    const QString n = QLocale().toString(v / 100.0, 'f', 2);
    if (v < 860) {
        return QStringLiteral("For this firmwareversion ") + n
             + QStringLiteral(" this firmware can only be upgraded with an AVR programmerboard. ") + CrLf
             + QStringLiteral("However, if this fails, the pump may be unusable, so be carefull.") + CrLf
             + QStringLiteral("Contact BREVOK for details.") + CrLf
             + QStringLiteral("Please follow exactly instructions on screen.") + CrLf + CrLf
             + QStringLiteral("You need a password from BREVOK to proceed");
    }
    return QStringLiteral("For this firmwareversion ") + n
         + QStringLiteral(" this firmware can be upgraded with the bootloader function in this pump. ") + CrLf
         + QStringLiteral("However, if this fails, the pump may be unusable, so be carefull.") + CrLf
         + QStringLiteral("Please follow exactly instructions on screen.") + CrLf + CrLf
         + QStringLiteral("You need a password from BREVOK to proceed");
}

// The set point appears twice, once in the "below" sentence and once in the "rises again"
// sentence, and the text ends with a trailing line break.
QString autoflowtext(qint16 setpoint)
{
    const QString n = QString::number(setpoint);
    return QStringLiteral("During filling, if ") + QStringLiteral("the sensor") + QStringLiteral(" is below ") + n
         + QStringLiteral(", this will squeeze the flowrate slowly. (flow allowed xx%)") + CrLf
         + QStringLiteral("If ") + QStringLiteral("the sensor") + QStringLiteral(" temperature rises again to above ") + n
         + QStringLiteral(", the flowrate will increase slowly again. ") + CrLf
         + QStringLiteral("This mechanism ensures that during the filling process the flowrate becomes lower when the "
                          "sensor is splashed on, so that the filling is gently. ")
         + CrLf;
}

QString autoflowdefault(bool ISM23)
{
    return ISM23 ? QStringLiteral("default: ON") : QStringLiteral("default: OFF");
}

// Starts from the default layout (standard strip, nothing placed, available) and fills it for one
// tab. Every case returns its own result, so nothing falls through between tabs.
PageLayout pagelayout(int tab, const PageInputs &in)
{
    PageLayout p;
    const qint16 mode = in.mode;
    switch (tab) {
    case 1:
        // Tab 1 is unavailable on these three models; the check comes before anything is added, so
        // the unavailable layout is empty.
        if (in.ISL30 || in.ISM27 || in.ISL31)
            return notavailable(p);
        place(p, "modeframe", 80);
        // On an M00 the mode is fixed, so the plain number is shown and the mode-browsing buttons
        // are hidden, leaving only the connector button.
        if (in.ISM00) {
            text(p, "modelabel", QStringLiteral("In this model pump the working mode is fixed."));
            text(p, "currmodelabel", QString::number(mode));
            shown(p, {"thispumpkanmodeslabel", "viewmodesbutton", "showprintbutton"}, false);
            shown(p, {"Dconnectorbutton"}, true);
        } else {
            text(p, "modelabel", modeexplanation());
            text(p, "currmodelabel", modetext(mode));
            shown(p, {"thispumpkanmodeslabel", "viewmodesbutton", "showprintbutton", "Dconnectorbutton"}, true);
        }
        return p;
    case 2:
        if (in.ISL30 || in.ISM27)
            return notavailable(p);
        // L31 and M00 both use the flow frame, but only the L31 adds the logarithm check box, its
        // own caption and a slider range of 70 to 255. Every other model gets the thumbwheel
        // frame.
        if (in.ISL31 || in.ISM00) {
            place(p, "flowframe", 580);
            if (in.ISL31) {
                shown(p, {"logaritmcheck"}, true);
                text(p, "Label66", QStringLiteral("    The maximum pumping pressure    (= flow rate) can be set here"));
                p.flowrange = QPair<int, int>(70, 255);
            }
        } else {
            place(p, "thumbframe", 580);
        }
        return p;
    case 3:
        // This page follows the working mode, not the model. Modes 8, 10 and 12 share the
        // potentiometer text, 14 uses the same frame with the RS232 text, and 18 gets the
        // temperature frame. Any other mode, including the default 255, has no page.
        if (mode == 8 || mode == 10 || mode == 12) {
            place(p, "temppotframe", 1580);
            text(p, "temppotlabel",
                 QStringLiteral("In this working mode the wanted temperature is adjusted by the potmeter on the pomp "
                                "housing, or by external 0-5 Volt signal"));
        } else if (mode == 14) {
            place(p, "temppotframe", 1580);
            text(p, "temppotlabel",
                 QStringLiteral("In this working mode the wanted temperature can bet set with the RS232 command RStemp "));
        } else if (mode == 18) {
            place(p, "tempframe", 1580);
        } else {
            return notavailable(p);
        }
        return p;
    case 4:
        // Shown only when bit 0x200 is set in the pump's option bits.
        if (!(in.optionbits & 0x200))
            return notavailable(p);
        place(p, "cooldownboostframe", 2580);
        return p;
    case 5:
        // All three conditions must hold: autoflow on in the factory window, option bit 0x40, and
        // firmware 860 or later. Failing any one gives the unavailable page.
        if (!(in.factoryautoflow && (in.optionbits & 0x40) && in.firmware >= 860))
            return notavailable(p);
        text(p, "autofllabel1", autoflowtext(in.autoflsetpoint));
        text(p, "autofllabel2", autoflowdefault(in.ISM23));
        place(p, "autoflowframe", 3880);
        return p;
    case 6:
        // Must precede the place calls below, since place derives the frame height from the strip
        // height.
        p.stripheight = RS232StripHeight;
        // Modes 14 and 15 both show the control and flow sub-frames with the frame at Left 2630.
        // Mode 14 also shows the temperature sub-frame and a percentage caption, while 15 hides it
        // and captions the flow in mbar. Other modes hide all three and move the frame to Left
        // 3280.
        if (mode == 14) {
            shown(p, {"rstemperaturesetframe", "rscontrolsetframe", "rsflowsetframe"}, true);
            text(p, "flowsetlabel2", QStringLiteral("0 - 100% from setting on pump"));
            place(p, "RS232frame", 2630);
        } else if (mode == 15) {
            shown(p, {"rscontrolsetframe", "rsflowsetframe"}, true);
            shown(p, {"rstemperaturesetframe"}, false);
            text(p, "flowsetlabel2", QStringLiteral("0 - 250 mBar."));
            place(p, "RS232frame", 2630);
        } else {
            shown(p, {"rstemperaturesetframe", "rscontrolsetframe", "rsflowsetframe"}, false);
            place(p, "RS232frame", 3280);
        }
        return p;
    case 7:
        // Here the strip is sized around the frame rather than the reverse. A 9000 by 4500 frame
        // gives a 9080 by 4820 strip and, through windowsize, a 9230 by 5270 window. The frame is
        // appended without a height so it keeps its own, which place cannot do.
        p.stripheight = in.calibrationframe.height() + 320;
        p.stripwidth = in.calibrationframe.width() + 80;
        p.frames.append({QStringLiteral("calibrationframe"), 80, FrameTop, std::nullopt});
        return p;
    case 8:
        place(p, "passwordframe", 6230);
        return p;
    case 9:
        text(p, "firmlabel", firmwaretext(in.firmware));
        place(p, "firmwareframe", 6280);
        return p;
    case 10: {
        // The standby pressure frame is shown for these modes and explicitly hidden for all
        // others; the factory frame is placed whatever the mode.
        static const QList<qint16> standbymodes = {4, 9, 10, 11, 12, 14, 15, 16};
        shown(p, {"standbypressframe"}, standbymodes.contains(mode));
        place(p, "factoryframe", 2480);
        return p;
    }
    // Tabs outside 1 to 10 get the default layout: nothing placed, and not flagged unavailable.
    default:
        return p;
    }
}

// Two lines joined by a line break, with the model name inserted into the second.
QString factorybuttoncaption(const QString &model)
{
    return QStringLiteral("factory defaults") + CrLf + QStringLiteral("Calibrate ALL ") + model
         + QStringLiteral(" parameters, while pump is OUT of LN2");
}

// The table is a function-local static, built on the first call and shared by reference
// afterwards. The strings defined below are rebuilt on every call but only feed that first
// initialisation.
const QList<ModelBlock> &modelblocks()
{
    using F = core::FrmPumpState;
    // The two self-heating captions differ only in trailing blanks: the padded one goes to Label7,
    // the plain one to Label10.
    const QString selfheating = QStringLiteral("selfheating sensor (for level control)  ");
    const QString selfheatingextra = QStringLiteral("selfheating sensor (for level control)");
    const QString nonheating = QStringLiteral("non heating sensor, for temperature control  ");
    // Carries the main window's prefix, so when it sits in a block's hidden list it addresses a
    // control outside this window.
    const QString mainwindowlabel = QStringLiteral("frmPump.ExtraSensTypelabel");
    // The blocks run in this order. The M27 block has no model or call label and only hides
    // CalM00button, and M24 is the only block that sets the tick-frequency flag.
    static const QList<ModelBlock> blocks = {
        {&F::ISM20, QStringLiteral("M20"),
         QStringLiteral("set sensor main 33 mA, sensor extra 1 mA, temppreset -85, flowpreset 100mBar,  feeding height 0 cm, "
                        "feeding lenght 1m, pumptoolong time 59 min,    cal. pressuresensor 0 mBar,                 reset "),
         {{QStringLiteral("maindouble"), {}},
          {QStringLiteral("Label9"), QStringLiteral("dual selfheating sensor (for level control)")},
          {QStringLiteral("extra1"), {}},
          {QStringLiteral("Label11"), nonheating},
          {QStringLiteral("powerupframe"), {}},
          {QStringLiteral("FrameM20extrsens"), {}}},
         {QStringLiteral("facsetbutton")}},
        {&F::ISM21, QStringLiteral("M21"),
         QStringLiteral("set sensor main 33 mA, sensor extra 33 mA, temppreset -85, flowpreset 40mBar,  feeding height 20 cm,"
                        "feeding lenght 2m, shutofftimer 20 min, cal.pressuresensor 0 mBar,                 reset "),
         {{QStringLiteral("main33"), {}}, {QStringLiteral("Label7"), selfheating}},
         {QStringLiteral("extrasensorframe"), mainwindowlabel}},
        {&F::ISM22, QStringLiteral("M22"),
         QStringLiteral("set sensor main 5 mA, sensor extra 33 mA, temppreset -85, flowpreset 50mBar,  feeding height 50 cm, "
                        "feeding lenght 2m, cal. pressuresensor 0 mBar,                 reset "),
         {{QStringLiteral("main1"), QStringLiteral("main  5 ma")},
          {QStringLiteral("Label8"), nonheating},
          {QStringLiteral("extra33"), {}},
          {QStringLiteral("Label10"), selfheatingextra}},
         {}},
        {&F::ISM23, QStringLiteral("M23"),
         QStringLiteral("set sensor main 33 mA, setpoint main -191 degr., sensor extra 33 mA, temppreset -85, flowpreset 40mBar,  "
                        "feeding height 20 cm, feeding lenght 2m, refill timer 4:00 hr, stopfilling delay 80 sec.,pumptoolong "
                        "time on 30 min., autoflow OFF,  cal. pressuresensor 0 mBar,                 reset "),
         {{QStringLiteral("main33"), {}}, {QStringLiteral("Label7"), selfheating}},
         {QStringLiteral("extrasensorframe"), mainwindowlabel}},
        // The M24's preset has nine bits like every other: its slider keeps the design end of 511.
        {&F::ISM24, QStringLiteral("M24"),
         QStringLiteral("set sensor main 33 mA, sensor extra 33 mA, flowpreset 40mBar,  feeding height 20 cm, feeding lenght 2m, "
                        "fill timer 3:00 min, repeat timer 10-00hr, cal. pressuresensor 0 mBar,                 reset "),
         {{QStringLiteral("powerupframe"), {}},
          {QStringLiteral("main33"), {}},
          {QStringLiteral("Label7"), selfheating},
          {QStringLiteral("extra33"), {}},
          {QStringLiteral("Label10"), selfheatingextra}},
         {QStringLiteral("extrasensorframe"), QStringLiteral("mainsensorframe"), QStringLiteral("cooldownboostframe"),
          QStringLiteral("setpointsframe"), QStringLiteral("Label48")},
         true},
        {&F::ISM25, QStringLiteral("M25"),
         QStringLiteral("set sensor main 33 mA, sensor extra 33 mA, temppreset -85, flowpreset 60mBar,  feeding height 20 cm, "
                        "feeding lenght 2m, cal. pressuresensor 0 mBar,                 reset "),
         {{QStringLiteral("main33"), {}},
          {QStringLiteral("Label7"), selfheating},
          {QStringLiteral("extra33"), {}},
          {QStringLiteral("Label10"), selfheatingextra}},
         {}},
        {&F::ISM26, QStringLiteral("M26"),
         QStringLiteral("set sensor main 33 mA, sensor extra 33 mA, temppreset -190, flowpreset 40mBar,  feeding height 30 cm,"
                        "feeding lenght 1.25m, cal.pressuresensor 0 mBar,set PID                 reset "),
         {{QStringLiteral("main33"), {}}, {QStringLiteral("Label7"), selfheating}, {QStringLiteral("nozzcalibrbutton"), {}}},
         {QStringLiteral("extrasensorframe"), mainwindowlabel}},
        {&F::ISL30, QStringLiteral("L30"),
         QStringLiteral(" flowpreset 250mBar,  feeding height 20 cm, feeding lenght 2 m, cal.pressuresensor 0 mBar, set on Argon,"
                        "      reset "),
         {},
         {QStringLiteral("Label7"), QStringLiteral("mainsensorframe"), QStringLiteral("extrasensorframe"), mainwindowlabel}},
        {&F::ISM27, QString(), QString(), {}, {QStringLiteral("CalM00button")}},
        {&F::ISL31, QStringLiteral("L31"),
         QStringLiteral(" feeding height 20 cm, feeding lenght 2 m, cal.pressuresensor 0 mBar, reset "),
         {},
         {QStringLiteral("Label7"), QStringLiteral("mainsensorframe"), QStringLiteral("extrasensorframe"), mainwindowlabel}},
    };
    return blocks;
}

} // namespace calibration
