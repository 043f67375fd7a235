#include "chartbox.h"

#include <QPaintEvent>
#include <QPainter>

namespace recording {

ChartBox::ChartBox(const ChartImage &image, QWidget *parent) : QWidget(parent), m_image(image)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(image.width(), image.height());
}

QSize ChartBox::sizeHint() const
{
    return m_image.image().size();
}

void ChartBox::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.drawImage(event->rect(), m_image.image(), event->rect());
}

} // namespace recording
