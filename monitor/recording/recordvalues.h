#pragma once
// The records the monitor writes, built from the values of one sample. The encoders are pure:
// the caller takes the values from the driver's pump image, the shared state and the windows'
// state objects at the moment of the call, and the encoder applies every rule of the stored
// format (markers, scaling, rounding halves to even, caps). Values the caller could not get
// (a driver call that failed) are left empty.

#include "recordlayout.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace recording {

// --- Number rules shared by the writers and the viewer -----------------------------------

// The leading number of a text: leading blanks skipped, then the longest prefix that reads as a
// decimal number (sign, digits, point, digits, exponent by E or D); "&H" reads hexadecimal
// digits instead; nothing readable gives 0.
double leadingNumber(QStringView text);

// Conversions to the stored integer types: rounded to the nearest, halves to even; nothing when
// the result is outside the type's range (or not a number).
std::optional<qint32> toLong(double v);
std::optional<qint16> toInteger(double v);
std::optional<quint8> toByte(double v);

// 9999 when the text contains ">" (the factory window shows ">125" and ">240"), otherwise its
// leading number rounded to a Long (0 when that does not fit).
qint32 labelvalue(QStringView text);

// The short text of an alarm code: "--" for 0, "empty" for 2, "error????" for unknown codes.
QString alarmtext(int code);

// The supply voltages in 0.01 V from the driver's hexadecimal power reading: three digits are
// one voltage (second 0); otherwise the last two digits give the first voltage and the first
// two the second. Nothing when a voltage does not fit a 16-bit Integer.
struct SupplyVoltages {
    qint32 low = 0;
    qint32 high = 0;
};
std::optional<SupplyVoltages> supplyVoltages(const QString &hexText);

// --- The header record -------------------------------------------------------------------

// "Brevok Datafile type 3 reclen = 868" or "... type 4 reclen = 1758", then CR LF.
QString headerText(int type);
// The pixel elements of a header record: element k (from 1) holds the k-th character code, the
// others 0. type is 3 or 4.
std::vector<qint32> headerPixels(int type);

// Positions in the header text (counted from 1) that readers rely on.
inline constexpr int headerTypeElement = 22;      // the type digit
inline constexpr int headerLengthFirstChar = 32;  // the blank before the length digits
inline constexpr int headerTextElements = 40;     // elements 1..40 make the text a reader looks at

// --- Type 4: the main recording of the data viewer ----------------------------------------

// One sample of the main recording. Each member names where the writer takes it from; the
// error line in brackets is the step whose failure the writer reports.
struct Type4Values {
    std::vector<qint32> pixels;                 // stored colours of rows 0..400, or headerPixels(4)
    QString note;                               // mainrecordnote
    std::optional<QString> mainTempText;        // ADC(snMain, rsTemprature)            [300]
    std::optional<QString> extraTempText;       // ADC(snextra, rsTemprature)           [400]
    double feedHeight = 0;                      // number in feedingheightlabel from its 3rd character [505]
    double dewarLevel = 0;                      // dewarlevel (cm)                       [510]
    double serialNumber = 0;                    // serialnumberFromLabel(serialnumberlabel) [520]
    std::optional<QString> tmbTempText;         // ADC(snTMB, rsTemprature)             [530]
    std::optional<double> pressMbar;            // schaalbarplus(ADC(snPressure, rsMbar)) [540]
    double heaterPercent = 0;                   // heaterpercent                          [550]
    double heatRegulation = 0;                  // heatregulation (101 while fine)
    qint32 alarm = 0;                           // frmPump.alarmm                         [560]
    qint32 pumpingFlag = 0;                     // pumpingflag                            [570]
    qint32 sleepingFlag = 0;                    // sleepingflag
    std::optional<qint32> lineLength;           // PumpRegister(regTMBdiff)               [600]
    std::optional<qint32> pressCalLow;          // Preset(rePressure, prEELN2)
    std::optional<QString> presIntText;         // ADC(snPresINT, rsInt)
    double pressCalHigh = 0;                    // calibrateform.pressensHcalibration
    double barPA6 = 0;                          // frmPump.BarPA6 value                   [700]
    double pressureScale = 0;                   // pressurescale
    double opvoerhoogteOffset = 0;              // frmPump.OpvoerhoogteOffset
    double prepressure = 0;                     // prepressure (mbar), also [900]
    std::optional<double> flowAdjustMbar;       // ADC(snFlowgewenst, rsMbar)
    double boostCounts = 0;                     // boostcounts
    double flowPercent = 0;                     // number in flpercentlabel
    double coldSeconds = 0;                     // tijdkleinerdan192
    std::optional<QString> tempSetpointText;    // ADC(snTempSetpoint, rsTemprature)     [800]
    std::optional<QString> vesselText;          // ADC(snVessel, rsTemprature)
    double flPidGewTotaal = 0;                  // PIDform.FLPIDgewTOTAAL
    double waitMinutes = 0;                     // getminuten(txtTimCur)                  [900]
    std::optional<QString> supplyHex;           // ADC(snPower, rsHex)
    qint32 mode = 0;                            // PUMPINGMOODE                           [950]
    qint32 graphSetpoint = 0;                   // GraphicsForm2.graphsetpoint
    qint32 firmwareVersion = 0;                 // firmwareversion
};

