// Set points, feeding-height offset, gas heater, valve and zero flow, and the page refresh that
// keeps the visible page up to date (the factory tick's task).
#include "facsetform.h"

#include "factorylogic.h"

#include "neighbours.h"

#include "commands.h"
#include "conversions.h"
#include "driverlink.h"
#include "handlerhelpers.h"
#include "pumpdriver.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <cmath>
#include <optional>

namespace factory {

namespace {

constexpr int TwipsPerPx = 15;

// A value the window reads, or nothing when it is missing or no number (that step is skipped).
std::optional<qint32> number(const QVariant &v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !v.isValid() || d < -2147483648.0 || d > 2147483647.0)
        return std::nullopt;
    return qint32(std::nearbyint(d));
}

std::optional<qint32> number(const QString &text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || d < -2147483648.0 || d > 2147483647.0)
        return std::nullopt;
    return qint32(std::nearbyint(d));
}

std::optional<qint32> preset(qint32 row, qint32 column)
{
    core::PumpDriver *d = core::driver();
    if (!d)
        return std::nullopt;
    const core::Expected<QVariant> v = d->Preset(row, column);
    return v.ok() ? number(*v) : std::nullopt;
}

// The degrees of a sensor count as the window shows them: the whole number the conversion gives,
// the degree sign, "C" (as the other windows show a temperature).
std::optional<QString> degrees(std::optional<qint32> count, qint16 selector)
{
    if (!count || *count < -32768 || *count > 32767)
        return std::nullopt;
    const core::Expected<std::optional<double>> t = core::adctodegrees(qint16(*count), selector);
    if (!t.ok() || !t.value())
        return std::nullopt;
    return QString::number(std::nearbyint(**t)) + core::shared().display.degreesign + QLatin1Char('C');
}

QString hexupper(qint64 v)
{
    return QString::number(v, 16).toUpper();
}

} // namespace

// The calibration window's own reload when it has one, else the same steps.
void paraminit()
{
    if (mainwindow::CalibrateformBase *c = mainwindow::calibrateform()) {
        if (QMetaObject::invokeMethod(c, "param_init"))
            return;
    }
    // Without the calibration window's own reload: the same steps.
    if (core::shared().pump.firmwareversion > 810) {
        core::waitdriverqueue();
        core::sendpumpcommand(QStringLiteral("wm bd ff"));
        core::waitseconds(2);
        core::waitdriverqueue();
    }
}

// ---- Set points

void facsetform::setpointcommands()
{
    core::SharedState &s = core::shared();
    core::FacsetformState &f = s.facsetform;
    const bool argon = s.pump.mediumtype != 0;
    f.mainstring = levelsetpointcommand(QStringLiteral("we 23 "), f.MainSlider.value, argon);
    f.extrastring = levelsetpointcommand(QStringLiteral("we 22 "), f.ExtraSlider.value, argon);
    f.temperatstring = temperaturesetpointcommand(s.frmPump.ISM23, s.frmPump.ISM26, f.tempslider.value, argon);
}

// A slider's change makes its command at once: a write clicked before the next page refresh
// sends the position the slider shows.
void facsetform::MainSlider_Change()
{
    if (!fac().setMainSlider(MainSlider->value()).ok())
        return;
    setpointcommands();
    showstate();
}

void facsetform::ExtraSlider_Change()
{
    if (!fac().setExtraSlider(ExtraSlider->value()).ok())
        return;
    setpointcommands();
    showstate();
}

void facsetform::tempslider_Change()
{
    if (!fac().settempslider(tempslider->value()).ok())
        return;
    setpointcommands();
    showstate();
}

void facsetform::setpointwrite(QAbstractButton *button, QLineEdit *inpump, QString command)
{
    // The command as it stood at the click (a copy): the page refresh may rebuild it meanwhile.
    QPointer<facsetform> self(this);
    inpump->setText(QStringLiteral("--"));
    growcaption(button, 26);
    if (!self)
        return;
    core::sendpumpcommand(command);
    inpump->setText(QStringLiteral("--"));
    paraminit();
}

void facsetform::Mainbutton_Click()
{
    setpointwrite(Mainbutton, maininpump, fac().mainstring);
}

void facsetform::Extrabutton_Click()
{
    setpointwrite(Extrabutton, extrainpump, fac().extrastring);
}

void facsetform::settempstpointbutton_Click()
{
    setpointwrite(settempstpointbutton, tempoffsetinpump, fac().temperatstring);
}

void facsetform::rawISbutton_Click()
{
    // A count without a temperature clears the box: an earlier reading does not stay beside it.
    rawgradenbox->setText(degrees(number(rawinputbox->text()), 10).value_or(QString()));
}

