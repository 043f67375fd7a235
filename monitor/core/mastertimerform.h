#pragma once
// Mastertimerform: the hidden window of the master scheduler. Loading it starts the timer,
// whose every firing is one pass of MasterScheduler (set after each pass to the next step at
// which a task is due); it shows the scheduler's timing
// statistics when a workstation layout shows it.

#include "forms.h"

#include <QTimer>

class QCheckBox;
class QLabel;
class QPushButton;

namespace core {

class Mastertimerform : public Form {
    Q_OBJECT
public:
    static constexpr int PassMs = 15;

    explicit Mastertimerform(QWidget *parent = nullptr);

    // Copies the scheduler's label texts into the labels.
    void showstatistics();

    QLabel *masterlooptijdlabel;
    QLabel *looptijdlabel;
    QLabel *lblTimer;
    QLabel *showdripslabel;
    QLabel *showdripslabel2;
    QLabel *klepwolklabel;
    QLabel *klepwolklabel2;
    QLabel *mid29mslabel;
    QPushButton *zerobutton;
    QCheckBox *blokblockCheck;
    QPushButton *plus16button;     // "+16": does nothing
    QTimer MASTERtimer;

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void showEvent(QShowEvent *event) override;

private:
    void MASTERtimer_Timer();
};

} // namespace core
