#pragma once
// The factory settings window facsetform ("Factory settings"): four tab pages of tools for
// factory staff: page 1 ("M26") free RAM/EEPROM access, ping, driver debug, test buttons and the
// strip chart; page 2 ("setpoints") the level or temperature set points and the vessel sensor;
// page 3 ("pumptype") liquid, model code, mode overrule, supply voltage and the gas pump; page 4
// ("nozzlcalibration") the nozzle time tables.
//
// The window shows core::shared().facsetform, which the reply decoder fills whether the window
// is shown or not, and routes its user's edits through that state's setters. Procedures by file:
//   facsetform_design.cpp     the controls, their design captions and places
//   facsetform.cpp            load, tab pages and layout, the state shown, small handlers
//   facsetform_pumptype.cpp   liquid, model code, mode overrule
//   facsetform_setpoints.cpp  set points, feeding-height offset, gas heater, valve, zero flow,
//                             and the page refresh (Timer6_Timer, setpointrefresh)
//   facsetform_tools.cpp      free access, ping, driver debug, test buttons, pressure calibration
//   facsetform_chart.cpp      the strip chart (Timer8_Timer, cursors)

#include "facsetformbase.h"

#include "clocktimer.h"
#include "nozzletables.h"
#include "sharedstate.h"

#include <QPointer>
#include <QWidget>
#include <array>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QTabBar;

namespace factory {

// The window's state: core::shared().facsetform.
core::FacsetformState &fac();

// A line control of a picture box: its ends in the picture's units, named like the controls
// ("flwantlijn(133)") so that tests find them.
class LineControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(int X1 MEMBER X1)
    Q_PROPERTY(int Y1 MEMBER Y1)
    Q_PROPERTY(int X2 MEMBER X2)
    Q_PROPERTY(int Y2 MEMBER Y2)
    Q_PROPERTY(bool Visible MEMBER Visible)
public:
    LineControl(QObject *parent, const QString &name);
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool Visible = true;
};

// The strip chart's picture box: 141 x 173 units, one pixel each, drawing its line controls.
class ChartPicture : public QWidget {
    Q_OBJECT
public:
    static constexpr int Width = 141;
    static constexpr int Height = 173;
    static constexpr int Segments = 134;
    using Trace = std::array<LineControl *, Segments>;

    explicit ChartPicture(QWidget *parent = nullptr);

