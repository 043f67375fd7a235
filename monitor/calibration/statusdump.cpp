/*
 * Gathers the pump's status into StatusDumpValues and turns it into the RM19.dat text.
 * statusdumpvalues reads, in one pass, the shared state, the main window's controls through the
 * reply decoder, and the driver's pump image. statusdumptext only formats. Its helpers turn absent
 * or non-finite values into empty text, so each line keeps its place. RM19create joins the two,
 * hands the bytes to core::replacefile and reports a failure in the log and through the services
 * warning hook.
 */
#include "statusdump.h"

#include "conversions.h"
#include "corelog.h"
#include "replybytes.h"
#include "driverlink.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include "numbers.h"
#include "panelmodel.h"
#include "scales.h"
#include "timers.h"

#include "recordvalues.h"
#include "replydecoder.h"
#include "replacefile.h"

#include "clock.h"
#include "driverenums.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cmath>

namespace calibration {

namespace {

// The pump image through the driver link; a read is empty when there is no driver or the
// member fails.
struct PumpImage {
    // The driver is taken once, when the image is made; each read checks it for null.
    core::PumpDriver *driver = core::driver();

    std::optional<QVariant> adc(qint32 sensor, qint32 unit) const
    {
        if (!driver)
            return std::nullopt;
        const auto v = driver->ADC(sensor, unit);
        // A failed read and a null value both count as no reading.
        if (!v.ok() || v.value().isNull())
            return std::nullopt;
        return v.value();
    }
    std::optional<QString> text(qint32 sensor, qint32 unit) const
    {
        const auto v = adc(sensor, unit);
        return v ? std::optional<QString>(v->toString()) : std::nullopt;
    }
    std::optional<double> number(qint32 sensor, qint32 unit) const
    {
        const auto v = adc(sensor, unit);
        return v ? std::optional<double>(panel::numberof(*v)) : std::nullopt;
    }
    std::optional<double> preset(qint32 row, qint32 column) const
    {
        if (!driver)
            return std::nullopt;
        const auto v = driver->Preset(row, column);
        return v.ok() && !v.value().isNull() ? std::optional<double>(panel::numberof(v.value())) : std::nullopt;
    }
    std::optional<double> pumpregister(qint32 reg) const
    {
        if (!driver)
            return std::nullopt;
        const auto v = driver->PumpRegister(reg);
        return v.ok() && !v.value().isNull() ? std::optional<double>(panel::numberof(v.value())) : std::nullopt;
    }
};

// A whole number (halves to even) as plain decimal text; empty when there is none.
QString roundedwhole(std::optional<double> v)
{
    // Values that are absent, non-finite or beyond ±2e9 give empty text rather than an
    // out-of-range whole number.
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 2e9)
        return {};
    return QString::number(qint64(panel::wholenumber(*v)));
}

// A number in its shortest plain form with the locale's decimal sign and no group separator.
QString plain(std::optional<double> v, const QLocale &locale)
{
    if (!v || !std::isfinite(*v))
        return {};
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // Prints the fewest digits that read back to the same double: 2.5 stays "2.5" and 12.34 stays
    // "12.34", with a comma where the locale uses one.
    return l.toString(*v, 'f', QLocale::FloatingPointShortest);
}

// A temperature text as a whole number, with the marks of a reading outside the table (500 and
// -500: a reading the program reading the dump cannot take for a real temperature).
QString marked(const std::optional<QString> &t)
{
    if (!t)
        return {};
    // The driver's out-of-table texts ("< -200", "> 125") carry one of these signs. Any other text
    // is read as a number and rounded.
    if (t->contains(QLatin1Char('<')))
        return QStringLiteral("-500");
    if (t->contains(QLatin1Char('>')))
        return QStringLiteral("500");
    return roundedwhole(core::valoftext(*t));
}

QString yesno(qint16 status, int bit)
{
    // Both answers are four characters wide, so the bit names after them line up.
    return (status >> bit) & 1 ? QStringLiteral("YES ") : QStringLiteral("NO  ");
}

QString pstatus(qint16 pumping, qint16 sleeping)
{
    // Pumping 0 and sleeping 0 give -2, "active". Pumping 1 and sleeping 0 give -1, "pumping".
    // Pumping 0 and sleeping 1 give 0, "sleep". Any other sum, such as both 1, gives "error".
    switch (pumping + 2 * sleeping - 2) {
    case -2: return QStringLiteral("active");
    case -1: return QStringLiteral("pumping");
    case 0: return QStringLiteral("sleep");
    default: return QStringLiteral("error");
    }
}

std::optional<double> dividedby(std::optional<double> v, double d)
{
    // A zero divisor gives no value instead of an infinity.
    if (!v || d == 0)
        return std::nullopt;
    return *v / d;
}

} // namespace

