#pragma once
// The fixture of the panel's logic tests: a fresh shared state with the lamp colours, the
// recording fake driver linked, and the panel in its design state. Display procedures never
// talk to the pump, and every control they touch exists on the panel: both are checked after
// each test.

#include "corefixture.h"
#include "paneldesign.h"

#include "conversions.h"

#include "qtprint.h"

namespace paneltest {

class PanelTest : public coretest::CoreTest {
protected:
    PanelTest()
    {
        core::initdisplaytables();
        link();
    }
    void TearDown() override
    {
        EXPECT_EQ(m.unknown(), QStringList()) << "controls the panel does not have";
        if (displayonly) {
            EXPECT_EQ(driver.writes(), QStringList()) << "a display procedure sent a command";
        }
    }

    // A known, initialised pump of a model letter and firmware.
    void pump(const QString &letter, qint16 firmware = 863)
    {
        state().pump.serialletter = letter;
        state().pump.firmwareversion = firmware;
        state().link.pumpinitialised = true;
    }

    panel::PanelModel m = panel::designpanel();
    bool displayonly = true;
};

} // namespace paneltest
