/*
 * Gathers, at the moment of a call, the values a type-3 or type-4 recording record stores beside
 * its pixel column. They come from three places: the pump driver (ADC inputs, presets and pump
 * registers), the main window's panel as it is shown, and the windows' state in the shared state.
 * Each builder makes its own PumpImage and MainPanel, lets commonValues fill the fields both
 * record types share, and adds its own fields. A driver reading that fails is left as an empty
 * optional, or for the pressure at its default, instead of stopping the record.
 */
#include "samplevalues.h"

#include "driverenums.h"
#include "driverlink.h"
#include "numbers.h"
#include "panelmodel.h"
#include "replydecoder.h"
#include "scales.h"
#include "sharedstate.h"
#include "timers.h"

#include <QLocale>

#include <optional>

namespace recording {

namespace {

// The pump image through the driver link; every read is empty when there is no driver or the
// member fails.
struct PumpImage {
    // Taken when the image is made; a null driver makes every read below empty.
    core::PumpDriver *driver = core::driver();

    std::optional<QVariant> adc(qint32 sensor, qint32 unit) const
    {
        if (!driver)
            return std::nullopt;
        const auto v = driver->ADC(sensor, unit);
        // The value is kept only when the driver's result reports ok; the error itself is dropped.
        return v.ok() ? std::optional<QVariant>(v.value()) : std::nullopt;
    }
    // An ADC reading as the text the driver gives.
    std::optional<QString> adcText(qint32 sensor, qint32 unit) const
    {
        const auto v = adc(sensor, unit);
        return v ? std::optional<QString>(v->toString()) : std::nullopt;
    }
    std::optional<double> adcNumber(qint32 sensor, qint32 unit) const
    {
        const auto v = adc(sensor, unit);
        return v ? std::optional<double>(panel::numberof(*v)) : std::nullopt;
    }
    std::optional<qint32> preset(qint32 row, qint32 column) const
    {
        if (!driver)
            return std::nullopt;
        const auto v = driver->Preset(row, column);
        // The reply is read as a number by numberof and then converted by toLong.
        return v.ok() ? toLong(panel::numberof(v.value())) : std::nullopt;
    }
    std::optional<qint32> pumpRegister(qint32 reg) const
    {
        if (!driver)
            return std::nullopt;
        const auto v = driver->PumpRegister(reg);
        return v.ok() ? toLong(panel::numberof(v.value())) : std::nullopt;
    }
};

// The values of the main window's panel, as shown, through its table of controls.
struct MainPanel {
    // The control table is fetched once per MainPanel, that is once per record built.
    panel::MainControls m = replydecoder::maincontrols();

