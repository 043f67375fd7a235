// The live chart: the chart's frame, one sample column per recording tick, the set points it
// plots and the legends' alternation.
#include "graphicsform2.h"

#include "chartbox.h"
#include "kv_savescreen.h"

#include "conversions.h"
#include "driverenums.h"
#include "driverlink.h"
#include "numbers.h"
#include "panelmodel.h"
#include "replydecoder.h"
#include "scales.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace recording {

namespace {

// The text of a legend no sample has written yet. drawchartframe sets all three legends to it, and
// Timer4_Timer compares against it to decide which legends to show.
const QString Off = QStringLiteral("OFF");

// A read of the driver's image; it fails without a driver.
template <class Read>
core::Expected<QVariant> pumpimage(Read read)
{
    // Every driver read goes through here, so a missing driver becomes one noDriver error instead
    // of a null dereference in each caller.
    core::PumpDriver *d = core::driver();
    if (!d)
        return core::Error::noDriver();
    return read(*d);
}

core::Expected<QVariant> adc(qint32 sensor, qint32 unit)
{
    return pumpimage([=](core::PumpDriver &d) { return d.ADC(sensor, unit); });
}

// A number rounded into 16 bits.
core::Expected<qint16> integerof(double v)
{
    // toInteger gives nothing when the value does not fit 16 bits, and that case becomes an
    // overflow error.
    const auto i = toInteger(v);
    if (!i)
        return core::Error::overflow();
    return *i;
}

core::Expected<qint16> integerof(const core::Expected<QVariant> &v)
{
    // A failed read passes its own error on unchanged.
    if (!v.ok())
        return v.error();
    return integerof(panel::numberof(v.value()));
}

// The degrees of a sensor count, through the sensor's calibration: the leading number of its
// text, rounded. Counts that cannot be had fail.
core::Expected<qint16> degreesof(qint32 sensor, std::optional<qint16> counts)
{
    // An empty count, as the autoflow or boost calculation may give, fails as an overflow rather
    // than being converted.
    if (!counts)
        return core::Error::overflow();
    const auto t = core::adctotemperature(sensor, *counts);
    if (!t.ok())
        return t.error();
    return integerof(leadingNumber(t.value()));
}

void setlegend(QLabel *label, const Legend &legend)
{
    label->setText(legend.caption);
    label->move(label->x(), legend.top);
}

} // namespace

