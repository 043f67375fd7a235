#pragma once
// Values of the PID window (PIDform) that the main window, the reply decoder and the recordings
// read or set: the pump's two PID parameter sets with the window's sliders and labels, the
// regulation and injector readings, and the dosing controls with their change handlings.

#include "controls.h"
#include "display.h"
#include "pidloop.h"

#include "chartimage.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace core {

struct PIDformState : PIDloopState {
    bool pidrecording = false;        // the PID window's recording file is open
    QString textinfilebox = QStringLiteral("Text to save in file");   // note of the next record
    QString updatedelaylabel;         // shows tickphase
    // Shown once the pump reports working mode 22 (the dosing mode); hidden at design.
    bool injectorframe = false;
    bool speedframe = false;
    bool extendcheck = false;
    // Shown in working mode 22 with firmware 8.60 or later.
    bool flowwantposslider = false;
    bool Line23 = false;
    bool Label22 = false;

    bool showvaluesbutton = false;    // "show values"
    // "show values" and "extend" ticked or not as a click on them does it: the window's handling
    // runs when it is loaded. For the windows that open this one in their layouts.
    void setshowvalues(bool ticked);
    void setextend(bool ticked);
    // The interval options "0.7s", "1sec", "2sec" shown (the workstation layouts show them).
    bool intervaloptionsvisible = false;
    void showintervaloptions();
    // Selects the interval option 0, 1 or 2 as a click does (the data viewer's mirrors it; the
    // window is loaded for it).
    void selectinterval(int index);
    std::function<void(int)> onselectinterval;

    // Factory area: "extend" (the widest window) and "monitor timing" ticked.
    bool extend = false;
    bool monitortiming = false;
    // "Hexdump": while ticked each tick reads the 16 bytes at dumpaddress, the address the box
    // last accepted (when its editing ended, or by "+" and "-").
    bool hexdump = false;
    qint32 dumpaddress = 0x45f;

    // The pump's two parameter sets: set "6" (working modes 6, 17 and 22) and set "8".
    // Until read they hold values the sliders can show, so that the first parameter reply shows
    // its set whichever comes first.
    qint16 PID_TD1 = 0, PID_TD2L = 4, PID_burst8 = 10;         // Td boost, Td steady, burst
    qint16 PID6_1 = 0, PID6_2L = 4, PID_burst6 = 10;
    qint16 Afterboostcorr6 = 0, Afterboostcorr8 = 0;
    qint16 PID_D_fac6 = 0, PID_D_fac8 = 0;
    qint16 PID_P_fac6 = 0, PID_I_fac6 = 0, PID_P_fac8 = 0, PID_I_fac8 = 0;
    // Injector parameters; they start at the value their labels show at design.
    qint16 injInfluenceval = 11;      // influence of an auto dose
    qint16 PIDsens1minboostval = 11;  // end of boost, sensor 1 minimum boost

    // Sliders. The vertical ones count from their bottom end: P, I, D and after-boost show
    // Max - value, the injector sliders Max + 5 - value.
    SliderState TB_Bslider{0, 0, 30};
    SliderState TB_S_Lslider{4, 4, 50};
    SliderState TB_Burstslider{10, 10, 30};
    SliderState Pfacslider{0, 0, 24}, Ifacslider{0, 0, 24}, Coldcapslider{0, 0, 24};
    SliderState afterboostslider{1, 1, 5};
    SliderState injInfluenceSlider{0, 0, 20}, inflsingledoseslider{0, 0, 20};
    SliderState Sens1boostminslider{0, 0, 35};
    // The set in the pump, and the grey labels whose values the write sends.
    QString TD_Binpumplabel = QStringLiteral("0"), TD_S_Linpumplabel = QStringLiteral("0");
    QString TD_Burstinpumplabel = QStringLiteral("0");
    QString PfacInPumpLabel = QStringLiteral(" 0"), IfacInPumpLabel = QStringLiteral(" 0");
    QString ColdcapInPumpLabel = QStringLiteral(" 0"), AfterboostInPumpLabel = QStringLiteral(" 0");
    QString TB_Bsliderlabel = QStringLiteral("0"), TB_S_LsliderLabel = QStringLiteral("0");
    QString TB_BurstsliderLabel = QStringLiteral("0");
    QString Pfaclabel = QStringLiteral("0"), Ifaclabel = QStringLiteral("0");
    QString ColdcapLabel = QStringLiteral("0"), afterboostlabel = QStringLiteral("0");
    QString InjecInfluencelabel = QStringLiteral("11"), sens1boostminlabel = QStringLiteral("11");
    QString inflsingledoselabel = QStringLiteral("11");
    bool injectorslidersvisible = false;   // the three injector sliders, captions and labels
    // Dosing mode: 0 single dose, any other value auto.
    qint16 AutoDoseMode = 0;
    QString singlelabel = QStringLiteral("Manual mode");
    quint32 singlelabelcolour = rgb(192, 192, 0);
    // Shows the set of the working mode on the labels and sliders, the dosing mode, the speed
    // frame and the injector sliders. A value beyond a slider's range puts the slider at its
    // end; the labels show the pump's values. Never fails. keepheld (the decoder's replies):
    // while the user holds item 8 its set stays as edited, so that the reply of another item
    // does not undo an edit that "write" has yet to send.
    Status setsliders(bool keepheld = false);
    void showset();

