// The PID window's main loop and recording controls: the loop's work and the recording's
// start, stop, split and notes run on the state (pidloop.h), which the window shows; the
// window adds the per-tick reads.

#include "pidform.h"

#include "pidloop.h"

#include "sharedstate.h"


namespace pid {

void PIDform::Mainloop()
{
    // The loop ends by showing the state on the window (its refresh hook); the reads that
    // follow only queue commands.
    pid::Mainloop();
    zendRScommands();
}

void PIDform::interval(int index, float seconds, const QString &note)
{
    core::SharedState &s = core::shared();
    // The viewer's option (its handler runs unless it is selected already).
    s.recording.selectinterval(index);
    s.scheduler.maintickinterval = seconds;
    if (s.PIDform.pidrecording) {
        s.PIDform.textinfilebox = note;
        savetextbutton_Click();
    }
}

void PIDform::Option07sec_Click()
{
    interval(0, 0.7f, QStringLiteral(" rec=0.7sec"));
}

void PIDform::Option1sec_Click()
{
    interval(1, 1, QStringLiteral(" rec=1 sec"));
}

void PIDform::Option2sec_Click()
{
    interval(2, 2, QStringLiteral(" rec=2 sec"));
}

void PIDform::recordbutton_Click()
{
    pid::recordbutton_Click();
    showstate();
}

void PIDform::savetextbutton_Click()
{
    // Callers set the note box first; it holds at most 20 characters.
    pid::settextinfilebox(core::shared().PIDform.textinfilebox);
    pid::savetextbutton_Click();
    showstate();
}

qint16 PIDform::haallextlenght(QString &testtext1)
{
    return pid::haallextlenght(testtext1);
}

} // namespace pid
