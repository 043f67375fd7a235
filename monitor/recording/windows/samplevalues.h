#pragma once
// The values of one sample as the record writers take them at the call: the driver's pump image
// (through the core's driver link), the shared state, the values the main window's panel shows
// and the PID, factory, calibration and viewer state objects. A driver read that fails is left
// empty; the encoders turn that into the record's rule (a failing step, or 0 / -200).

#include "recordvalues.h"

#include <QString>

#include <array>
#include <vector>

namespace recording {

// The controls of the main window's panel the writers read, by name, in the order of
// MainPanelValue. The panel answers an unknown name with a blank control, which would store 0
// without a word: the tests hold every name against the panel's design.
enum class MainPanelValue { feedingheight, serialnumber, flowpercent, waittime, barPA6 };
inline constexpr std::array<const char *, 5> mainPanelControls{
    "feedingheightlabel", "serialnumberlabel", "flpercentlabel", "txtTimCur", "BarPA6"};

Type4Values type4values(std::vector<qint32> pixels, QString note);
Type3Values type3values(std::vector<qint32> pixels, QString note);

// A caption read as a number in the regional format (the PID window's dose and pressure
// labels); 0 for a caption that is no number.
double regionalNumber(const QString &caption);

} // namespace recording