// Fills the three chart set points and the two plot flags from the pumping mode. Both flags are
// zeroed first. Without a pump it returns success with the flags zero and the set points left as
// they were. A failing read returns at once, so set points written before it keep their new values
// and the calibration form's texts are not touched; only a full pass writes them.
core::Status GraphicsForm2::updatesetpoints(qint16 &plotmain, qint16 &plotextra)
{
    core::SharedState &s = core::shared();
    core::GraphicsForm2State &g = s.GraphicsForm2;
    plotmain = 0;
    plotextra = 0;
    if (s.link.nopump)
        return {};
    const SetpointMode mode = setpointmode(s.frmPump.PUMPINGMOODE);
    plotmain = mode.plotmain ? 1 : 0;
    plotextra = mode.plotextra ? 1 : 0;

    qint16 stips = 0;
    // Used both for a zero preset and for the None source, so all three set points read -500 in
    // either case.
    const auto none = [&g] { g.graphsetpoint = g.AutoFlsetpoint = g.boostsetpoint = -500; };
    switch (mode.source) {
    case SetpointSource::MainPreset:
    case SetpointSource::ExtraPreset: {
        const bool main = mode.source == SetpointSource::MainPreset;
        // The main preset converts through sensor 3 and row reMain, the extra preset through
        // sensor 2 and row reextra; both are read in prcold.
        const qint32 sensor = main ? 3 : 2;
        const qint32 row = main ? reMain : reextra;
        const auto preset = integerof(pumpimage([=](core::PumpDriver &d) { return d.Preset(row, prcold); }));
        if (!preset.ok())
            return preset.error();
        stips = preset.value();
        // A zero preset means no set point: stips stays 0, so the calibration texts below show 0.
        if (stips == 0) {
            none();
            break;
        }
        const auto setpoint = degreesof(sensor, stips);
        if (!setpoint.ok())
            return setpoint.error();
        g.graphsetpoint = setpoint.value();
        // Autoflow and boost are counts derived from the preset's counts, then converted through
        // the same sensor as the set point.
        const auto autoflow = degreesof(sensor, berekenautoflowsetpoint(stips, s.live.autoflowoffset));
        if (!autoflow.ok())
            return autoflow.error();
        g.AutoFlsetpoint = autoflow.value();
        const auto boost = degreesof(sensor, berekenboostsetpoint(stips));
        if (!boost.ok())
            return boost.error();
        g.boostsetpoint = boost.value();
        break;
    }
    case SetpointSource::PumpSetpoint: {
        // Here the set point comes from the ADC's temperature text, while autoflow and boost come
        // from the regTEMpreset register's counts through sensor 3.
        const auto text = adc(snTempSetpoint, rsTemprature);
        if (!text.ok())
            return text.error();
        const auto setpoint = integerof(leadingNumber(text.value().toString()));
        if (!setpoint.ok())
            return setpoint.error();
        g.graphsetpoint = setpoint.value();
        const auto reg = integerof(pumpimage([](core::PumpDriver &d) { return d.PumpRegister(regTEMpreset); }));
        if (!reg.ok())
            return reg.error();
        stips = reg.value();
        const auto autoflow = degreesof(3, berekenautoflowsetpoint(stips, s.live.autoflowoffset));
        if (!autoflow.ok())
            return autoflow.error();
        g.AutoFlsetpoint = autoflow.value();
        // In mode 22 with PIDnotready at 2 the boost is the fixed -50 and no conversion is made.
        if (s.frmPump.PUMPINGMOODE == 22 && s.PIDform.PIDnotready == 2) {
            // The injector pump's PID regulation is not ready: its boost is fixed.
            g.boostsetpoint = -50;
        } else {
            const auto boost = degreesof(3, berekenboostsetpoint(stips));
            if (!boost.ok())
                return boost.error();
            g.boostsetpoint = boost.value();
        }
        break;
    }
    case SetpointSource::None:
        none();
        break;
    }

    core::CalibrateformState &cal = s.calibrateform;
    // The counts are shown both ways: stips 300 gives setptempval "12C" and setptemp "300"; the
    // quint16 cast makes -1 show as "FFFF".
    cal.currtemplabel = QString::number(g.graphsetpoint) + s.display.degreesign + QLatin1Char('C');
    cal.setptempdegree = cal.currtemplabel;
    cal.setptempval = QString::number(quint16(stips), 16).toUpper();
    cal.setptemp = QString::number(stips);
    return {};
}

