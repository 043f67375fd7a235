// pumpsim: a simulated pump on a pseudo-terminal. Prints the device to open as its first line
// of output and answers there until SIGINT or SIGTERM. A few control lines on standard input
// steer it while it runs (see "help").

#include "pumpmodel.h"
#include "pumpsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

void say(const QString &text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void complain(const QString &text)
{
    std::fputs(qPrintable(QStringLiteral("pumpsim: ") + text + QLatin1Char('\n')), stderr);
}

bool parseFaultOption(const QString &text, sim::Fault *fault, int *count)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2 || !sim::faultFromName(parts.first(), fault))
        return false;
    *count = -1;
    if (parts.size() == 2) {
        bool ok = false;
        *count = parts[1].toInt(&ok);
        if (!ok || *count == 0)
            return false;
    }
    return true;
}

const char *ControlHelp =
    "fault NAME [COUNT]   none, noreply, cutshort, corrupthex, wrongecho, noise, slow\n"
    "lose MS              drop the line, back after MS milliseconds\n"
    "boot on|off|stuck    enter or leave the bootloader; stuck: \"L\" is answered but never leaves\n"
    "bootfault KIND ...   replylost|bytelost|latency MS|erase MS|reset|signature HEX|none\n"
    "                     [at N] [letter X] [count C|all]\n"
    "log                  the command lines received since the last \"log\"\n"
    "help";

