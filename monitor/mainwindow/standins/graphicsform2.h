#pragma once
// Stand-in of the data viewer until it is built: records the calls it gets.

#include "graphicsform2base.h"

namespace mainwindow::standin {

class GraphicsForm2 : public GraphicsForm2Base {
    Q_OBJECT
public:
    explicit GraphicsForm2(QWidget *parent = nullptr);
    void Form_Load() override;
    void Mainloop() override;
    void Timer4_Timer() override;
};

} // namespace mainwindow::standin
