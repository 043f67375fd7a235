// The panel's captions drawn from kept glyphs look exactly as QLabel draws them.
#include "panelview.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage drawn(QLabel &l)
{
    QImage image(l.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    l.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(PanelLabel, DrawsAsQLabelDoes)
{
    struct Case {
        const char *text;
        Qt::Alignment align;
        QSize size;
        bool enabled;
    } cases[] = {
        {"..", Qt::AlignLeft | Qt::AlignTop, {102, 20}, true},
        {"       ..", Qt::AlignLeft | Qt::AlignTop, {102, 20}, true},
        {"                   ..", Qt::AlignLeft | Qt::AlignTop, {102, 20}, true},
        {"=", Qt::AlignLeft | Qt::AlignTop, {102, 20}, true},
        {"..testing..", Qt::AlignLeft | Qt::AlignTop, {102, 20}, true},
        {"12.5 bar", Qt::AlignLeft | Qt::AlignVCenter, {60, 25}, true},
        {"-3.25", Qt::AlignLeft | Qt::AlignBottom, {40, 30}, true},
        {"too long for its box", Qt::AlignLeft | Qt::AlignTop, {40, 12}, true},
        // Drawn by QLabel itself: centred, right-aligned, disabled, two lines.
        {"  4.2", Qt::AlignRight | Qt::AlignTop, {60, 20}, true},
        {"ok", Qt::AlignHCenter | Qt::AlignVCenter, {60, 20}, true},
        {"  off", Qt::AlignLeft | Qt::AlignTop, {60, 20}, false},
        {"one\ntwo", Qt::AlignLeft | Qt::AlignTop, {60, 40}, true},
    };
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QLabel plain;
        panel::PanelLabel kept;
        for (QLabel *l : {&plain, static_cast<QLabel *>(&kept)}) {
            l->setFont(font);
            l->resize(c.size);
            l->setAlignment(c.align);
            l->setEnabled(c.enabled);
            l->setText(QString::fromUtf8(c.text));
        }
        const QImage expected = drawn(plain);
        EXPECT_EQ(drawn(kept), expected);
        // Drawn again from the kept glyphs after a change of the blanks in front.
        for (QLabel *l : {&plain, static_cast<QLabel *>(&kept)})
            l->setText(QLatin1Char(' ') + l->text());
        EXPECT_EQ(drawn(kept), drawn(plain));
    }
}

} // namespace
