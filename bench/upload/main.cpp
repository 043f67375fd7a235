// Upload benchmark: a 32 KiB flash image (seeded bytes, 16-byte records) programmed and
// verified through the pump's bootloader, the simulated pump in its own process at 19200 baud
// with both directions paced. The bound is the line time of every request and reply (10 bits a
// character), less the 'c' reply that crosses while 'C' is sent: 330 characters a page to
// program, 192 to verify, plus the verification's first 'A' and the 'A' of the first page
// beyond the limit. Times run from the first request to the last reply. Then the same pages by
// avrdude -c avr109 against the simulated pump's AVR109 bootloader, with avrdude's own times.
//
// Usage: bench_upload [--pumpsim PATH] [--avrdude PATH]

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

    // The pump waits in its locked bootloader.
    QProcess pump;
    QString device;
    if (!startPump(pump, pumpsim, {QStringLiteral("--profile"), QStringLiteral("boot"), QStringLiteral("--paced-input")},
                   &device)) {
        out(QStringLiteral("cannot start the simulated pump: ") + pump.errorString());
        return 1;
    }
    platform::SerialPort port;
    port.setDevicePath(device);
    firmware::SerialBootLine serial(port);
    TimedLine line(serial);
    if (!line.open()) {
        out(QStringLiteral("cannot open %1: %2").arg(device, port.errorString()));
        return 1;
    }
    firmware::TextLog log;
    firmware::BootloaderCommands commands(line, log);
    QByteArray reply;
    commands.exchange({QByteArray(bootloaderdefaults::Unlock)}, 1, 4000, &reply);
    commands.setEadres(0x1f0);
    const QByteArray low = commands.haalEEpromdata();
    const QByteArray high = commands.haalEEpromdata();
    const int pages = low.size() == 1 && high.size() == 1 ? (quint8(low[0]) | (quint8(high[0]) << 8)) / 128 : 0;
    int failed = 0;
    commands.erasechip(failed);

    firmware::BootloaderProgrammer programmer(commands);
    programmer.setWritablePages(pages);
    line.restart();
    programmer.putinflash(image, failed);
    const double flash = line.seconds();
    line.restart();
    const bool verified = programmer.verifyflash(image);
    const double verify = line.seconds();
    port.close();
    pump.terminate();
    pump.waitForFinished(5000);
    if (failed != 0 || !verified) {
        out(QStringLiteral("programming failed:\n") + log.text());
        return 1;
    }
    const double boundChars = double(pages) * (ProgramCharsPerPage + VerifyCharsPerPage) + 2 * AddressRequestChars;
    const double bound = boundChars * BitsPerChar / Baud;
    out(QStringLiteral("program %1 pages: %2 s, verify: %3 s, bound %4 s (%5 characters)")
            .arg(pages).arg(flash, 0, 'f', 2).arg(verify, 0, 'f', 2).arg(bound, 0, 'f', 2).arg(qint64(boundChars)));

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

    out(QStringLiteral("pages=%1 bound_s=%2 flash_s=%3 verify_s=%4 ratio=%5 avr109_write_s=%6 avr109_read_s=%7")
            .arg(pages)
            .arg(bound, 0, 'f', 2)
            .arg(flash, 0, 'f', 2)
            .arg(verify, 0, 'f', 2)
            .arg((flash + verify) / bound, 0, 'f', 3)
            .arg(avrWrite, 0, 'f', 2)
            .arg(avrRead, 0, 'f', 2));
    return 0;
}
