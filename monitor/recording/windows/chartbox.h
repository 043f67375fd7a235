#pragma once
// A picture box that shows a chart image at its natural size. The image is the chart itself
// (the recordings store its columns); the box only shows it, so drawing goes into the image
// and update() brings it to the screen. The cursor lines are combined with the image only
// here, on the screen (overlay).

#include "chartimage.h"
#include "cursoroverlay.h"

#include <QWidget>

namespace recording {

class ChartBox : public QWidget {
    Q_OBJECT
public:
    ChartBox(const ChartImage &image, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Asks for a paint when the picture changed since the last one asked for here (a window
    // that follows every reply shows its chart no more often than the chart changes).
    void showchanges();

    CursorOverlay overlay;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ChartImage &m_image;
    quint64 m_asked = 0;   // the picture's generation the last paint was asked for
};

} // namespace recording
