#pragma once
// The usual fixture of a main window test: a fresh shared state with the monitor's windows
// registered (stand-ins for those not built), queued dialogs, virtual time running, a root
// folder of its own with the program folder, the recording fake driver behind fake
// connections, the program's end recorded instead of taken.

#include "fakeconnection.h"
#include "fakedriver.h"
#include "fakepump.h"
#include "virtualtime.h"

#include "frmpump.h"
#include "sharedstate.h"

#include "dialogs.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace mwtest {

// A text with CR LF line ends as a text box gives it back (LF).
inline QString lf(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

class MainWindowTest : public ::testing::Test {
public:
    MainWindowTest();
    ~MainWindowTest() override;

    // The program folder (the start folder), with KV_systemspecs.sys and the program file.
    QString programdir() const;
    QString datafile(const QString &name) const;
    // Writes a file of the data folder (folders made).
    void writedata(const QString &name, const QByteArray &bytes);
    // The main window loaded: the whole start-up.
    mainwindow::frmPump *load();
    mainwindow::frmPump *main() const { return mainwindow::frmPump::instance(); }
    // The master timer stopped, so that ticks run only when a test runs them.
    void stopmastertimer();
    // Lets (virtual) time run until condition holds, at most ms of it.
    bool waitfor(const std::function<bool()> &condition, qint64 ms = 20000);
    QString logtext() const;   // the port test window's log (its line ends as in the box: LF)

    QTemporaryDir root;
    QByteArray previousroot;
    core::ScopedSharedState scope;
    platform::QueuedDialogs dialogs;
    coretest::VirtualTime time;
    coretest::FakeDriver driver;
    FakeConnections connections{driver};
    FakePump pump{driver, time};
    QList<int> exits;
};

} // namespace mwtest
