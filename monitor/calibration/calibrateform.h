#pragma once
// The calibration window calibrateform ("service settings"): ten tab pages of service
// functions (working mode, flow preset, temperature preset, cool-down boost, autoflow, RS232,
// sensor calibration, password, firmware update, factory).
//
// The window shows core::shared().calibrateform, which the reply decoder fills whether the
// window is shown or not, and routes its user's edits through that state's setters. Page
// frames are children of the window; settabblad places the page's frames over the tab strip.
// Procedures by file:
//   calibrateform_design.cpp      the controls, their design captions and places
//   calibrateform.cpp             load, unload, pages and layout, the state shown, the factory
//                                 page's small handlers
//   calibrateform_presets.cpp     presets and their writers
//   calibrateform_sensors.cpp     sensor and pressure calibration, set-point readout, RESET,
//                                 the parameter reload
//   calibrateform_service.cpp     mode views, the remote page, workstation boxes, password
//   calibrateform_dump.cpp        the status dump
//   calibrateform_factsetup.cpp   the factory setup

#include "calibrateformbase.h"

#include "calibrationcontrols.h"
#include "pagelayout.h"

#include <QHash>
#include <QPointer>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace core {
struct CalibrateformState;
}

namespace calibration {

// The window's state: core::shared().calibrateform.
core::CalibrateformState &cal();

class calibrateform : public mainwindow::CalibrateformBase {
    Q_OBJECT
public:
    explicit calibrateform(QWidget *parent = nullptr);
    ~calibrateform() override;

    // ---- Neighbours' entry points
    void Form_Load() override;
    void orvekcomputercheck_Click() override;
    void braskocomputercheck_Click() override;
    void CalM00button_Click() override;
    void doeM00factsetup() override;
    void restartbutton_Click() override;

    // ---- Tab strip and pages
    calibration::TabStrip *TabStrip;
    QGroupBox *notavaillable;
    QLabel *notavaillablelabel;
    void tabstripclear();
    void TabStrip_Click();
    // 0: the selected tab (written back); 1 to 10 that page without changing the selection;
    // any other value lays out no page.
    void settabblad(qint16 &welke);
    // The inputs of the page layout as they stand now.
    PageInputs pageinputs() const;

    // ---- Page 1: working mode
    QGroupBox *modeframe;
    QLabel *modelabel, *currmodelabel, *currmodecaption, *thispumpkanmodeslabel;
    QPushButton *viewmodesbutton, *showprintbutton, *Dconnectorbutton, *DCbutton, *SleepmodesSETbutton;
    QTabBar *modetabstrip;
    QPlainTextEdit *modestext;
    QLabel *printpicture, *DCpicture;
    void viewmodesbutton_Click();
    void Dconnectorbutton_Click();
    void showprintbutton_Click();
    void DCbutton_Click();
    void modetabstrip_Click();
    void SleepmodesSETbutton_Click();

    // ---- Page 2: flow preset or thumbwheel range
    QGroupBox *flowframe, *thumbframe;
    RangeSlider *flowpresetslider;
    QLabel *flowslidervaluelabel, *flowpresetsliderlabel, *flowpresetlabel, *Label66, *Label35;
    QPushButton *writeflowpresetbutton, *readflowbutton;
    QCheckBox *logaritmcheck;
    QComboBox *thumbwheelcombo;
    QPushButton *thumbwheelbutton;
    QLabel *currflowsetlabel, *Label6, *Label24, *Label26, *Label58;
    void flowpresetslider_GotFocus();
    void flowpresetslider_LostFocus();
    void flowpresetslider_Change();
    void writeflowpresetbutton_Click();
    void readflowbutton_Click();
    void logaritmcheck_Click();
    void thumbwheelbutton_Click();
    // The factory setup's flow writer: a nominal count, scaled for the pressure-sensor height;
    // value comes back as the low byte count written.
    void writeflowpreset(qint16 &value);