    QString text(panel::MainControl c) const { return m.text(c); }
    // Only the number at the start of the shown text counts, as leadingNumber reads it.
    double number(panel::MainControl c) const { return leadingNumber(text(c)); }
    double value(panel::MainControl c) const { return m.value(c); }
};

// The fields type 3 and type 4 take alike.
template <class Values>
void commonValues(Values &v, const PumpImage &pump, const MainPanel &main)
{
    const core::SharedState &s = core::shared();
    // mid(2) drops the label's first two characters before the number is read; a text of two
    // characters or fewer leaves an empty string.
    v.feedHeight = leadingNumber(main.text(panel::MainControl::feedingheightlabel).mid(2));
    v.dewarLevel = s.live.dewarlevel;
    v.serialNumber = serialnumberFromLabel(main.text(panel::MainControl::serialnumberlabel));
    // Only a successful pressure reading is scaled and stored; otherwise pressMbar keeps the value
    // Values starts with.
    if (const auto p = pump.adcNumber(snPressure, rsMbar))
        v.pressMbar = panel::schaalbarplus(*p);
    v.heaterPercent = s.live.heaterpercent;
    v.heatRegulation = s.live.heatregulation;
    v.alarm = s.frmPump.alarmm;
    v.pumpingFlag = s.live.pumpingflag;
    v.sleepingFlag = s.live.sleepingflag;
    // These are kept as optionals, empty when the driver read fails.
    v.lineLength = pump.pumpRegister(regTMBdiff);
    v.pressCalLow = pump.preset(rePressure, prEELN2);
    v.presIntText = pump.adcText(snPresINT, rsInt);
    v.pressCalHigh = s.calibrateform.pressensHcalibration;
    v.boostCounts = panel::numberof(s.live.boostcounts);
    v.tempSetpointText = pump.adcText(snTempSetpoint, rsTemprature);
    v.vesselText = pump.adcText(snVessel, rsTemprature);
    v.flPidGewTotaal = s.PIDform.FLPIDgewTOTAAL;
    v.prepressure = s.live.prepressure;
    v.supplyHex = pump.adcText(snPower, rsHex);
    v.mode = s.frmPump.PUMPINGMOODE;
    v.firmwareVersion = s.pump.firmwareversion;
}

} // namespace

// Reads a caption with the default QLocale, so under a locale with a decimal comma "3,5" gives
// 3.5; surrounding spaces are ignored and a text that does not parse gives 0.
double regionalNumber(const QString &caption)
{
    bool ok = false;
    const double v = QLocale().toDouble(caption.trimmed(), &ok);
    return ok ? v : 0;
}

// Builds one type-4 record's values; pixels and note are taken by value and moved in.
Type4Values type4values(std::vector<qint32> pixels, QString note)
{
    const core::SharedState &s = core::shared();
    const PumpImage pump;
    const MainPanel main;
    Type4Values v;
    v.pixels = std::move(pixels);
    v.note = std::move(note);
    v.mainTempText = pump.adcText(snMain, rsTemprature);
    v.extraTempText = pump.adcText(snextra, rsTemprature);
    v.tmbTempText = pump.adcText(snTMB, rsTemprature);
    commonValues(v, pump, main);
    v.barPA6 = main.value(panel::MainControl::BarPA6);
    v.pressureScale = panel::numberof(s.live.pressurescale);
    v.opvoerhoogteOffset = s.frmPump.OpvoerhoogteOffset;
    v.flowAdjustMbar = pump.adcNumber(snFlowgewenst, rsMbar);
    v.flowPercent = main.number(panel::MainControl::flpercentlabel);
    v.coldSeconds = s.frmPump.tijdkleinerdan192;
    v.waitMinutes = panel::getminuten(main.text(panel::MainControl::txtTimCur));
    // The viewer's current value, which its file loading sets to -190.
    v.graphSetpoint = s.GraphicsForm2.graphsetpoint;
    return v;
}

// Builds one type-3 record's values, mostly from the PID window's captions: counters are read with
// leadingNumber, locale-formatted captions with regionalNumber.
Type3Values type3values(std::vector<qint32> pixels, QString note)
{
    const core::SharedState &s = core::shared();
    const core::PIDformState &pid = s.PIDform;
    const PumpImage pump;
    const MainPanel main;
    Type3Values v;
    v.pixels = std::move(pixels);
    v.note = std::move(note);

    v.pidVerhoog = pid.PIDverhoog;
    v.injBoostErbij = pid.InjBoostErbij;
    v.deezeDruk = pid.DeezeDruk;
    v.zeroFlow = pid.ZeroFlow;
    v.boostMinTal = leadingNumber(pid.BoostminTallabel);
    v.dosenTeller = leadingNumber(pid.DosenTellerlabel);
    v.blockDosing = leadingNumber(pid.BlockDosinglabel);
    v.sens1Busy = leadingNumber(pid.sens1busylabel);
    v.drukNu1 = regionalNumber(pid.DrukNU_1label);
    v.onSecLabel = s.facsetform.onseclabel;
    v.runnPress = pid.RunnPress;
    v.erbij = regionalNumber(pid.erbijlabel);
    v.daalErbij = regionalNumber(pid.daalerbijlabel);
    v.volumeMoet = regionalNumber(pid.volumeMoetlabel);
    v.volumeCount = regionalNumber(pid.volumeCountlabel);
    // The caption may read "full" instead of a number; regionalNumber then gives 0 above and this
    // flag carries the state.
    v.volumeCountFull = pid.volumeCountlabel.trimmed() == QLatin1String("full");
    v.beginDruk = pid.Begindruk;
    v.boostMinAftel = regionalNumber(pid.BoostMinAftellabel);
    v.volumeNaStop = regionalNumber(pid.VolumeNaStoplabel);

    v.mainTempText = pump.adcText(snMain, rsTemprature);
    v.openCounts = pid.opencounts;
    v.closedCounts = pid.closedcounts;
    v.nozzCal = leadingNumber(s.facsetform.nozzCalbox);
    v.singleCorr = leadingNumber(s.facsetform.singlcorrbox);
    v.tmbCountsText = pump.adcText(snTMB, rsInt);
    v.extraTempText = pump.adcText(snextra, rsTemprature);
    v.adcPin2Result = leadingNumber(pid.adcpin2resultlabel);
    v.onMinLabel = s.facsetform.OnMinlabel;
    // The shared fields come after the PID fields; no field is written both here and in
    // commonValues.
    commonValues(v, pump, main);
    v.tempStep = leadingNumber(pid.verschilstepslabel);
    v.autoDoseMode = pid.AutoDoseMode;
    v.td = leadingNumber(pid.TDlabel);
    v.injectorFlags = s.live.injectorflags;
    v.totaalFlowGewenst = pid.TOTAALflowgewenst;
    return v;
}

} // namespace recording
