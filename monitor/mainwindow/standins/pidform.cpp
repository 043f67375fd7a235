#include "pidform.h"

#include "graphicsform2base.h"
#include "neighbours.h"
#include "sharedstate.h"
#include "standinlog.h"

#include <QRadioButton>
#include <QVBoxLayout>

namespace mainwindow::standin {

PIDform::PIDform(QWidget *parent) : PIDformBase(parent)
{
    setWindowTitle(QStringLiteral("PID view"));
    auto *layout = new QVBoxLayout(this);
    // Pairs each radio button with its handler, so one loop below lays out and connects all three.
    const std::pair<QRadioButton *, void (PIDform::*)()> options[] = {
        {Option07sec, &PIDform::Option07sec_Click},
        {Option1sec, &PIDform::Option1sec_Click},
        {Option2sec, &PIDform::Option2sec_Click},
    };
    for (const auto &[option, click] : options) {
        layout->addWidget(option);
        // The binding is copied into an init-capture, which works whether or not the language
        // version allows capturing structured bindings. Only the button turned on calls its
        // handler.
        connect(option, &QRadioButton::toggled, this, [this, click = click](bool on) {
            if (on)
                (this->*click)();
        });
    }
}

void PIDform::Mainloop()
{
    recordstandincall(QStringLiteral("PIDform.Mainloop"));
    // The loop's first step: a pending ping goes out.
    if (core::shared().link.pingpending) {
        // Nothing is sent when the factory settings window is not available.
        if (FacsetformBase *f = facsetform())
            f->doeping();
    }
}

void PIDform::interval(QRadioButton *GraphicsForm2Base::*vieweroption, float seconds, const QString &note)
{
    core::SharedState &s = core::shared();
    // The viewer's option (its handler runs unless it is selected already). The viewer is
    // loaded at the end of the start-up with the interval the start-up sets here.
    if (auto *viewer = qobject_cast<GraphicsForm2Base *>(s.forms.loaded(QStringLiteral("GraphicsForm2"))))
        (viewer->*vieweroption)->setChecked(true);
    // Set whether or not the viewer is loaded, so a viewer loaded later finds this interval.
    core::shared().scheduler.maintickinterval = seconds;
    if (core::shared().PIDform.pidrecording) {
        core::shared().PIDform.textinfilebox = note;
        savetextbutton_Click();
    }
}

void PIDform::Option07sec_Click()
{
    recordstandincall(QStringLiteral("PIDform.Option07sec_Click"));
    interval(&GraphicsForm2Base::timer07sec, 0.7f, QStringLiteral(" rec=0.7sec"));
}

void PIDform::Option1sec_Click()
{
    recordstandincall(QStringLiteral("PIDform.Option1sec_Click"));
    interval(&GraphicsForm2Base::timer1sec, 1, QStringLiteral(" rec=1 sec"));
}

void PIDform::Option2sec_Click()
{
    recordstandincall(QStringLiteral("PIDform.Option2sec_Click"));
    interval(&GraphicsForm2Base::timer2sec, 2, QStringLiteral(" rec=2 sec"));
}

void PIDform::recordbutton_Click()
{
    recordstandincall(QStringLiteral("PIDform.recordbutton_Click"));
    core::shared().PIDform.pidrecording = false;
    core::shared().recording.pidfile.reset();   // closes the recording file
}

void PIDform::savetextbutton_Click()
{
    core::SharedState &s = core::shared();
    recordstandincall(QStringLiteral("PIDform.savetextbutton_Click ") + s.PIDform.textinfilebox);
    // At most 20 characters after trimming: "  rec=0.7sec" becomes "rec=0.7sec".
    s.recording.pidrecordnote = s.PIDform.textinfilebox.trimmed().left(20);
}

} // namespace mainwindow::standin
