// The COM port the user chose in the list holds through a driver started anew: the new driver
// searches from its port file and may link another pump first; the monitor hands it the chosen
// port before the pump's parameters are read, and the windows show that pump.
#include "faultrig.h"

#include "frmpump.h"
#include "panelmodel.h"
#include "sharedstate.h"

#include "paths.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <csignal>

namespace faulttest {
namespace {

// The driver's port file naming a port, as a driver that last linked it leaves it.
bool portfilenames(int port)
{
    const QString path = platform::fromWindowsPath(QStringLiteral("c:\\BrevokLN2pump\\Breport.sys"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray record(12, '\0');
    qToLittleEndian<qint16>(qint16(port - 1), record.data());
    return f.write(record) == record.size();
}

TEST_F(FaultRig, ADriverStartedAnewLinksThePortTheUserChose)
{
    startmonitor();
    ASSERT_FALSE(HasFatalFailure());
    closeboxes();
    // The injector pump on COM2, the R62 on COM1.
    sim::PumpSim::Options o = defaults();
    o.changes.model = 'G';
    o.changes.mode = 22;
    o.comNumber = 2;
    sim::PumpSim injector(o);
    ASSERT_TRUE(injector.start());
    const auto linked = [&](int port, const char *letter) {
        const core::SharedState &s = state();
        return s.frmPump.comportbox == port && s.pump.serialletter == QLatin1String(letter) && s.link.deferredaction == 0
               && s.link.startupdone && !s.link.nopump && s.pump.firmwareversion != 0;
    };
    // The user goes to the injector pump and back.
    main()->comportbox->setCurrentIndex(1);
    ASSERT_TRUE(waitfor([&] { return linked(2, "G"); }, 20000));
    main()->comportbox->setCurrentIndex(0);
    ASSERT_TRUE(waitfor([&] { return linked(1, "C"); }, 20000));

    // The driver killed (it writes nothing more); the one the bus starts next begins its search
    // at COM2.
    const quint32 link = state().driverlink.generation;
    ASSERT_TRUE(signaldriver(SIGKILL));
    ASSERT_TRUE(portfilenames(2));
    ASSERT_TRUE(waitfor([&] { return state().driverlink.generation != link && linked(1, "C") && state().link.pumpinitialised; },
                        40000))
        << "list on COM" << state().frmPump.comportbox << ", model " << state().pump.serialletter.toStdString();
    // The R62 is the pump polled, and the windows show it: its working mode's row, no "datalog".
    pump().clearLog();
    EXPECT_TRUE(waitfor([&] { return pump().receivedLines().filter(QRegularExpression(QStringLiteral("^rm 115"))).size() >= 3; },
                        20000));
    EXPECT_EQ(state().frmPump.PUMPINGMOODE, 2);
    EXPECT_TRUE(main()->panelmodel().visible(QStringLiteral("setlongpumpbutton")));
    EXPECT_EQ(main()->panelmodel().value(QStringLiteral("autorecordcheck")), 0);
    EXPECT_EQ(dialogs().shownTexts(), QStringList());
}

} // namespace
} // namespace faulttest
