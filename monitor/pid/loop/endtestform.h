#pragma once
// The end-of-line test window endtestform ("End test form", 13305 x 5865 twips): the log, the
// nozzle calibration with its manual and automatic correction, the progress of the fill cycle
// and the read-only copies of the dewar calibration. It shows the endtestform state and sends
// the operator's actions through the end test's procedures (endtest.h).

#include "forms.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace pid {

class endtestform : public core::Form {
    Q_OBJECT
public:
    explicit endtestform(QWidget *parent = nullptr);
    ~endtestform() override;

    // Starts the test afresh ("restart" too).
    void Form_Load() override;
    // Shows the state.
    void refresh();

    QPlainTextEdit *Text1;
    QLineEdit *NozzEmptybox, *Nozzmidbox, *NozzFullbox;
    QLabel *nowlabel, *verhooglabel;
    QPushButton *verhoogbutton, *verlaagbutton, *writenozzvaluesbutton;
    QCheckBox *lockzerofowlcheck, *enablecheck;
    QSlider *sampletimeSlider;
    QLabel *sampletimelabel;
    QFrame *progressShape;
    QPushButton *clearprogshapebutton;
    QLabel *progseclabel, *statuslabel, *startzeroflowlabel, *startfllabel, *runpreslabel, *lastcorrlabel;
    QLabel *boostavarlabel, *tempavarlabel;
    QLineEdit *dewaremptyboxR, *dewarmidboxR, *dewarfullboxR, *dewaremptyboxS, *dewarmidboxS, *dewarfullboxS;
    QLabel *autocalnow, *singlcalnow;
    QPushButton *restartbutton;

protected:
    void Form_Unload() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showlog();
    qsizetype m_logshown = 0;
    bool m_refreshing = false;
};

void registerEndtestWindow(core::WindowRegistry &forms);

} // namespace pid
