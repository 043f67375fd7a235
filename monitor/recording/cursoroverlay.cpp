/*
 * Keeps the viewer's cursor lines in a mask the size of the chart instead of in the chart's
 * picture. xorLine toggles colour bits in the mask and counts the pixels that differ. shown and
 * shownPixel combine the mask with the chart only when it is displayed, so the stored picture
 * never changes.
 */
#include "cursoroverlay.h"

namespace recording {

CursorOverlay::CursorOverlay(int width, int height) : m_mask(width, height, QImage::Format_RGB32)
{
    clear();
}

void CursorOverlay::clear()
{
    // A zero mask pixel means no difference, so the count is reset with it; isEmpty and the early
    // return in shown rely on the two agreeing.
    m_mask.fill(0u);
    m_lines = 0;
}

bool CursorOverlay::isEmpty() const
{
    return m_lines == 0;
}

void CursorOverlay::xorLine(int x0, int y0, int x1, int y1, QRgb c)
{
    if (x0 != x1 && y0 != y1)
        return;   // the cursor lines are upright or level
    // Steps are -1, 0 or 1 per axis. The loop stops before (x1, y1), so (3,5)-(6,5) touches x 3, 4
    // and 5.
    const int sx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0;
    const int sy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    const QRgb bits = c & 0x00ffffff;
    for (int x = x0, y = y0; x != x1 || y != y1; x += sx, y += sy) {
        // Stepping goes on past skipped points, so a line partly outside still draws its inside
        // part.
        if (x < 0 || y < 0 || x >= m_mask.width() || y >= m_mask.height())
            continue;
        QRgb &p = reinterpret_cast<QRgb *>(m_mask.scanLine(y))[x];
        const bool was = (p & 0x00ffffff) != 0;
        p ^= bits;
        const bool is = (p & 0x00ffffff) != 0;
        // The count goes up when a pixel turns non-zero and down when the XOR cancels it, so
        // drawing a line twice restores the old count.
        m_lines += int(is) - int(was);
    }
}

QImage CursorOverlay::shown(const ChartImage &chart, const QRect &rect) const
{
    const QRect r = rect.intersected(chart.image().rect());
    QImage out = chart.image().copy(r);
    if (m_lines == 0)
        return out;
    for (int y = 0; y < r.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        // The mask row is offset by r.left() so output column x lines up with chart column
        // r.left() + x.
        const auto *mask = reinterpret_cast<const QRgb *>(m_mask.constScanLine(r.top() + y)) + r.left();
        for (int x = 0; x < r.width(); ++x)
            line[x] ^= mask[x] & 0x00ffffff;
    }
    return out;
}

QRgb CursorOverlay::shownPixel(const ChartImage &chart, int x, int y) const
{
    const QRgb p = chart.pixel(x, y);
    if (x < 0 || y < 0 || x >= m_mask.width() || y >= m_mask.height())
        return p;
    return p ^ (m_mask.pixel(x, y) & 0x00ffffff);
}

} // namespace recording
