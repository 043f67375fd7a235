// stk500sim: an STK500 programmer (protocol version 2) with an ATmega32 on its cable, on a
// pseudo-terminal, for avrdude -c stk500. Prints the device to open as its first line of output
// and answers there until SIGINT or SIGTERM. Control lines on standard input (see "help").

#include "controlchannel.h"
#include "stk500.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

const QString Program = QStringLiteral("stk500sim");

const char *ControlHelp =
    "save FLASH EEPROM FUSES   the memories as raw images, the fuses and lock bits as text\n"
    "target on|off             the chip on the cable answers, or not\n"
    "silent N                  no answer from the N-th message on (0: answer again)\n"
    "cut ADDRESS               the next EEPROM write stops at this byte address (hex with 0x)\n"
    "cutflash ADDRESS          the next flash write stops at this byte address\n"
    "delay MS                  before every answer\n"
    "help";

void control(sim::Stk500Sim &stk, const QString &line)
{
    // Collapsing runs of blanks and dropping empty parts lets stray spacing through, so a blank
    // line gives an empty list and is ignored without a complaint.
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return;
    // Only the command word is case-insensitive; arguments are compared as typed, so "target ON"
    // falls through to the complaint.
    const QString cmd = w.first().toLower();
    bool ok = false;
    // Exactly three file names are needed. A failed save is reported, but the simulator keeps
    // running.
    if (cmd == QLatin1String("save") && w.size() == 4) {
        QString error;
        if (stk.save(w[1], w[2], w[3], &error))
            sim::say(QStringLiteral("saved"));
        else
            sim::complain(Program, error);
        return;
    }
    if (cmd == QLatin1String("target") && w.size() == 2 && (w[1] == QLatin1String("on") || w[1] == QLatin1String("off"))) {
        stk.setTargetAnswers(w[1] == QLatin1String("on"));
        sim::say(QStringLiteral("target %1").arg(w[1]));
        return;
    }
    // A number that fails to parse, or a negative one, drops through every later test to the final
    // complaint. 0 switches silence off again.
    if (cmd == QLatin1String("silent") && w.size() == 2) {
        const int n = w[1].toInt(&ok);
        if (ok && n >= 0) {
            stk.setSilentFrom(n);
            sim::say(n > 0 ? QStringLiteral("silent from message %1").arg(n) : QStringLiteral("answering"));
            return;
        }
    }
    if (cmd == QLatin1String("cut") && w.size() == 2) {
        // Base 0 takes the C prefixes, so "0x1f" and "31" both give 31. The address must lie
        // inside the chip's EEPROM.
        const int address = w[1].toInt(&ok, 0);
        if (ok && address >= 0 && address < sim::AvrChip::EepromSize) {
            stk.setEepromCutAt(address);
            // The address is echoed in hex without padding, so 31 prints as "0x1f".
            sim::say(QStringLiteral("the next EEPROM write stops at 0x%1").arg(address, 0, 16));
            return;
        }
    }
    if (cmd == QLatin1String("cutflash") && w.size() == 2) {
        const int address = w[1].toInt(&ok, 0);
        if (ok && address >= 0 && address < sim::AvrChip::FlashSize) {
            stk.setFlashCutAt(address);
            sim::say(QStringLiteral("the next flash write stops at 0x%1").arg(address, 0, 16));
            return;
        }
    }
    if (cmd == QLatin1String("delay") && w.size() == 2) {
        const int ms = w[1].toInt(&ok);
        if (ok && ms >= 0) {
            stk.setAnswerDelay(ms);
            sim::say(QStringLiteral("delay %1 ms").arg(ms));
            return;
        }
    }
    if (cmd == QLatin1String("help") && w.size() == 1) {
        sim::say(QString::fromLatin1(ControlHelp));
        return;
    }
    // This is the one fallback for unknown commands, wrong argument counts and rejected values
    // alike.
    sim::complain(Program, QStringLiteral("not understood: %1 (try help)").arg(line));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(Program);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated STK500 programmer (protocol version 2) with an ATmega32 on its cable, for\n"
        "avrdude -c stk500. The first line of output is the device to open. Runs until\n"
        "interrupted; control lines on standard input (\"help\" lists them)."));
    parser.addHelpOption();
    const QCommandLineOption comOpt(QStringLiteral("com"), QStringLiteral("Register the device as COM<n>."), QStringLiteral("n"));
    const QCommandLineOption deviceOpt(QStringLiteral("device"), QStringLiteral("Answer on this serial device."), QStringLiteral("path"));
    const QCommandLineOption delayOpt(QStringLiteral("delay"), QStringLiteral("Milliseconds before every answer."), QStringLiteral("ms"));
    const QCommandLineOption flashOpt(QStringLiteral("flash"), QStringLiteral("Load the flash from this raw image (32768 bytes)."), QStringLiteral("file"));
    const QCommandLineOption eepromOpt(QStringLiteral("eeprom"), QStringLiteral("Load the EEPROM from this raw image (1024 bytes)."), QStringLiteral("file"));
    const QCommandLineOption signatureOpt(QStringLiteral("signature"), QStringLiteral("Another chip signature, three bytes in hex (1e9502)."), QStringLiteral("hex"));
    const QCommandLineOption silentTargetOpt(QStringLiteral("no-target"), QStringLiteral("No chip answers on the cable."));
    const QCommandLineOption stuckOpt(QStringLiteral("stuck-bit"), QStringLiteral("A flash bit that cannot be programmed to 0."), QStringLiteral("address:bit"));
    const QCommandLineOption silentOpt(QStringLiteral("silent-from"), QStringLiteral("No answer from the n-th message on."), QStringLiteral("n"));
    parser.addOptions({comOpt, deviceOpt, delayOpt, flashOpt, eepromOpt, signatureOpt, silentTargetOpt, stuckOpt, silentOpt});
    parser.process(app);

    sim::Stk500Sim::Options o;
    bool ok = true;
    // The lambda shares the outer `ok` flag and parses with base 0, so "--com 0x3" means COM3. A
    // value below `min` or one that is not a number is reported, and the caller exits with code 2.
    auto number = [&](const QCommandLineOption &opt, int min, int *out) {
        *out = parser.value(opt).toInt(&ok, 0);
        if (!ok || *out < min) {
            sim::complain(Program, QStringLiteral("--%1 needs a number from %2 on").arg(opt.names().first()).arg(min));
            return false;
        }
        return true;
    };
    // Option errors exit with 2. A simulator that cannot start exits with 1.
    if (parser.isSet(comOpt) && !number(comOpt, 1, &o.comNumber))
        return 2;
    if (parser.isSet(delayOpt) && !number(delayOpt, 0, &o.answerDelayMs))
        return 2;
    o.devicePath = parser.value(deviceOpt);
    // The device path and COM number go in at construction. The chip and the faults are set
    // afterwards, before `start`, so the first message already sees them.
    sim::Stk500Sim stk(o);

    QString error;
    bool loaded = true;
    // All chip setup runs in one `withChip` call, under whatever lock the simulator holds around
    // its chip. A failed flash load skips the EEPROM load.
    stk.withChip([&](sim::AvrChip &chip) {
        if (parser.isSet(flashOpt) && !chip.loadFlash(parser.value(flashOpt), &error))
            loaded = false;
        if (loaded && parser.isSet(eepromOpt) && !chip.loadEeprom(parser.value(eepromOpt), &error))
            loaded = false;
        if (parser.isSet(signatureOpt)) {
            // The hex text must decode to exactly three bytes. For example, "1e9502" gives three,
            // while "1e95" gives two and is refused.
            const QByteArray sig = QByteArray::fromHex(parser.value(signatureOpt).toLatin1());
            if (sig.size() == 3)
                chip.setSignature(sig);
            else {
                error = QStringLiteral("--signature needs three bytes in hex");
                loaded = false;
            }
        }
        if (parser.isSet(stuckOpt)) {
            // The text is split at the colon. The address part uses base 0, so "0x100:3" means
            // byte 256, bit 3. A missing part is an empty string, which fails to parse, and the
            // whole value is then refused.
            const QStringList p = parser.value(stuckOpt).split(QLatin1Char(':'));
            bool a = false;
            bool b = false;
            const int address = p.value(0).toInt(&a, 0);
            // The bit number is read as decimal and must be 0 to 7.
            const int bit = p.value(1).toInt(&b);
            if (p.size() == 2 && a && b && bit >= 0 && bit < 8)
                chip.setStuckFlashBit(address, bit);
            else {
                error = QStringLiteral("--stuck-bit needs address:bit");
                loaded = false;
            }
        }
    });
    if (!loaded) {
        sim::complain(Program, error);
        return 2;
    }
    if (parser.isSet(silentTargetOpt))
        stk.setTargetAnswers(false);
    if (parser.isSet(silentOpt)) {
        int n = 0;
        // Here the count must be at least 1, while the "silent" control line also accepts 0.
        if (!number(silentOpt, 1, &n))
            return 2;
        stk.setSilentFrom(n);
    }
    if (!stk.start()) {
        sim::complain(Program, stk.errorString());
        return 1;
    }
    // The path is printed only after `start`, because the pseudo-terminal exists only from then
    // on. Callers read this first line of output to find the device.
    sim::say(stk.devicePath());
    sim::quitOnSignals(app);
    // The channel lives until `main` returns and passes each standard-input line to `control`.
    sim::ControlChannel channel([&stk](const QString &line) { control(stk, line); });
    const int rc = app.exec();
    // The simulator is stopped only after the event loop has returned, which happens once SIGINT
    // or SIGTERM has quit it.
    stk.stop();
    return rc;
}
