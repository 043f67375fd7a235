#pragma once
// What the main window and the reply decoder write into the small service display: its two
// sensor bars, the preset markers beside them and the heater label. Geometry is in the
// window's own units (pixels); the window shows these values when it exists.

#include <QString>
#include <QtGlobal>

namespace core {

// A vertical progress bar as the displays use it: its range, value and place.
struct BarState {
    double value = 0;
    double min = 0;
    double max = 100;
    double top = 0;
    double height = 0;
};

struct ServiceState {
    BarState BarPA0{184.5, 184.5, 656, 256, 184};   // vessel sensor, counts
    BarState BarPA1{123, 123, 313, 56, 160};        // TMB sensor, counts

    // Tops of the preset markers (C cold, W warm); all are one text line high.
    double markerheight = 13;
    double lblVessPresC = 427, lblVessPresW = 427;
    double lblVessPresHotC = 427, lblVessPresHotW = 427;
    double lblTMBhotC = 203, lblTMBhotW = 203;
    double lblTMBcoldC = 203, lblTMBcoldW = 203;

    QString TMBonLabel = QStringLiteral("heat ON");
    quint32 TMBonLabelback = 0x00FF00;              // 0x00BBGGRR
    QString txtVessel = QStringLiteral("0");
    QString txtTMB = QStringLiteral("0");
};

} // namespace core
