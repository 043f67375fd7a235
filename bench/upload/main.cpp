// Upload benchmark: a 32 KiB flash image (seeded bytes, 16-byte records) programmed and
// verified through the pump's bootloader, the simulated pump in its own process at 19200 baud
// with both directions paced. The bound is the line time of every request and reply (10 bits a
// character), less the 'c' reply that crosses while 'C' is sent: 330 characters a page to
// program, 192 to verify, plus the verification's first 'A' and the 'A' of the first page
// beyond the limit. Times run from the first request to the last reply. Then the same again
// with every reply of the bootloader 1 ms late, as a USB-serial adapter whose latency timer
// stands at 1 ms delivers it (ratio_1ms against the same bound). Then the same pages by avrdude
// -c avr109 against the simulated pump's AVR109 bootloader, with avrdude's own times. The
// machine's load (the 1-minute average) at the start and the end goes beside the figures: the
// times are wall-clock times on a shared machine.
//
// Usage: bench_upload [--pumpsim PATH] [--avrdude PATH]

#include "benchtargets.h"
#include "bootline.h"
#include "bootloadercommands.h"
#include "bootloaderdefaults.h"
#include "bootloaderprogramming.h"
#include "dialogs.h"
#include "intelhex.h"
#include "serialport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

constexpr double BitsPerChar = 10.0;
constexpr double Baud = 19200.0;
constexpr int ProgramCharsPerPage = 330;
constexpr int VerifyCharsPerPage = 192;
constexpr int AddressRequestChars = 4;

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The bootloader line, noting when the first request went out and the last reply came in.
class TimedLine : public firmware::BootLine {
public:
    explicit TimedLine(firmware::BootLine &line) : m_line(line) { m_clock.start(); }
    void restart() { m_first = m_last = -1; }
    double seconds() const { return (m_last - m_first) / 1e9; }

    void setComPort(int n) override { m_line.setComPort(n); }
    int comPort() const override { return m_line.comPort(); }
    bool open() override { return m_line.open(); }
    void close() override { m_line.close(); }
    bool isOpen() const override { return m_line.isOpen(); }
    bool write(const QByteArray &bytes) override
    {
        if (m_first < 0)
            m_first = m_clock.nsecsElapsed();
        return m_line.write(bytes);
    }
    QByteArray readAll() override
    {
        const QByteArray b = m_line.readAll();
        if (!b.isEmpty())
            m_last = m_clock.nsecsElapsed();
        return b;
    }
    bool waitForReadyRead(int ms) override { return m_line.waitForReadyRead(ms); }

private:
    firmware::BootLine &m_line;
    QElapsedTimer m_clock;
    qint64 m_first = -1;
    qint64 m_last = -1;
};

// A simulated pump in its own process; its first line of output is its device.
bool startPump(QProcess &pump, const QString &program, const QStringList &args, QString *device)
{
    pump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pump.start(program, args);
    if (!pump.waitForStarted(5000) || !pump.waitForReadyRead(5000))
        return false;
    *device = QString::fromLocal8Bit(pump.readLine()).trimmed();
    return !device->isEmpty();
}

// The 1-minute load average; -1 when it cannot be read.
double loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double load = f.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? load : -1;
}

struct Upload {
    bool good = false;
    int pages = 0;
    double flash = 0;    // seconds
    double verify = 0;
    QString failure;
};

// The image programmed and verified through the bootloader of a simulated pump waiting in it;
// `control` lines go to the pump's control channel first (its faults).
Upload upload(const QString &pumpsim, const firmware::HexImage &image, const QStringList &control)
{
    Upload u;
    QProcess pump;
    QString device;
    if (!startPump(pump, pumpsim, {QStringLiteral("--profile"), QStringLiteral("boot"), QStringLiteral("--paced-input")},
                   &device)) {
        u.failure = QStringLiteral("cannot start the simulated pump: ") + pump.errorString();
        return u;
    }
    for (const QString &line : control) {
        pump.write(line.toLocal8Bit() + '\n');
        if (!pump.waitForReadyRead(5000)) {
            u.failure = QStringLiteral("the simulated pump did not take: ") + line;
            return u;
        }
        pump.readAll();
    }
    platform::SerialPort port;
    port.setDevicePath(device);
    firmware::SerialBootLine serial(port);
    TimedLine line(serial);
    if (!line.open()) {
        u.failure = QStringLiteral("cannot open %1: %2").arg(device, port.errorString());
        return u;
    }
    firmware::TextLog log;
    firmware::BootloaderCommands commands(line, log);
    QByteArray reply;
    commands.exchange({QByteArray(bootloaderdefaults::Unlock)}, 1, 4000, &reply);
    commands.setEadres(0x1f0);
    const QByteArray low = commands.haalEEpromdata();
    const QByteArray high = commands.haalEEpromdata();
    u.pages = low.size() == 1 && high.size() == 1 ? (quint8(low[0]) | (quint8(high[0]) << 8)) / 128 : 0;
    int failed = 0;
    commands.erasechip(failed);

    firmware::BootloaderProgrammer programmer(commands);
    programmer.setWritablePages(u.pages);
    line.restart();
    programmer.putinflash(image, failed);
    u.flash = line.seconds();
    line.restart();
    const bool verified = programmer.verifyflash(image);
    u.verify = line.seconds();
    port.close();
    pump.terminate();
    pump.waitForFinished(5000);
    u.good = failed == 0 && verified && u.pages > 0;
    if (!u.good)
        u.failure = QStringLiteral("programming failed:\n") + log.text();
    return u;
}

