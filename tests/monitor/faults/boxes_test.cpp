// Boxes raised on the monitor's timed paths, with nobody there to answer them: each opens after
// the scheduler's pass, and while it is open the main ticks, the watchdog and a running
// recording go on; answered, nothing runs twice.
#include "faultrig.h"
#include "refusingwriter.h"

#include "commands.h"
#include "driverlink.h"
#include "frmpump.h"
#include "sharedstate.h"

#include "paths.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>

namespace faulttest {
namespace {

struct BoxCase {
    const char *name;
    const char *model;          // pumpsim --model, empty for the profile's own
    int mode;                   // working mode, -1 for the profile's own
    bool datalog;
    std::function<void(FaultRig &)> provoke;
    QString text;               // the box's text, or its start
    bool pumpanswers;           // the pump answers meanwhile (the watchdog stays quiet)
    bool recording;             // a main recording runs while the box is open
};

void writerequest(const QString &name, const QByteArray &value)
{
    QFile f(QDir(platform::dataFolder()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(value + "\r\n");
}

const BoxCase Cases[] = {
    {"RefusedSendThatLasts", "", -1, true,
     // The USB-serial line unplugged for 25 s while the timed work writes the pump every
     // second (the value it holds): the driver refuses writes while it waits for the line;
     // after 10 s of that the box says so. (Its reads are only logged: they come again.)
     [](FaultRig &r) {
         const QString write = QStringLiteral("wm 13c ") + QString::number(quint8(r.pump().ram(0x13c, 1).at(0)), 16);
         r.everysecond([write] {
             core::DriverBracket tick;
             core::sendpumpcommand(write);
         });
         r.pump().loseDevice(25000);
     },
     QStringLiteral("error in sending pump command wm 13c "), false, true},
    {"MainRecordingWriteFails", "", -1, true,
     [](FaultRig &) { RefusingWriter::refuseAt = 4; },
     QStringLiteral("no pump?, can not save line, errline= 970"), true, true},
    {"MainRecordingFileCannotBeMade", "", -1, true,
     [](FaultRig &) { RefusingWriter::refuseAt = 1; },
     QStringLiteral("no pump?, can not save line, errline= 960"), true, true},
    {"PidRecordingFileopen", "G", 22, true,
     [](FaultRig &) { RefusingWriter::refuseAt = 1; },
     QStringLiteral("error in fileopen"), true, false},
    {"RemoteRequestRefused", "", -1, true,
     [](FaultRig &) { writerequest(QStringLiteral("RStemp.txt"), "500"); },
     QStringLiteral("wrong value sent for temperature set !!!"), true, true},
};

void PrintTo(const BoxCase &c, std::ostream *os)
{
    *os << c.name;
}

class BoxOnATimedPath : public FaultRig, public ::testing::WithParamInterface<BoxCase> {
protected:
    ~BoxOnATimedPath() override
    {
        RefusingWriter::refuseAt = 0;
        if (run)
            state().recording.makewriter = nullptr;
    }
};

TEST_P(BoxOnATimedPath, OpensAfterThePassAndTheMonitorGoesOnWhileItIsOpen)
{
    const BoxCase &c = GetParam();
    sim::PumpSim::Options o = defaults();
    if (*c.model)
        o.changes.model = c.model[0];
    if (c.mode >= 0)
        o.changes.mode = c.mode;
    startmonitor(o);
    if (HasFatalFailure())
        return;
    state().recording.makewriter = &RefusingWriter::createRefusing;
    c.provoke(*this);
    if (c.datalog && !main()->autorecordcheck->isChecked())
        main()->autorecordcheck->click();

    constexpr int OpenMs = 6000;
    // The fault is over as the box opens: what comes after it runs normally again.
    const auto box = holdnextbox(OpenMs, 40000, [] { RefusingWriter::refuseAt = 0; });
    ASSERT_TRUE(box) << dialogs().shownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(box->text.startsWith(c.text)) << box->text.toStdString();
    EXPECT_EQ(box->depth, 0);   // not inside a pass of the scheduler
    // The main tick went on every second, with the watchdog after it.
    EXPECT_NEAR(box->ticks, OpenMs / 1000, 1);
    EXPECT_LT(box->longestgap, 2000);
    if (c.pumpanswers) {
        EXPECT_LT(box->worstquietcount, 3);
    }
    if (c.recording) {
        EXPECT_GE(box->recordsatclose - box->recordsatopen, OpenMs / 1000 - 2);
    }

    // Answered: no tick runs again to make up for the time it was open (made-up ticks come one
    // a pass, 15 ms apart): the next three take their seconds.
    const qsizetype before = mainticks.size();
    ASSERT_TRUE(waitfor([&] { return mainticks.size() >= before + 3; }, 15000));
    EXPECT_GT(mainticks[before + 2] - mainticks[before], 1200);
    // Each box once: a box of the same kind waits behind it, it does not pile up.
    EXPECT_LE(dialogs().shownTexts().count(box->text), 2);
}

INSTANTIATE_TEST_SUITE_P(Sources, BoxOnATimedPath, ::testing::ValuesIn(Cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace faulttest
