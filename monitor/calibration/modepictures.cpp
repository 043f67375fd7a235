/*
 * Draws the mode page's two pictures in code: each is painted with a QPainter on a white 32-bit
 * canvas and returned converted to 24 bits a pixel. File-local helpers share the work. canvas and
 * finish bracket each picture, and font builds fixed-pixel fonts. jumper draws a two-pin header,
 * and dconnector lays out the 25 pins of the D-connector from an optional per-pin colour function.
 * printpictureimage draws jumpers, a potentiometer and the connector on a green board, then a key
 * and explanatory lines below it. DCpictureimage marks the supply pins on a larger connector and
 * draws the wiring from a supply into the pump.
 */
#include "modepictures.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>

namespace calibration {

namespace {

// Silk is the text and outline colour on the Board green. Plus and Minus colour the supply pins
// and their legend in DCpicture. Shell fills both connector bodies.
const QColor Paper(255, 255, 255);
const QColor Ink(0, 0, 0);
const QColor Board(0, 112, 64);
const QColor BoardEdge(0, 70, 40);
const QColor Silk(235, 245, 235);
const QColor Pin(200, 170, 60);
const QColor Plus(210, 30, 30);
const QColor Minus(30, 70, 210);
const QColor Shell(150, 150, 160);

// Pixel size rather than point size keeps the text the same size in the image whatever the
// screen's resolution. Full hinting sharpens these small glyphs on the raster.
QFont font(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QImage canvas(int width, int height)
{
    // A new QImage's pixels are not initialised, so the canvas is filled white before anything is
    // drawn.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Paper);
    return image;
}

QImage finish(const QImage &image)
{
    // Returns a converted copy; drawing always happens in the 32-bit format and only the result
    // handed out is 24-bit.
    return image.convertToFormat(QImage::Format_RGB888);
}

// A two-pin jumper header at (x, y), pins side by side; a closed jumper carries its cap.
void jumper(QPainter &p, int x, int y, const QString &name, bool closed)
{
    // The header is a 24×12 outline with pins centred 6.5 and 18.5 pixels in, 12 apart. The cap's
    // 22×10 rectangle, inset 1.5, covers both pins.
    p.setPen(QPen(Silk, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(x, y, 24, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(Pin);
    p.drawEllipse(QPointF(x + 6.5, y + 6.5), 3, 3);
    p.drawEllipse(QPointF(x + 18.5, y + 6.5), 3, 3);
    // The cap is painted after the pins so it hides them; an open jumper leaves both bare pins
    // visible.
    if (closed) {
        p.setBrush(QColor(20, 20, 20));
        p.drawRoundedRect(QRectF(x + 1.5, y + 1.5, 22, 10), 2, 2);
    }
    p.setPen(Silk);
    p.setFont(font(10, true));
    // The name box is 32 wide from x−4, so it is centred under the 24-wide header, starting one
    // pixel below its outline.
    p.drawText(QRect(x - 4, y + 13, 32, 13), Qt::AlignHCenter | Qt::AlignTop, name);
}

// The 25-pin D-connector seen from the front: pins 1 to 13 above, 14 to 25 below. colour
// gives a pin's colour (invalid: plain); numbered pins carry their number.
void dconnector(QPainter &p, const QRectF &r, const std::function<QColor(int)> &colour, const QList<int> &numbered,
                const QColor &text)
{
    // The shell is a trapezoid: full width at the top, narrowed by 5% of the width on each side at
    // the bottom.
    const qreal w = r.width(), h = r.height();
    QPolygonF shell;
    shell << QPointF(r.left(), r.top()) << QPointF(r.right(), r.top()) << QPointF(r.right() - w * 0.05, r.bottom())
          << QPointF(r.left() + w * 0.05, r.bottom());
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Shell);
    p.drawPolygon(shell);
    // The 13 upper pins span 86% of the width in 12 steps from 7% in. The 12 lower pins sit half a
    // step to the right, between the upper ones. For the 168-wide board connector, step ≈ 12.04:
    // pin 1 is at left+11.76, pin 13 at left+156.2, pin 14 at left+17.8.
    const qreal step = (w * 0.86) / 12;
    const qreal x0 = r.left() + w * 0.07;
    // The radius is capped by both the pin spacing and the height so neighbouring discs never
    // touch. On the board connector step·0.32 ≈ 3.85 is below h·0.14 = 5.04, so 3.85 is used.
    const qreal rad = qMin(step * 0.32, h * 0.14);
    p.setFont(font(9));
    for (int pin = 1; pin <= 25; ++pin) {
        const bool top = pin <= 13;
        const qreal x = top ? x0 + (pin - 1) * step : x0 + step / 2 + (pin - 14) * step;
        const qreal y = top ? r.top() + h * 0.32 : r.top() + h * 0.70;
        // An empty std::function yields an invalid colour, which draws the pin in the plain Pin
        // colour; printpictureimage passes {} for this.
        const QColor c = colour ? colour(pin) : QColor();
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(c.isValid() ? c : Pin);
        p.drawEllipse(QPointF(x, y), rad, rad);
        if (numbered.contains(pin)) {
            p.setPen(text);
            // Upper-row numbers go in a 12-pixel box just above the shell, lower-row numbers just
            // below it, each centred on its pin.
            const QRectF label = top ? QRectF(x - 10, r.top() - 13, 20, 12) : QRectF(x - 10, r.bottom() + 1, 20, 12);
            p.drawText(label, Qt::AlignCenter, QString::number(pin));
        }
    }
}

} // namespace

QImage printpictureimage()
{
    QImage image = canvas(PrintPictureWidth, PrintPictureHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(Ink);
    p.setFont(font(12, true));
    // The title takes the top strip; the board starts at y 20, below it.
    p.drawText(QRect(0, 2, PrintPictureWidth, 16), Qt::AlignCenter, QStringLiteral("Jumpers on the pump board"));

    // The board.
    const QRect board(8, 20, 345, 168);
    p.setPen(QPen(BoardEdge, 2));
    p.setBrush(Board);
    p.drawRoundedRect(board, 6, 6);

    // Sensor jumpers: the main sensor's pair and the extra sensor's pair.
    p.setFont(font(10, true));
    p.setPen(Silk);
    p.drawText(QRect(18, 28, 130, 14), Qt::AlignLeft, QStringLiteral("main sensor"));
    // The closed/open states drawn here use the same cap as the key further down.
    jumper(p, 22, 46, QStringLiteral("JP3"), true);
    jumper(p, 70, 46, QStringLiteral("JP5"), true);
    p.setPen(Silk);
    p.setFont(font(10, true));
    p.drawText(QRect(18, 84, 130, 14), Qt::AlignLeft, QStringLiteral("extra sensor"));
    jumper(p, 22, 102, QStringLiteral("JP2"), false);
    jumper(p, 70, 102, QStringLiteral("JP4"), false);

    // Set-point jumpers and the potentiometer.
    p.setPen(Silk);
    p.setFont(font(10, true));
    p.drawText(QRect(190, 28, 150, 14), Qt::AlignLeft, QStringLiteral("temperature set point"));
    jumper(p, 196, 46, QStringLiteral("JP6"), false);
    jumper(p, 246, 46, QStringLiteral("JP7"), false);
    // P1 is drawn as a blue disc of radius 11 with a slot line from lower left to upper right. Its
    // label is centred 13 pixels below the centre, clear of the disc's edge.
    const QPointF pot(312, 58);
    p.setPen(QPen(Silk, 1.5));
    p.setBrush(QColor(90, 90, 200));
    p.drawEllipse(pot, 11, 11);
    p.drawLine(pot + QPointF(-6, 6), pot + QPointF(6, -6));
    p.setFont(font(10, true));
    p.drawText(QRectF(pot.x() - 16, pot.y() + 13, 32, 13), Qt::AlignCenter, QStringLiteral("P1"));

    // The 25-pin connector at the board's edge.
    p.setPen(Silk);
    p.setFont(font(10, true));
    p.drawText(QRect(190, 100, 160, 14), Qt::AlignLeft, QStringLiteral("25-pin D-connector"));
    // No colour function is given, so every pin is plain. Only pins 1, 11, 13, 14 and 25 are
    // numbered, in Silk so they read on the green. The labels stay inside the board, which ends at
    // y 188.
    dconnector(p, QRectF(176, 132, 168, 36), {}, {1, 11, 13, 14, 25}, Silk);

    // A closed and an open jumper, as drawn.
    const auto key = [&](int y, bool closed, const QString &text) {
        p.setPen(Qt::NoPen);
        p.setBrush(Pin);
        p.drawEllipse(QPointF(28.5, y + 6.5), 3, 3);
        p.drawEllipse(QPointF(40.5, y + 6.5), 3, 3);
        if (closed) {
            p.setBrush(QColor(20, 20, 20));
            p.drawRoundedRect(QRectF(23.5, y + 1.5, 22, 10), 2, 2);
        }
        p.setPen(Silk);
        p.setFont(font(10));
        p.drawText(QRect(54, y, 90, 13), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    key(146, true, QStringLiteral("closed"));
    key(164, false, QStringLiteral("open"));

    // What the jumpers do; a line is parts in turn regular and bold.
    p.setPen(Ink);
    // The text lines start below the board's bottom edge at y 188; each call to line moves y down
    // 14 pixels.
    int y = 194;
    // Parts alternate regular (even index) and bold (odd index), so a line that opens bold starts
    // with an empty part. Each part is placed after the previous one by its measured width in its
    // own font. For example, "" has width 0, then "JP3 + JP5" is drawn bold at x 8, then " main
    // sensor,  " regular right after it.
    const auto line = [&](const QStringList &parts) {
        int x = 8;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            p.setFont(font(10, i % 2 == 1));
            // The box runs to 4 pixels short of the right edge, so an over-long part is clipped
            // there rather than running off the image.
            p.drawText(QRect(x, y, PrintPictureWidth - 4 - x, 14), Qt::AlignLeft | Qt::AlignVCenter, parts[i]);
            x += QFontMetrics(p.font()).horizontalAdvance(parts[i]);
        }
        y += 14;
    };
    line({QString(), QStringLiteral("JP3 + JP5"), QStringLiteral(" main sensor,  "), QStringLiteral("JP2 + JP4"),
          QStringLiteral(" extra sensor:")});
    line({QStringLiteral("    jumper closed = 33 mA,  jumper open = 1 mA")});
    line({QString(), QStringLiteral("JP6 open:"), QStringLiteral("  set point -200 to +70 degrees C")});
    line({QString(), QStringLiteral("JP6 closed:"), QStringLiteral("  +/- 30 degrees C around potentiometer P1")});
    line({QString(), QStringLiteral("JP7:"), QStringLiteral("  set point from the potentiometer on the pump front,")});
    line({QStringLiteral("    or from an external 0-5 V signal on pin 11")});
    line({QStringLiteral("    of the 25-pin D-connector")});
    return finish(image);
}

QImage DCpictureimage()
{
    QImage image = canvas(DCPictureWidth, DCPictureHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(Ink);
    p.setFont(font(12, true));
    // Title and subtitle fill the top 33 pixels; the connector's caption follows at y 40.
    p.drawText(QRect(0, 2, DCPictureWidth, 16), Qt::AlignCenter, QStringLiteral("Feeding the pump from a DC supply"));
    p.setFont(font(10));
    p.drawText(QRect(0, 19, DCPictureWidth, 14), Qt::AlignCenter,
               QStringLiteral("12 to 30 V DC:  4 A at 12 V  to  2 A at 24 V"));

    // The connector with the supply pins marked.
    const auto pincolour = [](int pin) {
        if (pin == 1 || pin == 13 || pin == 14 || pin == 25)
            return Plus;
        if (pin >= 17 && pin <= 20)
            return Minus;
        return QColor();
    };
    p.setFont(font(10, true));
    p.drawText(QRect(0, 40, DCPictureWidth, 14), Qt::AlignCenter, QStringLiteral("25-pin D-connector of the pump"));
    // The numbered list is exactly the coloured pins, so each supply pin carries its number, here
    // in Ink on white.
    dconnector(p, QRectF(60, 70, 251, 50), pincolour, {1, 13, 14, 17, 18, 19, 20, 25}, Ink);

    // Legend.
    const auto legend = [&](int y, const QColor &c, const QString &text) {
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(c);
        p.drawEllipse(QPointF(78, y + 7), 5, 5);
        p.setPen(Ink);
        p.setFont(font(10));
        p.drawText(QRect(90, y, 260, 14), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    legend(142, Plus, QStringLiteral("plus  (+)  to pins 1, 13, 14 and 25"));
    legend(158, Minus, QStringLiteral("minus  (-)  to pins 17, 18, 19 and 20"));

    // Routing: the supply's two wires through the connector to the pump's supply lines.
    p.setFont(font(10, true));
    p.setPen(Ink);
    p.drawText(QRect(8, 184, 200, 14), Qt::AlignLeft, QStringLiteral("Supply routing"));
    // The supply box stands apart on the left. The dashed housing encloses the connector and the
    // electronics to show both belong to the pump.
    const QRect supply(8, 206, 84, 70);
    const QRect housing(130, 200, 233, 96);
    const QRect connector(146, 214, 44, 62);
    const QRect electronics(262, 214, 90, 62);
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(QColor(240, 240, 240));
    p.drawRect(supply);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Ink, 1, Qt::DashLine));
    p.drawRect(housing);
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Shell);
    p.drawRect(connector);
    p.setBrush(QColor(230, 240, 255));
    p.drawRect(electronics);

    p.setFont(font(10));
    p.drawText(supply.adjusted(2, 2, -2, -2), Qt::AlignCenter, QStringLiteral("DC supply\n12 - 30 V"));
    p.drawText(connector, Qt::AlignCenter, QStringLiteral("25p\nD"));
    p.drawText(electronics.adjusted(2, 2, -2, -2), Qt::AlignCenter, QStringLiteral("pump\nelectronics"));
    p.setFont(font(9));
    p.drawText(QRect(housing.left() + 4, housing.top() + 1, 60, 12), Qt::AlignLeft, QStringLiteral("pump"));

    // Both wire heights lie inside the 214–275 span shared by the connector and electronics boxes,
    // so each wire enters both boxes.
    const int yplus = 228, yminus = 262;
    // Each wire is drawn in two segments, supply to connector and connector to electronics,
    // leaving the connector box itself unstroked. The sign sits just inside the supply box's right
    // edge, above the wire. The pin list is centred in the gap between connector and electronics
    // (189 to 262, 69 wide after margins).
    const auto wire = [&](int y, const QColor &c, const QString &sign, const QString &pins) {
        p.setPen(QPen(c, 2.5));
        p.drawLine(supply.right(), y, connector.left(), y);
        p.drawLine(connector.right(), y, electronics.left(), y);
        p.setFont(font(11, true));
        p.setPen(c);
        p.drawText(QRect(supply.right() - 14, y - 17, 12, 14), Qt::AlignCenter, sign);
        p.setFont(font(9));
        p.drawText(QRect(connector.right() + 2, y - 13, electronics.left() - connector.right() - 4, 12), Qt::AlignCenter,
                   pins);
    };
    wire(yplus, Plus, QStringLiteral("+"), QStringLiteral("1,13,14,25"));
    wire(yminus, Minus, QStringLiteral("-"), QStringLiteral("17 - 20"));
    return finish(image);
}

} // namespace calibration