// One line of the control channel.
void control(sim::PumpSim &sim, const QString &line)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return;
    const QString cmd = w.first().toLower();
    bool ok = false;
    if (cmd == QLatin1String("fault") && (w.size() == 2 || w.size() == 3)) {
        sim::Fault f;
        int count = w.size() == 3 ? w[2].toInt(&ok) : -1;
        if (sim::faultFromName(w[1], &f) && (w.size() == 2 || (ok && count != 0))) {
            sim.setFault(f, count);
            say(QStringLiteral("fault %1%2").arg(sim::faultName(f),
                count > 0 ? QStringLiteral(" for %1 commands").arg(count) : QString()));
            return;
        }
    } else if (cmd == QLatin1String("lose") && w.size() == 2) {
        const int ms = w[1].toInt(&ok);
        if (ok && ms >= 0) {
            sim.loseDevice(ms);
            say(QStringLiteral("line down for %1 ms").arg(ms));
            return;
        }
    } else if (cmd == QLatin1String("boot") && w.size() == 2
               && (w[1] == QLatin1String("on") || w[1] == QLatin1String("off"))) {
        sim.setBootloaderMode(w[1] == QLatin1String("on"));
        say(sim.bootloaderMode() ? QStringLiteral("bootloader") : QStringLiteral("firmware"));
        return;
    } else if (cmd == QLatin1String("boot") && w.size() == 2 && w[1] == QLatin1String("stuck")) {
        sim.withModel([](sim::PumpModel &m) { m.bootloader().setStuck(true); });
        say(QStringLiteral("bootloader stuck"));
        return;
    } else if (cmd == QLatin1String("bootfault") && w.size() >= 2) {
        if (w[1] == QLatin1String("none")) {
            sim.withModel([](sim::PumpModel &m) { m.bootloader().clearFaults(); });
            say(QStringLiteral("bootloader faults cleared"));
            return;
        }
        sim::BootFault f;
        QString why;
        if (sim::parseBootFault(w.mid(1), &f, &why)) {
            sim.withModel([&f](sim::PumpModel &m) { m.bootloader().addFault(f); });
            say(QStringLiteral("bootloader fault %1").arg(w.mid(1).join(QLatin1Char(' '))));
            return;
        }
        complain(why);
        return;
    } else if (cmd == QLatin1String("log") && w.size() == 1) {
        const QStringList lines = sim.receivedLines();
        sim.clearLog();
        for (const QString &l : lines)
            say(QStringLiteral("> ") + l);
        return;
    } else if (cmd == QLatin1String("help") && w.size() == 1) {
        say(QString::fromLatin1(ControlHelp));
        return;
    }
    complain(QStringLiteral("not understood: %1 (try help)").arg(line.trimmed()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pumpsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated Brevok pump on a pseudo-terminal. The first line of output is the device\n"
        "to open (19200 8N1). Runs until interrupted; control lines on standard input\n"
        "(\"help\" lists them)."));
    parser.addHelpOption();
    const QCommandLineOption profileOpt(QStringLiteral("profile"),
        QStringLiteral("Pump profile (see --list-profiles)."), QStringLiteral("name"), QStringLiteral("R62"));
    const QCommandLineOption comOpt(QStringLiteral("com"),
        QStringLiteral("Register the device as COM<n> in the ports folder."), QStringLiteral("n"));
    const QCommandLineOption deviceOpt(QStringLiteral("device"),
        QStringLiteral("Answer on this serial device instead of a new pseudo-terminal."), QStringLiteral("path"));
    const QCommandLineOption noTimingOpt(QStringLiteral("no-timing"),
        QStringLiteral("Send replies at once instead of at 19200 baud."));
    const QCommandLineOption delayOpt(QStringLiteral("delay"),
        QStringLiteral("Milliseconds between a command's CR and its reply (default 2)."), QStringLiteral("ms"));
    const QCommandLineOption ramOpt(QStringLiteral("ram"),
        QStringLiteral("Load the RAM image from this file (0x900 bytes)."), QStringLiteral("file"));
    const QCommandLineOption eepromOpt(QStringLiteral("eeprom"),
        QStringLiteral("Load the EEPROM image from this file (0x400 bytes)."), QStringLiteral("file"));
    const QCommandLineOption saveOpt(QStringLiteral("save-on-exit"),
        QStringLiteral("Save the images to the --ram and --eeprom files on exit (missing files are created)."));
    const QCommandLineOption faultOpt(QStringLiteral("fault"),
        QStringLiteral("Line fault: none, noreply, cutshort, corrupthex, wrongecho, noise or slow;"
                       " with :count for the next count commands only."), QStringLiteral("name[:count]"));
    const QCommandLineOption listOpt(QStringLiteral("list-profiles"), QStringLiteral("List the profiles and exit."));
    const QCommandLineOption bootEntryOpt(QStringLiteral("boot-entry"),
        QStringLiteral("The byte (two hex digits, not 00) that \"wm 6c\" takes to start the bootloader."),
        QStringLiteral("hex"));
    const QCommandLineOption bootUnlockOpt(QStringLiteral("boot-unlock"),
        QStringLiteral("The bootloader's three-character unlock text."), QStringLiteral("text"));
    const QCommandLineOption avr109Opt(QStringLiteral("avr109"),
        QStringLiteral("Wait in an unlocked AVR109 bootloader, for avrdude -c avr109."));
    const QCommandLineOption pacedInOpt(QStringLiteral("paced-input"),
        QStringLiteral("Received bytes reach the pump at the line rate too."));
    parser.addOptions({profileOpt, comOpt, deviceOpt, noTimingOpt, delayOpt, ramOpt, eepromOpt,
                       saveOpt, faultOpt, listOpt, bootEntryOpt, bootUnlockOpt, avr109Opt, pacedInOpt});
    parser.process(app);

    if (parser.isSet(listOpt)) {
        for (const QString &name : sim::profileNames()) {
            sim::PumpProfile p;
            sim::findProfile(name, &p);
            say(QStringLiteral("%1  model %2  firmware %3  mode %4%5")
                    .arg(p.name, QString(QLatin1Char(p.identity.at(0))), p.firmwareVersion)
                    .arg(p.workingMode)
                    .arg(p.bootloader ? QStringLiteral("  (in its bootloader)") : QString()));
        }
        return 0;
    }

    sim::PumpSim::Options o;
    o.profile = parser.value(profileOpt);
    o.devicePath = parser.value(deviceOpt);
    o.lineTiming = !parser.isSet(noTimingOpt);
    bool ok = true;
    if (parser.isSet(comOpt)) {
        o.comNumber = parser.value(comOpt).toInt(&ok);
        if (!ok || o.comNumber < 1) {
            complain(QStringLiteral("--com needs a port number from 1 on"));
            return 2;
        }
    }
    if (parser.isSet(delayOpt)) {
        o.replyDelayMs = parser.value(delayOpt).toInt(&ok);
        if (!ok || o.replyDelayMs < 0) {
            complain(QStringLiteral("--delay needs milliseconds (0 or more)"));
            return 2;
        }
    }
    if (parser.isSet(bootEntryOpt)) {
        const QString text = parser.value(bootEntryOpt);
        o.bootEntry = text.toInt(&ok, 16);
        if (!ok || text.size() != 2 || o.bootEntry == 0) {
            complain(QStringLiteral("--boot-entry needs two hex digits other than 00"));
            return 2;
        }
    }
    if (parser.isSet(bootUnlockOpt)) {
        o.bootUnlock = parser.value(bootUnlockOpt).toLatin1();
        if (o.bootUnlock.size() != 3) {
            complain(QStringLiteral("--boot-unlock needs three characters"));
            return 2;
        }
    }
    o.avr109 = parser.isSet(avr109Opt);
    o.pacedInbound = parser.isSet(pacedInOpt);
    sim::Fault fault = sim::Fault::None;
    int faultCount = -1;
    if (parser.isSet(faultOpt) && !parseFaultOption(parser.value(faultOpt), &fault, &faultCount)) {
        complain(QStringLiteral("unknown fault %1").arg(parser.value(faultOpt)));
        return 2;
    }
    const bool saveOnExit = parser.isSet(saveOpt);
    const QString ramFile = parser.value(ramOpt);
    const QString eepromFile = parser.value(eepromOpt);
    if (saveOnExit && ramFile.isEmpty() && eepromFile.isEmpty()) {
        complain(QStringLiteral("--save-on-exit needs --ram or --eeprom"));
        return 2;
    }
    // With --save-on-exit a file that is not there yet is made from the profile.
    if (!ramFile.isEmpty() && (!saveOnExit || QFileInfo::exists(ramFile)))
        o.ramFile = ramFile;
    if (!eepromFile.isEmpty() && (!saveOnExit || QFileInfo::exists(eepromFile)))
        o.eepromFile = eepromFile;

    sim::PumpSim pump(o);
    if (!pump.start()) {
        complain(pump.errorString());
        return 1;
    }
    pump.setFault(fault, faultCount);
    say(pump.devicePath());

    if (::pipe2(signalPipe, O_CLOEXEC) != 0) {
        complain(QStringLiteral("cannot watch for signals"));
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    QSocketNotifier signalWatch(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalWatch, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    QObject::connect(&pump, &sim::PumpSim::deviceBack, &app,
                     [](const QString &path) { say(QStringLiteral("back on %1").arg(path)); });

    QByteArray pendingInput;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);   // no control channel (closed or not readable)
            return;
        }
        pendingInput.append(buf, int(n));
        int nl;
        while ((nl = int(pendingInput.indexOf('\n'))) >= 0) {
            control(pump, QString::fromLocal8Bit(pendingInput.left(nl)));
            pendingInput.remove(0, nl + 1);
        }
        if (pendingInput.size() > 1024)
            pendingInput.clear();
    });

    const int rc = app.exec();
    int exitCode = rc;
    if (saveOnExit) {
        if (pump.saveImages(ramFile, eepromFile)) {
            complain(QStringLiteral("images saved"));
        } else {
            complain(pump.errorString());
            exitCode = 1;
        }
    }
    pump.stop();
    return exitCode;
}
