// The calibration page: rough and fine calibration of the temperature sensors, the pressure
// sensor's zero and height calibration, RESET; the factory page's set-point readout; the
// parameter reload the calibration writes end with.
#include "calibrateform.h"

#include "pressure.h"
#include "sensorcalibration.h"

#include "frmpump.h"

#include "commands.h"
#include "conversions.h"
#include "driverlink.h"
#include "pumpdriver.h"

#include <QGroupBox>
#include "sharedstate.h"

#include "dialogs.h"
#include "driverenums.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

namespace calibration {

namespace {

// Sends each command in list order, one pump command per entry; an empty list sends nothing.
void send(const QStringList &commands)
{
    for (const QString &c : commands)
        core::sendpumpcommand(c);
}

void box(const QString &text, const QString &title)
{
    // The text is shown under the title with a single Ok button, through the platform's dialogs.
    platform::dialogs().message(text, title, platform::Buttons::Ok);
}

// The driver's present count of a sensor; none when it cannot be read.
std::optional<qint32> reading(qint32 sensor)
{
    core::PumpDriver *d = core::driver();
    if (!d)
        return std::nullopt;
    const core::Expected<QVariant> v = d->ADC(sensor, rsInt);
    // rsInt asks for the count as an integer; a failed call, an invalid or null variant, or a
    // value toInt cannot convert all give none.
    if (!v.ok() || !v->isValid() || v->isNull())
        return std::nullopt;
    bool ok = false;
    const qint32 n = v->toInt(&ok);
    return ok ? std::optional<qint32>(n) : std::nullopt;
}

// An element of the driver's preset image; 0 when it cannot be read.
qint32 preset(qint32 request, qint32 result)
{
    core::PumpDriver *d = core::driver();
    if (!d)
        return 0;
    const core::Expected<QVariant> v = d->Preset(request, result);
    // A failed call also gives 0, the same as a missing driver.
    return v.ok() ? v->toInt() : 0;
}

// Copies the pump's model flags and pumping mode from the shared window state; these are the
// inputs roughvalues chooses its values from.
RoughPump roughpump()
{
    const core::FrmPumpState &f = core::shared().frmPump;
    RoughPump p;
    p.ISM00 = f.ISM00;
    p.ISM20 = f.ISM20;
    p.ISM22 = f.ISM22;
    p.ISM23 = f.ISM23;
    p.mode = f.PUMPINGMOODE;
    return p;
}

} // namespace

// ---- Rough calibration -----------------------------------------------------------------------

void calibrateform::writemaincounts(const QString &ln2low, const QString &ln2high, const QString &warmlow, const QString &warmhigh)
{
    // The qualified name calls the namespace's free function of the same name, not this member,
    // and sends the command list it builds from the texts; the four wrappers below work the same
    // way.
    send(calibration::writemaincounts(ln2low, ln2high, warmlow, warmhigh));
}

void calibrateform::writemainsafetyhysteresis(const QString &safety, const QString &hysteresis)
{
    send(calibration::writemainsafetyhysteresis(safety, hysteresis));
}

void calibrateform::writemainconstants(const QString &byte76, const QString &byte77)
{
    send(calibration::writemainconstants(byte76, byte77));
}

void calibrateform::writeextracounts(const QString &ln2low, const QString &warmlow, const QString &warmhigh)
{
    send(calibration::writeextracounts(ln2low, warmlow, warmhigh));
}

void calibrateform::writeextrasafetyhysteresis(const QString &safety, const QString &hysteresis)
{
    send(calibration::writeextrasafetyhysteresis(safety, hysteresis));
}

void calibrateform::roughcalibration(int button, QAbstractButton *clicked)
{
    // The window may be gone once the write animation's waits return, so self guards param_init.
    const QPointer<calibrateform> self(this);
    const auto b = RoughButton(button);
    const RoughValues v = roughvalues(b, roughpump());
    // Main-sensor buttons write four counts, safety and hysteresis, and the two constant bytes
    // only when roughvalues supplies them; extra-sensor buttons write three counts, safety and
    // hysteresis.
    if (ismainsensor(b)) {
        writemaincounts(v.ln2low, v.ln2high, v.warmlow, v.warmhigh);
        writemainsafetyhysteresis(v.safety, v.hysteresis);
        if (v.constants)
            writemainconstants(v.constants->first, v.constants->second);
    } else {
        writeextracounts(v.ln2low, v.warmlow, v.warmhigh);
        writeextrasafetyhysteresis(v.safety, v.hysteresis);
    }
    writeanimation(clicked);
    if (self)
        param_init();
}

// Each button passes its own RoughButton and itself, so the animation plays on the button that was
// clicked.
void calibrateform::main33_Click() { roughcalibration(int(RoughButton::main33), main33); }
void calibrateform::main1_Click() { roughcalibration(int(RoughButton::main1), main1); }
void calibrateform::maindouble_Click() { roughcalibration(int(RoughButton::maindouble), maindouble); }
void calibrateform::extra33_Click() { roughcalibration(int(RoughButton::extra33), extra33); }
void calibrateform::extra1_Click() { roughcalibration(int(RoughButton::extra1), extra1); }
void calibrateform::extradouble_Click() { roughcalibration(int(RoughButton::extradouble), extradouble); }

void calibrateform::hideroughcalibration()
{
    // calllabel2 follows whether CalM00button is shown, while every rough-calibration label and
    // button and the jumper frame are hidden.
    calllabel2->setVisible(!CalM00button->isHidden());
    for (QWidget *w : {static_cast<QWidget *>(Label36), static_cast<QWidget *>(Label37), static_cast<QWidget *>(Label15_1),
                       static_cast<QWidget *>(Label7), static_cast<QWidget *>(Label8), static_cast<QWidget *>(Label9),
                       static_cast<QWidget *>(Label10), static_cast<QWidget *>(Label11), static_cast<QWidget *>(Label22),
                       static_cast<QWidget *>(main33), static_cast<QWidget *>(main1), static_cast<QWidget *>(maindouble),
                       static_cast<QWidget *>(extra33), static_cast<QWidget *>(extra1), static_cast<QWidget *>(extradouble),
                       static_cast<QWidget *>(jumperframe), static_cast<QWidget *>(Label20), static_cast<QWidget *>(Label21)})
        w->hide();
}

// ---- Fine calibration ------------------------------------------------------------------------

void calibrateform::finecalibration(int button, QAbstractButton *clicked)
{
    const QPointer<calibrateform> self(this);
    const core::SharedState &s = core::shared();
    const auto b = FineButton(button);
    FineInputs in;
    in.reading = reading(finesensor(b));
    in.mode = s.frmPump.PUMPINGMOODE;
    in.mediumtype = s.pump.mediumtype;
    in.extracold = s.frmPump.extracold.toInt();
    // Sensor 2 takes its value from ExtraSlider; every other sensor takes it from MainSlider.
    in.slider = finesensor(b) == 2 ? ExtraSlider->value() : MainSlider->value();
    const FineResult r = calibration::finecalibration(b, in);
    // A message means nothing is written: the box is shown, and param_init runs only when the
    // result asks for it and the window still exists.
    if (!r.message.isEmpty()) {
        box(r.message, r.title);
        if (self && r.paraminit)
            param_init();
        return;
    }
    // The write commands go first, then the animation, then the reread commands and the parameter
    // reload; only those last two need the window alive.
    send(r.commands);
    writeanimation(clicked);
    if (!self)
        return;
    send(r.reread);
    param_init();
}

// Each fine button maps to one FineButton, and finesensor picks the sensor whose count is read for
// it.
void calibrateform::calibratevesselbutton_Click() { finecalibration(int(FineButton::vessel196), calibratevesselbutton); }
void calibrateform::calibratevessel30button_Click() { finecalibration(int(FineButton::vessel30), calibratevessel30button); }
void calibrateform::calmain196button_Click() { finecalibration(int(FineButton::main196), calmain196button); }
void calibrateform::calmain20button_Click() { finecalibration(int(FineButton::main20), calmain20button); }
void calibrateform::calmain30button_Click() { finecalibration(int(FineButton::main30), calmain30button); }
void calibrateform::calextra196button_Click() { finecalibration(int(FineButton::extra196), calextra196button); }
void calibrateform::calextra20button_Click() { finecalibration(int(FineButton::extra20), calextra20button); }
void calibrateform::calextra30button_Click() { finecalibration(int(FineButton::extra30), calextra30button); }

void calibrateform::MainSlider_Change()
{
    // The labels show each slider's raw value as a number.
    Label27->setText(QString::number(MainSlider->value()));
}

void calibrateform::ExtraSlider_Change()
{
    Label28->setText(QString::number(ExtraSlider->value()));
}

// ---- Pressure sensor -------------------------------------------------------------------------

void calibrateform::calibratepressurebutton_Click()
{
    // The zero is worked out from the pressure sensor's present count, or from none when it cannot
    // be read; a non-empty refusal is shown under the Kaliver title and nothing is sent.
    const PressureZero z = pressurezero(reading(snPresINT));
    if (!z.refusal.isEmpty()) {
        box(z.refusal, QStringLiteral("Kaliver"));
        return;
    }
    send(z.commands);
    writeanimation(calibratepressurebutton);
}

void calibrateform::writepresscalbutton_Click()
{
    const QPointer<calibrateform> self(this);
    const HeightCalibration h = heightcalibration(pressenscalbox->text(), cal().pressensHcalibration);
    // nothing ends the click without any action, and unknown beeps; a refusal shows its box but
    // still sends the reread commands below.
    if (h.nothing)
        return;
    if (h.unknown) {
        beep();
        return;
    }
    if (h.refusal.isEmpty()) {
        // An accepted height shows busy in the box, sends the commands and plays the animation
        // before the reread.
        cal().pressenscalbox = QStringLiteral("busy");
        pressenscalbox->setText(cal().pressenscalbox);
        send(h.commands);
        writeanimation(writepresscalbutton);
        if (!self)
            return;
    } else {
        box(h.refusal, QStringLiteral("Kaliver"));
    }
    send(h.reread);
}

// ---- Set-point readout -----------------------------------------------------------------------

void calibrateform::setpointsreadbutton_Click()
{
    const QString degreesign = core::shared().display.degreesign;
    // A count outside the qint16 range, or a failed conversion, leaves the row without degrees.
    const auto degrees = [](qint32 count, qint16 selector) -> std::optional<double> {
        if (count < -32768 || count > 32767)
            return std::nullopt;
        const core::Expected<std::optional<double>> t = core::adctodegrees(qint16(count), selector);
        return t.ok() ? *t : std::nullopt;
    };
    struct Sensor {
        qint32 request;
        qint16 selector;
        QLabel *hval, *hu, *hdegree, *hcount, *lval, *lu, *ldegree, *lcount;
    };
    // The main sensor uses selector 3 and the extra sensor selector 2, each with its own eight
    // labels.
    const Sensor sensors[] = {
        {reMain, 3, setpmainHval, setpmainHU, setpmainHdegree, setpmainH, setpmainLval, setpmainLU, setpmainLdegree, setpmainL},
        {reextra, 2, setpextraHval, setpextraHU, setpextraHdegree, setpextraH, setpextraLval, setpextraLU, setpextraLdegree,
         setpextraL},
    };
    for (const Sensor &x : sensors) {
        const qint32 h = preset(x.request, prWarm);
        const qint32 l = preset(x.request, prcold);
        const qint32 n = preset(x.request, prEELN2);
        // The high row pairs the warm count with the cold count, and the low row pairs the cold
        // count with the LN2 count.
        const SetpointRow high = setpointrow(h, l, degrees(h, x.selector), degreesign);
        const SetpointRow low = setpointrow(l, n, degrees(l, x.selector), degreesign);
        x.hval->setText(high.difference);
        x.hu->setText(high.volts);
        x.hdegree->setText(high.degrees);
        x.hcount->setText(high.count);
        x.lval->setText(low.difference);
        x.lu->setText(low.volts);
        x.ldegree->setText(low.degrees);
        x.lcount->setText(low.count);
    }
}

// ---- RESET and the parameter reload ----------------------------------------------------------

void calibrateform::restartbutton_Click()
{
    core::SharedState &s = core::shared();
    // The button is disabled, and nothing in this method enables it again.
    restartbutton->setEnabled(false);
    // The driver resets the pump at its next poll tick; its answer says nothing yet.
    if (core::PumpDriver *d = core::driver())
        (void)d->DoPumpReset();
    // The link's deferred action is set to 99, and the main window, when there is one, starts its
    // focus timer with 4000.
    s.link.deferredaction = 99;
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
        main->startVerzetFocustimer(4000);
    teststartlabel->clear();
    // No temperature preset is known until the pump answers again.
    (void)cal().settemppresetslider(0);
    showstate();
}

void calibrateform::param_init()
{
    // Firmware version 810 or below gets no reload; otherwise the driver queue is waited on, wm bd
    // ff is sent, two seconds pass, and the queue is waited on again.
    if (core::shared().pump.firmwareversion <= 810)
        return;
    core::waitdriverqueue();
    core::sendpumpcommand(QStringLiteral("wm bd ff"));
    core::waitseconds(2);
    core::waitdriverqueue();
}

} // namespace calibration
