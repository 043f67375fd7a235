/*
 * Simulates an STK500 version 2 programmer on a pseudo-terminal or serial device, with an AVR chip
 * as its target. Stk500Programmer finds framed messages in the incoming bytes and answers the
 * general commands itself. It turns each ISP command into four-byte instructions clocked through
 * AvrChip::isp, running the whole command inside one chip access. Stk500Sim's Worker owns the line
 * and a thread whose socket notifier reads the bytes and feeds them to the programmer under a
 * mutex. The worker reports entering and leaving programming mode through Options::reset and
 * writes each answer frame, after the answer delay when one is set. Public setters inject faults:
 * a lost target, cut flash or EEPROM writes, and silence from a given message on.
 */
#include "stk500.h"

#include "comentry.h"
#include "comports.h"
#include "ptyline.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

namespace sim {

namespace {

namespace cmd {
constexpr quint8 SignOn = 0x01;
constexpr quint8 SetParameter = 0x02;
constexpr quint8 GetParameter = 0x03;
constexpr quint8 SetDeviceParameters = 0x04;
constexpr quint8 Osccal = 0x05;
constexpr quint8 LoadAddress = 0x06;
constexpr quint8 EnterProgmodeIsp = 0x10;
constexpr quint8 LeaveProgmodeIsp = 0x11;
constexpr quint8 ChipEraseIsp = 0x12;
constexpr quint8 ProgramFlashIsp = 0x13;
constexpr quint8 ReadFlashIsp = 0x14;
constexpr quint8 ProgramEepromIsp = 0x15;
constexpr quint8 ReadEepromIsp = 0x16;
constexpr quint8 ProgramFuseIsp = 0x17;
constexpr quint8 ReadFuseIsp = 0x18;
constexpr quint8 ProgramLockIsp = 0x19;
constexpr quint8 ReadLockIsp = 0x1a;
constexpr quint8 ReadSignatureIsp = 0x1b;
constexpr quint8 ReadOsccalIsp = 0x1c;
constexpr quint8 SpiMulti = 0x1d;
} // namespace cmd

// A frame is this start byte, a sequence number, a big-endian body size, the token, the body and
// an XOR checksum.
constexpr quint8 MessageStart = 0x1b;
constexpr quint8 Token = 0x0e;
constexpr quint8 StatusOk = 0x00;
constexpr quint8 StatusFailed = 0xc0;
constexpr quint8 StatusUnknown = 0xc9;
// A size of 0 or above this marks the start byte as noise rather than a message.
constexpr int MaxBody = 300;
constexpr qint64 MessageGapMs = 500;   // a message's bytes come closer together than this

constexpr quint8 ParamSckDuration = 0x98;
constexpr quint8 ParamResetPolarity = 0x9e;

// Answers GetParameter. The clock duration and reset polarity return what SetParameter stored, the
// listed identifiers return fixed values, and any other identifier returns 0.
quint8 parameter(quint8 id, quint8 sck, quint8 resetPolarity)
{
    switch (id) {
    case 0x80: return 0x01;   // build number, low
    case 0x81: return 0x00;
    case 0x90: return 0x02;   // hardware version
    case 0x91: return 0x02;   // software, major
    case 0x92: return 0x0a;   // minor
    case 0x94: return 50;     // target voltage, 5.0 V
    case 0x95: return 50;     // adjustable voltage
    case 0x96: return 0x02;   // oscillator prescaler
    case 0x97: return 0x01;   // oscillator compare match
    case ParamSckDuration: return sck;
    case 0x9a: return 0xff;   // no top card
    case ParamResetPolarity: return resetPolarity;
    default: return 0x00;
    }
}

} // namespace

QByteArray Stk500Programmer::frame(quint8 sequence, const QByteArray &body)
{
    QByteArray out;
    out += char(MessageStart);
    out += char(sequence);
    out += char((body.size() >> 8) & 0xff);
    out += char(body.size() & 0xff);
    out += char(Token);
    out += body;
    // The checksum is the XOR of every byte before it, so the XOR over a whole frame is 0:
    // sequence 1 with body 0x01 gives 1b 01 00 01 0e 01 14.
    quint8 sum = 0;
    for (char c : out)
        sum ^= quint8(c);
    out += char(sum);
    return out;
}

QList<QByteArray> Stk500Programmer::feed(const QByteArray &bytes)
{
    m_input += bytes;
    QList<QByteArray> answers;
    for (;;) {
        // Bytes before the next start byte are dropped; with no start byte at all, the whole
        // buffer is dropped.
        const qsizetype start = m_input.indexOf(char(MessageStart));
        if (start < 0) {
            m_input.clear();
            break;
        }
        m_input.remove(0, start);
        if (m_input.size() < 5)
            break;
        const int size = (quint8(m_input[2]) << 8) | quint8(m_input[3]);
        if (quint8(m_input[4]) != Token || size == 0 || size > MaxBody) {
            m_input.remove(0, 1);   // not a message start after all
            continue;
        }
        // An incomplete message stays buffered until more bytes arrive.
        if (m_input.size() < 5 + size + 1)
            break;
        quint8 sum = 0;
        for (int i = 0; i < 5 + size + 1; ++i)
            sum ^= quint8(m_input[i]);
        // A bad checksum gets no answer. Only the start byte is dropped, and the rest is scanned
        // again for a start.
        if (sum != 0) {
            m_input.remove(0, 1);
            continue;
        }
        const quint8 sequence = quint8(m_input[1]);
        const QByteArray body = m_input.mid(5, size);
        m_input.remove(0, 5 + size + 1);
        // Every valid message is counted and its command logged, even one that silence leaves
        // unanswered; size 0 is refused above, so body[0] exists.
        ++m_messages;
        m_commands << quint8(body[0]);
        // The lost target applies from the matching command itself and lasts until
        // setTargetAnswers turns it back on.
        if (targetLostAt != 0 && quint8(body[0]) == targetLostAt)
            targetAnswers = false;
        // Messages count from 1: silentFrom 3 answers the first two and none after.
        if (silentFrom > 0 && m_messages >= silentFrom)
            continue;
        answers << frame(sequence, answer(body));
    }
    return answers;
}

std::array<quint8, 4> Stk500Programmer::isp(AvrChip &chip, quint8 a, quint8 b, quint8 c, quint8 d)
{
    // A lost target clocks back zeros, so a programming-enable poll fails and reads return 0.
    if (!targetAnswers)
        return {0, 0, 0, 0};
    return chip.isp({a, b, c, d});
}

QByteArray Stk500Programmer::answer(const QByteArray &body)
{
    // Bytes past the body read as 0, so a short message never reads out of range.
    auto at = [&body](int i) { return i < body.size() ? quint8(body[i]) : quint8(0); };
    const quint8 command = at(0);
    QByteArray out(1, char(command));
    auto ok = [&out] { out += char(StatusOk); };
    // Bytes 1 and 2 hold a big-endian byte count for the program and read commands.
    const int count = (at(1) << 8) | at(2);

    switch (command) {
    case cmd::SignOn:
        out += char(StatusOk);
        out += char(8);
        out += QByteArrayLiteral("STK500_2");
        return out;
    case cmd::SetParameter:
        if (at(1) == ParamSckDuration)
            m_sckDuration = at(2);
        if (at(1) == ParamResetPolarity)
            m_resetPolarity = at(2);
        ok();
        return out;
    case cmd::GetParameter:
        ok();
        out += char(parameter(at(1), m_sckDuration, m_resetPolarity));
        return out;
    case cmd::SetDeviceParameters:
    case cmd::Osccal:
        ok();
        return out;
    case cmd::LoadAddress:
        // The top bit of the address is cleared. Flash addresses count words and EEPROM addresses
        // count bytes, as the commands below advance them.
        m_address = ((quint32(at(1)) << 24) | (quint32(at(2)) << 16) | (quint32(at(3)) << 8) | at(4)) & 0x7fffffffu;
        ok();
        return out;
    default:
        break;
    }

    // The ISP commands reach the chip.
    bool known = true;
    // Each ISP command runs inside one call of the chip access function, so all of its
    // instructions go through that single call.
    m_chip([&](AvrChip &chip) {
        switch (command) {
        case cmd::EnterProgmodeIsp: {
            const quint8 pollValue = at(6);
            const int pollIndex = at(7);
            const auto r = isp(chip, at(8), at(9), at(10), at(11));
            // Programming mode starts only when the reply byte at the poll index (1 to 4) equals
            // the poll value: with index 3, the third byte clocked back must match.
            m_programming = pollIndex >= 1 && pollIndex <= 4 && r[pollIndex - 1] == pollValue;
            out += char(m_programming ? StatusOk : StatusFailed);
            break;
        }
        case cmd::LeaveProgmodeIsp:
            chip.reset();
            m_programming = false;
            // A cut that skipped bytes is cleared on leaving, so it spoils only that session; a
            // cut that hit nothing stays armed.
            if (m_cut) {
                m_cut = false;
                eepromCutAt = -1;
            }
            if (m_flashcut) {
                m_flashcut = false;
                flashCutAt = -1;
            }
            ok();
            break;
        case cmd::ChipEraseIsp:
            isp(chip, at(3), at(4), at(5), at(6));
            ok();
            break;
        case cmd::ProgramFlashIsp: {
            const quint8 mode = at(3);
            const quint32 first = m_address;
            for (int i = 0; i < count; ++i) {
                // The cut compares byte addresses, twice the word plus one for the high byte: the
                // high byte of word 0x41 is byte 0x83. Odd bytes also get bit 0x08 added to the
                // load instruction.
                if (flashCutAt >= 0 && int(m_address) * 2 + i % 2 >= flashCutAt)
                    m_flashcut = true;
                else
                    isp(chip, quint8(at(5) | (i % 2 ? 0x08 : 0)), quint8(m_address >> 8), quint8(m_address), at(10 + i));
                // The word advances after each high byte, so count 4 from word 0x40 loads words
                // 0x40 and 0x41 and leaves the address at 0x42.
                if (i % 2)
                    ++m_address;
            }
            // The page write goes out even when the cut skipped its bytes, and it uses the block's
            // first word address.
            if (mode & 0x80)   // the block that completes a page writes it
                isp(chip, at(6), quint8(first >> 8), quint8(first), 0);
            ok();
            break;
        }
        case cmd::ReadFlashIsp:
            ok();
            for (int i = 0; i < count; ++i) {
                // Each data byte is the fourth byte of its instruction's reply; a status goes out
                // before and after the data.
                out += char(isp(chip, quint8(at(3) | (i % 2 ? 0x08 : 0)), quint8(m_address >> 8), quint8(m_address), 0)[3]);
                if (i % 2)
                    ++m_address;
            }
            ok();
            break;
        case cmd::ProgramEepromIsp:
            for (int i = 0; i < count; ++i, ++m_address) {
                if (eepromCutAt >= 0 && int(m_address) >= eepromCutAt) {
                    m_cut = true;
                    continue;
                }
                // EEPROM writes use a fixed instruction byte rather than one from the body, one
                // byte address per data byte.
                isp(chip, 0xc0, quint8(m_address >> 8), quint8(m_address), at(10 + i));
            }
            ok();
            break;
        case cmd::ReadEepromIsp:
            ok();
            for (int i = 0; i < count; ++i, ++m_address)
                out += char(isp(chip, at(3), quint8(m_address >> 8), quint8(m_address), 0)[3]);
            ok();
            break;
        case cmd::ProgramFuseIsp:
        case cmd::ProgramLockIsp:
            isp(chip, at(1), at(2), at(3), at(4));
            ok();
            ok();
            break;
        case cmd::ReadFuseIsp:
        case cmd::ReadLockIsp:
        case cmd::ReadSignatureIsp:
        case cmd::ReadOsccalIsp: {
            // The body's first byte picks which of the four reply bytes is returned, held to 1..4.
            const int ret = qBound(1, int(at(1)), 4);
            ok();
            out += char(isp(chip, at(2), at(3), at(4), at(5))[ret - 1]);
            ok();
            break;
        }
        case cmd::SpiMulti: {
            const int tx = at(1);
            const int rx = at(2);
            const int rxStart = at(3);
            QByteArray clocked;
            for (int i = 0; i < tx; i += 4) {
                const auto r = isp(chip, at(4 + i), at(5 + i), at(6 + i), at(7 + i));
                for (quint8 b : r)
                    clocked += char(b);
            }
            ok();
            // The tx bytes are clocked in fours, with missing bytes read as 0. The reply takes rx
            // bytes from rxStart and pads with zeros: tx 4, rx 4, rxStart 2 gives two clocked
            // bytes and two zeros.
            out += clocked.mid(rxStart, rx).leftJustified(rx, '\0');
            ok();
            break;
        }
        default:
            known = false;
            break;
        }
    });
    // An unknown command is answered with its own byte and the unknown status.
    if (!known)
        out += char(StatusUnknown);
    return out;
}

class Stk500Sim::Worker {
public:
    explicit Worker(Stk500Sim *owner, const Options &o)
        : q(owner), options(o), ownChip(std::make_shared<AvrChip>()),
          programmer([this](const std::function<void(AvrChip &)> &f) { withChip(f); })
    {
    }

