/*
 * Keeps a fixed-size RGB32 chart image and draws into it directly: single pixels, stored columns,
 * lines, filled boxes, text and a left scroll. Every write forces full alpha and is clipped to the
 * image. Every public change ends in changed(), which stamps a generation number from one counter
 * shared by all chart images, so a reader can compare numbers to see whether an image changed.
 * Text uses a single font that is built on first use for the whole process.
 */
#include "chartimage.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#ifndef BREVOK_CHART_FONT_FILE
// Can be overridden by defining the macro at build time; if the file cannot be loaded, font()
// falls back to the family name.
#define BREVOK_CHART_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace recording {

ChartImage::ChartImage(int width, int height, QRgb backgroundColour)
    : m_image(width, height, QImage::Format_RGB32), m_background(backgroundColour | 0xff000000)
{
    clear();
}

void ChartImage::changed()
{
    static std::atomic<quint64> last{0};
    // fetch_add returns the previous value, so the first change anywhere is stamped 1 and later
    // changes keep counting up across all images.
    m_generation = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ChartImage::clear()
{
    m_image.fill(m_background);
    changed();
}

QRgb ChartImage::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
        return m_background;
    return reinterpret_cast<const QRgb *>(m_image.constScanLine(y))[x];
}

void ChartImage::put(int x, int y, QRgb c)
{
    // Off-image points are dropped. put does not stamp, so batch writers call changed() once at
    // the end.
    if (x < 0 || y < 0 || x >= m_image.width() || y >= m_image.height())
        return;
    reinterpret_cast<QRgb *>(m_image.scanLine(y))[x] = c | 0xff000000;
}

void ChartImage::setPixel(int x, int y, QRgb c)
{
    put(x, y, c);
    changed();
}

std::vector<qint32> ChartImage::storedColumn(int x, int rows) const
{
    // A negative row count yields an empty column; rows past the image read as background.
    std::vector<qint32> out(rows > 0 ? rows : 0);
    for (int y = 0; y < rows; ++y)
        out[y] = toStoredColour(pixel(x, y));
    return out;
}

void ChartImage::setStoredColumn(int x, const std::vector<qint32> &elements)
{
    for (int y = 0; y < int(elements.size()); ++y)
        put(x, y, fromStoredColour(elements[y]));
    changed();
}

void ChartImage::line(int x0, int y0, int x1, int y1, QRgb c)
{
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // The loop stops on reaching the end point before setting it: line(0,0,3,0) sets x 0, 1 and 2,
    // and equal ends set nothing.
    while (x0 != x1 || y0 != y1) {
        put(x0, y0, c);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    changed();
}

void ChartImage::moveLeft(int columns)
{
    const int width = m_image.width();
    // For a 600-wide image and 10 columns, kept is 590 and each row's pixels from x 10 move to x
    // 0. 600 or more columns clear every row; a negative count moves nothing. memmove is used
    // because source and target overlap.
    const int kept = qBound(0, width - columns, width);
    for (int y = 0; y < m_image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        std::memmove(row, row + (width - kept), std::size_t(kept) * sizeof(QRgb));
        std::fill(row + kept, row + width, m_background);
    }
    changed();
}

void ChartImage::fillBox(int x0, int y0, int x1, int y1, QRgb c)
{
    // Corners may come in any order and are inclusive; a box wholly outside the image gives an
    // empty rectangle, and nothing is filled.
    const QRect r = QRect(QPoint(qMin(x0, x1), qMin(y0, y1)), QPoint(qMax(x0, x1), qMax(y0, y1)))
                        .intersected(m_image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] = c | 0xff000000;
    }
    changed();
}

void ChartImage::text(int x, int y, const QString &s, QRgb c)
{
    if (s.isEmpty())
        return;
    QPainter p(&m_image);
    p.setFont(font());
    p.setPen(QColor::fromRgb(c));
    // y names the top of the text, but drawText wants the baseline, so the ascent is added.
    p.drawText(QPoint(x, y + QFontMetrics(font()).ascent()), s);
    changed();
}

int ChartImage::textWidth(const QString &s)
{
    return QFontMetrics(font()).horizontalAdvance(s);
}

int ChartImage::lineHeight()
{
    return QFontMetrics(font()).height();
}

const QFont &ChartImage::font()
{
    static const QFont f = [] {
        QString family = QStringLiteral("DejaVu Sans");
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(BREVOK_CHART_FONT_FILE));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            family = families.first();
        else
            qWarning("chart font %s could not be loaded; using the system's %s",
                     BREVOK_CHART_FONT_FILE, qPrintable(family));
        QFont font(family);
        font.setPixelSize(fontPixelSize);
        // No antialiasing, so text pixels take only the pen colour.
        font.setStyleStrategy(QFont::NoAntialias);
        font.setHintingPreference(QFont::PreferFullHinting);
        return font;
    }();
    return f;
}

} // namespace recording