    // Regulation state of the per-tick poll. Values "with two decimals" are rounded as their
    // two-decimal text shows them.
    float FLPIDgewTOTAAL = 0;         // flow wanted by the PID
    float TOTAALflowgewenst = 0;      // with the PID increase and the injector boost (mode 22)
    float PIDverhoog = 0, InjBoostErbij = 0;
    float ZeroFlow = 0;
    float Begindruk = 0, RunnPress = 0, DeezeDruk = 0;   // start, running and present pressure
    QString PIDflerbij;               // PID flow addition, two-decimal text
    // The three captions of the flow wanted before the current one, from the design caption on.
    QString vorigpidflgw = QStringLiteral("--"), vorvorpidflgw = QStringLiteral("--"), vorvor2pidflgw = QStringLiteral("--");
    qint16 PIDteller = 0;
    qint16 PI_P_term = 0, PI_I_term = 0, PI_D_term = 0;
    qint16 PIDnotready = 0;           // 0 ready, 1 adjusting the zero flow, other busy
    qint32 opencounts = 0, closedcounts = 0;
    QString PIDFlltotlabel = QStringLiteral("--");
    QString PIDFlgewlabel, pidflmbarlabel, pidflwant2label;
    QString InjFlwantbox = QStringLiteral("---"), InjectorInvloedLabel;
    QString PID_Plabel, PID_Ilabel, PID_Dlabel, PIDtotallabel, PIDflerbijlabel;
    QString InjBoostErbijlabel, PIDverhooglabel;
    QString Groflabel = QStringLiteral("HeatRrough");
    quint32 Groflabelcolour = 0;      // 0: the window's own background
    QString PIDnotreadylabel = QStringLiteral("Adjusting Zeroflow");
    quint32 PIDnotreadylabelcolour = 0;
    QString PIDflwanSaveLbox, zerolabel;
    QString BlockDosinglabel;
    QString dosingblockedlabel = QStringLiteral("Dosing blocked");
    quint32 dosingblockedlabelcolour = rgb(192, 192, 0);

    // Injector sensor, dose volumes and pressures.
    QString sens1hoogenlaagcountlabel, sens1mshoogenlaagcountlabel, sens1hoogenlaagtellabel;
    QString adcpin2resultlabel, sens1busylabel, sens1busylabel2, busylabel33;
    QString BoostminTallabel, DosenTellerlabel;
    // The two sensor-busy dots: fill colour and visibility (hidden at load).
    quint32 sensbusyshape1colour = 0, sensbusyshape2colour = 0;
    bool sensbusyshape1visible = false, sensbusyshape2visible = false;
    QString erbijlabel, daalerbijlabel, volumeMoetlabel, volumeCountlabel;
    QString volcountdisplaylabel = QStringLiteral("volumeCount");
    QString Begindruklabel, BoostMinAftellabel, VolumeNaStoplabel, RunPressNiveaulabel;
    QString InjONsecondlabel;         // copy of the factory window's on-seconds caption
    QString DrukNU_1label, DezeDrukbox;
    // Hex dump of the factory area.
    QString dumplabel = QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    QString dumplabel2, dumplabel3;

    // Dosing controls. Prime volume, base and block level: a changed text holds item 11 or 12.
    QString primevolbox = QStringLiteral("--");
    QString baselevelSbox = QStringLiteral("--"), blocklevelbox = QStringLiteral("--");
    void setprimevolbox(const QString &text);
    void setbaselevelSbox(const QString &text);
    void setblocklevelbox(const QString &text);
    // "prime function": hidden until the prime function is on; its controls show while it is
    // ticked. A change writes the tick to RAM 0x2a8 and EEPROM 0xe8, reads item 10 and holds it.
    bool primecheck = false;
    bool primecheckvisible = false;
    bool primevollabelvisible = false, primevolboxvisible = false, writeprimevolbuttonvisible = false;
    void setprimecheck(bool ticked);
    void primecheck_Click();          // the change handling for the present tick
    // "block dose signal": a change writes the tick to RAM 0x2ab and EEPROM 0xeb, reads item 10
    // and holds it.
    bool extBlockingenabledCheck = false;
    void setextBlockingenabledCheck(bool ticked);
    void extBlockingenabledCheck_Click();
    // Dosing time-out list, -1 no selection. A change writes the time-out (writedosingspeed)
    // unless dosingeventsblocked is raised; a position the list does not have is refused
    // (error 380).
    qint16 dosingspeedcombox = -1;
    static QStringList dosingspeedentries();
    Status setdosingspeedcombox(qint16 index);
    // Writes the chosen time-out (code 4 x position + 6, its copies + 2) and reads item 10.
    void writedosingspeed();
    // The dosing speed from the closed counts (1/512 s).
    QString speedlabelbox = QStringLiteral("-------");
    quint32 speedlabelboxcolour = rgb(224, 224, 224);
    void updatespeedlabel(float tal2);

    qint16 setpointinsteps = 0;       // the pump's temperature set point in steps
    QString TDlabel;                  // PID time constant Td, as Str text
    QString sensormainlabel;          // the main sensor's count

    // The strip chart and the recording: the writer stores rows 0..169 of column PIXsaveplek.
    recording::ChartImage Pic1{recording::ChartImage::pidWidth, recording::ChartImage::pidHeight,
                               recording::ChartImage::pidBackground};
    qint32 PIXsaveplek = 0;           // chart column of the current sample
    QString naamfilebox;              // name of the current recording file
    QString verschilstepslabel;       // the main sensor's steps from the set point
    qint16 Cursery = -1;              // row of the chart's grey cursor line; -1 above the chart
};

} // namespace core
