#include "pidform.h"

#include "sharedstate.h"
#include "standinlog.h"

namespace mainwindow::standin {

PIDform::PIDform(QWidget *parent) : PIDformBase(parent)
{
    setWindowTitle(QStringLiteral("PID view"));
}

void PIDform::Mainloop()
{
    recordstandincall(QStringLiteral("PIDform.Mainloop"));
}

void PIDform::Option07sec_Click()
{
    recordstandincall(QStringLiteral("PIDform.Option07sec_Click"));
    core::shared().scheduler.maintickinterval = 0.7f;
}

void PIDform::Option1sec_Click()
{
    recordstandincall(QStringLiteral("PIDform.Option1sec_Click"));
    core::shared().scheduler.maintickinterval = 1;
}

void PIDform::Option2sec_Click()
{
    recordstandincall(QStringLiteral("PIDform.Option2sec_Click"));
    core::shared().scheduler.maintickinterval = 2;
}

void PIDform::recordbutton_Click()
{
    recordstandincall(QStringLiteral("PIDform.recordbutton_Click"));
    core::shared().PIDform.pidrecording = false;
    core::shared().recording.pidfile.reset();   // closes the recording file
}

void PIDform::savetextbutton_Click()
{
    recordstandincall(QStringLiteral("PIDform.savetextbutton_Click ") + core::shared().PIDform.textinfilebox);
}

} // namespace mainwindow::standin
