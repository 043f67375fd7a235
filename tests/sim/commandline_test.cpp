// pumpsim's options and control lines, and what they make the pump answer.
#include "commandline.h"
#include "memorymap.h"
#include "pumpmodel.h"
#include "pumpsim.h"
#include "simtest.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using sim::PumpSim;
using simtest::dataOf;
namespace mem = sim::mem;

QStringList argsOf(std::initializer_list<const char *> words)
{
    // The program name comes first; the parser skips it, so "extra" further on is refused as a
    // stray argument.
    QStringList args{QStringLiteral("pumpsim")};
    for (const char *w : words)
        args << QString::fromLatin1(w);
    return args;
}

std::unique_ptr<PumpSim> started(const PumpSim::Options &options)
{
    PumpSim::Options o = options;
    // Replies come without line timing, so answer() returns at once.
    o.lineTiming = false;
    auto sim = std::make_unique<PumpSim>(o);
    EXPECT_TRUE(sim->start()) << sim->errorString().toStdString();
    return sim;
}

TEST(CommandLine, OptionsShapeThePump)
{
    struct Case {
        std::initializer_list<const char *> args;
        QByteArray command;
        QByteArray data;
    };
    // Model letter sits at EEPROM 0x80, mode at RAM 0x11a, dewar at EEPROM 0x87, the bulk flag at
    // RAM 0x226; a lower-case "g" is stored as 'G', and the "new" profile leaves the EEPROM at
    // 0xff.
    const Case cases[] = {
        {{}, "re 80 1", "C"},
        {{"--model", "5"}, "re 80 1", "5"},
        {{"--model", "g"}, "re 80 1", "G"},
        {{"--profile", "P42", "--model", "9"}, "re 80 1", "9"},
        {{"--mode", "22"}, "rm 11a 1", "\x16"},
        {{"--dewar", "15"}, "re 87 1", "\x0f"},
        {{"--dewar", "0x0b"}, "re 87 1", "\x0b"},
        {{"--bulk"}, "rm 226 1", "\xc7"},
        {{"--profile", "new"}, "re 80 8", QByteArray(8, char(0xff))},
    };
    for (const Case &c : cases) {
        const QStringList args = argsOf(c.args);
        sim::CommandLine cl;
        QString error;
        ASSERT_TRUE(sim::parseCommandLine(args, &cl, &error)) << args.join(' ').toStdString() << ": " << error.toStdString();
        auto sim = started(cl.options);
        EXPECT_EQ(dataOf(sim->answer(c.command)), c.data) << args.join(' ').toStdString();
    }

    // The firmware version stands in the information line; steady and still are one option.
    sim::CommandLine cl;
    QString error;
    // --steady clears liveValues, and --still does the same further on.
    ASSERT_TRUE(sim::parseCommandLine(argsOf({"--firmware", "8.52", "--steady", "--save-at-reset", "/tmp/x"}), &cl, &error));
    EXPECT_TRUE(started(cl.options)->answer("i").contains("Version: V  8.52 (c)"));
    EXPECT_FALSE(cl.options.liveValues);
    EXPECT_EQ(cl.options.saveAtReset, QStringLiteral("/tmp/x"));
    ASSERT_TRUE(sim::parseCommandLine(argsOf({"--still"}), &cl, &error));
    EXPECT_FALSE(cl.options.liveValues);
    // Parsing into the same object resets it: liveValues is back on after the two runs that
    // cleared it.
    ASSERT_TRUE(sim::parseCommandLine(argsOf({}), &cl, &error));
    EXPECT_TRUE(cl.options.liveValues);
}

