#pragma once
// The reply decoder (frmPump.GetData): every reply the driver raises while a pump is linked
// becomes display values on the main window, fields of the other windows' state objects,
// shared variables and the follow-up commands some replies call for.
//
// GetData runs the entry steps (ping, counter, activity marker, pending EEPROM read), then one
// branch chosen by the reply's class; prcOther replies go on through the parameter chain,
// keyed by their echoed command text. A failing step abandons the rest of its reply: the
// decoder beeps, logs the failure in the error window and leaves what the branch wrote before.

#include "maincontrols.h"
#include "coreerror.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace core {
class PumpDriver;
}
namespace panel {
class PanelModel;
}

namespace replydecoder {

// What one reply is decoded with: the reply itself, the driver whose image the branches read
// and the main window's panel they write.
class Context {
public:
    Context(core::PumpDriver *driver, panel::PanelModel &main, qint32 kind, QString command, QString buffer);

    panel::PanelModel &main;
    const qint32 kind;
    const QString command;   // the echoed command text ("rm 115 b")
    const QString buffer;    // the data: a hex dump, "write" or the pump's text

    // The driver; a reply without one fails (no driver link).
    core::PumpDriver &driver();
    // The driver's image; a member that fails fails the reply.
    QVariant ADC(qint32 sensor, qint32 unit);
    QVariant Preset(qint32 row, qint32 column);
    QVariant PumpRegister(qint32 reg);
    QVariant PumpPort(qint32 port, qint32 direction);
    QVariant PumpTimer(qint32 timer);
    QVariant PumpSerialNumber();
    QVariant RS232Get(qint32 reg);
    QString PumpInfo();

private:
    core::PumpDriver *m_driver;
};

// Step 5 of a reply: the branch of its class (prcOther through the parameter chain). A failure
// comes back as the error that ended it; what the branch did before stays.
core::Status dispatch(Context &c);

// frmPump.GetData, the hook core::shared().hooks.GetData: the entry steps, dispatch, and the
// failure handling.
void GetData(qint32 &mCommand, QString &mPumpCommand, QString &mbuffer);

// Where GetData finds the main window's panel instead of the loaded frmPump's (tests). With
// neither it writes a panel of its own that nothing shows.
void setMainPanel(std::function<panel::PanelModel *()> provider);
// The panel GetData writes (the recording writers read the values it shows).
panel::PanelModel &mainwindowpanel();
// That panel as other windows reach it: the controls of the main-window table alone.
panel::MainControls maincontrols();

// Installs the decoder into the current shared state: the GetData hook and the main-window
// procedures that later windows' handlings reach through the core's hooks.
void installReplyDecoder();

} // namespace replydecoder
