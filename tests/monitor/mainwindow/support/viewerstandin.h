#pragma once
// A stand-in of the data viewer for the main window's tests: it records the calls it gets
// (mainwindow::standincalls), so that the tests see what the main window asks of the viewer.

#include "graphicsform2base.h"

namespace core {
class WindowRegistry;
}

namespace mwtest {

class ViewerStandIn : public mainwindow::GraphicsForm2Base {
    Q_OBJECT
public:
    explicit ViewerStandIn(QWidget *parent = nullptr);
    void Form_Load() override;
    void Mainloop() override;
    void Timer4_Timer() override;
};

// Registers the stand-in as "GraphicsForm2" (in place of the real viewer, before it is made).
void registerViewerStandIn(core::WindowRegistry &forms);

} // namespace mwtest