// Clears the readout and cursor state and sets the scale captions for the display format. A start
// column of 0 begins a fresh live chart. A non-zero start column comes after a scroll and keeps
// the traces already drawn.
void GraphicsForm2::drawchartframe(qint16 startcolumn)
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    core::GraphicsForm2State &g = s.GraphicsForm2;

    // Without a pump, or a pressure the driver cannot give, the chart has no readings to start
    // its traces from.
    bool readings = false;
    // Start values are read only when the pump is initialised and its pressure reading succeeds.
    if (s.link.pumpinitialised)
        readings = adc(snPressure, rsMbar).ok();

    // Back to the live chart: no readout and no cursor lines.
    for (QWidget *w : std::initializer_list<QWidget *>{sensbusyshape, openshape, closeshape, datatext})
        w->hide();
    LeinStaat = false;
    textboxstaat = false;
    graphbox1->overlay.clear();
    displayisgevuld = false;
    fullscalebutton->hide();
    skipalamscheck->hide();
    if (!r.mainrecordingopen)
        savetextframe->hide();

    // Only a fresh chart resets the live traces and drops the chart notes.
    if (startcolumn == 0) {
        live.reset();
        r.chartnotes.clear();
        if (readings) {
            // The traces start from the values of now. Each one that cannot be had keeps its row.
            const auto temperature = [](qint32 sensor, qint16 &last) {
                const auto t = adc(sensor, rsTemprature);
                if (const auto r = t.ok() ? temperatureRow(leadingNumber(t.value().toString())) : std::nullopt)
                    last = *r;
            };
            temperature(snMain, live.lastmainy);
            temperature(snextra, live.lastextray);
            if (const auto p = adc(snPressure, rsMbar); p.ok()) {
                if (const auto row = pressureRow(panel::numberof(p.value())))
                    live.lastpressurey = *row;
            }
            if (const auto row = heaterRow(s.live.heaterpercent))
                live.lastheatery = *row;
            const double flow = leadingNumber(replydecoder::maincontrols().text(panel::MainControl::flpercentlabel));
            // The flow row falls 0.3 row per percent below flowZero; at 50% it is flowZero - 15. A
            // row that cannot be had keeps the last one.
            if (const auto row = nearest16(liverows::flowZero - 0.3 * flow))
                live.lastflowy = *row;
            qint16 plotmain = 0, plotextra = 0;
            if (updatesetpoints(plotmain, plotextra).ok()) {
                if (const auto row = setpointRow(g.graphsetpoint))
                    live.lastsetpointy = *row;
            }
        }
    }

    // RandenAan decides below whether every framed caption and option is shown, and Timer4_Timer
    // does nothing while it is false.
    if (r.viewfileformat == 2 || r.viewfileformat == 3) {
        // A PID or older recording on display has no live scales.
        RandenAan = false;
    } else {
        RandenAan = true;
        // The captions are put back at their fixed tops on each frame, so an earlier move is
        // undone.
        const int heatertops[] = {372, 352, 332};
        const int pressuretops[] = {372, 332, 292};
        for (int i = 0; i < 3; ++i) {
            Label16[i]->move(Label16[i]->x(), heatertops[i]);
            Label3[i]->move(Label3[i]->x(), pressuretops[i]);
        }
        live.grid(startcolumn);
        qint16 plotmain = 0, plotextra = 0;
        // Only the legend's position lasts; its text is set to Off further down.
        if (updatesetpoints(plotmain, plotextra).ok())
            setlegend(setpointlabel, setpointlegend(g.graphsetpoint));
        const int temperaturetops[] = {271, 225, 175, 125, 75, 25};
        for (int i = 0; i < 6; ++i)
            Label1[i]->move(Label1[i]->x(), temperaturetops[i]);
    }

    // The status caption goes back to its frame position; plotlivesample moves it to the top its
    // legend gives.
    statuslabel->move(statuslabel->x(), 385);
    QWidget *const framed[] = {statuslabel, setpointlabel, Label6, Label7, Label8, Label9, recordoption,
                               stopoption, pauseoption, sampletimeframe, autoflsetpointlabel, boostsetpointlabel};
    for (QWidget *w : framed)
        w->setVisible(RandenAan);
    for (QLabel *l : Label1)
        l->setVisible(RandenAan);
    for (QLabel *l : Label3)
        l->setVisible(RandenAan);
    for (QLabel *l : Label16)
        l->setVisible(RandenAan);
    // The next sample writes the legends again.
    autoflsetpointlabel->setText(Off);
    boostsetpointlabel->setText(Off);
    setpointlabel->setText(Off);
    graphbox1->update();
}

