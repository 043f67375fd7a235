// The preset pages: flow preset (or the thumbwheel range), temperature preset, cool-down boost,
// autoflow, standby pressure and the power settings. Each write sends the EEPROM byte and then
// its RAM copy, plays the write animation, releases the preset's refresh item and reads the
// pump's value back.
#include "calibrateform.h"

#include "presets.h"

#include "frmpump.h"

#include "commands.h"
#include "energyform.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace calibration {

namespace {

void sendall(const QStringList &commands)
{
    for (const QString &c : commands)
        core::sendpumpcommand(c);
}

// The main window's inverse display scaling (the pressure-sensor height), unchanged without it.
float schaalbarmin(double value)
{
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
        return main->schaalbarmin(value);
    return float(value);
}

} // namespace

void calibrateform::writeanimation(QAbstractButton *button)
{
    QPointer<QAbstractButton> b(button);
    if (!b)
        return;
    const QString saved = b->text();
    QString bars = QStringLiteral("|");
    b->setText(bars);
    while (bars.size() < 10) {
        core::waittenth();
        if (!b)
            return;
        bars.prepend(QLatin1Char('|'));
        b->setText(bars);
    }
    b->setText(saved);
}

void calibrateform::beep()
{
    ++m_beeps;
    QApplication::beep();
}

// ---- Flow preset -----------------------------------------------------------------------------

void calibrateform::flowpresetslider_GotFocus()
{
    core::holdrefresh(1);
}

void calibrateform::flowpresetslider_LostFocus()
{
    core::refreshsoon(1);
}

void calibrateform::flowpresetslider_Change()
{
    (void)cal().setflowpresetslider(flowpresetslider->value());
    showstate();
}

void calibrateform::writeflowpresetbutton_Click()
{
    const QPointer<calibrateform> self(this);
    const qint32 v = flowpresetslider->value();
    if (core::shared().frmPump.ISL31) {
        sendall(l31flowpresetwrite(v, logaritmcheck->isChecked()));
    } else {
        const std::optional<QStringList> c = flowpresetwrite(v, core::shared().pump.firmwareversion);
        if (!c) {
            beep();
            return;
        }
        sendall(*c);
    }
    writeanimation(writeflowpresetbutton);
    if (!self)
        return;
    core::releaserefresh(1);
    readflowbutton_Click();
}

void calibrateform::writeflowpreset(qint16 &value)
{
    const qint32 count = scaledflowcount(value, schaalbarmin);
    // The preset has nine bits: a count the scaling puts beyond them is not sent.
    const std::optional<QStringList> c = flowpresetwrite(count, core::shared().pump.firmwareversion);
    if (!c) {
        beep();
        return;
    }
    value = qint16(count > 255 ? count - 256 : count);
    sendall(*c);
}

void calibrateform::readflowbutton_Click()
{
    core::releaserefresh(1);
    if (core::shared().frmPump.ISL31) {
        core::sendpumpcommand(QStringLiteral("rm 7a 3"));
    } else {
        qint16 item = 1;
        core::readpumpitem(item);
    }
    cal().readflowbutton = QStringLiteral("busy");
    readflowbutton->setText(cal().readflowbutton);
}

void calibrateform::thumbwheelbutton_Click()
{
    const QPointer<calibrateform> self(this);
    // Nothing is written while no range is chosen: the range codes are 1 to 5.
    const std::optional<QStringList> c = thumbwheelwrite(thumbwheelcombo->currentIndex());
    if (!c) {
        beep();
        return;
    }
    sendall(*c);
    writeanimation(thumbwheelbutton);
    if (!self)
        return;
    cal().thumbwheelcombo = -1;
    thumbwheelcombo->setCurrentIndex(-1);
}

// ---- Temperature preset ----------------------------------------------------------------------

void calibrateform::temppresetslider_GotFocus()
{
    core::holdrefresh(2);
}

void calibrateform::temppresetslider_LostFocus()
{
    core::refreshsoon(2);
}

void calibrateform::temppresetslider_Change()
{
    (void)cal().settemppresetslider(temppresetslider->value());
    showstate();
}

void calibrateform::writetemppreset(qint16 &value)
{
    const std::optional<QStringList> c = temppresetwrite(value, core::shared().pump.firmwareversion);
    if (!c) {
        beep();
        return;
    }
    sendall(*c);
}

void calibrateform::writetemppresetbutton_Click()
{
    const QPointer<calibrateform> self(this);
    qint16 v = qint16(temppresetslider->value());
    // A slider at 0 holds no value anybody chose (the pump reset leaves it there until the
    // pump's preset is read).
    if (v == 0) {
        beep();
        return;
    }
    writetemppreset(v);
    cal().readtempbutton = QStringLiteral("busy");
    cal().temppresetlabel = QStringLiteral("busy");
    showstate();
    writeanimation(writetemppresetbutton);
    if (!self)
        return;
    core::shared().tools.temppresetcountdown = 16;
    core::releaserefresh(2);
}

void calibrateform::readtempbutton_Click()
{
    cal().readtempbutton = QStringLiteral("busy");
    core::shared().tools.temppresetcountdown = 16;
    core::releaserefresh(2);
}

// ---- Cool-down boost -------------------------------------------------------------------------

void calibrateform::cooldownslider_GotFocus()
{
    core::holdrefresh(6);
}

void calibrateform::cooldownslider_LostFocus()
{
    core::refreshsoon(6);
}

void calibrateform::cooldownslider_Change()
{
    (void)cal().setcooldownslider(cooldownslider->value());
    showstate();
}

void calibrateform::writecooldownbutton_Click()
{
    const QPointer<calibrateform> self(this);
    // The label shows dots until the boost was read or moved: nothing to write yet.
    const std::optional<QStringList> c = cooldownwrite(newpresserbijllabel->text());
    if (!c) {
        beep();
        return;
    }
    sendall(*c);
    writeanimation(writecooldownbutton);
    if (!self)
        return;
    core::releaserefresh(6);
    readcooldownbutton_Click();
}

void calibrateform::readcooldownbutton_Click()
{
    cal().readcooldownbutton = QStringLiteral("busy");
    cal().cooldownlabel = QStringLiteral("busy");
    core::releaserefresh(6);
    qint16 item = 6;
    core::readpumpitem(item);
}

// ---- Autoflow, standby pressure, power settings ----------------------------------------------

void calibrateform::autoflowcheck_Click()
{
    cal().setautoflowcheck(autoflowcheck->isChecked());
}

void calibrateform::OptionActive0_Click()
{
    cal().setOptionActive0(true);
}

void calibrateform::OptionActivePrepress_Click()
{
    cal().OptionActive0 = false;
    cal().OptionActivePrepress = true;
    core::holdrefresh(1);
}

void calibrateform::activepressbutton_Click()
{
    const QPointer<calibrateform> self(this);
    sendall(standbywrite(OptionActive0->isChecked()));
    writeanimation(activepressbutton);
    if (!self)
        return;
    core::releaserefresh(1);
    qint16 item = 1;
    core::readpumpitem(item);
}

void calibrateform::SleepmodesSETbutton_Click()
{
    core::energyformbyhand();
}

} // namespace calibration
