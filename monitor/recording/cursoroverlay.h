#pragma once
// The viewer's cursor lines, kept apart from the chart's picture: the picture is what the
// recordings store, so a crosshair drawn while a recording runs must never reach it. The lines
// are combined with the picture by exclusive or where the chart is shown, so drawing a line a
// second time takes it away again and two lines cancel where they cross or coincide.

#include "chartimage.h"

#include <QImage>
#include <QRect>

namespace recording {

class CursorOverlay {
public:
    explicit CursorOverlay(int width = ChartImage::graphWidth, int height = ChartImage::graphHeight);

    // A horizontal or vertical line from a to b without its end point, exclusive-or'ed with
    // colour c (a line from a point to itself draws nothing). Cut at the picture's edges.
    void xorLine(int x0, int y0, int x1, int y1, QRgb c);
    void clear();
    bool isEmpty() const;

    // The picture as shown: its pixels exclusive-or'ed with the lines, in rect.
    QImage shown(const ChartImage &chart, const QRect &rect) const;
    QRgb shownPixel(const ChartImage &chart, int x, int y) const;

private:
    QImage m_mask;   // per pixel the bits the shown colour differs in; 0 none
    int m_lines = 0; // pixels with a difference
};

} // namespace recording