// ---- Feeding-height offset

void facsetform::blockhoogverzetCheck_Click()
{
    fac().setblockhoogverzetCheck(blockhoogverzetCheck->isChecked());
}

void facsetform::Doautoheightbutton_Click()
{
    core::sendpumpcommand(QStringLiteral("wm 2f9 32"));
}

void facsetform::clearhoogverzetbutton_Click()
{
    core::sendpumpcommand(QStringLiteral("wm 2f9 c8"));
}

// ---- Gas heater, valve, zero flow

void facsetform::writegasheaterbutton_Click()
{
    core::FacsetformState &f = fac();
    f.gasheaterbox = gasheaterbox->text();
    const std::optional<int> v = gasheatervalue(f.gasheaterbox);
    if (!v) {
        beep();
        return;
    }
    const QString h = core::hexlower(*v);
    core::sendpumpcommand(QStringLiteral("wm 473 ") + h);
    core::waitbusy(0.4f);
    core::sendpumpcommand(QStringLiteral("we 1f2 ") + h);
    f.gasheaterbox = QStringLiteral("--");
    showstate();
    core::waitseconds(1);
    core::waitseconds(1);
    core::sendpumpcommand(QStringLiteral("rm 473 2"));
}

void facsetform::valve12vcheck_Click()
{
    fac().setvalve12vcheck(valve12vcheck->isChecked());
}

void facsetform::zeroflwritebutton_Click()
{
    const std::optional<int> v = zeroflowvalue(zeroflwritebox->text());
    if (!v) {
        beep();
        return;
    }
    core::sendpumpcommand(QStringLiteral("wm 2ad ") + core::hexlower(*v));
}

// ---- Page refresh

void facsetform::Timer6_Timer()
{
    core::SharedState &s = core::shared();
    core::FacsetformState &f = s.facsetform;
    if (s.link.blockpumpcommands || s.link.pingpending)
        return;
    bloktellerlabel->setText(QString::number(f.BlokSendrmTeller));
    bloktellerlabel2->setText(QString::number(f.BlokSendrmTeller));

    if (!frameM26->isHidden()) {
        core::sendpumpcommand(QStringLiteral("rm 38b 2"));
        // A text that names no read of the pump's RAM sends nothing.
        if (perseccheck->isChecked()) {
            if (const std::optional<QString> read = persecondread(adres35dbox->text())) {
                f.Zend2string = *read;
                core::sendpumpcommand(f.Zend2string);
            }
        }
    }

    if (!pumptypeframe->isHidden()) {
        if (core::PumpDriver *d = core::driver()) {
            const core::Expected<QVariant> word = d->ADC(snPower, rsHex);
            if (word.ok()) {
                if (const std::optional<SupplyVoltage> v = supplyvoltage(word->toString())) {
                    supplyLbox->setText(v->low);
                    supplyHbox->setText(v->high);
                }
            }
        }
        if (s.pump.firmwareversion >= 862)
            core::sendpumpcommand(QStringLiteral("rm 92 2"));
        core::sendpumpcommand(QStringLiteral("rm 420 2"));
    }

    if (f.BlokSendrmTeller < 5) {
        ++f.BlokSendrmTeller;
        if (isVisible() && !s.link.blockpumpcommands)
            core::sendpumpcommand(QStringLiteral("rm 21a 2"));
        for (QPushButton *b : {Mainbutton, settempstpointbutton, Extrabutton})
            b->setEnabled(true);
        setpointrefresh();
        showstate();
        return;
    }

    // Five quiet runs: the sliders go back to what the pump holds.
    const auto resync = [](core::FacsetformState::SetpointSlider &slider, QScrollBar *bar, std::optional<qint32> v) {
        if (!v)
            return;
        bar->setValue(slider.accepts(*v) ? *v : slider.Max);
    };
    const core::FrmPumpState &m = s.frmPump;
    const auto difference = [](const QVariant &a, const QVariant &b) -> std::optional<qint32> {
        const std::optional<qint32> x = number(a), y = number(b);
        if (!x || !y || *x - *y < -32768 || *x - *y > 32767)
            return std::nullopt;
        return *x - *y;
    };
    resync(f.MainSlider, MainSlider, difference(m.MAINsetpoint, m.maincold));
    resync(f.ExtraSlider, ExtraSlider, difference(m.EXTRAsetpoint, m.extracold));
    resync(f.tempslider, tempslider, number(tempoffsetinpump->text()));
    setpointrefresh();
    for (QPushButton *b : {Mainbutton, settempstpointbutton, Extrabutton})
        b->setEnabled(false);
    showstate();
}

