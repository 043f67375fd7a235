#pragma once
// What the reply decoder writes into the sensor-delay window (sensordelayform): the pump's
// delay time and decrease rate, their sliders and the visibility of the rate's controls.

#include "controls.h"

#include <QString>

namespace core {

struct SensordelayformState {
    QString tijd192label;             // delay time in the pump, seconds
    SliderState tijd192slider{5, 2, 100};
    QString tijd192slidervaluelabel;
    QString decrateLabel;             // decrease rate in the pump, x 1.5 % a second
    SliderState DecRateSlider{1, 1, 5};
    QString decrate192slidervaluelabel;
    // The rate's box, slider and unit label ("decrease rate    x 1,5% /sec").
    bool decrateLabelvisible = true;
    bool DecRateSlidervisible = true;
    bool Label3visible = true;

    // Each shows its value in its value label and holds item 3.
    Status settijd192slider(qint32 v);
    Status setDecRateSlider(qint32 v);
};

} // namespace core
