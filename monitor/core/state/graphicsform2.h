#pragma once
// Values of the data viewer GraphicsForm2 that other windows and the record writers read.

#include "chartimage.h"

#include <QtGlobal>

#include <functional>

namespace core {

struct GraphicsForm2State {
    // The chart's picture (graphbox1): the viewer draws the live chart into it, the type-4
    // record writer stores its columns. A loaded viewer starts it afresh.
    recording::ChartImage chart;

    // Set point in degrees C of the live chart; -190 or -191 when none is known.
    qint16 graphsetpoint = -190;
    // The autoflow set point in degrees C; -500 when there is none.
    qint16 AutoFlsetpoint = -500;
    // The boost set point in degrees C; -500 when there is none.
    qint16 boostsetpoint = -500;

    // The file list's model filters ("M26", "Mxx-Rxx models") and the in-house buttons ("copy
    // to \important", "map"; shown, "delete" too), as the start-up and the workstation layouts
    // set them. The viewer, while it exists, applies them to its own controls; a tick runs the
    // filter's handling as a change of value does.
    enum class Filter { M26, M00R00 };
    void showfilters(bool shown)
    {
        if (onshowfilters)
            onshowfilters(shown);
    }
    void tickfilter(Filter f, bool ticked)
    {
        if (ontickfilter)
            ontickfilter(f, ticked);
    }
    void showinhousebuttons(bool shown)
    {
        if (onshowinhousebuttons)
            onshowinhousebuttons(shown);
    }
    std::function<void(bool shown)> onshowfilters;
    std::function<void(Filter, bool ticked)> ontickfilter;
    std::function<void(bool shown)> onshowinhousebuttons;
};

} // namespace core
