#pragma once
// The platinum resistance table shared by the driver and the monitor, and the lookup of a
// resistance in it. The table is the one the pump's calibration was made with, not a freshly
// computed standard table: below -95 °C most rows sit a little under the standard curve and
// from +51 °C every row sits above it. Keep it as stored; the pump's set points depend on it.

#include <QString>
#include <array>
#include <optional>

namespace pt100 {

inline constexpr int LowestDegree = -200;
inline constexpr int HighestDegree = 126;   // only the upper edge of the +125 interval
inline constexpr int HighestResult = 125;   // the highest temperature a lookup returns
inline constexpr int TableSize = HighestDegree - LowestDegree + 1;

// Ohms at each whole degree from -200 to +126 °C; index = degree + 200.
const std::array<double, TableSize> &table();

// Ohms at a whole degree; degrees must lie in -200..126.
double pt100table(int degrees);

// The whole degree a with pt100table(a) <= ohms < pt100table(a + 1), found by bisection;
// a resistance equal to the +125 entry gives 125. Nothing when ohms lies outside
// pt100table(-200)..pt100table(125) (or is not a number).
std::optional<int> degreesForResistance(double ohms);

// The same as text: the degree in plain decimal, or "< -200" / "> 125" outside the table.
QString temperatureText(double ohms);

} // namespace pt100