// A built record, or the error line of the first step that failed (the writer then reports
// "no pump?, can not save line, errline= " with it and stops the recording).
struct Type4Encoding {
    Record record{type4Layout()};
    int errline = 0;
    bool ok() const { return errline == 0; }
};
Type4Encoding encodeType4(const Type4Values &v);

// --- Type 3: the PID window's recording --------------------------------------------------

// One sample of the PID recording. A value that cannot be had leaves its field 0 (the main
// temperature then gives -200); nothing fails the whole record.
struct Type3Values {
    std::vector<qint32> pixels;                 // stored colours of rows 0..169, or headerPixels(3)
    QString note;                               // pidrecordnote
    // pidblock
    double pidVerhoog = 0;                      // PIDform.PIDverhoog
    double injBoostErbij = 0;                   // PIDform.InjBoostErbij
    double deezeDruk = 0;                       // PIDform.DeezeDruk
    double zeroFlow = 0;                        // PIDform.ZeroFlow
    double boostMinTal = 0;                     // number in BoostminTallabel
    double dosenTeller = 0;                     // number in DosenTellerlabel
    double blockDosing = 0;                     // number in BlockDosinglabel
    double flPidGewTotaal = 0;                  // PIDform.FLPIDgewTOTAAL
    double sens1Busy = 0;                       // number in sens1busylabel
    double drukNu1 = 0;                         // DrukNU_1label (regional number)
    QString onSecLabel;                         // facsetform.onseclabel caption, through labelvalue
    double runnPress = 0;                       // PIDform.RunnPress
    double erbij = 0;                           // erbijlabel (regional number)
    double daalErbij = 0;                       // daalerbijlabel (regional number)
    double volumeMoet = 0;                      // volumeMoetlabel (regional number)
    double volumeCount = 0;                     // volumeCountlabel (regional number)
    bool volumeCountFull = false;               // volumeCountlabel reads "full"
    double beginDruk = 0;                       // PIDform.Begindruk
    double boostMinAftel = 0;                   // BoostMinAftellabel (regional number)
    double volumeNaStop = 0;                    // VolumeNaStoplabel (regional number)
    // the values after the block
    std::optional<QString> mainTempText;        // ADC(snMain, rsTemprature)
    double openCounts = 0;                      // PIDform.opencounts
    double closedCounts = 0;                    // PIDform.closedcounts
    double feedHeight = 0;                      // as in type 4
    double dewarLevel = 0;
    double serialNumber = 0;
    double nozzCal = 0;                         // number in facsetform.nozzCalbox
    double singleCorr = 0;                      // number in facsetform.singlcorrbox
    std::optional<QString> tmbCountsText;       // ADC(snTMB, rsInt)
    std::optional<double> pressMbar;            // as in type 4
    std::optional<qint32> lineLength;
    std::optional<qint32> pressCalLow;
    std::optional<QString> presIntText;
    std::optional<QString> extraTempText;       // ADC(snextra, rsTemprature), outside mode 22
    double adcPin2Result = 0;                   // number in PIDform.adcpin2resultlabel, mode 22
    double pressCalHigh = 0;
    double heaterPercent = 0;
    double heatRegulation = 0;
    qint32 alarm = 0;
    qint32 pumpingFlag = 0;
    qint32 sleepingFlag = 0;
    QString onMinLabel;                         // facsetform.OnMinlabel caption, through labelvalue
    double boostCounts = 0;
    qint32 firmwareVersion = 0;
    std::optional<QString> vesselText;
    double prepressure = 0;
    std::optional<QString> supplyHex;
    std::optional<QString> tempSetpointText;
    qint32 mode = 0;
    double tempStep = 0;                        // number in PIDform.verschilstepslabel
    double autoDoseMode = 0;                    // PIDform.AutoDoseMode
    double td = 0;                              // number in PIDform.TDlabel
    qint32 injectorFlags = 0;                   // injectorflags
    double totaalFlowGewenst = 0;               // PIDform.TOTAALflowgewenst
};
Record encodeType3(const Type3Values &v);

// "characters 14..15 and 17..18 of the serial number label joined, read as a number".
double serialnumberFromLabel(QStringView label);

} // namespace recording