    // ---- Page 3: temperature preset
    QGroupBox *tempframe, *temppotframe;
    RangeSlider *temppresetslider;
    QLabel *tempslidervaluelabel, *temppresetsliderlabel, *temppresetlabel, *hextemplabel, *currtemplabel, *temppotlabel,
        *Label40, *Label41;
    QPushButton *writetemppresetbutton, *readtempbutton;
    void temppresetslider_GotFocus();
    void temppresetslider_LostFocus();
    void temppresetslider_Change();
    void writetemppresetbutton_Click();
    void readtempbutton_Click();
    void writetemppreset(qint16 &value);

    // ---- Page 4: cool-down boost
    QGroupBox *cooldownboostframe;
    QSlider *cooldownslider;
    QLabel *newpresserbijllabel, *cooldownlabel, *teststartlabel, *Label30, *Label21, *Label31, *Label34, *Label33, *Label57;
    QPushButton *writecooldownbutton, *readcooldownbutton;
    void cooldownslider_GotFocus();
    void cooldownslider_LostFocus();
    void cooldownslider_Change();
    void writecooldownbutton_Click();
    void readcooldownbutton_Click();

    // ---- Page 5: autoflow
    QGroupBox *autoflowframe;
    QCheckBox *autoflowcheck;
    QLabel *autofllabel1, *autofllabel2;
    void autoflowcheck_Click();

    // ---- Page 6: RS232
    QGroupBox *RS232frame, *rstemperaturesetframe, *rsflowsetframe, *rscontrolsetframe, *ponpofframe;
    QLabel *Label49, *rsTemprbox, *rsFlowbox, *rsControlbox, *tempsetlabel2, *flowsetlabel2, *contrsetlabel2;
    QLineEdit *TempSet, *FlowSet, *ContrSet, *ponbox, *pofbox;
    QPushButton *SetTemp, *SetFlow, *SetContr, *ponbutton, *pofbutton, *RM19createbutton;
    void SetTemp_Click();
    void SetFlow_Click();
    void SetContr_Click();
    void ponbutton_Click();
    void pofbutton_Click();
    void RM19createbutton_Click();

    // ---- Page 7: calibration
    QGroupBox *calibrationframe, *mainsensorframe, *extrasensorframe, *vesselpressframe, *jumperframe;
    QPushButton *main33, *main1, *maindouble, *extra33, *extra1, *extradouble;
    QPushButton *calmain196button, *calmain20button, *calmain30button, *calextra196button, *calextra20button,
        *calextra30button, *calibratevesselbutton, *calibratevessel30button;
    QSlider *MainSlider, *ExtraSlider;
    QLabel *Label27, *Label28;
    QLabel *maintempboxcal, *mainoffsetLN2box, *mainoffset30box, *maindefaultlabel;
    QLabel *extratempboxcal, *extraoffsetLN2box, *extraoffset30box, *extradefaultlabel;
    QLabel *vesseltempboxcal, *vesseloffsetLN2box, *vesseloffset30box;
    QLabel *Label7, *Label8, *Label9, *Label10, *Label11, *Label22, *Label13, *Label23, *Label36, *Label37, *Label20,
        *Label15_1, *resetlabel;
    QPushButton *calibratepressurebutton, *writepresscalbutton;
    QLabel *pressureoffset0mbarbox, *pressureombarboxcal, *pressensLabel, *pressensLabel2;
    QLineEdit *pressenscalbox;
    void main33_Click();
    void main1_Click();
    void maindouble_Click();
    void extra33_Click();
    void extra1_Click();
    void extradouble_Click();
    void calibratevesselbutton_Click();
    void calibratevessel30button_Click();
    void calmain196button_Click();
    void calmain20button_Click();
    void calmain30button_Click();
    void calextra196button_Click();
    void calextra20button_Click();
    void calextra30button_Click();
    void MainSlider_Change();
    void ExtraSlider_Change();
    void writemaincounts(const QString &ln2low, const QString &ln2high, const QString &warmlow, const QString &warmhigh);
    void writemainsafetyhysteresis(const QString &safety, const QString &hysteresis);
    void writemainconstants(const QString &byte76, const QString &byte77);
    void writeextracounts(const QString &ln2low, const QString &warmlow, const QString &warmhigh);
    void writeextrasafetyhysteresis(const QString &safety, const QString &hysteresis);
    void hideroughcalibration();
    void calibratepressurebutton_Click();
    void writepresscalbutton_Click();
    // The pump re-reads its parameters (firmware 8.11 on): queue drained, "wm bd ff", 2 s,
    // queue drained.
    Q_INVOKABLE void param_init();