StatusDumpValues statusdumpvalues()
{
    const core::SharedState &s = core::shared();
    const PumpImage pump;
    const panel::MainControls main = replydecoder::maincontrols();
    StatusDumpValues v;
    v.status = s.live.pumpstatusregister;
    v.pumpingflag = s.live.pumpingflag;
    v.sleepingflag = s.live.sleepingflag;
    v.mode = s.frmPump.PUMPINGMOODE;
    v.maintemp = pump.text(snMain, rsTemprature);
    v.extratemp = pump.text(snextra, rsTemprature);
    v.tempwant = pump.text(snTempSetpoint, rsTemprature);
    v.tmbtemp = pump.text(snTMB, rsTemprature);
    v.vesseltemp = pump.text(snVessel, rsTemprature);
    if (const auto p = pump.number(snPressure, rsMbar))
        v.pressure = panel::schaalbarplus(*p);
    v.heaterpercent = s.live.heaterpercent;
    v.prepressure = s.live.prepressure;
    v.opvoerhoogteoffset = s.frmPump.OpvoerhoogteOffset;
    v.barpa6 = main.value(panel::MainControl::BarPA6);
    v.pressurescale = panel::numberof(s.live.pressurescale);
    v.boostcounts = panel::numberof(s.live.boostcounts);
    v.flpercentlabel = main.text(panel::MainControl::flpercentlabel);
    v.txtTimCur = main.text(panel::MainControl::txtTimCur);
    v.feedingheightlabel = main.text(panel::MainControl::feedingheightlabel);
    v.serialnumberlabel = main.text(panel::MainControl::serialnumberlabel);
    v.tijdkleinerdan192 = s.frmPump.tijdkleinerdan192;
    v.alarm = s.frmPump.alarmm;
    v.dewarlevel = s.live.dewarlevel;
    v.lengthregister = pump.pumpregister(regTMBdiff);
    v.lengthinquarters = core::lengthinquarters();
    v.graphsetpoint = s.GraphicsForm2.graphsetpoint;
    v.flpidgewtotaal = s.PIDform.FLPIDgewTOTAAL;
    v.power = pump.text(snPower, rsHex);
    v.presscal = pump.preset(rePressure, prEELN2);
    v.pressensHcalibration = s.calibrateform.pressensHcalibration;
    v.presint = pump.number(snPresINT, rsInt);
    v.firmwareversion = s.pump.firmwareversion;
    v.recorded = platform::clock().dateTime();
    return v;
}

