/*
 * Shows a ChartImage it holds by reference, so the image must outlive the box; the cursor overlay
 * is combined with it only while painting.
 */
#include "chartbox.h"

#include <QPaintEvent>
#include <QPainter>

namespace recording {

ChartBox::ChartBox(const ChartImage &image, QWidget *parent)
    : QWidget(parent), overlay(image.width(), image.height()), m_image(image)
{
    // paintEvent covers the whole exposed rectangle, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(image.width(), image.height());
}

QSize ChartBox::sizeHint() const
{
    return m_image.image().size();
}

void ChartBox::showchanges()
{
    if (m_image.generation() == m_asked)
        return;
    m_asked = m_image.generation();
    update();
}

void ChartBox::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    if (overlay.isEmpty())
        p.drawImage(event->rect(), m_image.image(), event->rect());
    else
        p.drawImage(event->rect().topLeft(), overlay.shown(m_image, event->rect()));
}

} // namespace recording