    // ---- Page 8: password
    QGroupBox *passwordframe;
    QLineEdit *pswbox;
    QPushButton *pswenterbutton, *clrpswbutton;
    void pswenterbutton_Click();
    void clrpswbutton_Click();
    void pswbox_KeyPress(int keyascii);

    // ---- Page 9: firmware update (the frame and its controls are the base's)
    QLabel *firmlabel;

    // ---- Page 10: factory
    QGroupBox *factoryframe, *powerupframe, *setpointsframe, *FrameM20extrsens, *standbypressframe;
    QLabel *calllabel, *calllabel2;
    QPushButton *ContM20ONbutton, *ContM20OFFbutton, *facsetbutton, *nozzcalibrbutton, *newpumpbutton;
    QCheckBox *CheckM20on, *CheckM20off, *fahrenheitbutton;
    QRadioButton *OptionActive0, *OptionActivePrepress;
    QPushButton *activepressbutton, *setpointsreadbutton;
    QLabel *setpmainHval, *setpmainLval, *setpextraHval, *setpextraLval;
    QLabel *setpmainHU, *setpmainLU, *setpextraHU, *setpextraLU;
    QLabel *setpmainHdegree, *setpmainLdegree, *setpextraHdegree, *setpextraLdegree;
    QLabel *setpmainH, *setpmainL, *setpextraH, *setpextraL;
    QLabel *setptempval, *setptempdegree, *setptemp, *presschoonbox, *Label48;
    QLabel *Mainsensval, *MainsensU, *extrasensval, *extrasensU, *extrasensval16, *extrasensU16;
    void ContM20ONbutton_Click();
    void ContM20OFFbutton_Click();
    void facsetbutton_Click();
    void nozzcalibrbutton_Click();
    void newpumpbutton_Click();
    void fahrenheitbutton_Click();
    void factoryframe_MouseMove(int x, int y);   // twips over the frame
    void OptionActive0_Click();
    void OptionActivePrepress_Click();
    void activepressbutton_Click();
    void setpointsreadbutton_Click();

    // ---- The state shown: copies core::shared().calibrateform (and the few shared values
    // the window shows) into the controls. Runs after every decoded reply and each handler.
    void showstate();

    // A control by its name ("Label15(1)" for an element of a control array).
    QWidget *control(const QString &name) const;
    // Beeps of refused inputs, counted for the tests.
    int beeps() const { return m_beeps; }

protected:
    void Form_Unload() override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildmodepage();
    void buildflowpages();
    void buildtemppages();
    void buildcooldownpage();
    void buildautoflowpage();
    void buildrs232page();
    void buildcalibrationpage();
    void buildpasswordpage();
    void buildfirmwarepage();
    void buildfactorypage();
    void connecthandlers();
    void rememberdesign();
    void restoredesign();
    void applylayout(const PageLayout &layout);
    void applymodelblocks();
    void place(QWidget *w, int lefttwips, int toptwips, std::optional<int> heighttwips = std::nullopt);
    // The write animation: "|" growing to 10 characters, a bar a tenth of a second.
    void writeanimation(QAbstractButton *button);
    void beep();
    void roughcalibration(int button, QAbstractButton *clicked);
    void finecalibration(int button, QAbstractButton *clicked);

    struct Design {
        QPointer<QWidget> widget;
        bool hidden;
        bool enabled;
        QRect geometry;
        QString text;
    };
    QList<Design> m_design;
    int m_beeps = 0;
    bool m_showing = false;   // showstate is writing the controls: their signals are not the user's
    int m_pageshown = 0;      // the tab (1 to 10) whose page settabblad laid out; 0 none
    int m_modeshown = 0;      // the modetabstrip tab (1 to 16) whose section modestext holds; 0 none
};

} // namespace calibration
