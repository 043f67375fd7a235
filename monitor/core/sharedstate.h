#pragma once
// The monitor's shared state: one object of typed parts grouped by owner, installed like the
// clock service. The program installs one at start; each test installs a fresh one.
//
//     core::shared().link.blockpumpcommands
//     core::shared().scheduler.maintickinterval
//     core::shared().forms.touch("calibrateform")
//
// A later part adds its window's state as a header in state/ and one member below.

#include "coreevents.h"
#include "forms.h"
#include "hooks.h"
#include "state/calibrateform.h"
#include "state/display.h"
#include "state/endtestform.h"
#include "state/driverlink.h"
#include "state/facsetform.h"
#include "state/frmpump.h"
#include "state/graphicsform2.h"
#include "state/link.h"
#include "state/live.h"
#include "state/opvoerform.h"
#include "state/password.h"
#include "state/paths.h"
#include "state/pidform.h"
#include "state/production.h"
#include "state/pump.h"
#include "state/recording.h"
#include "state/refresh.h"
#include "state/replies.h"
#include "state/scheduler.h"
#include "state/sensordelayform.h"
#include "state/service.h"
#include "state/sensors.h"
#include "state/services.h"
#include "state/shownpump.h"
#include "state/tools.h"

namespace core {

struct SharedState {
    SharedState() = default;
    SharedState(const SharedState &) = delete;
    SharedState &operator=(const SharedState &) = delete;

    LinkState link;
    DriverLinkState driverlink;
    PathsState paths;
    PumpIdentity pump;
    // The pump the windows show and a change is given for (its version is pump.firmwareversion).
    ShownPump shown;
    LiveValues live;
    ReplyState replies;
    RefreshState refresh;
    SchedulerState scheduler;
    PasswordState password;
    DisplayState display;
    SensorCalibration calibration;
    ToolState tools;
    ProductionState production;
    ServicesState services;
    RecordingState recording;

    // Windows' own state objects.
    FrmPumpState frmPump;
    PIDformState PIDform;
    FacsetformState facsetform;
    CalibrateformState calibrateform;
    ServiceState service;
    OpvoerformState opvoerform;
    SensordelayformState sensordelayform;
    EndtestformState endtestform;
    GraphicsForm2State GraphicsForm2;

    Hooks hooks;
    CoreEvents events;
    // Last, so that the windows go first when the state ends.
    WindowRegistry forms;
};

// The installed shared state.
SharedState &shared();
// Installs s (the caller keeps ownership); nullptr goes back to the program's own.
void setShared(SharedState *s);

// The pump answering now, in working mode mode: its identity reply, model letter and the
// driver's link as read (the link seen now when its identity has not been read in it).
ShownPump answeringpump(qint32 mode);
// A pump linked anew has not answered its identity yet: nothing of it is shown (its version is
// not taken) until it has.
bool identitypending();
// Whether what the pump answering says (its version) may be shown: it is the pump shown (the
// same identity naming one pump, or read in the same link), or nothing identified is shown in
// its link yet; the pump shown then takes its identity and link. False while its identity is
// pending or not read in a link other than the one the pump shown was shown in (a driver
// linked anew), and for another pump, which is shown once it is laid out.
bool showsanswering();
// The pump answering (now, as answeringpump gives it) is shown from now on: a change is given
// for its identity and link.
void showanswering(const ShownPump &now);

// Whether the model the windows compute with (frmPump's model flags and pump.serialletter, from
// the identity last decoded) is the model of the pump shown: the letter its identity, as read for
// the record, names. False while the record holds no identity, and when the identity last decoded
// is another pump's (one decoded before a port change whose next pump's identity was not). A
// write whose bytes depend on the model (the fill line's length in quarter metres on an M26, its
// height) is refused then, never computed for a guessed model.
bool shownmodelknown();

// Installs a fresh shared state for its lifetime (tests, and the program's main).
class ScopedSharedState {
public:
    ScopedSharedState();
    ~ScopedSharedState();
    ScopedSharedState(const ScopedSharedState &) = delete;
    ScopedSharedState &operator=(const ScopedSharedState &) = delete;
    SharedState &state() { return *m_state; }

private:
    SharedState *m_previous;
    SharedState *m_state;
};

} // namespace core
