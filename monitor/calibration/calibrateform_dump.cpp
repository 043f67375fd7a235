// The status dump RM19.dat: the button writes it into the data folder with the same writer the
// request-file watcher uses for each "RM19.txt".
#include "calibrateform.h"

#include "statusdump.h"

#include "paths.h"

namespace calibration {

void calibrateform::RM19createbutton_Click()
{
    RM19create(platform::dataFolder());
}

} // namespace calibration
