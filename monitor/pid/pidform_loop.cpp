// The PID window's main loop and recording controls. Until the loop is wired in, a tick sends a
// pending ping and runs the per-tick reads (so the window's values follow the pump), the
// interval options set the main tick's interval with the viewer's option, and the record button
// stops a running recording.

#include "pidform.h"

#include "chartimage.h"
#include "facsetformbase.h"
#include "neighbours.h"
#include "sharedstate.h"

#include <QRadioButton>

namespace pid {

void PIDform::Mainloop()
{
    // The loop's first step: a pending ping goes out.
    if (core::shared().link.pingpending) {
        if (mainwindow::FacsetformBase *f = mainwindow::facsetform())
            f->doeping();
    }
    zendRScommands();
    showstate();
}

void PIDform::interval(QRadioButton *mainwindow::GraphicsForm2Base::*vieweroption, float seconds, const QString &note)
{
    core::SharedState &s = core::shared();
    // The viewer's option (its handler runs unless it is selected already).
    if (auto *viewer = qobject_cast<mainwindow::GraphicsForm2Base *>(s.forms.loaded(QStringLiteral("GraphicsForm2"))))
        (viewer->*vieweroption)->setChecked(true);
    s.scheduler.maintickinterval = seconds;
    if (s.PIDform.pidrecording) {
        s.PIDform.textinfilebox = note;
        savetextbutton_Click();
    }
}

void PIDform::Option07sec_Click()
{
    interval(&mainwindow::GraphicsForm2Base::timer07sec, 0.7f, QStringLiteral(" rec=0.7sec"));
}

void PIDform::Option1sec_Click()
{
    interval(&mainwindow::GraphicsForm2Base::timer1sec, 1, QStringLiteral(" rec=1 sec"));
}

void PIDform::Option2sec_Click()
{
    interval(&mainwindow::GraphicsForm2Base::timer2sec, 2, QStringLiteral(" rec=2 sec"));
}

void PIDform::recordbutton_Click()
{
    core::SharedState &s = core::shared();
    s.PIDform.pidrecording = false;
    s.recording.pidfile.reset();   // closes the recording file
}

void PIDform::savetextbutton_Click()
{
    core::SharedState &s = core::shared();
    s.recording.pidrecordnote = s.PIDform.textinfilebox.trimmed().left(20);
}

qint16 PIDform::haallextlenght(QString &testtext1)
{
    return qint16(recording::ChartImage::noteExtent(testtext1));
}

} // namespace pid
