// The decoder's entry: the steps every reply goes through, the dispatch by reply class, the
// small branches and the failure handling.

#include "branches.h"
#include "decoding.h"

#include "paneldesign.h"
#include "panelmodel.h"
#include "scales.h"
#include "statusdisplay.h"

#include "errorform.h"
#include "frmpump.h"

#include "corelog.h"
#include "driverlink.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <array>
#include <memory>

namespace replydecoder {

namespace {

using Branch = void (*)(Context &);

// The branch of each reply class 0 to 23; none does nothing beyond the entry steps.
constexpr std::array<Branch, 24> Dispatch = {
    nullptr,                 // prcPinA
    decodePinB,              // prcPinB
    nullptr,                 // prcPinD
    nullptr,                 // prcPoutA
    nullptr,                 // prcPoutB
    nullptr,                 // prcPoutC
    nullptr,                 // prcPoutD
    decodePresetMem1,        // prcPresetMem1
    decodePresetMem2,        // prcPresetMem2
    decodePresetEELN2,       // prcPresetEELN2
    nullptr,                 // prcPresetEESaftyOffset: read back by prcPresetMem1
    nullptr,                 // prcPresetEEHysteresis: likewise
    decodeAnalogValues,      // prcAnalogValues
    decodePumpOnTime,        // prcTimePumpOnTime
    decodeTimerCurrent,      // prcTimeTimerCurrent
    decodeTimerPresetMem,    // prcTimeTimerPresetMem
    nullptr,                 // prcTimeTimerPresetEE
    decodePumpInfo,          // prcPumpInfo
    decodePumpSerial,        // prcPumpSerial
    decodeRS232,             // prcRS232
    nullptr,                 // prcPresetEEcalSensorWarm: read back by prcPresetEELN2
    decodeRegistersLow,      // prcREADregstL
    decodeRegistersHigh,     // prcREADregstH
    decodeOther,             // prcOther
};

std::function<panel::PanelModel *()> &panelprovider()
{
    static std::function<panel::PanelModel *()> provider;
    return provider;
}

// The panel GetData writes when no main window provides one.
std::unique_ptr<panel::PanelModel> &ownpanel()
{
    static std::unique_ptr<panel::PanelModel> model;
    return model;
}

panel::PanelModel &mainpanel()
{
    if (const auto &provider = panelprovider()) {
        if (panel::PanelModel *m = provider())
            return *m;
    }
    if (mainwindow::frmPump *w = mainwindow::frmPump::instance())
        return w->panelmodel();
    auto &own = ownpanel();
    if (!own)
        own = std::make_unique<panel::PanelModel>(panel::designpanel());
    return *own;
}

// The main window's part of setARofLNteksten.
void mainmediumtexts()
{
    core::SharedState &s = core::shared();
    const bool argon = s.pump.mediumtype == 1;
    const QString liquid = argon ? QStringLiteral("LAr") : QStringLiteral("LN2");
    const QString other = argon ? QStringLiteral("LN2") : QStringLiteral("LAr");
    if (mainwindow::frmPump *w = mainwindow::frmPump::instance()) {
        w->setWindowTitle(QStringLiteral("Brevok Monitor Program ") + liquid + QStringLiteral(" control systems  ")
                          + s.display.versiontext);
    }
    panel::PanelModel &m = mainpanel();
    m.setText(panel::indexed("txtWarning", 1), liquid + QStringLiteral(" level low"));
    if (s.frmPump.ISL30)
        return;
    QString info = m.text(QStringLiteral("PumpInfoBox"));
    const qsizetype at = info.indexOf(other);
    if (at >= 0)
        m.setText(QStringLiteral("PumpInfoBox"), info.replace(at, other.size(), liquid));
    QString text3 = m.text(QStringLiteral("Text3"));
    m.setText(QStringLiteral("Text3"), text3.replace(other, liquid));
}

} // namespace

void decodePinB(Context &c)
{
    c.PumpPort(ppB, pdIn);   // the port-B display shows nothing
    qint16 item = 0;
    core::readpumpitem(item);
}

void decodePumpOnTime(Context &c)
{
    panel::PumpOnTime(c.main, totext(c.PumpTimer(trOnTime)));
    core::afterontimepoll();
}

void decodeTimerCurrent(Context &c)
{
    panel::TimCur(c.main, totext(c.PumpTimer(trTimerCurrent)));
    qint16 item = 0;
    core::readpumpitem(item);
}

void decodeTimerPresetMem(Context &c)
{
    panel::TimPre(c.main, totext(c.PumpTimer(trTimerPreset)));
    if (!core::shared().link.blockpumpcommands)
        core::facsetpoll();
}

void decodePumpInfo(Context &c)
{
    c.main.setText(QStringLiteral("PumpInfoBox"), c.PumpInfo());
}

core::Status dispatch(Context &c)
{
    if (c.kind < 0 || c.kind >= qint32(Dispatch.size()))
        return {};
    const Branch branch = Dispatch[std::size_t(c.kind)];
    if (!branch)
        return {};
    return guarded([&] { branch(c); });
}

void GetData(qint32 &mCommand, QString &mPumpCommand, QString &mbuffer)
{
    // A reply that comes after its driver went away is neither decoded nor counted: its image
    // cannot be read any more, and the watchdog must not take it for a talking pump.
    core::PumpDriver *driver = core::driver();
    if (!driver)
        return;
    if (!mainwindow::replyentry(mPumpCommand, mbuffer))
        return;
    Context c(driver, mainpanel(), mCommand, mPumpCommand, mbuffer);
    const core::Status result = dispatch(c);
    // The driver going away in the middle of a reply is not a fault of the reply, nor is a
    // driver that did not answer a call in time (a loaded machine, a driver stopped a moment):
    // the reply's values come again with its next one.
    if (!result.ok() && result.error().number == core::Error::TimedOut) {
        qCWarning(lcCore).noquote() << "a reply not decoded whole: the driver did not answer in time -" << mPumpCommand;
    } else if (!result.ok() && result.error().number != core::Error::NoDriver) {
        mainwindow::logdecodererror(result.error().number, mPumpCommand, mbuffer);
    }
    emit core::shared().events.replydecoded();
}

panel::PanelModel &mainwindowpanel()
{
    return mainpanel();
}

panel::MainControls maincontrols()
{
    return panel::MainControls(mainpanel());
}

void setMainPanel(std::function<panel::PanelModel *()> provider)
{
    panelprovider() = std::move(provider);
}

void installReplyDecoder()
{
    core::Hooks &hooks = core::shared().hooks;
    hooks.GetData = GetData;
    hooks.schaalbarplus = [](double p) { return panel::schaalbarplus(p); };
    hooks.mediumtexts = mainmediumtexts;
    ownpanel().reset();
}

} // namespace replydecoder
