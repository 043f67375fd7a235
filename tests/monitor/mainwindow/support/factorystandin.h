#pragma once
// A stand-in of the factory window for the main window's tests: it records the calls it gets
// (mainwindow::standincalls), so that the tests see what the main window asks of it.

#include "facsetformbase.h"

namespace core {
class WindowRegistry;
}

namespace mwtest {

class FactoryStandIn : public mainwindow::FacsetformBase {
    Q_OBJECT
public:
    explicit FactoryStandIn(QWidget *parent = nullptr);
    void Form_Load() override;
    void debugbutton_Click() override;
    void Timer6_Timer() override;
    void Timer8_Timer() override;
    void setARofLNteksten() override;
    void doeping() override;
};

// Registers the stand-in as "facsetform" (in place of the real window, before it is made).
void registerFactoryStandIn(core::WindowRegistry &forms);

} // namespace mwtest
