/*
 * Reads the pumpsim program's command line into a CommandLine and checks each value; it also
 * interprets the control lines that steer a running simulation. parseCommandLine() and
 * commandLineHelp() each build a fresh Parser, so the accepted options and the help text come from
 * the same option list. Option values are checked here, and through makeProfile() against the
 * chosen profile, before any pump exists. runControlLine() splits a line into words, acts on the
 * PumpSim and returns the lines to print; for anything it could not use, understood stays false.
 */
#include "commandline.h"

#include "pumpmodel.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace sim {

namespace {

const char *Description =
    "A simulated Brevok pump on a pseudo-terminal. The first line of output is the device\n"
    "to open (19200 8N1). Runs until interrupted; control lines on standard input steer it\n"
    "(see below).";

// This text is shown both under --help and for the "help" control line, so it has to be kept in
// step with the commands that runControlLine() accepts.
const char *ControlHelp =
    "fault NAME [COUNT]    line fault: none, noreply, cutshort, corrupthex, wrongecho, noise, slow\n"
    "lose MS               drop the line, back after MS milliseconds\n"
    "inturn on|off         answer one request at a time: each reply the delay after the one before\n"
    "boot on|off|stuck     enter or leave the bootloader; stuck: \"L\" is answered but never leaves\n"
    "bootfault KIND ...    replylost|bytelost|latency MS|erase MS|reset|signature HEX|none\n"
    "                      [at N] [letter X] [count C|all]\n"
    "ram ADDR HEX...       write bytes into RAM from ADDR (hex), e.g. \"ram a2 0\"\n"
    "ee ADDR HEX...        write bytes into EEPROM from ADDR (hex)\n"
    "pump on|off           switch the pump, as \"pon\" and \"pof\" do\n"
    "steady on|off         memory stands still: no drift, no running counters\n"
    "regulate on|off       working mode 22's own regulation and injector cycle\n"
    "injector RUN IDLE     injector cycle of mode 22: RUN s dosing, IDLE s idle (130 90)\n"
    "injector off          no injector runs\n"
    "bulk on|off           offer the bulk block (RAM 226 reads 199)\n"
    "log                   the command lines received since the last \"log\"\n"
    "help                  this list";

// Keeps the parser and its options together, so that isSet() and value() are asked with the same
// option objects that were added.
struct Parser {
    QCommandLineParser p;
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    // Without --profile, the default value R62 applies.
    QCommandLineOption profile{QStringLiteral("profile"),
        QStringLiteral("Pump profile: R62, P42, R60, boot or new (see --list-profiles)."),
        QStringLiteral("name"), QStringLiteral("R62")};
    QCommandLineOption model{QStringLiteral("model"),
        QStringLiteral("Model code of the identity: 1-9 (M20-M25, P50-P52), A-J (R60-R62, "
                       "P40-P42, M26, L30, M27, L31)."),
        QStringLiteral("letter")};
    QCommandLineOption mode{QStringLiteral("mode"),
        QStringLiteral("Working mode 0-25 of the pump's mode switch."), QStringLiteral("n")};
    QCommandLineOption dewar{QStringLiteral("dewar"),
        QStringLiteral("Dewar code 0-15 of the identity (decimal, or hex as 0xN; 15 is the "
                       "special dewar)."),
        QStringLiteral("code")};
    QCommandLineOption firmware{QStringLiteral("firmware"),
        QStringLiteral("Firmware version of the information line, such as 8.52 or 8.63."),
        QStringLiteral("X.YY")};
    QCommandLineOption steady{{QStringLiteral("steady"), QStringLiteral("still")},
        QStringLiteral("Memory stands still: no drift, counters stand, no regulation.")};
    QCommandLineOption bulk{QStringLiteral("bulk"),
        QStringLiteral("Offer the bulk block at RAM 700 (RAM 226 reads 199).")};
    QCommandLineOption com{QStringLiteral("com"),
        QStringLiteral("Register the device as COM<n> in the ports folder (never over an entry of a real "
                       "port, nor of a simulated pump that runs; the entry goes at the end)."),
        QStringLiteral("n")};
    QCommandLineOption device{QStringLiteral("device"),
        QStringLiteral("Answer on this serial device instead of a new pseudo-terminal."),
        QStringLiteral("path")};
    QCommandLineOption noTiming{QStringLiteral("no-timing"),
        QStringLiteral("Send replies at once instead of at 19200 baud.")};
    QCommandLineOption delay{QStringLiteral("delay"),
        QStringLiteral("Milliseconds between a command's CR and its reply (default 2)."),
        QStringLiteral("ms")};
    QCommandLineOption inTurn{QStringLiteral("in-turn"),
        QStringLiteral("Answer one request at a time, as a firmware that handles one request before "
                       "the next: each reply begins the delay after the reply before it ended, instead "
                       "of the delay after its own request.")};
    QCommandLineOption ram{QStringLiteral("ram"),
        QStringLiteral("Load the RAM image from this file (0x900 bytes)."), QStringLiteral("file")};
    QCommandLineOption eeprom{QStringLiteral("eeprom"),
        QStringLiteral("Load the EEPROM image from this file (0x400 bytes)."),
        QStringLiteral("file")};
    QCommandLineOption saveOnExit{QStringLiteral("save-on-exit"),
        QStringLiteral("Save the images to the --ram and --eeprom files on exit (missing files "
                       "are created).")};
    QCommandLineOption saveAtReset{QStringLiteral("save-at-reset"),
        QStringLiteral("At each reset command (wm 6c 0) write PREFIX.ram and PREFIX.eeprom with "
                       "the memory as it stood when the command arrived."),
        QStringLiteral("PREFIX")};
    QCommandLineOption fault{QStringLiteral("fault"),
        QStringLiteral("Line fault: none, noreply, cutshort, corrupthex, wrongecho, noise or slow;"
                       " with :count for the next count commands only."),
        QStringLiteral("name[:count]")};
    QCommandLineOption list{QStringLiteral("list-profiles"),
                            QStringLiteral("List the profiles and models and exit.")};
    QCommandLineOption bootEntry{QStringLiteral("boot-entry"),
        QStringLiteral("The byte (two hex digits, not 00) that \"wm 6c\" takes to start the "
                       "bootloader."),
        QStringLiteral("hex")};
    QCommandLineOption bootUnlock{QStringLiteral("boot-unlock"),
        QStringLiteral("The bootloader's three-character unlock text."), QStringLiteral("text")};
    QCommandLineOption avr109{QStringLiteral("avr109"),
        QStringLiteral("Wait in an unlocked AVR109 bootloader, for avrdude -c avr109.")};
    QCommandLineOption bootUnlocked{QStringLiteral("boot-unlocked"),
        QStringLiteral("Wait in the pump's bootloader, already unlocked, over whole firmware (as a "
                       "monitor that died after the unlock leaves it).")};
    QCommandLineOption pacedInput{QStringLiteral("paced-input"),
        QStringLiteral("Received bytes reach the pump at the line rate too.")};

