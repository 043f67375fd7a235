/*
 * Builds the main window: the panel model and its view, the named controls taken from that view,
 * the timers, and the wiring of user events to their handlers. It also holds the window's message
 * box. During the watchdog's port test the box writes to the test log, and in an unattended
 * start-up it queues the text. In both cases it returns the box's last button. Any close of the
 * window becomes program termination.
 */
#include "frmpump.h"

#include "commporttestform.h"
#include "errorform.h"
#include "framepacer.h"
#include "paneldesign.h"
#include "panelview.h"
#include "afterpass.h"
#include "settingsscript.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace mainwindow {

frmPump::frmPump(QWidget *parent) : core::Form(parent)
{
    buildControls();
    // The activity marker moves at every reply and the animations step on their own clock: one
    // paint per frame for all of it.
    platform::paceframes(this);
    VerzetFocustimer.setInterval(500);
    connect(&VerzetFocustimer, &platform::ClockTimer::timeout, this, &frmPump::VerzetFocustimer_Timer);
    connect(&m_relinktimer, &platform::ClockTimer::timeout, this, &frmPump::relinktimer_Timer);
    connect(&m_infotimer, &platform::ClockTimer::timeout, this, &frmPump::infotimer_Timer);
    connect(&m_chosentimer, &platform::ClockTimer::timeout, this, &frmPump::chosentimer_Timer);
    // The list index is zero-based and the stored port is the index plus one, so entry 0 is port
    // 1.
    connect(comportbox, &QComboBox::currentIndexChanged, this, [this](int index) {
        core::shared().frmPump.comportbox = qint16(index + 1);
        comportbox_Click();
    });
    connect(comportlabelbox, &QLineEdit::textEdited, this, [this] { comportlabelbox_Change(); });
    comportlabelbox->installEventFilter(this);
    connect(autorecordcheck, &QCheckBox::clicked, this, [this] { autorecordcheck_Click(); });
    connect(testportbutton, &QPushButton::clicked, this, [this] { testportbutton_Click(); });
    // n is captured by value, so each button runs its own settings file number. Element 0 is never
    // wired.
    for (qint16 n : {1, 2})
        connect(settingbutton[std::size_t(n)], &QPushButton::clicked, this, [this, n] { core::runsettingsfile(n, settingbutton[std::size_t(n)]); });
    // The workstation layouts show the diagnosis frame through the window's state.
    core::shared().frmPump.onshowbusyframe = [this] {
        m_panel.setVisible(QStringLiteral("busyframe"), true);
        m_view->apply(QStringLiteral("busyframe"));
    };
}

frmPump::~frmPump()
{
    // The state outlives its windows.
    core::shared().frmPump.onshowbusyframe = nullptr;
    if (m_typingkept)
        m_typingkept->dismiss();
}

frmPump *frmPump::instance()
{
    return qobject_cast<frmPump *>(core::shared().forms.loaded(QStringLiteral("frmPump")));
}

void frmPump::activitystep()
{
    m_view->step();
}

void frmPump::showactivity(const QString &caption)
{
    m_panel.setText(QStringLiteral("combusylabel"), caption);
    // The step count starts again, so the marker shows caption itself until the next reply moves
    // it.
    m_view->restartsteps();
}

void frmPump::buildControls()
{
    setWindowTitle(QStringLiteral("Brevok Monitor Program"));
    setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    m_panel = panel::designpanel();
    // The view is built over the designed model, so the model has to be filled first.
    m_view = new panel::PanelView(this, m_panel);
    // The activity marker moves at every reply: its label makes the text when it paints.
    m_view->paintfrommodel(QStringLiteral("combusylabel"), movedmarker);
    setFixedSize(panel::WindowWidth, panel::WindowHeight);

    // Each member is found by its design name and type. A missing or mistyped control leaves the
    // member null, and Q_ASSERT catches that only in debug builds.
    const auto w = [this]<class T>(T *&member, const char *name) {
        member = m_view->widgetAs<T>(QLatin1String(name));
        Q_ASSERT(member);
    };
    w(comportbox, "comportbox");
    w(comportlabelbox, "comportlabelbox");
    w(PumpInfoBox, "PumpInfoBox");
    w(combusylabel, "combusylabel");
    w(nocommlabel[0], "nocommlabel(0)");
    w(nocommlabel[1], "nocommlabel(1)");
    w(txtWarning[0], "txtWarning(0)");
    w(txtWarning[1], "txtWarning(1)");
    w(txtSens1, "txtSens1");
    w(txtSens2, "txtSens2");
    w(txtFlowP, "txtFlowP");
    w(txtTemp, "txtTemp");
    w(totalflowlabel, "totalflowlabel");
    w(feedingheightlabel, "feedingheightlabel");
    w(Text3, "Text3");
    // settingbutton is numbered from 1, as the window names the buttons; element 0 stays null.
    settingbutton[0] = nullptr;
    w(settingbutton[1], "settingbutton(1)");
    w(settingbutton[2], "settingbutton(2)");
    w(Servicebutton, "Servicebutton");
    w(editTDbutton, "editTDbutton");
    w(testportbutton, "testportbutton");
    w(busyframe, "busyframe");
    w(updatedelaylabel22, "updatedelaylabel22");
    w(portinitslabel, "portinitslabel");
    w(autorecordcheck, "autorecordcheck");
    w(BarMain, "BarMain");
    w(BarExtra, "BarExtra");
    w(BarPOTm, "BarPOTm");
    w(BarPA8, "BarPA8");
    w(BarPA4, "BarPA4");
    w(BarPA5, "BarPA5");
    w(BarPA5direct, "BarPA5direct");
    w(BarPA6, "BarPA6");
    nocommlabel[0]->setAutoFillBackground(true);
    wirepanel();
}

commporttestform *frmPump::porttest()
{
    return core::shared().forms.touchAs<commporttestform>(QStringLiteral("commporttestform"));
}

namespace {

// The answer of a box's last button, which an unattended box counts as given.
platform::Answer lastbutton(platform::Buttons buttons)
{
    using platform::Answer;
    using platform::Buttons;
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Ignore;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel:
    case Buttons::RetryCancel: return Answer::Cancel;
    }
    // Reached only for a value outside the listed sets.
    return Answer::Cancel;
}

} // namespace

platform::Answer frmPump::box(const QString &text, const QString &title, platform::Buttons buttons)
{
    // The watchdog case is checked first. It wins even in an unattended start-up, so the text goes
    // to the test log instead of the queue.
    if (core::shared().frmPump.watchdogporttest) {
        if (commporttestform *log = porttest())
            log->textadd(text + QStringLiteral("\r\n"));
        return lastbutton(buttons);
    }
    if (m_unattended) {
        core::queuebox(text, title);
        return lastbutton(buttons);
    }
    return platform::dialogs().message(text, title, buttons);
}

void frmPump::closeEvent(QCloseEvent *event)
{
    // Form_Unload: closing the main window always ends the program.
    event->ignore();
    Form_Terminate();
}

void frmPump::changeEvent(QEvent *event)
{
    core::Form::changeEvent(event);
    // Minimising and restoring the window reach Form_Resize through this state change.
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

bool frmPump::eventFilter(QObject *watched, QEvent *event)
{
    // Focus leaving the label box runs its LostFocus handler. The event still goes on to the base
    // filter and is not consumed.
    if (watched == comportlabelbox && event->type() == QEvent::FocusOut)
        comportlabelbox_LostFocus();
    return core::Form::eventFilter(watched, event);
}

} // namespace mainwindow