TEST(CommandLine, RefusesBadArgumentsWithAReason)
{
    struct Case {
        std::initializer_list<const char *> args;
        const char *reason;
    };
    // Each message must name the offending option or the reason; the rows just past an accepted
    // value (model 10, mode 26, dewar 16) mark the upper bounds.
    const Case cases[] = {
        {{"--model", "Z"}, "--model"},
        {{"--model", "10"}, "--model"},
        {{"--mode", "26"}, "--mode"},
        {{"--mode", "x"}, "--mode"},
        {{"--dewar", "16"}, "--dewar"},
        {{"--dewar", "0x10"}, "--dewar"},
        {{"--firmware", "8.6"}, "X.YY"},
        {{"--firmware", "v8.63"}, "X.YY"},
        {{"--profile", "Z99"}, "unknown profile"},
        {{"--com", "0"}, "--com"},
        {{"--delay", "-1"}, "--delay"},
        {{"--fault", "gremlins"}, "unknown fault"},
        {{"--save-on-exit"}, "--save-on-exit"},
        {{"--boot-entry", "00"}, "--boot-entry"},
        {{"--boot-unlock", "ab"}, "--boot-unlock"},
        {{"--nonsense"}, "nonsense"},
        {{"extra"}, "extra"},
    };
    for (const Case &c : cases) {
        const QStringList args = argsOf(c.args);
        sim::CommandLine cl;
        QString error;
        EXPECT_FALSE(sim::parseCommandLine(args, &cl, &error)) << args.join(' ').toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << args.join(' ').toStdString() << ": " << error.toStdString();
    }
}

TEST(CommandLine, HelpListsEveryOptionAndControlLine)
{
    const QString help = sim::commandLineHelp();
    for (const char *name : {"--profile", "--model", "--mode", "--dewar", "--firmware", "--steady",
                             "--still", "--bulk", "--com", "--device", "--no-timing", "--delay",
                             "--ram", "--eeprom", "--save-on-exit", "--save-at-reset", "--fault",
                             "--list-profiles", "--boot-entry", "--boot-unlock", "--avr109", "--boot-unlocked",
                             "--paced-input", "--in-turn", "fault NAME", "lose MS", "inturn on|off", "boot on|off|stuck",
                             "bootfault", "ram ADDR HEX", "ee ADDR HEX", "pump on|off",
                             "steady on|off", "regulate on|off", "injector RUN IDLE",
                             "injector off", "bulk on|off", "log", "help"})
        EXPECT_TRUE(help.contains(QLatin1String(name))) << name;
    const QStringList profiles = sim::profileLines();
    for (const char *line : {"R62  model C (R62)", "new  model none", "G  M26", "9  P52  (N2 gas pump)"})
        EXPECT_TRUE(profiles.filter(QLatin1String(line)).size() == 1) << line;
}

class Control : public ::testing::Test {
protected:
    void SetUp() override
    {
        PumpSim::Options o;
        // Values stay still, so what a control line writes is still there when the next read
        // comes.
        o.liveValues = false;
        sim = started(o);
    }
    QStringList control(const QString &line)
    {
        const sim::ControlAnswer a = sim::runControlLine(*sim, line);
        EXPECT_TRUE(a.understood) << line.toStdString();
        return a.lines;
    }
    std::unique_ptr<PumpSim> sim;
};

TEST_F(Control, LinesChangeWhatThePumpAnswers)
{
    struct Case {
        const char *line;
        const char *printed;
        QByteArray command;
        QByteArray data;
    };
    // Rows run in order on one pump; startsWith allows reads longer than the bytes written, and
    // "RAM" shows the command word is not case-sensitive.
    const Case cases[] = {
        {"ram a2 0", "ram a2: 00", "rm a2 1", QByteArray(1, '\0')},      // an uncalibrated pump
        {"ram 86 92 00", "ram 86: 92 00", "rm 86 2", QByteArray("\x92\x00", 2)},
        {"RAM 119 20", "ram 119: 20", "rm 115 b", QByteArray("\x01\x12\x00\xf6\x20\x02", 6)},
        {"ram 116 c0", "ram 116: c0", "rm 116 1", "\xc0"},
        {"ee 80 47", "ee 80: 47", "re 80 1", "G"},
        {"ee 3fe 1 2", "ee 3fe: 01 02", "re 3fe 2", "\x01\x02"},
        {"pump off", "pump off", "rm 116 1", "\xe0"},
        {"pump on", "pump on", "rm 116 1", "\xd2"},
        {"ram 32f fd", "ram 32f: fd", "rm 700 b", QByteArray("\x00\x18\x00\x01\x00\x14\x00\xfd", 8)},
        {"bulk on", "bulk block on", "rm 226 1", "\xc7"},
        {"bulk off", "bulk block off", "rm 226 1", QByteArray(1, '\0')},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(control(QString::fromLatin1(c.line)), QStringList(QString::fromLatin1(c.printed))) << c.line;
        EXPECT_TRUE(dataOf(sim->answer(c.command)).startsWith(c.data)) << c.line << ": " << dataOf(sim->answer(c.command)).toHex(' ').constData();
    }
    // The model byte 'G' written by "ee 80 47" shows as M26 in the information line, matching the
    // G profile.
    EXPECT_TRUE(sim->answer("i").contains("model  M26"));
}