    Parser()
    {
        p.setApplicationDescription(QString::fromLatin1(Description));
        p.addOptions({help, profile, model, mode, dewar, firmware, steady, bulk, com, device,
                      noTiming, delay, inTurn, ram, eeprom, saveOnExit, saveAtReset, fault, list,
                      bootEntry, bootUnlock, avr109, bootUnlocked, pacedInput});
    }
};

bool parseFault(const QString &text, Fault *fault, int *count)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // The text is NAME or NAME:COUNT; more than one colon, or an unknown name, is refused.
    if (parts.size() > 2 || !faultFromName(parts.first(), fault))
        return false;
    *count = -1;
    // Without a count, *count stays -1, meaning no limit; a count of 0 or a non-number is refused.
    if (parts.size() == 2) {
        bool ok = false;
        *count = parts[1].toInt(&ok);
        if (!ok || *count == 0)
            return false;
    }
    return true;
}

bool parseDewar(const QString &text, int *code)
{
    bool ok = false;
    const QString t = text.trimmed();
    // A "0x" prefix selects hex, e.g. "0xF" gives 15; anything else is read as decimal, so "F" is
    // refused.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        *code = t.mid(2).toInt(&ok, 16);
    else
        *code = t.toInt(&ok, 10);
    return ok && *code >= 0 && *code <= 15;
}

bool parseHexValue(const QString &text, int max, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 16);
    // Signs are refused explicitly, because the conversion itself accepts a leading '+' or '-'.
    return ok && !text.startsWith(QLatin1Char('-')) && !text.startsWith(QLatin1Char('+'))
        && *value >= 0 && *value <= max;
}

bool isOnOff(const QStringList &w)
{
    // Requires exactly one word after the command, either "on" or "off"; anything else falls
    // through to not understood.
    return w.size() == 2 && (w[1] == QLatin1String("on") || w[1] == QLatin1String("off"));
}