// avrdude's own time of its progress bar "Writing | ... | 100% 16.23s".
double barSeconds(const QString &log, const QString &which)
{
    const QRegularExpression bar(which + QStringLiteral(" \\|[ #]*\\| 100% ([0-9.]+)s"));
    const QRegularExpressionMatch m = bar.match(log);
    return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("pumpsim"), QStringLiteral("The simulated pump program."), QStringLiteral("path"),
                      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("pumpsim"))});
    parser.addOption({QStringLiteral("avrdude"), QStringLiteral("The avrdude program."), QStringLiteral("path"),
                      QStringLiteral("avrdude")});
    parser.process(app);
    platform::QueuedDialogs dialogs;   // a failure shows in the figures, not in a box
    platform::setDialogs(&dialogs);
    const QString pumpsim = parser.value(QStringLiteral("pumpsim"));

    // The image: all 256 pages, seeded bytes.
    std::mt19937 rng(20250101u);
    QByteArray bytes(0x8000, '\0');
    for (char &b : bytes)
        b = char(rng());
    firmware::HexImage image;
    const QByteArray text = firmware::emitIntelHex(bytes);
    if (!firmware::parseIntelHex(text, firmware::HexMemory::Flash, &image, nullptr)) {
        out(QStringLiteral("the image does not read back"));
        return 1;
    }

    const double loadStart = loadAverage();
    // The pump waits in its locked bootloader.
    const Upload direct = upload(pumpsim, image, {});
    if (!direct.good) {
        out(direct.failure);
        return 1;
    }
    const int pages = direct.pages;
    const double boundChars = double(pages) * (ProgramCharsPerPage + VerifyCharsPerPage) + 2 * AddressRequestChars;
    const double bound = boundChars * BitsPerChar / Baud;
    out(QStringLiteral("program %1 pages: %2 s, verify: %3 s, bound %4 s (%5 characters)")
            .arg(pages).arg(direct.flash, 0, 'f', 2).arg(direct.verify, 0, 'f', 2).arg(bound, 0, 'f', 2).arg(qint64(boundChars)));

    // The real adapter's case: every reply 1 ms late.
    const Upload late = upload(pumpsim, image, {QStringLiteral("bootfault latency 1 count all")});
    if (!late.good) {
        out(late.failure);
        return 1;
    }
    out(QStringLiteral("replies 1 ms late: program %1 s, verify %2 s").arg(late.flash, 0, 'f', 2).arg(late.verify, 0, 'f', 2));

    // The peer: avrdude's avr109 programmer on the same pages.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("upload.hex"));
    {
        QFile f(file);
        QByteArray written(0x8000, '\0');
        written.fill(1, pages * 128);
        if (!f.open(QIODevice::WriteOnly) || f.write(firmware::emitIntelHex(bytes, written)) < 0) {
            out(QStringLiteral("cannot write %1").arg(file));
            return 1;
        }
    }
    QProcess peer;
    QString device;
    if (!startPump(peer, pumpsim, {QStringLiteral("--avr109"), QStringLiteral("--paced-input")}, &device)) {
        out(QStringLiteral("cannot start the simulated pump: ") + peer.errorString());
        return 1;
    }
    QProcess avrdude;
    avrdude.start(parser.value(QStringLiteral("avrdude")),
                  {QStringLiteral("-c"), QStringLiteral("avr109"), QStringLiteral("-b"), QStringLiteral("19200"),
                   QStringLiteral("-p"), QStringLiteral("m32"), QStringLiteral("-P"), device, QStringLiteral("-U"),
                   QStringLiteral("flash:w:%1:i").arg(file)});
    avrdude.waitForFinished(300000);
    const QString avrLog = QString::fromLocal8Bit(avrdude.readAllStandardError() + avrdude.readAllStandardOutput());
    peer.terminate();
    peer.waitForFinished(5000);
    const double avrWrite = barSeconds(avrLog, QStringLiteral("Writing"));
    const double avrRead = barSeconds(avrLog, QStringLiteral("Reading"));
    if (avrdude.exitCode() != 0 || avrWrite < 0 || avrRead < 0)
        out(QStringLiteral("avrdude did not finish well:\n") + avrLog);

    const double loadEnd = loadAverage();
    out(QStringLiteral("machine load (1-minute average): %1 at the start, %2 at the end")
            .arg(loadStart, 0, 'f', 2)
            .arg(loadEnd, 0, 'f', 2));
    out(QStringLiteral("pages=%1 bound_s=%2 flash_s=%3 verify_s=%4 ratio=%5 avr109_write_s=%6 avr109_read_s=%7 "
                       "flash_1ms_s=%8 verify_1ms_s=%9 ratio_1ms=%10 load_start=%11 load_end=%12")
            .arg(pages)
            .arg(bound, 0, 'f', 2)
            .arg(direct.flash, 0, 'f', 2)
            .arg(direct.verify, 0, 'f', 2)
            .arg((direct.flash + direct.verify) / bound, 0, 'f', 3)
            .arg(avrWrite, 0, 'f', 2)
            .arg(avrRead, 0, 'f', 2)
            .arg(late.flash, 0, 'f', 2)
            .arg(late.verify, 0, 'f', 2)
            .arg((late.flash + late.verify) / bound, 0, 'f', 3)
            .arg(loadStart, 0, 'f', 2)
            .arg(loadEnd, 0, 'f', 2));
    bench::Targets targets;
    targets.atMost(QStringLiteral("ratio"), (direct.flash + direct.verify) / bound, 1.10, {}, 3);
    targets.print();
    return 0;
}
