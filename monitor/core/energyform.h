#pragma once
// Energyform, "Energy settings": keeps the PC from sleeping or blanking during long monitoring,
// since a sleeping PC loses the serial line and the recording stops. It runs by itself when a
// pump of model M26 is first identified (unless the marker file EnergyQueryOFF.txt in the data
// folder switches that off), and by hand from the calibration window. The six power requests go
// to platform::power().

#include "forms.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace core {

class Energyform : public Form {
    Q_OBJECT
public:
    static constexpr qint64 SlowStartMs = 5000;

    explicit Energyform(QWidget *parent = nullptr);

    // "set energys to NEVER (6x)": the six requests, one after the other, without waiting for
    // them; then the window hides when energyformdone.
    void NEVERsetButton_Click();
    // The user (un)ticked "Automatic": writes or deletes the marker file.
    void AutoCheck_Click();
    void quitbutton_Click();

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QPushButton *NEVERsetButton;
    QPushButton *quitbutton;
    QCheckBox *AutoCheck;

protected:
    void Form_Load() override;
    void Form_Unload() override;
};

// The marker file that switches the automatic run off.
QString energymarkerpath();

// The reply decoder, when the model letter has changed to "G": shows the window (its load runs
// the automatic step) and unloads it again when energyformdone.
void energyformautomatic();
// The calibration window's "Set all sleepmodes on this computer to NEVER": energyformdone :=
// true, then the window is shown.
void energyformbyhand();

} // namespace core