// "ram ADDR HEX..." and "ee ADDR HEX...".
ControlAnswer writeMemory(PumpSim &sim, const QStringList &w, bool eeprom)
{
    ControlAnswer a;
    const int size = eeprom ? PumpModel::EepromSize : PumpModel::RamSize;
    int address = 0;
    // The address must lie within the memory and every byte must fit after it; e.g. "ram a2 0 1"
    // writes two bytes, so 0xa2 + 2 must not exceed the RAM size.
    if (w.size() < 3 || !parseHexValue(w[1], size - 1, &address) || address + w.size() - 2 > size)
        return a;
    QByteArray bytes;
    for (int i = 2; i < w.size(); ++i) {
        int v = 0;
        // Each byte is at most two hex digits, so "100" or "0ff" is refused; since every byte is
        // parsed before anything is written, a bad word leaves memory untouched.
        if (w[i].size() > 2 || !parseHexValue(w[i], 0xff, &v))
            return a;
        bytes += char(v);
    }
    if (eeprom)
        sim.setEeprom(address, bytes);
    else
        sim.setRam(address, bytes);
    // The reply shows the memory as read back after the write, not the words as typed.
    const QByteArray now = eeprom ? sim.eeprom(address, int(bytes.size()))
                                  : sim.ram(address, int(bytes.size()));
    a.understood = true;
    // E.g. "ram a2 0" is answered with "ram a2: 00".
    a.lines << QStringLiteral("%1 %2: %3").arg(eeprom ? QLatin1String("ee") : QLatin1String("ram"))
                   .arg(address, 0, 16)
                   .arg(QString::fromLatin1(now.toHex(' ')));
    return a;
}

} // namespace

bool parseCommandLine(const QStringList &args, CommandLine *out, QString *error)
{
    Parser parser;
    // error is set on every failure path, and *out is written only at the very end, on success.
    if (!parser.p.parse(args)) {
        *error = parser.p.errorText();
        return false;
    }
    // The program takes no positional arguments.
    if (!parser.p.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument %1").arg(parser.p.positionalArguments().first());
        return false;
    }
    CommandLine c;
    c.help = parser.p.isSet(parser.help);
    c.listProfiles = parser.p.isSet(parser.list);
    PumpSim::Options &o = c.options;
    o.profile = parser.p.value(parser.profile);
    o.devicePath = parser.p.value(parser.device);
    // These two flags are negative options, so their absence turns timing and live values on.
    o.lineTiming = !parser.p.isSet(parser.noTiming);
    o.liveValues = !parser.p.isSet(parser.steady);
    o.saveAtReset = parser.p.value(parser.saveAtReset);
    bool ok = true;
    if (parser.p.isSet(parser.com)) {
        o.comNumber = parser.p.value(parser.com).toInt(&ok);
        if (!ok || o.comNumber < 1) {
            *error = QStringLiteral("--com needs a port number from 1 on");
            return false;
        }
    }
    if (parser.p.isSet(parser.delay)) {
        o.replyDelayMs = parser.p.value(parser.delay).toInt(&ok);
        if (!ok || o.replyDelayMs < 0) {
            *error = QStringLiteral("--delay needs milliseconds (0 or more)");
            return false;
        }
    }
    if (parser.p.isSet(parser.bootEntry)) {
        const QString text = parser.p.value(parser.bootEntry);
        // Needs exactly two hex digits other than 00; e.g. "a5" passes, while "5" and "00" fail.
        o.bootEntry = text.toInt(&ok, 16);
        if (!ok || text.size() != 2 || o.bootEntry == 0) {
            *error = QStringLiteral("--boot-entry needs two hex digits other than 00");
            return false;
        }
    }
    if (parser.p.isSet(parser.bootUnlock)) {
        // The unlock text is taken as Latin-1 and must come to exactly three bytes.
        o.bootUnlock = parser.p.value(parser.bootUnlock).toLatin1();
        if (o.bootUnlock.size() != 3) {
            *error = QStringLiteral("--boot-unlock needs three characters");
            return false;
        }
    }
    o.avr109 = parser.p.isSet(parser.avr109);
    o.bootUnlocked = parser.p.isSet(parser.bootUnlocked);
    o.pacedInbound = parser.p.isSet(parser.pacedInput);
    o.inTurn = parser.p.isSet(parser.inTurn);
    if (parser.p.isSet(parser.model)) {
        // The model code is trimmed and uppercased, so "c" is treated as "C".
        const QString m = parser.p.value(parser.model).trimmed().toUpper();
        if (m.size() != 1 || !findPumpModel(m.at(0).toLatin1())) {
            *error = QStringLiteral("--model needs a model code: 1 to 9 or A to J");
            return false;
        }
        o.changes.model = m.at(0).toLatin1();
    }
    if (parser.p.isSet(parser.mode)) {
        o.changes.mode = parser.p.value(parser.mode).toInt(&ok);
        if (!ok || o.changes.mode < 0 || o.changes.mode > 25) {
            *error = QStringLiteral("--mode needs a working mode from 0 to 25");
            return false;
        }
    }
    if (parser.p.isSet(parser.dewar) && !parseDewar(parser.p.value(parser.dewar), &o.changes.dewar)) {
        *error = QStringLiteral("--dewar needs a dewar code from 0 to 15");
        return false;
    }
    // The firmware version is passed on as given, empty when the option is not set.
    o.changes.firmware = parser.p.value(parser.firmware);
    o.changes.bulkRead = parser.p.isSet(parser.bulk);
    // makeProfile checks the profile name and the changes together; the profile it builds is
    // thrown away, and only its error is used here.
    PumpProfile checked;
    if (!makeProfile(o.profile, o.changes, &checked, error))
        return false;
    if (parser.p.isSet(parser.fault)
        && !parseFault(parser.p.value(parser.fault), &c.fault, &c.faultCount)) {
        *error = QStringLiteral("unknown fault %1").arg(parser.p.value(parser.fault));
        return false;
    }
    c.saveOnExit = parser.p.isSet(parser.saveOnExit);
    c.ramFile = parser.p.value(parser.ram);
    c.eepromFile = parser.p.value(parser.eeprom);
    // Saving needs at least one file to save to.
    if (c.saveOnExit && c.ramFile.isEmpty() && c.eepromFile.isEmpty()) {
        *error = QStringLiteral("--save-on-exit needs --ram or --eeprom");
        return false;
    }
    // With --save-on-exit a file that is not there yet is made from the profile.
    if (!c.ramFile.isEmpty() && (!c.saveOnExit || QFileInfo::exists(c.ramFile)))
        o.ramFile = c.ramFile;
    // With --save-on-exit, a named file that does not exist yet is kept in c for saving but not
    // loaded into the options, so the memory starts from the profile.
    if (!c.eepromFile.isEmpty() && (!c.saveOnExit || QFileInfo::exists(c.eepromFile)))
        o.eepromFile = c.eepromFile;
    *out = c;
    return true;
}

