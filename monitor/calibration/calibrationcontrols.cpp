/*
 * Paints the calibration window's own controls. WrapButton draws the standard button with its
 * caption cleared, then draws the caption itself, wrapped and centred inside textbox, in the
 * enabled or disabled text colour. TabStrip paints a tab-widget pane below its tabs before the
 * tabs themselves. RangeSlider calls its rangechanged callback after each range change.
 */
#include "calibrationcontrols.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

namespace calibration {

QSize WrapButton::sizeHint() const
{
    // The hint is the present size, so a layout keeps the button as it was sized.
    return {width(), height()};
}

void WrapButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(textbox(), textflags(), text());
}

TabStrip::TabStrip(QWidget *parent) : QTabBar(parent)
{
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}

void TabStrip::paintEvent(QPaintEvent *event)
{
    {
        QStylePainter p(this);
        QStyleOptionTabWidgetFrame pane;
        pane.initFrom(this);
        const int tabs = count() > 0 ? tabRect(0).height() : 0;
        // The pane starts one pixel above the tabs' bottom so the tabs sit on its edge; with no
        // tabs it covers the whole control.
        pane.rect = QRect(0, tabs - 1, width(), height() - tabs + 1);
        pane.tabBarSize = QSize(width(), tabs);
        pane.shape = shape();
        p.drawPrimitive(QStyle::PE_FrameTabWidget, pane);
    }
    QTabBar::paintEvent(event);
}

RangeSlider::RangeSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent) {}

void RangeSlider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    if (change == SliderRangeChange && rangechanged)
        rangechanged(minimum(), maximum());
}

} // namespace calibration