    Trace flwantlijn{}, PIDcopylijn{}, pressline{}, zeroflowline{}, Lein{};
    Trace heaterline{}, TMBline{}, PIDerbijlijn{};
    LineControl *Line1, *cursorline, *cursorline2;

signals:
    void mouseDown(Qt::MouseButton button, int x, int y);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// The tab strip: its tabs stand on the left edge, the pages' frames lie over its body.
class TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TabStrip(QWidget *parent = nullptr);
    QTabBar *tabs;
    int selectedIndex() const;   // 1 to 4
    void select(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// The nozzle tables' picture: one unit per time unit vertically (UnitsPerPixel to a pixel),
// pixels across; it draws the rows' lines and the present times' lines.
class TablePicture : public QWidget {
    Q_OBJECT
public:
    static constexpr double UnitsPerPixel = 11.0;
    explicit TablePicture(QWidget *parent = nullptr);
    int pixel(double units) const;
    std::array<LineControl *, 8> boxline{};
    LineControl *Line4, *Line5, *Line6;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class facsetform : public mainwindow::FacsetformBase {
    Q_OBJECT
public:
    explicit facsetform(QWidget *parent = nullptr);
    ~facsetform() override;

    // ---- Neighbours' entry points
    void Form_Load() override;
    void debugbutton_Click() override;
    void Timer6_Timer() override;
    void Timer8_Timer() override;
    void setARofLNteksten() override;
    void doeping() override;

    // ---- Tab pages and layout
    TabStrip *TabStrip1;
    QGroupBox *frameM26, *levelsetframe, *tempsetpointframe, *vesselframe, *pumptypeframe, *timeframe;
    QLabel *eigenlabel;
    platform::ClockTimer *ztimer1;
    void TabStrip1_Click();
    // 1 to 4 lays the window out for that page; 0 takes the selected tab (written back).
    void zettabblad(qint16 &page);
    void Form_MouseMove(int x, int y);   // twips
    void levelsetframe_MouseMove();
    void tempsetpointframe_MouseMove();

    // ---- Page 1: small tools
    QCheckBox *forcesinglecheck, *graph2check;
    QPushButton *errformviewbutton;
    QLineEdit *multiheadbox, *nozzCalbox, *flushminutbox;
    void errformviewbutton_Click();
    void forcesinglecheck_Click();
    QLabel *ZflowStartlabel, *frozenseclabel, *onseclabel, *OnMinlabel, *offminlabel, *Offseclabel, *bverschillabel2;
    QLabel *flwanttotallabel, *boostminseclabel, *pipewarmlabel, *rawvolumelabel, *VolumeNaStoplabel;
    QLineEdit *volumenastopbox;

    // ---- Dewar and nozzle calibration (page 1) and the -196 count (page 2)
    QLineEdit *dewaremptyboxR, *dewaremptyboxS, *NozzEmptybox, *dewarmidboxR, *dewarmidboxS, *Nozzmidbox,
        *dewarfullboxR, *dewarfullboxS, *NozzFullbox, *feedingheihtCorrbox;
    QLabel *singlcorrbox, *singlcalnow, *autocalnow, *nozzfactornow;
    QPushButton *writeemptycalbutton, *reademptycalbutton, *write_196calbutton;
    void writeemptycalbutton_Click();
    void reademptycalbutton_Click();
    void write_196calbutton_Click();

    // ---- Feeding-height offset, zero flow
    QCheckBox *blockhoogverzetCheck;
    QPushButton *clearhoogverzetbutton, *Doautoheightbutton;
    void blockhoogverzetCheck_Click();
    void clearhoogverzetbutton_Click();
    void Doautoheightbutton_Click();
    QLineEdit *zeroflwritebox;
    QPushButton *zeroflwritebutton;
    void zeroflwritebutton_Click();

    // ---- Free RAM/EEPROM access, ping, per-second read
    QLineEdit *adressbox, *databox;
    QLabel *Decdatalabel;
    QRadioButton *ramoption, *eepromoption;
    QPushButton *ramromreadbutton, *ramromwritebutton;
    void ramoption_Click();
    void eepromoption_Click();
    void ramromreadbutton_Click();
    void ramromwritebutton_Click();
    QPushButton *pingbutton;
    QLineEdit *pingbox;
    void pingbutton_Click();
    QCheckBox *perseccheck;
    QLineEdit *adres35dbox, *dat35dbox;
    QLabel *dat35dlabel;

    // ---- Driver debug, test buttons, pressure calibration
    QPushButton *debugbutton;
    QCheckBox *loaddriverdebugcheck;
    void loaddriverdebugcheck_Click();
    QPushButton *viewupdatefilesbutton, *zerobutton, *PIDscreenbutton;
    void viewupdatefilesbutton_Click();
    void zerobutton_Click();
    void PIDscreenbutton_Click();
    QPushButton *ONbutton, *OFFbutton, *maxoffbutton, *Onminclrbutton, *PIDreadibutton, *readfrozenbutton,
        *presarrresetbutton;
    void ONbutton_Click();
    void OFFbutton_Click();
    void maxoffbutton_Click();
    void Onminclrbutton_Click();
    void PIDreadibutton_Click();
    void readfrozenbutton_Click();
    void presarrresetbutton_Click();
    QLineEdit *presscalbox;
    QPushButton *presscalbutton;
    void presscalbutton_Click();

    // ---- Timing labels of the main window's ticks
    QLabel *echtetijdlabel, *verschillabel, *seceventlabel, *maxeventlabel, *seceventlabel9, *maxeventlabel9,
        *seceventlabelA, *maxeventlabelA, *updatedelaylabel2, *tijdtestlabel;
    QLineEdit *comherinitsbox;

    // ---- Strip chart
    ChartPicture *Pic1;
    QCheckBox *timer8ONcheck;
    QSlider *timer8slider, *Slider1, *Slider3;
    QLabel *timer8label, *eventtimelabel, *keylabel, *heaterlabel, *flwantlabel, *presslabel, *rawpresslabel,
        *pressfraclabel, *part3label;
    QLineEdit *flwantbox, *pressbox, *rawbox;
    void timer8ONcheck_Click();
    void Pic1_MouseDown(Qt::MouseButton button, int x, int y);
    void Form_KeyDown(int keycode);
    qint16 Cursery = -1;
    double LastEventtime = 0;

    // ---- Page 2: set points and the vessel sensor
    QScrollBar *MainSlider, *ExtraSlider, *tempslider;
    QPushButton *Mainbutton, *Extrabutton, *settempstpointbutton;
    QLineEdit *maininpump, *extrainpump, *tempoffsetinpump, *mainstringbox, *extrastringbox, *tempstringbox;
    QLabel *maintxt, *extratxt, *maintemplabel, *extratemplabel, *mainsliderlabel, *extrasliderlabel;
    QLabel *default180label1, *default180label2, *defaultlabel, *bloktellerlabel, *bloktellerlabel2;
    QLabel *senstemplabel, *tempslidertxt, *tempsliderlabel;
    QLineEdit *rawinputbox, *rawgradenbox;
    QPushButton *rawISbutton;
    QLineEdit *vesselcalbox, *vesselintbox, *vesselgrabox, *vesselsetpHintbox, *vesselsetpHgrabox, *vesselsetpLintbox,
        *vesselsetpLgrabox, *cal_196box;
    void MainSlider_Change();
    void ExtraSlider_Change();
    void tempslider_Change();
    void Mainbutton_Click();
    void Extrabutton_Click();
    void settempstpointbutton_Click();
    void rawISbutton_Click();
    void setpointrefresh();
    // The three write commands from the sliders' values (mainstring, extrastring, temperatstring).
    void setpointcommands();

    // ---- Page 3: pump type
    QCheckBox *argonpumpcheck, *autoflowcheck;
    QLineEdit *pumpmodelbox;
    QLabel *pumpmodellabel, *overrulelabel, *modelabel, *pumpmodelabel, *pumpmodelabel2;
    QPushButton *pumpmodelwritebutton, *resetbutton;
    QComboBox *pumptypecombo;
    QListWidget *modelistbox;
    QLineEdit *supplyLbox, *supplyHbox;
    QLabel *heatlabel, *valvelabel;
    QGroupBox *gaspompframe;
    QLineEdit *gasheaterbox;
    QPushButton *writegasheaterbutton;
    QCheckBox *valve12vcheck;
    QLabel *valve12vlabel;
    void argonpumpcheck_Click();
    void autoflowcheck_Click();
    void modelistbox_Click();
    void pumptypecombo_Click();
    void pumpmodelbox_GotFocus();
    void pumpmodelwritebutton_Click();
    void resetbutton_Click();
    void writegasheaterbutton_Click();
    void valve12vcheck_Click();

    // ---- Page 4: nozzle time tables
    QComboBox *PIDforcecombo, *Largestepcombo;
    QPushButton *zset24button;
    TablePicture *Picture1;
    std::array<QLineEdit *, 8> Ibox{}, Outbox{};
    std::array<QRadioButton *, 8> Toption{};
    QLineEdit *Intijdbox, *outtijdbox, *editregbox, *Istbox, *Ostbox;
    QLabel *mslabel, *runpresslabel, *runlabeltxt, *greenbox, *Zsavelabel, *PIDIlabel, *testlabel, *ztimerlabel,
        *pidflwantlabel, *zeroflowlabel;
    QPushButton *zplusbutton, *zminbutton, *Ztijdnreadbutton, *Ztijdreadoutbutton, *zsetineeprombutton, *zsetplusbutton,
        *zsetminbutton;
    void Toption_Click(int index);
    void Toption_MouseDown(int index);
    void tablebox_MouseDown(int y);   // y in twips over the box
    void tablebox_MouseMove(bool out, int index, Qt::MouseButtons buttons, int y);
    void tablebox_MouseUp(bool out, int index, Qt::MouseButton button);
    void zstep(int step);              // "+" and "-" beside the selected row
    void zsendibox(int row);
    void zsendoutbox(int row);
    void zsetineeprombutton_Click();
    void zset24button_Click();
    void zsetstep(float step);         // the zero flow's "+" and "-"
    void regelauto();
    NozzleEdit &nozzleedit() { return m_edit; }
    double ZLastTimer = 0;
    void PIDforcecombo_Click();
    void Largestepcombo_Click();
    void ztimer1_Timer();
    qint16 B = 4350;          // base line of the tables' drawing
    qint16 Largestep = 30;    // large editing step
    float EditFactor = 0.1f;  // weight of the I term

    // ---- The state shown: copies core::shared().facsetform (and the few shared values the
    // window shows) into the controls. Runs after every decoded reply and after each handler.
    void showstate();

    // Beeps of refused inputs, counted for the tests.
    int beeps() const { return m_beeps; }

protected:
    void Form_Unload() override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The boxes of refresh item 13 with their state text and setter.
    struct CalibrationBox {
        QLineEdit *box;
        QString core::FacsetformState::*text;
        void (core::FacsetformState::*set)(const QString &);
    };
    QList<CalibrationBox> calibrationboxes() const;
    void buildpage1();
    void buildpage2();
    void buildpage3();
    void buildpage4();
    void buildtimetables();
    void showtables();
    void placestatus();
    void placeeditcontrols(int row);
    void placebox(QWidget *w, double value);
    void sendeditregister();
    NozzleEdit m_edit;
    int m_ycatch = 0;
    bool m_blocktopoption = false;
    bool m_zsaveshown = false;
    void connecthandlers();
    void beep(int times = 1);
    // A write button's feedback: the caption grows one "|" a tenth of a second up to length,
    // then comes back.
    void growcaption(QAbstractButton *button, int length);
    void setpointwrite(QAbstractButton *button, QLineEdit *inpump, QString command);
    void pingexpired();

    platform::ClockTimer *m_pingdeadline;
    int m_beeps = 0;
    int m_pageshown = 0;   // the page (1 to 4) zettabblad laid out; 0 none
    bool m_showing = false;   // showstate is writing the controls: their signals are not the user's
};

// The calibration window's parameter reload (the pump re-reads its parameters).
void paraminit();

} // namespace factory
