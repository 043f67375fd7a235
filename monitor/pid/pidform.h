#pragma once
// The PID window PIDform ("PID parameters"): the pump's two PID parameter sets on sliders with
// their write, the injector and dosing settings of working mode 22, the strip chart Pic1, the
// window's recording controls and, on its extended right-hand side, factory diagnostics (a hex
// dump of pump RAM, the PID's internal values and forcing buttons).
//
// The window's values live in core::shared().PIDform (the reply decoder and the main loop write
// them there); the window shows them (showstate) and routes the user's edits through the
// handlers below, which work on the state, so they run the same on a loaded window that was
// never shown (the factory setup calls them). Values set from code never run a handler.
//
// Files: pidform_layout.cpp (controls and their places), pidform.cpp (load, close, display
// options, showing the state), pidform_edit.cpp (parameter edits and writes),
// pidform_reads.cpp (per-tick reads and the hex-dump tool), pidform_loop.cpp (main loop and
// recording controls).

#include "graphicsform2base.h"
#include "pidformbase.h"

#include "chartimage.h"

#include <QSlider>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace recording {
class ChartBox;
}
namespace core {
struct PIDloopState;
}

namespace pid {

// A slider whose Click handling also runs when the mouse moves over it, with or without a
// button held.
class PidSlider : public QSlider {
    Q_OBJECT
public:
    explicit PidSlider(Qt::Orientation orientation, QWidget *parent = nullptr);

signals:
    void hovered();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};

// A line of the window's drawings, in twips of its container; X1 is settable by name (the
// firmware gating moves niveau8line's start).
class LineControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int X1 READ x1 WRITE setX1)
public:
    LineControl(int x1, int y1, int x2, int y2, QColor colour, QWidget *parent = nullptr);
    int x1() const { return m_x1; }
    void setX1(int x1);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    int m_x1, m_y1, m_x2, m_y2;
    QColor m_colour;
};

// A filled shape: the sensor-busy marks (ovals) and the injector's LN2 level (a box).
class ShapeControl : public QWidget {
    Q_OBJECT
public:
    ShapeControl(bool oval, QWidget *parent = nullptr);
    void setFill(QColor colour);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_oval;
    QColor m_fill;
};

class PIDform : public mainwindow::PIDformBase {
    Q_OBJECT
public:
    explicit PIDform(QWidget *parent = nullptr);
    ~PIDform() override;

    // The loaded window, or nullptr; never loads it.
    static PIDform *loadedinstance();

    // Shows the state (core::shared().PIDform) on the controls, without running a handler.
    void showstate();

    // --- Display and options ---
    void setsliders();
    void displayscaleCombo_Click();
    void showvaluesbutton_Click();
    void extendcheck_Click();
    void heatershowcheck_Click();
    void monitordosingcheck_Click();
    void Pic1_MouseDown(int Button, int Shift, int X, int Y);
    void infobutton_Click();
    // Width of the window in twips: 7000 narrow, 7160 / 10520 with values, 17230 extended.
    int twipswidth() const;

    // --- Parameter edits (click and mouse movement over a slider hold its refresh item) ---
    void TB_Bslider_Click();
    void TB_S_Lslider_Click();
    void TB_Burstslider_Click();
    void Pfacslider_Click();
    void Ifacslider_Click();
    void Coldcapslider_Click();
    void afterboostslider_Click();
    void PIDsliderframe_MouseMove();
    void injInfluenceSlider_Click();
    void Sens1boostminslider_Click();
    void inflsingledoseslider_Click();
    void baselevelSbox_Change();
    void baselevelSbox_GotFocus();
    void baselevelSbox_LostFocus();
    void blocklevelbox_Change();
    void blocklevelbox_GotFocus();
    void blocklevelbox_LostFocus();
    void primevolbox_Change();
    void primevolbox_Click();
    void primevolbox_GotFocus();
    void primevolbox_LostFocus();
    void forceLfwantslider_Click();
    void forceLfwantslider_Change();