QByteArray statusdumptext(const StatusDumpValues &v, const QLocale &locale)
{
    const QString degrees = QString(QChar(176)) + QStringLiteral(" C");
    const qint16 st = v.status;
    QStringList l;
    l << QLatin1Char(' ') + QString::number(st) + QStringLiteral("  = PumpStatus register, decimal");
    // Hex and binary show only the low byte: a register of 300 prints as decimal 300, but as hex
    // "2C", because quint8 keeps 44.
    l << QStringLiteral("= hex: ") + QString::number(quint8(st), 16).toUpper();
    l << QStringLiteral("= bin: ") + core::bytetobits(quint8(st));
    static const char *const bitnames[] = {"RS232 busy",          "is PUMPING",         "relieve valve closed",
                                           "TMB in heating mode", "pump in ACTIVE mode", "pump in SLEEP mode",
                                           "LN2 <5 liters left",  "ALARM"};
    // Eight lines, bit 0 first, each with its name from bitnames.
    for (int bit = 0; bit < 8; ++bit)
        l << QStringLiteral("bit%1 =  ").arg(bit) + yesno(st, bit) + QString::fromLatin1(bitnames[bit]);
    l << QStringLiteral("--------DATAbegin--------");
    l << QStringLiteral(" Pstatus: ") + pstatus(v.pumpingflag, v.sleepingflag);
    l << QStringLiteral(" mode: ") + QString::number(v.mode);
    l << QStringLiteral(" MAINtemp: ") + marked(v.maintemp) + degrees;
    l << QStringLiteral(" EXTRAtemp: ") + marked(v.extratemp) + degrees;
    l << QStringLiteral(" press: ") + roundedwhole(v.pressure) + QStringLiteral(" mBar");
    l << QStringLiteral(" heater: ") + roundedwhole(v.heaterpercent) + QStringLiteral(" %");
    {
        std::optional<double> want;
        // A pressure scale of 0 leaves flowwant empty. Worked case: prepressure 100, offset 10,
        // BarPA6 200 and scale 2 give 200/2/2 = 50, then 0.542888 * 60 = 32.57, so 132.57 prints
        // "133".
        if (v.pressurescale != 0)
            want = v.prepressure + 0.542888 * (v.opvoerhoogteoffset + v.barpa6 / v.pressurescale / 2);
        l << QStringLiteral(" flowwant: ") + roundedwhole(want) + QStringLiteral(" mBar");
    }
    // For example, 20 boost counts print 11 (20 * 0.55).
    l << QStringLiteral(" boostadd: ") + roundedwhole(v.boostcounts * 0.55) + QStringLiteral(" mBar");
    l << QStringLiteral(" flow%: ") + roundedwhole(core::valoftext(v.flpercentlabel)) + QStringLiteral(" %");
    l << QStringLiteral(" coldsec: ") + QString::number(v.tijdkleinerdan192) + QStringLiteral(" sec");
    l << QStringLiteral(" tempwant: ") + marked(v.tempwant) + degrees;
    l << QStringLiteral(" waitmin: ") + QString::number(panel::getminuten(v.txtTimCur)) + QStringLiteral(" min");
    l << QStringLiteral(" alarm: ") + recording::alarmtext(v.alarm);
    l << QStringLiteral(" dewarLN2: ") + roundedwhole(v.dewarlevel) + QStringLiteral(" cm.");
    // The first two characters of the feeding-height caption are dropped before its number is
    // read.
    l << QStringLiteral(" H= : ") + roundedwhole(core::valoftext(v.feedingheightlabel.mid(2)));
    {
        QString length;
        // Without a register reading the length stays empty. Counted in quarters, a register of 10
        // prints "2.5" with the locale's decimal sign; otherwise the value is rounded to a whole
        // number.
        if (v.lengthregister)
            length = v.lengthinquarters ? plain(*v.lengthregister / 4, locale) : roundedwhole(v.lengthregister);
        l << QStringLiteral(" L= : ") + length + QStringLiteral(" meter");
    }
    l << QStringLiteral(" tmb: ") + marked(v.tmbtemp) + degrees;
    l << QStringLiteral(" vessel: ") + marked(v.vesseltemp) + degrees;
    l << QStringLiteral(" setpoint: ") + QString::number(v.graphsetpoint) + degrees;
    {
        // The PID value passes through steps of 1/128. 1.3 becomes 166.4, rounds to 166 and prints
        // 166/128 = "1.30". From 32767/128 up (300, say) it is capped and prints "255.99". A
        // non-finite value prints nothing.
        const double scaled = v.flpidgewtotaal * 128;
        QString q;
        if (std::isfinite(scaled)) {
            const double g = scaled >= 32767 ? 32767 : panel::wholenumber(scaled);
            q = locale.toString(g / 128, 'f', 2);
        }
        l << QStringLiteral(" PIDflwant: ") + q;
    }
    l << QStringLiteral(" prepress: ") + QString::number(v.prepressure) + QStringLiteral(" mBar");
    {
        std::optional<double> low, high;
        if (v.power) {
            // The voltages come from the power text, counted in hundredths: 1234 prints "12.34".
            // Text that yields none leaves both lines empty.
            if (const auto volts = recording::supplyVoltages(*v.power)) {
                low = volts->low;
                high = volts->high;
            }
        }
        l << QStringLiteral(" suppvoltL: ") + plain(dividedby(low, 100), locale) + QStringLiteral(" Volt");
        l << QStringLiteral(" suppvoltH: ") + plain(dividedby(high, 100), locale) + QStringLiteral(" Volt");
    }
    l << QStringLiteral(" presscalL: ") + roundedwhole(v.presscal);
    l << QStringLiteral(" presscalH: ") + QString::number(v.pressensHcalibration);
    {
        std::optional<double> steps;
        // Both the pressure reading and its calibration preset must be present; 520 and 500 print
        // 20.
        if (v.presint && v.presscal)
            steps = *v.presint - *v.presscal;
        l << QStringLiteral(" barsteps: ") + roundedwhole(steps);
    }
    l << QStringLiteral(" serialnr: ") + roundedwhole(recording::serialnumberFromLabel(v.serialnumberlabel));
    l << QStringLiteral(" versionnr: ") + QString::number(v.firmwareversion);
    l << QStringLiteral("   ");
    l << QStringLiteral(" recorded: ") + v.recorded.date().toString(QStringLiteral("MM-dd-yyyy")) + QLatin1Char(' ')
             + v.recorded.time().toString(QStringLiteral("HH:mm:ss"));
    l << QStringLiteral("--------DATAend----------");

    QByteArray out;
    for (const QString &line : std::as_const(l))
        out += line.toLatin1() + "\r\n";
    return out;
}

bool RM19create(const QString &folder)
{
    const QString name = QStringLiteral("RM19.dat");
    // statusdumptext runs with the default QLocale, so the dump uses the PC's number format.
    const core::Status written = core::replacefile(folder, name, statusdumptext(statusdumpvalues()));
    if (written.ok())
        return true;
    qCWarning(lcCore).noquote() << "RM19.dat not written in" << folder << "-" << written.error().description;
    // The warning hook is called only when one is set.
    if (const auto &warning = core::shared().services.remotewarning)
        warning(QStringLiteral("RM19.dat not written"));
    return false;
}

} // namespace calibration
