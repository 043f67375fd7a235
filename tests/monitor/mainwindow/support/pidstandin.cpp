/*
 * Stands in for the PID window, and every handler records its call. The three interval options go
 * through interval(). It selects the viewer's matching option and sets the main tick's interval.
 * While a PID recording runs, it also stores a note through savetextbutton_Click. Mainloop only
 * sends a pending ping through the factory window. The record button ends a recording by clearing
 * the flag and dropping the file.
 */
#include "pidstandin.h"

#include "graphicsform2base.h"
#include "neighbours.h"
#include "sharedstate.h"
#include "standinlog.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace mwtest {

using mainwindow::GraphicsForm2Base;
using mainwindow::recordstandincall;

PidStandIn::PidStandIn(QWidget *parent) : PIDformBase(parent)
{
    setWindowTitle(QStringLiteral("PID view"));
    auto *layout = new QVBoxLayout(this);
    // Each option is paired with its click handler; the connection calls the handler only when the
    // option turns on, so an option turning off runs nothing.
    const std::pair<QRadioButton *, void (PidStandIn::*)()> options[] = {
        {Option07sec, &PidStandIn::Option07sec_Click},
        {Option1sec, &PidStandIn::Option1sec_Click},
        {Option2sec, &PidStandIn::Option2sec_Click},
    };
    for (const auto &[option, click] : options) {
        layout->addWidget(option);
        // click is copied into the capture because a structured binding cannot be captured
        // directly before C++20.
        connect(option, &QRadioButton::toggled, this, [this, click = click](bool on) {
            if (on)
                (this->*click)();
        });
    }
}

void PidStandIn::Mainloop()
{
    recordstandincall(QStringLiteral("PIDform.Mainloop"));
    // The loop's first step: a pending ping goes out.
    if (core::shared().link.pingpending) {
        // No ping is sent when no factory window is available.
        if (mainwindow::FacsetformBase *f = mainwindow::facsetform())
            f->doeping();
    }
}

void PidStandIn::interval(QRadioButton *GraphicsForm2Base::*vieweroption, float seconds, const QString &note)
{
    core::SharedState &s = core::shared();
    // The viewer's option (its handler runs unless it is selected already). The viewer is
    // loaded at the end of the start-up with the interval the start-up sets here.
    if (auto *viewer = qobject_cast<GraphicsForm2Base *>(s.forms.loaded(QStringLiteral("GraphicsForm2"))))
        (viewer->*vieweroption)->setChecked(true);
    core::shared().scheduler.maintickinterval = seconds;
    if (core::shared().PIDform.pidrecording) {
        core::shared().PIDform.textinfilebox = note;
        savetextbutton_Click();
    }
}

void PidStandIn::Option07sec_Click()
{
    recordstandincall(QStringLiteral("PIDform.Option07sec_Click"));
    interval(&GraphicsForm2Base::timer07sec, 0.7f, QStringLiteral(" rec=0.7sec"));
}

void PidStandIn::Option1sec_Click()
{
    recordstandincall(QStringLiteral("PIDform.Option1sec_Click"));
    interval(&GraphicsForm2Base::timer1sec, 1, QStringLiteral(" rec=1 sec"));
}

void PidStandIn::Option2sec_Click()
{
    recordstandincall(QStringLiteral("PIDform.Option2sec_Click"));
    interval(&GraphicsForm2Base::timer2sec, 2, QStringLiteral(" rec=2 sec"));
}

void PidStandIn::recordbutton_Click()
{
    recordstandincall(QStringLiteral("PIDform.recordbutton_Click"));
    core::shared().PIDform.pidrecording = false;
    core::shared().recording.pidfile.reset();   // closes the recording file
}

void PidStandIn::savetextbutton_Click()
{
    core::SharedState &s = core::shared();
    recordstandincall(QStringLiteral("PIDform.savetextbutton_Click ") + s.PIDform.textinfilebox);
    // The stored note is the box trimmed and cut to 20 characters, so " rec=0.7sec" becomes
    // "rec=0.7sec", while the recorded call keeps the untrimmed text.
    s.recording.pidrecordnote = s.PIDform.textinfilebox.trimmed().left(20);
}

void registerPidStandIn(core::WindowRegistry &forms)
{
    forms.registerWindow(QStringLiteral("PIDform"), [] { return new PidStandIn; });
}

} // namespace mwtest