    // --- Writes and forcing ---
    void writeTDbutton_Click();
    void writemultibutton_Click();
    void writesens1levelsbutton_Click();
    void writeprimevolbutton_Click();
    void primecheck_Click();
    void extBlockingenabledCheck_Click();
    void dosingspeedcombox_Change();
    void dosingspeedcombox_Click();
    void writedosingspeed();
    void updatespeedlabel(float tal2);
    void lockwitcheck_Click();
    void flushforcetbutton_Click();
    void PIDresetbutton_Click();
    void forceFlwantbutton_Click();

    // --- Per-tick reads and the hex-dump tool ---
    void zendRScommands();
    void dumpplusbutton_Click();
    void dumpminbutton_Click();
    void clearbuffbutton_Click();
    // The end of an edit of the address box (Return, the focus leaving it): the address the dump
    // reads from then on, when the text names one (1 to 3 hexadecimal digits whose 16 bytes lie
    // in the pump's RAM); any other text gives the box the address it had.
    void dumpbox_Accept();

    // --- Main loop and recording controls ---
    void Mainloop() override;
    void Option07sec_Click() override;
    void Option1sec_Click() override;
    void Option2sec_Click() override;
    void recordbutton_Click() override;
    void savetextbutton_Click() override;
    qint16 haallextlenght(QString &testtext1);
    // An interval option: the viewer's matching option, the main tick's interval, and a note in
    // a running recording.
    void interval(int index, float seconds, const QString &note);

