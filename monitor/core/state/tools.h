#pragma once
// Shared variables that belong to one window family's tools but live in the core, because the
// reply decoder or another window reads them too.

#include <QString>
#include <array>

namespace core {

struct ToolState {
    QString piddumpcommand;           // the PID window's last dump command
    QString ramromcommand = QStringLiteral("test");   // the factory window's free-access command
    QString pidrecordnote;            // pending note of the PID recording
    bool rm19fromfile = false;        // the status dump writes into an output opened by its caller
    bool modeoverruleused = false;    // set by the factory window's mode-overrule list
    bool pumpmodelboxedit = false;    // the factory window's pump-model box is being edited
    bool energyformdone = false;
    bool busyformloaded = false;
    qint16 keepcalibrateform = 0;     // 1: closing the calibration window only hides it
    qint16 temppresetcountdown = 0;
    qint16 heightboxhold = 0;         // hold counters of the feeding-height window's boxes
    qint16 lengthboxhold = 0;
    bool negativeheightseen = false;  // a negative feeding height was put into the box
    bool heightrewrite = false;       // feeding-height window and end test only
    float lastheightcm = 0;
    QString injectorserial;
    std::array<float, 8> boostring{};
    std::array<qint16, 8> tempdevring{};
};

} // namespace core
