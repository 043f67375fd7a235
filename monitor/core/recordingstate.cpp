// The typed calls on the data viewer's recording options: other windows select them here and
// the viewer, which alone touches its buttons, does what a click on them does.
#include "sharedstate.h"

namespace core {

void RecordingState::select(Option o)
{
    (void)shared().forms.touch(QStringLiteral("GraphicsForm2"));
    if (onselect)
        onselect(o);
    else
        option = o;
}

void RecordingState::selectinterval(int index)
{
    if (onselectinterval)
        onselectinterval(index);
}

} // namespace core