    // --- Controls (objectName = member name) ---
    // PID sliders.
    QGroupBox *PIDsliderframe;
    PidSlider *TB_Bslider, *TB_S_Lslider, *TB_Burstslider;
    QLabel *TB_Bsliderlabel, *TB_S_LsliderLabel, *TB_BurstsliderLabel;
    QLabel *TD_Binpumplabel, *TD_S_Linpumplabel, *TD_Burstinpumplabel;
    PidSlider *Pfacslider, *Ifacslider, *Coldcapslider, *afterboostslider;
    QLabel *Pfaclabel, *Ifaclabel, *ColdcapLabel, *afterboostlabel;
    QLabel *PfacInPumpLabel, *IfacInPumpLabel, *ColdcapInPumpLabel, *AfterboostInPumpLabel;
    QLabel *Label4, *Label11, *Label15, *Label16, *Label17;   // burst, after-boost, P, I, D captions
    QWidget *Picture1;
    QLabel *TDlabel;
    QProgressBar *PIDtellerbar;
    QPushButton *infobutton, *writeTDbutton;
    QLabel *PIDnotreadylabel, *dosingblockedlabel, *singlelabel;
    LineControl *niveau8line;
    // Strip chart.
    recording::ChartBox *Pic1;
    QWidget *cursorline;
    QLabel *mainlabel, *txtTemp, *verschilstepslabel, *busylabel33, *zerolabel, *zerolabel2;
    QLabel *PIDFlwantlabel, *pidflwant2label;
    QCheckBox *degreescheck;
    recording::ChartBox *recordingpic;
    // Injector.
    QGroupBox *injectorframe;
    PidSlider *injInfluenceSlider, *inflsingledoseslider, *Sens1boostminslider;
    QLabel *Label12, *Label13, *Label14;            // their captions
    QLabel *InjecInfluencelabel, *inflsingledoselabel, *sens1boostminlabel;
    QPushButton *writemultibutton;
    ShapeControl *InjLN2levelshape;
    QLabel *injlevlmmlabel, *dubblabel;
    QGroupBox *PIDvaluesframe2;
    QLabel *InjectorInvloedLabel;
    // PID values.
    QGroupBox *PIDvaluesframe;
    QLineEdit *pidcounterbox;
    QLabel *PID_Plabel, *PID_Ilabel, *PID_Dlabel, *PIDtotallabel, *PIDflerbijlabel, *PIDFlgewlabel;
    QLabel *pidflmbarlabel, *zeroPIDlabel;
    // Dosing extras.
    QGroupBox *PIDvaluesframe3;
    QCheckBox *extBlockingenabledCheck, *primecheck;
    QLabel *primebusylabel, *primevollabel;
    QLineEdit *primevolbox;
    QPushButton *writeprimevolbutton;
    // Dosing speed.
    QGroupBox *speedframe;
    QLineEdit *speedlabelbox;
    QComboBox *dosingspeedcombox;
    // Recording.
    QGroupBox *recordframe;
    QLabel *recminlabel;
    QLineEdit *naamfilebox;
    QPushButton *recordbutton, *savetextbutton;
    QLabel *zeeftekstlabel;
    QLineEdit *textinfilebox;
    // Top row.
    QCheckBox *showvaluesbutton;
    QPushButton *flushforcetbutton;
    QLabel *updatedelaylabel, *modelabel;
    QCheckBox *extendcheck;
    PidSlider *flowwantposslider;
    QLabel *Label22;                                 // "position FLwant"
    LineControl *Line23;
    // The display options and the factory area lie in extendedarea, shown only while "extend"
    // is ticked.
    QWidget *extendedarea;
    // Display options.
    QCheckBox *heatershowcheck;
    PidSlider *pressposslider, *heatposslider;
    QLabel *positionheaterlabel;
    LineControl *Line31;
    // Option07sec, Option1sec, Option2sec: made by the base class.
    QCheckBox *lockwitcheck, *autoscalecheck, *TMBCheck;
    QGroupBox *displayframe;
    QLabel *displayscalebox;
    QComboBox *displayscaleCombo;
    QLabel *Groflabel;
    // Factory area.
    QCheckBox *monitordosingcheck, *copycheck;
    recording::ChartBox *kopiepic;
    QWidget *Piclenbox;
    QLabel *sens1hoogenlaagtellabel, *sens1hoogenlaagcountlabel, *sens1mshoogenlaagcountlabel;
    QLabel *adcpin2resultlabel, *sensormainlabel, *sens1busylabel2, *pressintlabel, *pressmbarlabel;
    ShapeControl *sensbusyshape1, *sensbusyshape2;
    QLineEdit *baselevelSbox, *blocklevelbox;
    QPushButton *writesens1levelsbutton, *PIDresetbutton;
    QLineEdit *InjFlwantbox;
    PidSlider *forceLfwantslider;
    QLabel *forceflwantlabel;
    QPushButton *forceFlwantbutton;
    QCheckBox *dumpcheck;
    QLineEdit *dumpbox;
    QPushButton *dumpminbutton, *dumpplusbutton, *clearbuffbutton;
    QLabel *dumplabel, *dumplabel2, *dumplabel3;
    // Factory value column.
    QLabel *PIDflwanSaveLbox, *PIDFlltotlabel, *PIDverhooglabel, *InjBoostErbijlabel, *DezeDrukbox;
    QLabel *BoostminTallabel, *BoostMinAftellabel, *DosenTellerlabel, *BlockDosinglabel, *sens1busylabel;
    QLabel *DrukNU_1label, *InjONsecondlabel, *RunPressNiveaulabel, *VolumeNaStoplabel, *erbijlabel;
    QLabel *daalerbijlabel, *volumeMoetlabel, *volumeCountlabel, *volcountdisplaylabel, *Begindruklabel;

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildcontrols();
    void wirecontrols();
    void setdesignstate();
    void settwipswidth(int twips);
    void applywidth();
    // A user's move of a slider: the state takes the slider's value, then its Click runs.
    void usermoved(PidSlider *slider, void (PIDform::*click)());
    // "|" growing to ten bars in tenths of a second on a write button, then its caption back.
    void writeanimation(QPushButton *button);

    core::PIDloopState *m_loop = nullptr;
    recording::ChartImage m_recordingpicimage;
    QString m_recordingpictext{QChar(1)};   // the text recordingpic's image shows
};

} // namespace pid
