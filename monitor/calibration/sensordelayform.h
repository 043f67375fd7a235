#pragma once
// The sensor-delay window sensordelayform ("Sensor delay"): in the level and temperature
// working modes the pump waits a number of seconds after its sensor went below the set point
// before it stops filling, lowering the flow step by step meanwhile. The window shows the delay
// and decrease rate in the pump, explains the mechanism with the present set point and writes
// new values to the pump's EEPROM and RAM.
//
// The sliders' values live in core::shared().sensordelayform (the reply decoder sets them);
// a user's move goes through the state's setters. The write takes its values from there, so
// it runs the same on a window that is loaded but was never shown (the factory setup).

#include "forms.h"

#include <QPoint>
#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

namespace calibration {

// The texts the activation builds, from the working mode, the model and the live graph's set
// point.
struct SensorDelayTexts {
    bool framevisible = false;
    QString framecaption;       // empty while the frame is hidden
    QString sensslabel;         // set only while the frame is hidden
    QString Label49;
    QString Label1;             // lines ended by CR LF
    QString Label2;
};
SensorDelayTexts sensordelaytexts(qint16 mode, bool ISM23orISM25, qint16 graphsetpoint);

// The commands of the write for delay t and rate r; the rate only where the firmware has one
// (from 7.55; an unknown version, 0, writes both).
QStringList sensordelaycommands(qint32 t, qint32 r, qint16 firmwareversion);

class sensordelayform : public core::Form {
    Q_OBJECT
public:
    explicit sensordelayform(QWidget *parent = nullptr);

    void Form_Activate();
    void showstate();
    // The texts of the working mode and set point shown.
    void showtexts();

    void tijd192slider_GotFocus();
    void DecRateSlider_GotFocus();
    void tijd192slider_Change();
    void DecRateSlider_Change();
    void writetijd192button_Click();

    // Controls (objectName = member name).
    QGroupBox *Framezesnulacht;
    QLabel *tijd192label, *Label50, *Label49, *tijd192slidervaluelabel;
    QSlider *tijd192slider;
    QLabel *decrateLabel, *Label3, *decrate192slidervaluelabel;
    QSlider *DecRateSlider;
    QPushButton *writetijd192button;
    QLabel *Label1, *Label2, *sensslabel;

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_showing = false;   // the window sets its sliders from the state
    bool m_placed = false;    // placed beside the main window since it was loaded
    QPoint m_placedat;        // where it was put then
};

} // namespace calibration
