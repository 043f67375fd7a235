#pragma once
// The small service display "service": a narrow companion of the main window with the pump's
// TMB sensor (in the pump head) and vessel sensor (low in the dewar) as vertical bars, the
// pump's preset values marked beside them, the two temperatures as text and the TMB heater's
// state. Everything it shows is written into core::shared().service by the main window and the
// reply decoder; the window shows it (its scale is pixels). It cannot be maximised.

#include "forms.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace core {
class WindowRegistry;
struct BarState;
}

namespace calibration {

// A vertical bar from min (bottom) to max (top); the ranges need not be whole numbers and a
// value outside them shows an empty or a full bar.
class SensorBar : public QWidget {
    Q_OBJECT
public:
    explicit SensorBar(QWidget *parent = nullptr);
    void setRange(double min, double max);
    void setValue(double value);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    double value() const { return m_value; }
    // The filled part, 0 to 1.
    double fraction() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_min = 0, m_max = 100, m_value = 0;
};

class service : public core::Form {
    Q_OBJECT
public:
    explicit service(QWidget *parent = nullptr);

    // Shows core::shared().service.
    void showstate();
    void Form_Resize();
    void calibratebutton_Click();

    // Controls (objectName = member name).
    SensorBar *BarPA1;
    QLabel *lblTMBhotW, *lblTMBhotC, *lblTMBcoldW, *lblTMBcoldC, *tmblabel0gr;
    QLabel *TMBonLabel;
    QLineEdit *txtTMB;
    QLabel *Label10, *Label2;
    SensorBar *BarPA0;
    QLabel *lblVessPresW, *lblVessPresC, *lblVessPresHotW, *lblVessPresHotC;
    QLabel *vesslabel0gr, *Label1;
    QLineEdit *txtVessel;
    QLabel *Label9, *Label3;
    QPushButton *calibratebutton;

protected:
    void Form_Load() override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void placemarker(QLabel *marker, double top, double height);
};

// Registers "service" (in place of a stand-in registered before).
void registerServiceDisplay(core::WindowRegistry &forms);

} // namespace calibration