QString commandLineHelp()
{
    Parser parser;
    // The help is the parser's generated option help, followed by the control-line list.
    return parser.p.helpText() + QStringLiteral("\nControl lines (standard input):\n")
         + QString::fromLatin1(ControlHelp) + QLatin1Char('\n');
}

QStringList profileLines()
{
    QStringList lines;
    for (const QString &name : profileNames()) {
        PumpProfile p;
        findProfile(name, &p);
        // The model is looked up from the first character of the profile's identity and shows as
        // "none" when no model matches; profiles that start in their bootloader are marked.
        const PumpModelInfo *m = findPumpModel(p.identity.at(0));
        lines << QStringLiteral("%1  model %2  firmware %3  mode %4%5")
                     .arg(p.name, m ? QStringLiteral("%1 (%2)").arg(QLatin1Char(m->code))
                                           .arg(QLatin1String(m->designation))
                                    : QStringLiteral("none"),
                          p.firmwareVersion)
                     .arg(p.workingMode)
                     .arg(p.bootloader ? QStringLiteral("  (in its bootloader)") : QString());
    }
    lines << QStringLiteral("models:");
    // After the profiles comes one line for each known model, with gas pumps marked.
    for (const PumpModelInfo &m : pumpModels())
        lines << QStringLiteral("  %1  %2%3").arg(QLatin1Char(m.code)).arg(QLatin1String(m.designation))
                     .arg(m.gas ? QStringLiteral("  (N2 gas pump)") : QString());
    return lines;
}

QString controlLineHelp()
{
    return QString::fromLatin1(ControlHelp);
}

