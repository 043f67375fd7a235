// hadrel: the pump driver. Started by the session bus when the first client asks for it
// (or by hand); ends when the last client has gone.
//
//   hadrel               serve the pump
//   hadrel /regserver    install the bus service file, so that clients can start the driver
//   hadrel /unregserver  remove it again

#include "driverprocess.h"

int main(int argc, char **argv)
{
    return runhadrel(argc, argv);
}
