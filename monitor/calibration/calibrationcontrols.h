#pragma once
// Controls of the calibration window that Qt has no exact match for: a button whose caption
// wraps over several lines, the tab strip with the pane its pages lie on, and a slider that
// tells its owner about every change of its range (also one made with its signals blocked, as
// the firmware features make it).

#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <functional>

namespace calibration {

class WrapButton : public QPushButton {
    Q_OBJECT
    // The caption as drawn, for those who measure the texts on the screen.
    Q_PROPERTY(QString drawntext READ text)
    Q_PROPERTY(QRect drawntextbox READ textbox)
    Q_PROPERTY(int drawntextflags READ textflags)
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override;
    QRect textbox() const { return rect().adjusted(4, 2, -4, -2); }
    static int textflags() { return int(Qt::AlignCenter | Qt::TextWordWrap); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Tabs along the top edge; the rest of the control is the pane the page frames are put on.
class TabStrip : public QTabBar {
    Q_OBJECT
public:
    explicit TabStrip(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class RangeSlider : public QSlider {
    Q_OBJECT
public:
    explicit RangeSlider(QWidget *parent = nullptr);
    std::function<void(int min, int max)> rangechanged;

protected:
    void sliderChange(SliderChange change) override;
};

} // namespace calibration