ControlAnswer runControlLine(PumpSim &sim, const QString &line)
{
    ControlAnswer a;
    // simplified() collapses whitespace, so the words split on single spaces; only the command
    // word is lowercased, and arguments such as "on" must be given in lowercase.
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A blank line is understood and answers nothing.
    if (w.isEmpty()) {
        a.understood = true;
        return a;
    }
    const QString cmd = w.first().toLower();
    // Marks the answer understood, adds its one line and returns a copy of a.
    const auto done = [&a](const QString &text) {
        a.understood = true;
        a.lines << text;
        return a;
    };
    bool ok = false;
    if (cmd == QLatin1String("fault") && (w.size() == 2 || w.size() == 3)) {
        Fault f;
        // Without a count, the fault lasts with no limit (-1); a count of 0 or a non-number is
        // refused.
        const int count = w.size() == 3 ? w[2].toInt(&ok) : -1;
        if (faultFromName(w[1], &f) && (w.size() == 2 || (ok && count != 0))) {
            sim.setFault(f, count);
            return done(QStringLiteral("fault %1%2").arg(faultName(f),
                count > 0 ? QStringLiteral(" for %1 commands").arg(count) : QString()));
        }
    } else if (cmd == QLatin1String("lose") && w.size() == 2) {
        const int ms = w[1].toInt(&ok);
        if (ok && ms >= 0) {
            sim.loseDevice(ms);
            return done(QStringLiteral("line down for %1 ms").arg(ms));
        }
    } else if (cmd == QLatin1String("inturn") && isOnOff(w)) {
        sim.setInTurn(w[1] == QLatin1String("on"));
        return done(sim.inTurn() ? QStringLiteral("replies in turn") : QStringLiteral("replies as requests come"));
    } else if (cmd == QLatin1String("boot") && isOnOff(w)) {
        sim.setBootloaderMode(w[1] == QLatin1String("on"));
        return done(sim.bootloaderMode() ? QStringLiteral("bootloader") : QStringLiteral("firmware"));
    } else if (cmd == QLatin1String("boot") && w.size() == 2 && w[1] == QLatin1String("stuck")) {
        sim.withModel([](PumpModel &m) { m.bootloader().setStuck(true); });
        return done(QStringLiteral("bootloader stuck"));
    } else if (cmd == QLatin1String("bootfault") && w.size() >= 2) {
        // "none" removes every bootloader fault; any other words are parsed as one fault and added
        // to those already set.
        if (w[1] == QLatin1String("none")) {
            sim.withModel([](PumpModel &m) { m.bootloader().clearFaults(); });
            return done(QStringLiteral("bootloader faults cleared"));
        }
        BootFault f;
        // If parsing fails, the reason lands in a.error and the answer stays not understood.
        if (parseBootFault(w.mid(1), &f, &a.error)) {
            sim.withModel([&f](PumpModel &m) { m.bootloader().addFault(f); });
            return done(QStringLiteral("bootloader fault %1").arg(w.mid(1).join(QLatin1Char(' '))));
        }
    } else if (cmd == QLatin1String("ram") || cmd == QLatin1String("ee")) {
        // writeMemory builds its own answer, which is not understood when any word is bad.
        return writeMemory(sim, w, cmd == QLatin1String("ee"));
    } else if (cmd == QLatin1String("pump") && isOnOff(w)) {
        sim.setPumpOn(w[1] == QLatin1String("on"));
        return done(sim.pumpOn() ? QStringLiteral("pump on") : QStringLiteral("pump off"));
    } else if (cmd == QLatin1String("steady") && isOnOff(w)) {
        sim.setSteady(w[1] == QLatin1String("on"));
        return done(sim.steady() ? QStringLiteral("memory stands still") : QStringLiteral("live values"));
    } else if (cmd == QLatin1String("regulate") && isOnOff(w)) {
        sim.setRegulating(w[1] == QLatin1String("on"));
        return done(QStringLiteral("regulation %1").arg(w[1]));
    } else if (cmd == QLatin1String("injector") && w.size() == 2 && w[1] == QLatin1String("off")) {
        sim.setInjectorOff();
        return done(QStringLiteral("injector off"));
    } else if (cmd == QLatin1String("injector") && w.size() == 3) {
        bool okIdle = false;
        const int run = w[1].toInt(&ok);
        const int idle = w[2].toInt(&okIdle);
        // The run time must be at least 1 s and the idle time 0 or more.
        if (ok && okIdle && run >= 1 && idle >= 0) {
            sim.setInjectorCycle(run, idle);
            return done(QStringLiteral("injector runs %1 s, idles %2 s").arg(run).arg(idle));
        }
    } else if (cmd == QLatin1String("bulk") && isOnOff(w)) {
        sim.setBulkRead(w[1] == QLatin1String("on"));
        return done(QStringLiteral("bulk block %1").arg(w[1]));
    } else if (cmd == QLatin1String("log") && w.size() == 1) {
        // The received lines are returned and then cleared, so each "log" shows only the lines
        // since the previous one, each prefixed with "> ".
        const QStringList lines = sim.receivedLines();
        sim.clearLog();
        a.understood = true;
        for (const QString &l : lines)
            a.lines << QStringLiteral("> ") + l;
        return a;
    } else if (cmd == QLatin1String("help") && w.size() == 1) {
        return done(controlLineHelp());
    }
    // Any command that did not match, or whose words were bad, ends here with understood false.
    return a;
}

} // namespace sim