// Adds one sample column to the live chart. It does nothing without a pump or while a ping is
// pending. Each call scrolls if needed, refreshes the status and set-point legends, reads the
// temperatures, pressure, heater and flow, draws them, and then writes the sample's record.
void GraphicsForm2::plotlivesample()
{
    core::SharedState &s = core::shared();
    if (s.link.nopump || s.link.pingpending)
        return;
    core::RecordingState &r = s.recording;
    core::GraphicsForm2State &g = s.GraphicsForm2;

    // When advance reports the chart is full, the record offset moves by shiftColumns and the
    // frame is redrawn from lastSampleColumn - shiftColumns. That start is non-zero, so the traces
    // are kept.
    if (live.advance()) {
        r.viewfirstrecord += liverows::shiftColumns;
        drawchartframe(liverows::lastSampleColumn - liverows::shiftColumns);
    }

    LiveSample sample;
    sample.recording = r.mainrecordingopen;
    if (r.mainrecordingopen) {
        placerecordingpic(150);
    } else {
        placerecordingpic(50);
        recordingpic->show();
    }

    sample.sleepingflag = s.live.sleepingflag;
    sample.pumpingflag = s.live.pumpingflag;
    const Legend status = statuslegend(sample.sleepingflag, sample.pumpingflag);
    statuslabel->setText(status.caption);
    statuslabel->move(statuslabel->x(), status.top);

    qint16 plotmain = 0, plotextra = 0;
    (void)updatesetpoints(plotmain, plotextra);   // a failure keeps the set points it did not reach
    sample.graphsetpoint = g.graphsetpoint;
    sample.boostsetpoint = g.boostsetpoint;
    sample.AutoFlsetpoint = g.AutoFlsetpoint;
    setlegend(setpointlabel, setpointlegend(g.graphsetpoint));
    sample.boostline = boostlineshown(s.pump.firmwareversion, s.live.pumpoptionbits);
    if (sample.boostline)
        setlegend(boostsetpointlabel, boostlegend(g.boostsetpoint, s.display.degreesign));
    else
        boostsetpointlabel->setText(Off);
    sample.autoflowline = autoflowlineshown(s.pump.firmwareversion, s.calibrateform.autoflowcheck, s.live.pumpoptionbits);
    if (sample.autoflowline)
        setlegend(autoflsetpointlabel, autoflowlegend(g.AutoFlsetpoint, s.display.degreesign));
    else
        autoflsetpointlabel->setText(Off);

    // A read that fails keeps the value of the sample before, which is then shown and plotted.
    // A temperature outside the driver's table ("<" or ">") is shown, not plotted.
    const auto temperature = [](qint32 sensor, QString &text, QLineEdit *box, bool plotted) -> std::optional<double> {
        if (const auto t = adc(sensor, rsTemprature); t.ok())
            text = t.value().toString();
        box->setText(text);
        if (!plotted || text.contains(u'<') || text.contains(u'>'))
            return std::nullopt;
        return leadingNumber(text);
    };
    sample.maintemp = temperature(snMain, SensTemp, Maintempbox, plotmain == 1);
    sample.extratemp = temperature(snextra, ExtrTemp, Extratempbox, plotextra == 1);
    // A failed pressure read keeps lastpressure, which is then shown and plotted again.
    if (const auto p = adc(snPressure, rsMbar); p.ok())
        lastpressure = panel::schaalbarplus(panel::numberof(p.value()));
    mbarbox->setText(QLocale().toString(double(lastpressure), 'f', 2));
    sample.pressure = lastpressure;
    const panel::MainControls main = replydecoder::maincontrols();
    heatertextbox->setText(main.text(panel::MainControl::txtHeater));
    sample.heaterpercent = s.live.heaterpercent;
    sample.fineheat = s.live.heatregulation == 101;
    sample.flowpercent = leadingNumber(main.text(panel::MainControl::flpercentlabel));
    live.draw(sample);

    // markteller is reset to 0 each time it reaches 60000, and a minute mark is drawn then.
    if (markteller >= 60000) {
        markteller = 0;
        live.minutemark();
    }

    // The record written is for the column one before plotcolumn.
    qint16 column = qint16(live.plotcolumn - 1);
    writerecordtype4(column);

    // Chart notes are printed only while a main recording is open.
    if (r.mainrecordingopen)
        live.printnotes(r.chartnotes, r.viewfirstrecord);
    graphbox1->update();
}

// Alternates the legends on each tick. Nothing happens while the frame is hidden or a file is on
// display (DisplayMode 3). When the autoflow legend is Off, the other two just show steadily
// whenever they are not Off. Otherwise setpointlabelphase counts the ticks: from 0 it becomes 1
// and the set-point legends show; from 1 it passes 1, resets to 0 and the autoflow legend shows
// alone.
void GraphicsForm2::Timer4_Timer()
{
    if (!RandenAan || DisplayMode == 3)
        return;
    const auto off = [](QLabel *l) { return l->text() == Off; };
    if (off(autoflsetpointlabel)) {
        autoflsetpointlabel->hide();
        boostsetpointlabel->setVisible(!off(boostsetpointlabel));
        setpointlabel->setVisible(!off(setpointlabel));
        return;
    }
    // The autoflow legend and the set-point legends take turns.
    if (++setpointlabelphase > 1) {
        setpointlabelphase = 0;
        autoflsetpointlabel->show();
        setpointlabel->hide();
        boostsetpointlabel->hide();
    } else {
        autoflsetpointlabel->hide();
        setpointlabel->show();
        if (!off(boostsetpointlabel))
            boostsetpointlabel->show();
    }
}

} // namespace recording