TEST_F(Control, LinesSteerTheSimulation)
{
    const auto cycle = [this] {
        sim::InjectorCycle c;
        sim->withModel([&c](sim::PumpModel &m) { c = m.injectorCycle(); });
        return c;
    };
    const auto regulating = [this] {
        bool on = false;
        sim->withModel([&on](sim::PumpModel &m) { on = m.regulating(); });
        return on;
    };
    // A fresh pump is steady and regulating, and its injector runs 130 s and idles 90 s.
    EXPECT_TRUE(sim->steady());
    control(QStringLiteral("steady off"));
    EXPECT_FALSE(sim->steady());
    control(QStringLiteral("steady on"));
    EXPECT_TRUE(sim->steady());
    control(QStringLiteral("regulate off"));
    EXPECT_FALSE(regulating());
    control(QStringLiteral("regulate on"));
    EXPECT_TRUE(regulating());
    EXPECT_EQ(cycle().runSeconds, 130);
    EXPECT_EQ(cycle().idleSeconds, 90);
    EXPECT_EQ(control(QStringLiteral("injector 20 15")), QStringList(QStringLiteral("injector runs 20 s, idles 15 s")));
    EXPECT_EQ(cycle().runSeconds, 20);
    EXPECT_EQ(cycle().idleSeconds, 15);
    EXPECT_TRUE(cycle().on);
    control(QStringLiteral("injector off"));
    EXPECT_FALSE(cycle().on);
    // An idle time of 0 is accepted and switches the injector on again; a run time of 0 is refused
    // in the next test.
    control(QStringLiteral("injector 20 0"));
    EXPECT_TRUE(cycle().on);
    EXPECT_TRUE(control(QStringLiteral("help")).join('\n').contains(QLatin1String("injector RUN IDLE")));
}

TEST_F(Control, RefusesWhatItCannotDoAndChangesNothing)
{
    // Snapshots of RAM and EEPROM show that a refused line changes nothing.
    const QByteArray ram = sim->ram(0, sim::PumpModel::RamSize);
    const QByteArray eeprom = sim->eeprom(0, sim::PumpModel::EepromSize);
    for (const char *line : {"ram", "ram a2", "ram 900 1", "ram 8ff 1 2", "ram a2 100", "ram a2 zz",
                             "ram -1 0", "ram a2 -1", "ee 400 0", "ee 3ff 1 2", "pump", "pump maybe",
                             "steady", "regulate yes", "injector 0 5", "injector 5 -1", "injector x y",
                             "injector", "bulk 1", "inturn", "inturn maybe", "frobnicate"}) {
        const sim::ControlAnswer a = sim::runControlLine(*sim, QString::fromLatin1(line));
        EXPECT_FALSE(a.understood) << line;
        EXPECT_TRUE(a.lines.isEmpty()) << line;
    }
    EXPECT_EQ(sim->ram(0, sim::PumpModel::RamSize), ram);
    EXPECT_EQ(sim->eeprom(0, sim::PumpModel::EepromSize), eeprom);
    EXPECT_TRUE(sim->pumpOn());
    EXPECT_FALSE(sim->inTurn());
    // A bad bootfault line is refused with an error text, unlike the lines above, which come back
    // with none.
    const sim::ControlAnswer fault = sim::runControlLine(*sim, QStringLiteral("bootfault nonsense"));
    EXPECT_FALSE(fault.understood);
    EXPECT_FALSE(fault.error.isEmpty());
}

} // namespace