    void withChip(const std::function<void(AvrChip &)> &f)
    {
        // A chip access given in the options takes precedence; otherwise the worker's own chip is
        // used under chipMutex.
        if (options.chip) {
            options.chip(f);
            return;
        }
        QMutexLocker lock(&chipMutex);
        f(*ownChip);
    }

    Stk500Sim *q;
    Options options;
    std::shared_ptr<AvrChip> ownChip;
    QMutex chipMutex;
    mutable QMutex mutex;   // the programmer and the options below
    Stk500Programmer programmer;
    QString error;
    LineEnds line;
    QString entryDevice;   // what this programmer's COMn entry names, while it is its own
    QThread thread;
    QObject *context = nullptr;
    QSocketNotifier *notifier = nullptr;
    QSocketNotifier *clientNotifier = nullptr;   // a client of the slave has closed it
    QElapsedTimer sinceInput;
    bool running = false;

    void onReadable();
    void send(const QByteArray &bytes);
};

void Stk500Sim::Worker::onReadable()
{
    QByteArray bytes;
    char buf[512];
    for (;;) {
        // Reads until the descriptor has nothing more, retrying interrupted reads, so one wake-up
        // takes all waiting bytes.
        const ssize_t n = ::read(line.fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (bytes.isEmpty())
        return;
    QList<QByteArray> answers;
    int delay = 0;
    bool resetChanged = false;
    bool held = false;
    {
        QMutexLocker lock(&mutex);
        // If more than MessageGapMs passed since the last input, dropPartial runs before the new
        // bytes are fed.
        if (sinceInput.isValid() && sinceInput.elapsed() > MessageGapMs)
            programmer.dropPartial();
        sinceInput.start();
        const bool before = programmer.inProgrammingMode();
        answers = programmer.feed(bytes);
        delay = options.answerDelayMs;
        // Only a change of programming mode is reported, with held true while in programming mode.
        // The callback runs after the mutex is released.
        resetChanged = before != programmer.inProgrammingMode();
        held = programmer.inProgrammingMode();
    }
    if (resetChanged && options.reset)
        options.reset(held);
    for (const QByteArray &a : answers) {
        // Delayed answers go through timers on the worker thread; one batch shares one delay, so
        // its answers leave in order.
        if (delay > 0)
            QTimer::singleShot(delay, context, [this, a] { send(a); });
        else
            send(a);
    }
}

void Stk500Sim::Worker::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    int stalls = 0;
    while (line.fd >= 0 && sent < bytes.size()) {
        const ssize_t n = ::write(line.fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full pseudo-terminal is retried every millisecond, up to 99 times. On any other error,
        // or after that, the rest of the frame is dropped.
        if (n < 0 && errno == EAGAIN && ++stalls < 100) {
            QThread::usleep(1000);   // a full pseudo-terminal drains within a millisecond or two
            continue;
        }
        return;
    }
}

Stk500Sim::Stk500Sim(const Options &options, QObject *parent)
    : QObject(parent), d(std::make_unique<Worker>(this, options))
{
}

Stk500Sim::~Stk500Sim()
{
    // Destroying a running sim stops it first.
    stop();
}

bool Stk500Sim::start()
{
    // Starting a sim that is already running does nothing and returns true.
    if (d->running)
        return true;
    QString err;
    if (!openLineEnds(d->options.devicePath, &d->line, &err)) {
        d->error = err;
        return false;
    }
    // If the COMn entry cannot be registered, the line is closed again, so a failed start leaves
    // nothing open.
    if (d->options.comNumber > 0 && !platform::registerComPort(d->options.comNumber, d->line.path)) {
        closeLineEnds(d->line);
        d->error = QStringLiteral("cannot register COM%1 in %2").arg(d->options.comNumber).arg(platform::portsFolder());
        return false;
    }
    // The path is kept so that stop unregisters the entry naming it.
    d->entryDevice = d->options.comNumber > 0 ? d->line.path : QString();
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.setObjectName(QStringLiteral("stk500sim"));
    d->thread.start();
    d->running = true;
    // The notifiers are created on the worker thread, where QSocketNotifier must live. The
    // blocking call waits for them, so reading is set up before start returns.
    QMetaObject::invokeMethod(d->context, [this] {
        d->notifier = new QSocketNotifier(d->line.fd, QSocketNotifier::Read, d->context);
        QObject::connect(d->notifier, &QSocketNotifier::activated, d->context, [this] { d->onReadable(); });
        // When the line has a watch descriptor, a second notifier passes client changes to
        // takeClientChanges.
        if (d->line.watchFd >= 0) {
            d->clientNotifier = new QSocketNotifier(d->line.watchFd, QSocketNotifier::Read, d->context);
            QObject::connect(d->clientNotifier, &QSocketNotifier::activated, d->context,
                             [this] { takeClientChanges(d->line); });
        }
    }, Qt::BlockingQueuedConnection);
    return true;
}

void Stk500Sim::stop()
{
    if (!d->running)
        return;
    // The notifiers are deleted and the line closed on the worker thread before it quits; context
    // is deleted only after the thread has finished.
    QMetaObject::invokeMethod(d->context, [this] {
        delete d->notifier;
        d->notifier = nullptr;
        delete d->clientNotifier;
        d->clientNotifier = nullptr;
        closeLineEnds(d->line);
    }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    d->running = false;
    delete d->context;
    d->context = nullptr;
    if (d->options.comNumber > 0)
        unregisterSimulatedComPort(d->options.comNumber, d->entryDevice);
    d->entryDevice.clear();
}

QString Stk500Sim::errorString() const
{
    return d->error;
}

QString Stk500Sim::devicePath() const
{
    return d->line.path;
}

void Stk500Sim::setTargetAnswers(bool answers)
{
    QMutexLocker lock(&d->mutex);
    d->programmer.targetAnswers = answers;
}

void Stk500Sim::setTargetLostAt(quint8 command)
{
    QMutexLocker lock(&d->mutex);
    d->programmer.targetLostAt = command;
}

void Stk500Sim::setEepromCutAt(int address)
{
    QMutexLocker lock(&d->mutex);
    d->programmer.eepromCutAt = address;
}

void Stk500Sim::setFlashCutAt(int address)
{
    QMutexLocker lock(&d->mutex);
    d->programmer.flashCutAt = address;
}

void Stk500Sim::setSilentFrom(int message)
{
    QMutexLocker lock(&d->mutex);
    d->programmer.silentFrom = message;
}

void Stk500Sim::setAnswerDelay(int ms)
{
    QMutexLocker lock(&d->mutex);
    // A negative delay is taken as 0; the new value applies from the next bytes read.
    d->options.answerDelayMs = qMax(0, ms);
}

int Stk500Sim::messages() const
{
    QMutexLocker lock(&d->mutex);
    return d->programmer.messages();
}

QList<quint8> Stk500Sim::commands() const
{
    QMutexLocker lock(&d->mutex);
    return d->programmer.commands();
}

void Stk500Sim::withChip(const std::function<void(AvrChip &)> &f)
{
    d->withChip(f);
}

bool Stk500Sim::save(const QString &flashFile, const QString &eepromFile, const QString &fusesFile, QString *error)
{
    // Files with an empty name are skipped. Writing stops at the first failure, with *error set by
    // the step that failed.
    bool ok = true;
    d->withChip([&](AvrChip &chip) {
        if (!flashFile.isEmpty() && !chip.saveFlash(flashFile, error))
            ok = false;
        if (ok && !eepromFile.isEmpty() && !chip.saveEeprom(eepromFile, error))
            ok = false;
        if (ok && !fusesFile.isEmpty()) {
            QSaveFile f(fusesFile);
            // The fuses file is one line: low fuse, high fuse and lock bits in lowercase hex
            // without leading zeros, so 0x1f, 0xa0, 0x0c give "1f a0 c".
            const QByteArray text = QByteArray::number(chip.lowFuse(), 16) + ' ' + QByteArray::number(chip.highFuse(), 16)
                                  + ' ' + QByteArray::number(chip.lockBits(), 16) + '\n';
            // QSaveFile replaces the file only on a successful commit, so a failed write leaves
            // any earlier file in place.
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
                if (error)
                    *error = QStringLiteral("cannot write %1").arg(fusesFile);
                ok = false;
            }
        }
    });
    return ok;
}

} // namespace sim
