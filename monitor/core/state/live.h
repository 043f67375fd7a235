#pragma once
// Live values of the pump that the reply decoder and the main window keep and others read.

#include <QVariant>
#include <QtGlobal>

namespace core {

struct LiveValues {
    qint16 pumpstatusregister = 0;    // bit 0 RS232 busy ... bit 7 alarm
    qint16 pumpingflag = 0;           // 1 while pumping
    qint16 sleepingflag = 0;          // 1 while asleep or off
    float heaterpercent = 0;
    qint16 heatregulation = 0;        // 0 rough, 101 fine
    float dewarlevel = 0;             // cm
    qint16 prepressure = 0;           // mbar
    QVariant boostcounts = 0;         // boost pressure in sensor counts (0 below firmware 860)
    qint16 pumpoptionbits = 0;        // 0x40 autoflow on, 0x200 cool-down boost shown
    qint16 autoflowoffset = 0;
    qint16 injectorflags = 0;         // 1 high fog level, 2 poor IR detection
    qint16 alarmregister = 0;
    bool alarmdetailread = false;
    qint16 feedinglength = 0;
    qint16 feedingheightcorr = 0;     // cm, signed
    qint16 pumpdewarcal = 0;          // special dewar: height in cm = value / 1.38 + 18
    qint16 pumpdewarliters = 0;
    qint16 ram293value = 23;          // the two parameters of the M26 feeding-height formula
    qint16 lengthfactor = 15;
    qint32 ram7bvalue = 0;
    qint16 bulkreadmarker = 0;        // 199: the bulk block at RAM 0x700 is available
    qint16 autoheightcountdown = 0;
    quint32 sensorbusycolour = 0;     // 0x00BBGGRR
    qint16 pressensheightcal = 0;     // pressure-sensor height calibration byte (RAM 0xa2)
    QVariant pressurescale = 0;       // the main window's pressure display factor
    double dewarscale = 0;            // 52.6 / the dewar's height in cm
    qint16 levelbasey = 0;            // twips
    qint16 levelresetcount = 0;       // reports of a nearly empty or empty dewar
    bool alarmwaspresent = false;     // the last alarm call found an alarm

    // The pump picture's animations.
    qint16 valvestate = 0;            // 1 open valve shown (the cloud rises), 0 closed
    qint16 dripposition = 0;          // 0..17: the drop the pumping animation moves next
    qint16 valvecloudphase = 0;       // 0..11: step of the valve-cloud animation
};

} // namespace core
