#pragma once
// Values of the PID window that the main window reads or sets.

#include "chartimage.h"

#include <QString>
#include <QtGlobal>

namespace core {

struct PIDformState {
    bool pidrecording = false;        // the PID window's recording file is open
    QString textinfilebox = QStringLiteral("Text to save in file");   // note of the next record
    QString updatedelaylabel;         // shows tickphase
    // Shown once the pump reports working mode 22 (the dosing mode); hidden at design.
    bool injectorframe = false;
    bool speedframe = false;
    bool extendcheck = false;
    // Shown in working mode 22 with firmware 8.60 or later.
    bool flowwantposslider = false;
    bool Line23 = false;
    bool Label22 = false;

    qint16 setpointinsteps = 0;       // the pump's temperature set point in steps
    QString TDlabel;                  // PID time constant Td, as Str text
    QString sensormainlabel;          // the main sensor's count

    // The strip chart and the recording: the writer stores rows 0..169 of column PIXsaveplek.
    recording::ChartImage Pic1{recording::ChartImage::pidWidth, recording::ChartImage::pidHeight,
                               recording::ChartImage::pidBackground};
    qint32 PIXsaveplek = 0;           // chart column of the current sample
    QString naamfilebox;              // name of the current recording file

    // PID and dosing values (the reply decoder keeps them).
    qint16 AutoDoseMode = 0;          // 0 single-dose mode, other auto mode
    float FLPIDgewTOTAAL = 0;         // total flow wanted by the PID
    float TOTAALflowgewenst = 0;      // flow wanted including the boosts
    float ZeroFlow = 0;
    float Begindruk = 0, RunnPress = 0, DeezeDruk = 0;   // start, running and present pressure
    float PIDverhoog = 0, InjBoostErbij = 0;             // PID increase, injector boost addition
    qint32 opencounts = 0, closedcounts = 0;             // injector sensor counts
    // Captions of the injector and dose labels, as shown.
    QString BoostminTallabel, DosenTellerlabel, BlockDosinglabel, sens1busylabel, DrukNU_1label;
    QString erbijlabel, daalerbijlabel, volumeMoetlabel, volumeCountlabel, BoostMinAftellabel;
    QString VolumeNaStoplabel, adcpin2resultlabel, verschilstepslabel;
};

} // namespace core
