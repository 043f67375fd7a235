#pragma once
// The picture of a chart: graphbox1 of the data viewer (605 x 408) and the PID window's Pic1.
// The recordings store its pixel columns, so everything drawn here is part of the stored data:
// a fixed background colour (never the style's palette), lines that leave out their end point,
// and text in one font loaded from its file at a fixed pixel size.

#include <QFont>
#include <QImage>
#include <QRgb>
#include <QString>

#include "recordlayout.h"

#include <vector>

namespace recording {

class ChartImage {
public:
    static constexpr int graphWidth = 605;
    static constexpr int graphHeight = 408;
    static constexpr QRgb background = 0xfff0f0f0;   // RGB(240, 240, 240), graphbox1
    static constexpr QRgb black = 0xff000000;
    // The PID window's strip chart Pic1: 141 x 173 pixels on RGB(224, 224, 224).
    static constexpr int pidWidth = 141;
    static constexpr int pidHeight = 173;
    static constexpr QRgb pidBackground = 0xffe0e0e0;

    explicit ChartImage(int width = graphWidth, int height = graphHeight, QRgb backgroundColour = background);

    const QImage &image() const { return m_image; }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }

    QRgb backgroundColour() const { return m_background; }
    void clear();                                    // all background
    QRgb pixel(int x, int y) const;                  // the background outside the picture
    void setPixel(int x, int y, QRgb c);             // ignored outside the picture

    // Rows 0..rows-1 of column x as stored colours (0x00BBGGRR); rows below the picture read
    // as the background.
    std::vector<qint32> storedColumn(int x, int rows) const;
    void setStoredColumn(int x, const std::vector<qint32> &elements);

    // A line from a to b without its end point (a line from a point to itself draws nothing),
    // cut at the picture's edges.
    void line(int x0, int y0, int x1, int y1, QRgb c);
    // Every row moves `columns` to the left inside the picture; the columns it leaves on the
    // right become background.
    void moveLeft(int columns);
    // A filled box with both corners included.
    void fillBox(int x0, int y0, int x1, int y1, QRgb c);
    // Text with its top-left corner at (x, y).
    void text(int x, int y, const QString &s, QRgb c = black);

    static int textWidth(const QString &s);          // in pixels
    static int lineHeight();
    // What the PID window's haallextlenght measures: the printed width plus 2.
    static int noteExtent(const QString &s) { return textWidth(s) + 2; }

    // The chart font: DejaVu Sans from its file, at a fixed pixel size, without antialiasing
    // so that a stored column holds only the colours drawn.
    static const QFont &font();
    static constexpr int fontPixelSize = 10;
    // Changes at every change of the picture, to a number no other picture has had: a box that
    // shows it paints again only when it moved on (a copy of a picture carries its number).
    quint64 generation() const { return m_generation; }

private:
    // setPixel without moving the generation on: members that set many pixels do that once.
    void put(int x, int y, QRgb c);
    void changed();
    QImage m_image;
    QRgb m_background;
    quint64 m_generation = 0;
};

} // namespace recording
