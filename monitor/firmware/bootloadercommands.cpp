/*
 * Speaks the pump bootloader's command protocol of single letters and raw bytes over a BootLine,
 * writing its progress to m_log. exchange() flushes stale input, sends the request parts and
 * gathers the reply until a minimum length or a time-out; request() adds the '?' refusal test and
 * records a fault code. Page write and chip erase have their own wait loops that print a '#' per
 * pass. m_portFault separates an unusable port from a silent bootloader, so readRequest() shows a
 * box only for silence, and repairport() reopens the line after a fault.
 */
#include "bootloadercommands.h"

#include "bootline.h"
#include "clock.h"
#include "dialogs.h"
#include "firmwaretexts.h"

#include <QCoreApplication>
#include <QStringList>

namespace firmware {

namespace {

constexpr int RepairPauseMs = 2000;
constexpr int SettleMs = 1000;
constexpr int ErasePollMs = 100;
constexpr int IdentificationLength = 24;   // "Brevok Bootloader Mode " and CR

QString hex4(int v)
{
    // Masked to 16 bits and zero-padded: 0x1a2 gives "01A2".
    return QString::number(v & 0xffff, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

QString byteHex(int v)
{
    return QString::number(v & 0xff, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}

QByteArray addressBytes(char letter, int waarde)
{
    // Command letter, then high byte, then low byte: ('A', 0x1234) gives 'A', 0x12, 0x34.
    QByteArray r(1, letter);
    r += char((waarde >> 8) & 0xff);
    r += char(waarde & 0xff);
    return r;
}

void serveEvents()
{
    // Events are served only when an application object exists, so the commands also run without
    // one.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

QString bytesAsShortHex(const QByteArray &bytes)
{
    QStringList parts;
    // No zero padding: bytes 0x0a and 0xff give "A FF".
    for (char c : bytes)
        parts << QString::number(quint8(c), 16).toUpper();
    return parts.join(QLatin1Char(' '));
}

bool BootloaderCommands::exchange(const QList<QByteArray> &parts, int minLength, int timeoutMs,
                                  QByteArray *reply)
{
    platform::Clock &clock = platform::clock();
    const qint64 start = clock.monotonicMs();
    m_portFault = false;
    // Input left from an earlier command is dropped, so it cannot count towards this reply.
    m_line.readAll();
    for (const QByteArray &p : parts) {
        if (!m_line.isOpen() || !m_line.write(p)) {
            m_portFault = true;
            return false;
        }
    }
    // A reply cannot be there the moment the request is out: wait before each read. After
    // each read the time is tested before the length.
    QByteArray got;
    for (;;) {
        if (!m_line.isOpen()) {
            m_portFault = true;
            break;
        }
        // Waits out the remaining time plus 1 ms, never less than zero: with a 500 ms time-out and
        // 480 ms gone it waits 21 ms.
        m_line.waitForReadyRead(int(qMax<qint64>(0, timeoutMs - (clock.monotonicMs() - start) + 1)));
        got += m_line.readAll();
        if (clock.monotonicMs() - start > timeoutMs)
            break;
        if (got.size() >= minLength) {
            if (reply)
                *reply = got;
            return true;
        }
    }
    // On failure the caller still gets the partial reply.
    if (reply)
        *reply = got;
    return false;
}

void BootloaderCommands::faultLine(int code)
{
    m_log.textadd(QStringLiteral(" error in bootloader  ") + QString::number(code) + CrLf);
    // The code is kept for repairport(), which puts it in its "PORT error" line.
    bootloaderfault = code;
}

// The acknowledgement of a request that returns no data; '?' is the bootloader's refusal.
bool BootloaderCommands::acknowledged(const QByteArray &reply)
{
    // A '?' anywhere in the reply counts as refusal, also after other bytes.
    if (!reply.contains('?'))
        return true;
    m_refused = true;
    return false;
}

bool BootloaderCommands::request(const QList<QByteArray> &parts, int minLength, int timeoutMs, int code)
{
    QByteArray reply;
    // Silence, a port fault and a refusal all record the same fault code.
    if (exchange(parts, minLength, timeoutMs, &reply) && acknowledged(reply))
        return true;
    faultLine(code);
    return false;
}

bool BootloaderCommands::setFadres(int waarde)
{
    if (fulltext)
        m_log.textadd(QStringLiteral("set address: ") + hex4(waarde) + QStringLiteral("  ") + CrLf);
    return request({addressBytes('A', waarde)}, 1, RequestTimeoutMs, bootfault::FlashAddress);
}

bool BootloaderCommands::putFdata(int byteH, int byteL)
{
    if (fulltext)
        m_log.textadd(byteHex(byteL) + QLatin1Char(' ') + byteHex(byteH) + QLatin1Char(' '));
    // The low byte goes first with 'c', then the high byte with 'C'; one reply byte is awaited for
    // each.
    const QByteArray low = QByteArray(1, 'c') + char(byteL & 0xff);
    const QByteArray high = QByteArray(1, 'C') + char(byteH & 0xff);
    return request({low, high}, 2, RequestTimeoutMs, bootfault::LoadWord);
}

bool BootloaderCommands::writepage(int adres)
{
    // An address failure records FlashAddress in request() and then PageWrite here.
    if (!setFadres(adres)) {
        faultLine(bootfault::PageWrite);
        return false;
    }
    if (fulltext)
        m_log.textadd(QStringLiteral("write page ") + QString::number(adres, 16).toUpper());
    // The wait of the page write, with a mark per pass when the detail is asked for.
    platform::Clock &clock = platform::clock();
    const qint64 start = clock.monotonicMs();
    m_portFault = false;
    m_line.readAll();
    if (!m_line.isOpen() || !m_line.write(QByteArrayLiteral("m"))) {
        m_portFault = true;
        faultLine(bootfault::PageWrite);
        return false;
    }
    QByteArray got;
    // The first pass reads without waiting; waiting comes last, after the time, reply and port
    // checks.
    for (;;) {
        got += m_line.readAll();
        const qint64 elapsed = clock.monotonicMs() - start;
        if (elapsed > PageWriteTimeoutMs)
            break;
        if (!got.isEmpty()) {
            if (!acknowledged(got))
                break;
            if (fulltext)
                m_log.textadd(CrLf);
            return true;
        }
        if (fulltext)
            m_log.textadd(QStringLiteral("#"));
        if (!m_line.isOpen()) {
            m_portFault = true;
            break;
        }
        m_line.waitForReadyRead(int(qMax<qint64>(0, PageWriteTimeoutMs - elapsed + 1)));
    }
    faultLine(bootfault::PageWrite);
    return false;
}

void BootloaderCommands::erasechip(int &FailedProg)
{
    m_log.textadd(QStringLiteral("erasing chip... "));
    platform::Clock &clock = platform::clock();
    const qint64 start = clock.monotonicMs();
    m_portFault = false;
    m_line.readAll();
    QByteArray got;
    // When the write fails the loop is skipped, and the failure path below reports it.
    bool sent = m_line.isOpen() && m_line.write(QByteArrayLiteral("e"));
    if (!sent)
        m_portFault = true;
    while (sent) {
        serveEvents();
        m_log.textadd(QStringLiteral("#"));
        // Polls every 100 ms with events served, so the window can redraw during a long erase.
        clock.wait(ErasePollMs, true);
        got += m_line.readAll();
        if (clock.monotonicMs() - start > EraseTimeoutMs)
            break;
        if (!got.isEmpty()) {
            if (!acknowledged(got))
                break;
            // Rounded to whole seconds: 2.6 s is shown as "3sec".
            const double seconds = (clock.monotonicMs() - start) / 1000.0;
            m_log.textadd(QStringLiteral("  ") + QString::number(qRound(seconds)) + QStringLiteral("sec") + CrLf + CrLf);
            return;
        }
    }
    // FailedProg is changed only on failure; a successful erase leaves it as the caller set it.
    FailedProg = -1;
    m_log.textadd(QStringLiteral("error in bootloader") + CrLf);
    platform::dialogs().message(QStringLiteral("error erasing chip") + CrLf + QStringLiteral("abort") + CrLf + PassStepNextStep,
                                Title);
}

// A read: what has come is returned, also more than awaited; empty after a time-out, which
// is reported with a box, or when the port could not be used.
QByteArray BootloaderCommands::readRequest(char letter, int minLength)
{
    QByteArray reply;
    if (exchange({QByteArray(1, letter)}, minLength, RequestTimeoutMs, &reply))
        return reply;
    // A port fault returns empty without a box; the caller decides what follows.
    if (m_portFault)
        return QByteArray();
    m_log.textadd(QStringLiteral("error in bootloader") + CrLf);
    platform::dialogs().message(QStringLiteral("error in bootloader") + CrLf + QStringLiteral("abort") + CrLf
                                    + QStringLiteral("to go on: check the pump's serial cable and power; the next box says "
                                                     "what can be done again"),
                                Title);
    return QByteArray();
}

QByteArray BootloaderCommands::haalflashdata()
{
    // Flash data is awaited as at least two bytes.
    return readRequest('R', 2);
}

bool BootloaderCommands::setEadres(int waarde)
{
    if (fulltext)
        m_log.textadd(QStringLiteral("set address: ") + hex4(waarde) + QStringLiteral("  "));
    return request({addressBytes('E', waarde)}, 1, RequestTimeoutMs, bootfault::EepromAddress);
}

bool BootloaderCommands::putEdata(int waarde)
{
    if (fulltext)
        m_log.textadd(byteHex(waarde) + QLatin1Char(' '));
    return request({QByteArray(1, 'D') + char(waarde & 0xff)}, 1, RequestTimeoutMs, bootfault::EepromWrite);
}

QByteArray BootloaderCommands::haalEEpromdata()
{
    return readRequest('d', 1);
}

std::optional<QByteArray> BootloaderCommands::readEeprom(int address, int count)
{
    // One address is set, then count single-byte reads follow; a count below one, or any read that
    // is not exactly one byte, gives no result.
    if (count < 1 || !setEadres(address))
        return std::nullopt;
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const QByteArray b = haalEEpromdata();
        if (b.size() != 1)
            return std::nullopt;
        bytes += b;
    }
    return bytes;
}

std::optional<QByteArray> BootloaderCommands::readIdentity()
{
    return readEeprom(0x80, 8);
}

std::optional<QByteArray> BootloaderCommands::quietIdentity(const QByteArray &unlock)
{
    // Logs nothing, records no fault code and shows no box, so it can probe a pump without
    // disturbing the bootload window.
    QByteArray reply;
    // A loader left unlocked answers each byte of the unlock text: once it has answered one
    // identification the line is in step.
    if (!exchange({unlock}, 1, RequestTimeoutMs, &reply)
        || !exchange({QByteArrayLiteral("i")}, IdentificationLength, RequestTimeoutMs, &reply) || !reply.endsWith('\r'))
        return std::nullopt;
    // A refusal here is only tested, without setting m_refused.
    if (!exchange({addressBytes('E', 0x80)}, 1, RequestTimeoutMs, &reply) || reply.contains('?'))
        return std::nullopt;
    QByteArray identity;
    for (int i = 0; i < 8; ++i) {
        if (!exchange({QByteArrayLiteral("d")}, 1, RequestTimeoutMs, &reply) || reply.size() != 1)
            return std::nullopt;
        identity += reply;
    }
    return identity;
}

void BootloaderCommands::repairport(int &portisok)
{
    // The log text is captured once, so each try replaces the previous try's number rather than
    // appending to it.
    const QString kept = m_log.text() + CrLf + QStringLiteral("PORT error ") + QString::number(bootloaderfault)
                       + QStringLiteral(" retry: ");
    platform::Clock &clock = platform::clock();
    for (int n = 1; n <= RepairTries; ++n) {
        m_log.setText(kept + QString::number(n));
        clock.wait(RepairPauseMs, true);
        if (m_line.isOpen())
            m_line.close();
        // A port that does not open uses up a try; after the last one portisok is left unchanged.
        if (!m_line.open())
            continue;   // the converter may be back at the next try
        m_line.readAll();
        // After opening, input is flushed both before and after a one-second settle, so noise from
        // the reopen is not read as a reply.
        clock.wait(SettleMs, true);
        if (!m_line.isOpen())
            continue;
        m_line.readAll();
        portisok = 1;
        return;
    }
}

} // namespace firmware
