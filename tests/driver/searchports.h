#pragma once
// The driver's port search runs on from the event loop, one port test after another: a test
// that starts it waits for its end.

#include "drivercore.h"

#include <QTest>

// Every port tested without an answer takes up to 2 s (6 s while earlier replies come).
inline bool searchports(DriverCore &core, int defaultport = 1, int ms = 90000)
{
    core.openstartpoort(defaultport);
    return QTest::qWaitFor([&core] { return !core.searching(); }, ms);
}