void facsetform::setpointrefresh()
{
    core::SharedState &s = core::shared();
    core::FacsetformState &f = s.facsetform;
    const core::FrmPumpState &m = s.frmPump;
    const bool argon = s.pump.mediumtype != 0;

    // 1. The default labels of the level page.
    const QString text = argon ? QStringLiteral("-170 default") : QStringLiteral("-180 default");
    const int up = argon ? 300 : 0;
    default180label1->setText(text);
    default180label2->setText(text);
    default180label1->move(default180label1->x(), (1300 - up) / TwipsPerPx);
    default180label2->move(default180label2->x(), (3200 - up) / TwipsPerPx);

    // 2. New and present thresholds in hexadecimal.
    const std::optional<qint32> maincold = number(m.maincold), extracold = number(m.extracold);
    const std::optional<qint32> mainset = number(m.MAINsetpoint), extraset = number(m.EXTRAsetpoint);
    if (!maincold || !extracold || !mainset || !extraset)
        return;
    maintxt->setText(hexupper(f.MainSlider.value + *maincold));
    extratxt->setText(hexupper(f.ExtraSlider.value + *extracold));
    maininpump->setText(hexupper(*mainset));
    extrainpump->setText(hexupper(*extraset));

    // 3. The level page's degrees.
    if (!levelsetframe->isHidden()) {
        const auto show = [](QLabel *l, std::optional<QString> t) { l->setText(t.value_or(QString())); };
        show(maintemplabel, degrees(preset(reMain, prcold), 3));
        show(extratemplabel, degrees(preset(reextra, prcold), 2));
        const std::optional<qint32> mainln2 = preset(reMain, prEELN2), extraln2 = preset(reextra, prEELN2);
        show(mainsliderlabel, degrees(mainln2 ? std::optional<qint32>(*mainln2 + f.MainSlider.value) : std::nullopt, 3));
        show(extrasliderlabel, degrees(extraln2 ? std::optional<qint32>(*extraln2 + f.ExtraSlider.value) : std::nullopt, 2));
    }

    // 4. The level commands (and the temperature's of step 6).
    setpointcommands();

    // 5. The default temperature of the pump, a later match winning.
    struct Default {
        bool when;
        const char *argontext;
        int argontop;
        const char *text;
        int top;
    };
    for (const Default &d : {Default{m.ISM26, "-180 default", 1860, "-190 default", 2160},
                             Default{m.ISM23, "-181 default", 1940, "-191 default", 2240},
                             Default{m.ISM21, "-180 default", 2020, "-190 default", 2320},
                             Default{m.PUMPINGMOODE == 6, "-180 default", 1940, "-190 default", 2240}}) {
        if (!d.when)
            continue;
        defaultlabel->setText(QString::fromLatin1(argon ? d.argontext : d.text));
        defaultlabel->move(defaultlabel->x(), (argon ? d.argontop : d.top) / TwipsPerPx);
    }

    // 6. The temperature set point by model.
    f.modeM23offset = *mainset - *maincold;
    qint32 offset = f.mode6offset;
    if (m.ISM23)
        offset = f.modeM23offset;
    else if (m.ISM26)
        offset = f.mode22offset;
    tempoffsetinpump->setText(QString::number(offset));

    // 7. The temperature page's figures.
    if (!tempsetpointframe->isHidden()) {
        senstemplabel->setText(degrees(offset + *maincold, 3).value_or(QString()));
        tempslidertxt->setText(QString::number(f.tempslider.value));
        tempsliderlabel->setText(degrees(f.tempslider.value + *maincold, 3).value_or(QString()));
    }

    // 8. The vessel sensor.
    if (!vesselframe->isHidden()) {
        vesselcalbox->setText(s.calibrateform.vesseloffsetLN2box);
        if (core::PumpDriver *d = core::driver()) {
            const core::Expected<QVariant> count = d->ADC(snVessel, rsInt);
            if (count.ok())
                vesselintbox->setText(count->toString());
        }
        vesselgrabox->setText(s.service.txtVessel);
        const std::optional<qint32> high = preset(reVesselWarning, prWarm), low = preset(reVesselWarning, prcold);
        vesselsetpHintbox->setText(high ? QString::number(*high) : QString());
        vesselsetpHgrabox->setText(degrees(high, 10).value_or(QString()));
        vesselsetpLintbox->setText(low ? QString::number(*low) : QString());
        vesselsetpLgrabox->setText(degrees(low, 10).value_or(QString()));
    }
}

} // namespace factory
