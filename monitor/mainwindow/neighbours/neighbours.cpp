/*
 * Builds the named child widgets that three window base classes expose, groups their radio
 * buttons, and connects each window to its part of core::shared(). The constructors install
 * callbacks in the shared state, so other code drives these widgets through that state instead of
 * through widget pointers. The destructors set those callbacks back to null. The recording option
 * lives both in the radio buttons and in RecordingState::option, and toggled handlers keep the
 * state in step with the buttons.
 */
#include "calibrateformbase.h"
#include "graphicsform2base.h"
#include "pidformbase.h"

#include "sharedstate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace mainwindow {

namespace {

// Works for any W with a (caption, parent) constructor; the object name lets the widget be found
// by name later.
template <class W>
W *named(QWidget *parent, const char *name, const QString &caption)
{
    auto *w = new W(caption, parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

GraphicsForm2Base::GraphicsForm2Base(QWidget *parent)
    : core::Form(parent),
      filesM00R00lCheck(named<QCheckBox>(this, "filesM00R00lCheck", QStringLiteral("Mxx-Rxx models"))),
      isM26check(named<QCheckBox>(this, "isM26check", QStringLiteral("M26"))),
      recordoption(named<QRadioButton>(this, "recordoption", QStringLiteral("Run-record"))),
      stopoption(named<QRadioButton>(this, "stopoption", QStringLiteral("STOP-save"))),
      sampletimeframe(named<QGroupBox>(this, "sampletimeframe", QStringLiteral("sample time"))),
      timer07sec(named<QRadioButton>(sampletimeframe, "timer07sec", QStringLiteral("0.7 sec"))),
      timer1sec(named<QRadioButton>(sampletimeframe, "timer1sec", QStringLiteral("1 sec"))),
      timer2sec(named<QRadioButton>(sampletimeframe, "timer2sec", QStringLiteral("2 sec")))
{
    // Each set of options is one group of its own, whatever the widgets they sit in.
    auto *recording = new QButtonGroup(this);
    recording->addButton(recordoption);
    recording->addButton(stopoption);
    auto *interval = new QButtonGroup(this);
    auto *frame = new QVBoxLayout(sampletimeframe);
    for (QRadioButton *o : {timer07sec, timer1sec, timer2sec}) {
        interval->addButton(o);
        frame->addWidget(o);
    }
    // Checked after grouping, so the other two are off; this is index 1 of onselectinterval.
    timer1sec->setChecked(true);

    // The recording options' selection lives in the recording state, through which other
    // windows and the writers read and select them.
    using Option = core::RecordingState::Option;
    core::RecordingState &r = core::shared().recording;
    for (const auto &[button, option] : {std::pair{recordoption, Option::Run}, std::pair{stopoption, Option::Stop}}) {
        connect(button, &QRadioButton::toggled, this, [o = option](bool on) {
            // Only a toggle to on writes the state; otherwise the other button's toggle to off,
            // which fires at the same time, could overwrite the choice.
            if (on)
                core::shared().recording.option = o;
        });
    }
    // No toggled signal has fired yet, so the state is seeded here; with neither button checked
    // this gives Stop.
    r.option = recordoption->isChecked() ? Option::Run : Option::Stop;
    r.onselect = [this](Option o) { selectoption(o); };
    r.onselectinterval = [this](int index) {
        QRadioButton *const intervals[] = {timer07sec, timer1sec, timer2sec};
        // Indices 0, 1 and 2 mean 0.7, 1 and 2 seconds; any other index is ignored.
        if (index >= 0 && index < 3)
            intervals[index]->setChecked(true);
    };
    // The start-up and the workstation layouts show and tick the filters through the state.
    core::GraphicsForm2State &g = core::shared().GraphicsForm2;
    g.onshowfilters = [this](bool shown) {
        isM26check->setVisible(shown);
        filesM00R00lCheck->setVisible(shown);
    };
    g.ontickfilter = [this](core::GraphicsForm2State::Filter f, bool ticked) {
        (f == core::GraphicsForm2State::Filter::M26 ? isM26check : filesM00R00lCheck)->setChecked(ticked);
    };
    g.onshowinhousebuttons = [this](bool shown) { showinhousebuttons(shown); };
}

GraphicsForm2Base::~GraphicsForm2Base()
{
    // The state outlives its windows.
    core::RecordingState &r = core::shared().recording;
    // Each callback captures this, so clearing it keeps a later call through the state from
    // reaching a destroyed window.
    r.onselect = nullptr;
    r.onselectinterval = nullptr;
    core::GraphicsForm2State &g = core::shared().GraphicsForm2;
    g.onshowfilters = nullptr;
    g.ontickfilter = nullptr;
    g.onshowinhousebuttons = nullptr;
}

// Does nothing here; a viewer with in-house buttons overrides it.
void GraphicsForm2Base::showinhousebuttons(bool) {}

void GraphicsForm2Base::selectoption(core::RecordingState::Option o)
{
    // Pause has no button in this base, so it goes straight to the state; Run or Stop checks its
    // button, and the toggled handler then writes the state.
    if (o == core::RecordingState::Option::Pause)
        core::shared().recording.option = o;
    else
        (o == core::RecordingState::Option::Run ? recordoption : stopoption)->setChecked(true);
}

PIDformBase::PIDformBase(QWidget *parent)
    : core::Form(parent),
      Option07sec(named<QRadioButton>(this, "Option07sec", QStringLiteral("0.7s"))),
      Option1sec(named<QRadioButton>(this, "Option1sec", QStringLiteral("1sec"))),
      Option2sec(named<QRadioButton>(this, "Option2sec", QStringLiteral("2sec")))
{
    auto *interval = new QButtonGroup(this);
    for (QRadioButton *o : {Option07sec, Option1sec, Option2sec})
        interval->addButton(o);
    // Same grouping and default as the viewer: index 1 is the one-second option.
    Option1sec->setChecked(true);
    // Others select an interval through the window's state.
    core::shared().PIDform.onselectinterval = [this](int index) {
        QRadioButton *const options[] = {Option07sec, Option1sec, Option2sec};
        if (index >= 0 && index < 3)
            options[index]->setChecked(true);
    };
}

PIDformBase::~PIDformBase()
{
    // The state outlives its windows.
    core::shared().PIDform.onselectinterval = nullptr;
}

CalibrateformBase::CalibrateformBase(QWidget *parent)
    : core::Form(parent),
      orvekcomputercheck(named<QCheckBox>(this, "orvekcomputercheck", QStringLiteral("orvek computer"))),
      braskocomputercheck(named<QCheckBox>(this, "braskocomputercheck", QStringLiteral("brasko computer"))),
      CalM00button(named<QPushButton>(this, "CalM00button",
                                      QStringLiteral("Callibrate ALL M22 parameters, while pump is OUT of LN2"))),
      restartbutton(named<QPushButton>(this, "restartbutton", QStringLiteral("RESET "))),
      firmwareframe(named<QGroupBox>(this, "firmwareframe", QStringLiteral("Firmware update"))),
      upgradefirmwarebutton(named<QPushButton>(firmwareframe, "upgradefirmwarebutton", QStringLiteral("upgrade firmware"))),
      AVRCheck(named<QCheckBox>(firmwareframe, "AVRCheck", QStringLiteral("AVR")))
{
    auto *frame = new QHBoxLayout(firmwareframe);
    frame->addWidget(upgradefirmwarebutton);
    frame->addWidget(AVRCheck);
    connect(upgradefirmwarebutton, &QPushButton::clicked, this, [this] { upgradefirmwarebutton_Click(); });
    // The main window's deferred actions enable the setup buttons through the window's state.
    core::shared().calibrateform.onenablesetupbuttons = [this](bool reset) {
        // CalM00button is enabled on every call; restartbutton only when reset is true.
        CalM00button->setEnabled(true);
        if (reset)
            restartbutton->setEnabled(true);
    };
    // The start-up and the rebuild after a change of working mode set the workstation boxes
    // through the state; a changed box runs its handling.
    core::shared().calibrateform.onsetworkstation = [this](core::CalibrateformState::Workstation w, bool ticked) {
        const bool orvek = w == core::CalibrateformState::Workstation::Orvek;
        QCheckBox *box = orvek ? orvekcomputercheck : braskocomputercheck;
        // An unchanged box returns early, so the Click handler runs only on a real change, because
        // setChecked does not run it.
        if (box->isChecked() == ticked)
            return;
        box->setChecked(ticked);
        if (orvek)
            orvekcomputercheck_Click();
        else
            braskocomputercheck_Click();
    };
    // The firmware windows use this when they end, to undo the disable done in
    // upgradefirmwarebutton_Click.
    core::shared().calibrateform.onenableupgradebutton = [this] { upgradefirmwarebutton->setEnabled(true); };
}

CalibrateformBase::~CalibrateformBase()
{
    // All three callbacks capture this, so they are cleared before the window goes away.
    core::shared().calibrateform.onenablesetupbuttons = nullptr;
    core::shared().calibrateform.onsetworkstation = nullptr;
    core::shared().calibrateform.onenableupgradebutton = nullptr;
}

} // namespace mainwindow
