#include "pumpsim.h"

#include "comentry.h"
#include "comports.h"
#include "pumpmodel.h"
#include "ptyline.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <QTimer>
#include <QWaitCondition>
#include <deque>

#include <cerrno>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace sim {

namespace {

// 19200 baud, 10 bits a character (start, 8 data, stop).
constexpr qint64 ByteNs = 1'000'000'000LL * 10 / 19200;
constexpr qint64 MsNs = 1'000'000;
constexpr int LiveTickMs = 250;
constexpr int RetryWriteMs = 5;
constexpr qint64 GiveUpWriteNs = 1000 * MsNs;   // nobody reads the line: drop what waits
constexpr int ReopenRetryMs = 500;
constexpr qint64 PreciseWindowNs = 2 * MsNs;
constexpr qint64 MaxWakeLeadNs = MsNs / 2;

} // namespace

class PumpSim::Worker {
public:
    struct Outgoing {
        QByteArray bytes;
        qint64 startNs = 0;
        bool paced = true;
        bool whole = false;    // all at once, when the last byte is through
        int sent = 0;
    };

    explicit Worker(PumpSim *owner, const Options &o) : q(owner), options(o) {}

    // Shared with the callers' threads, under mutex.
    PumpSim *q;
    Options options;
    mutable QMutex mutex;
    mutable QWaitCondition linesChanged;
    std::unique_ptr<PumpModel> model;
    Fault fault = Fault::None;
    int faultCount = 0;
    QStringList log;
    QString device;
    QString entryDevice;   // what this pump's COMn entry names, while it is its own
    QString error;

    // The line: touched only by the sim's thread once it runs.
    QThread thread;
    QObject *context = nullptr;
    LineEnds lineEnds;
    // The unplugged line's own end, kept while it is away: its number is not handed to another
    // pseudo-terminal meanwhile (a driver waiting for it would take that one instead).
    int lostSlaveFd = -1;
    QSocketNotifier *notifier = nullptr;
    QSocketNotifier *clientNotifier = nullptr;   // a client of the slave has closed it
    QTimer *writeTimer = nullptr;
    QTimer *liveTimer = nullptr;
    QTimer *backTimer = nullptr;
    QElapsedTimer clock;
    qint64 lastLiveMs = 0;
    struct Incoming {
        qint64 dueNs;
        char byte;
    };
    std::deque<Incoming> inbound;
    qint64 inFreeAtNs = 0;
    qint64 wakeLeadNs = 0;
    std::deque<Outgoing> out;
    qint64 lineFreeAtNs = 0;
    QRandomGenerator jitter{1};   // each reply's jitter, under the mutex
    qint64 silentUntilNs = 0;
    qint64 stalledSinceNs = -1;
    bool running = false;
    std::atomic<bool> heldInReset{false};

    bool openLine(QString *path, QString *err);
    void closeLine();
    void watchLine();
    void setUpInThread();
    void tearDownInThread();
    void onReadable();
    void readInput();
    void deliverInbound(qint64 now);
    qint64 writeOutput(qint64 now);
    void serviceLine();
    void liveTick();
    void reopen();
    void afterReset();   // under mutex
    // Runs f on the sim's thread and waits for it (directly when already there).
    template <typename F> void onSimThread(F f);
};

template <typename F> void PumpSim::Worker::onSimThread(F f)
{
    if (!running || QThread::currentThread() == &thread)
        f();
    else
        QMetaObject::invokeMethod(context, f, Qt::BlockingQueuedConnection);
}

bool PumpSim::Worker::openLine(QString *path, QString *err)
{
    if (!openLineEnds(options.devicePath, &lineEnds, err))
        return false;
    *path = lineEnds.path;
    return true;
}

void PumpSim::Worker::closeLine()
{
    delete notifier;
    notifier = nullptr;
    delete clientNotifier;
    clientNotifier = nullptr;
    closeLineEnds(lineEnds);
    out.clear();
    inbound.clear();
    lineFreeAtNs = 0;
    inFreeAtNs = 0;
    stalledSinceNs = -1;
}

void PumpSim::Worker::watchLine()
{
    notifier = new QSocketNotifier(lineEnds.fd, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [this] { onReadable(); });
    if (lineEnds.watchFd >= 0) {
        clientNotifier = new QSocketNotifier(lineEnds.watchFd, QSocketNotifier::Read, context);
        QObject::connect(clientNotifier, &QSocketNotifier::activated, context, [this] { takeClientChanges(lineEnds); });
    }
}

void PumpSim::Worker::setUpInThread()
{
    ::prctl(PR_SET_TIMERSLACK, 1UL);   // short waits end when asked, not up to 50 us later
    clock.start();
    lastLiveMs = 0;
    silentUntilNs = 0;
    lineFreeAtNs = 0;
    writeTimer = new QTimer(context);
    writeTimer->setSingleShot(true);
    writeTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(writeTimer, &QTimer::timeout, context, [this] { serviceLine(); });
    liveTimer = new QTimer(context);
    liveTimer->setInterval(LiveTickMs);
    QObject::connect(liveTimer, &QTimer::timeout, context, [this] { liveTick(); });
    liveTimer->start();
    backTimer = new QTimer(context);
    backTimer->setSingleShot(true);
    QObject::connect(backTimer, &QTimer::timeout, context, [this] { reopen(); });
    watchLine();
}

void PumpSim::Worker::tearDownInThread()
{
    closeLine();
    if (lostSlaveFd >= 0)
        ::close(lostSlaveFd);
    lostSlaveFd = -1;
    delete writeTimer;
    delete liveTimer;
    delete backTimer;
    writeTimer = liveTimer = backTimer = nullptr;
}

void PumpSim::Worker::onReadable()
{
    readInput();
    serviceLine();
}

// Takes in what the line holds. Each byte reaches the pump when its last bit has arrived:
// at once, or one character time after the previous one when the inbound side is paced.
void PumpSim::Worker::readInput()
{
    QByteArray bytes;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(lineEnds.fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // The device itself failed (a real port unplugged under us): stop watching it.
            if (notifier)
                notifier->setEnabled(false);
        }
        break;
    }
    const qint64 now = clock.nsecsElapsed();
    if (bytes.isEmpty() || now < silentUntilNs || heldInReset)
        return;   // a rebooting controller hears nothing
    bool paced;
    {
        QMutexLocker lock(&mutex);
        paced = options.pacedInbound;
    }
    // We notice input one wake-up after it came, as our timers end late: date it back by that.
    const qint64 arrived = now - wakeLeadNs;
    for (char c : bytes) {
        inFreeAtNs = paced ? qMax(arrived, inFreeAtNs) + ByteNs : now;
        inbound.push_back({inFreeAtNs, c});
    }
}

// Hands the pump the bytes that have arrived by now and queues its replies.
void PumpSim::Worker::deliverInbound(qint64 now)
{
    QStringList lines;
    {
        QMutexLocker lock(&mutex);
        while (!inbound.empty() && inbound.front().dueNs <= now) {
            const qint64 at = inbound.front().dueNs;
            const QList<Reply> replies = model->feed(QByteArray(1, inbound.front().byte));
            inbound.pop_front();
            for (const Reply &r : replies) {
                Fault f = Fault::None;
                if (faultCount != 0) {
                    f = fault;
                    if (faultCount > 0 && --faultCount == 0)
                        fault = Fault::None;
                }
                const QString line = QString::fromLatin1(r.command);
                log << line;
                lines << line;

                int delayMs = f == Fault::SlowReply ? options.slowReplyDelayMs
                            : r.delayMs >= 0        ? r.delayMs
                                                    : options.replyDelayMs;
                if (f != Fault::SlowReply && r.delayMs < 0 && options.replyJitterMs > 0)
                    delayMs += int(jitter.bounded(options.replyJitterMs + 1));
                qint64 endNs = at;
                if (f != Fault::NoReply) {
                    Outgoing o;
                    o.bytes = applyFault(r, f);
                    o.paced = options.lineTiming;
                    o.whole = r.whole;
                    const qint64 delayNs = qint64(qMax(0, delayMs)) * MsNs;
                    // In turn, the firmware takes up a request only once the reply before has
                    // left, and then takes its time over it.
                    o.startNs = options.inTurn ? qMax(at, lineFreeAtNs) + delayNs : qMax(at + delayNs, lineFreeAtNs);
                    endNs = o.startNs + (o.paced ? o.bytes.size() * ByteNs : 0);
                    lineFreeAtNs = endNs;
                    out.push_back(o);
                }
                if (r.resetFollows) {
                    silentUntilNs = endNs + qint64(qMax(0, options.resetSilenceMs)) * MsNs;
                    inbound.clear();   // the controller reboots: whatever else came is lost
                    afterReset();
                }
            }
        }
        if (!lines.isEmpty())
            linesChanged.wakeAll();
    }
    for (const QString &line : lines)
        emit q->lineReceived(line);
}

// Writes whatever is due: paced replies byte by byte at the line rate, others at once.
// Returns the time the next byte is due, -1 when nothing waits, -2 when the line is stuck.
qint64 PumpSim::Worker::writeOutput(qint64 now)
{
    while (!out.empty()) {
        Outgoing &o = out.front();
        if (now < o.startNs)
            return o.startNs;
        const int size = int(o.bytes.size());
        const qint64 through = o.paced ? qMin<qint64>(size, (now - o.startNs) / ByteNs) : size;
        const int due = int(o.whole && through < size ? 0 : through);
        while (o.sent < due) {
            const ssize_t n = ::write(lineEnds.fd, o.bytes.constData() + o.sent, size_t(due - o.sent));
            if (n > 0) {
                o.sent += int(n);
                stalledSinceNs = -1;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Nobody drains the line: retry a little later, drop it all after a while.
                if (stalledSinceNs < 0)
                    stalledSinceNs = now;
                if (now - stalledSinceNs > GiveUpWriteNs) {
                    out.clear();
                    stalledSinceNs = -1;
                    return -1;
                }
                return -2;
            }
            out.clear();   // the line is gone
            return -1;
        }
        if (o.sent < size)
            return o.startNs + (o.whole ? size : o.sent + 1) * ByteNs;
        out.pop_front();
    }
    return -1;
}

// Runs the line until nothing is due for a while. A millisecond timer would round every
// reply up to a whole millisecond, several times the line time of a bootloader's one-byte
// answer, so waits shorter than two milliseconds are taken here, watching the line.
void PumpSim::Worker::serviceLine()
{
    for (;;) {
        qint64 now = clock.nsecsElapsed();
        const qint64 at = now + wakeLeadNs;   // what falls due within the lead is due now
        deliverInbound(at);
        const qint64 nextOut = writeOutput(at);
        if (nextOut == -2) {
            writeTimer->start(RetryWriteMs);
            return;
        }
        // Received bytes are taken in when the last of them is through: what they answer is
        // dated by each byte's own time all the same.
        qint64 next = inbound.empty() ? nextOut
                    : nextOut < 0     ? inbound.back().dueNs
                                      : qMin(nextOut, inbound.back().dueNs);
        if (next < 0)
            return;
        now = clock.nsecsElapsed();
        if (next - now >= PreciseWindowNs) {
            writeTimer->start(int((next - now) / MsNs));
            return;
        }
        // The kernel ends a short wait late by a fairly steady amount: start it that much
        // earlier, learning the amount from the waits themselves.
        const qint64 target = next - wakeLeadNs;
        if (target > now) {
            pollfd p{lineEnds.fd, POLLIN, 0};
            const timespec wait{0, long(target - now)};
            if (::ppoll(&p, 1, &wait, nullptr) > 0 && (p.revents & POLLIN)) {
                readInput();
                continue;
            }
            const qint64 late = clock.nsecsElapsed() - target;
            wakeLeadNs = qBound<qint64>(0, wakeLeadNs + (late - wakeLeadNs) / 8, MaxWakeLeadNs);
        }
    }
}

void PumpSim::Worker::liveTick()
{
    const qint64 nowMs = clock.elapsed();
    const qint64 elapsed = nowMs - lastLiveMs;
    lastLiveMs = nowMs;
    QMutexLocker lock(&mutex);
    if (options.liveValues)
        model->advance(elapsed);
}

void PumpSim::Worker::afterReset()
{
    if (options.saveAtReset.isEmpty())
        return;
    QByteArray ram;
    QByteArray eeprom;
    if (!model->memoryAtReset(&ram, &eeprom))
        return;
    for (const auto &[suffix, bytes] : {std::pair{".ram", ram}, std::pair{".eeprom", eeprom}}) {
        QSaveFile f(options.saveAtReset + QLatin1String(suffix));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            qWarning("pumpsim: cannot save the memory at reset to %s: %s",
                     qPrintable(f.fileName()), qPrintable(f.errorString()));
    }
}

void PumpSim::Worker::reopen()
{
    QString path;
    QString err;
    if (!openLine(&path, &err)) {
        qWarning("pumpsim: the line does not come back: %s", qPrintable(err));
        backTimer->start(ReopenRetryMs);
        return;
    }
    if (options.comNumber > 0) {
        QString before;
        {
            QMutexLocker lock(&mutex);
            before = entryDevice;
        }
        if (moveSimulatedComPort(options.comNumber, before, path)) {
            QMutexLocker lock(&mutex);
            entryDevice = path;
        } else {
            qWarning("pumpsim: COM%d is not registered for %s (its entry names another device now, or "
                     "cannot be written)", options.comNumber, qPrintable(path));
        }
    }
    if (lostSlaveFd >= 0)
        ::close(lostSlaveFd);
    lostSlaveFd = -1;
    watchLine();
    {
        QMutexLocker lock(&mutex);
        device = path;
    }
    emit q->deviceBack(path);
}

PumpSim::PumpSim(const Options &options, QObject *parent)
    : QObject(parent), d(std::make_unique<Worker>(this, options))
{
}

PumpSim::~PumpSim()
{
    stop();
}

bool PumpSim::start()
{
    if (d->running)
        return true;
    PumpProfile profile;
    QString err;
    if (!makeProfile(d->options.profile, d->options.changes, &profile, &err)) {
        d->error = err;
        return false;
    }
    auto model = std::make_unique<PumpModel>(profile);
    model->bootloader().setEntryValue(d->options.bootEntry);
    model->bootloader().setUnlockText(d->options.bootUnlock);
    if (d->options.avr109) {
        model->bootloader().setAvr109(true);
        model->setBootloaderMode(true);
    } else if (d->options.bootUnlocked) {
        model->setBootloaderMode(true);
        model->bootloader().unlock();
    }
    if (!d->options.ramFile.isEmpty() && !model->loadRam(d->options.ramFile, &err)) {
        d->error = err;
        return false;
    }
    if (!d->options.eepromFile.isEmpty() && !model->loadEeprom(d->options.eepromFile, &err)) {
        d->error = err;
        return false;
    }
    QString path;
    if (!d->openLine(&path, &err)) {
        d->error = err;
        return false;
    }
    if (d->options.comNumber > 0 && !platform::registerComPort(d->options.comNumber, path)) {
        d->closeLine();
        d->error = QStringLiteral("cannot register COM%1 in %2")
                       .arg(d->options.comNumber).arg(platform::portsFolder());
        return false;
    }
    {
        QMutexLocker lock(&d->mutex);
        d->model = std::move(model);
        d->device = path;
        if (d->options.comNumber > 0)
            d->entryDevice = path;
        d->error.clear();
    }
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.setObjectName(QStringLiteral("pumpsim"));
    d->thread.start();
    d->running = true;
    QMetaObject::invokeMethod(d->context, [this] { d->setUpInThread(); }, Qt::BlockingQueuedConnection);
    return true;
}

void PumpSim::stop()
{
    if (!d->running)
        return;
    QMetaObject::invokeMethod(d->context, [this] { d->tearDownInThread(); }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
    d->running = false;
    delete d->context;
    d->context = nullptr;
    QMutexLocker lock(&d->mutex);
    // The entry goes with the pump that made it; one that names another device now (a pump
    // started later on the same COM number) stays.
    if (d->options.comNumber > 0)
        unregisterSimulatedComPort(d->options.comNumber, d->entryDevice);
    d->entryDevice.clear();
    d->device.clear();
}

QString PumpSim::errorString() const
{
    QMutexLocker lock(&d->mutex);
    return d->error;
}

QString PumpSim::devicePath() const
{
    QMutexLocker lock(&d->mutex);
    return d->device;
}

void PumpSim::setFault(Fault fault, int count)
{
    QMutexLocker lock(&d->mutex);
    d->fault = count == 0 ? Fault::None : fault;
    d->faultCount = fault == Fault::None ? 0 : count;
}

void PumpSim::setLineTiming(bool on)
{
    QMutexLocker lock(&d->mutex);
    d->options.lineTiming = on;
}

void PumpSim::setReplyDelay(int ms)
{
    QMutexLocker lock(&d->mutex);
    d->options.replyDelayMs = qMax(0, ms);
}

void PumpSim::setSlowReplyDelay(int ms)
{
    QMutexLocker lock(&d->mutex);
    d->options.slowReplyDelayMs = qMax(0, ms);
}

void PumpSim::setReplyJitter(int ms, quint32 seed)
{
    QMutexLocker lock(&d->mutex);
    d->options.replyJitterMs = qMax(0, ms);
    d->jitter.seed(seed);
}

void PumpSim::setInTurn(bool on)
{
    QMutexLocker lock(&d->mutex);
    d->options.inTurn = on;
}

bool PumpSim::inTurn() const
{
    QMutexLocker lock(&d->mutex);
    return d->options.inTurn;
}

void PumpSim::setBootloaderMode(bool on)
{
    QMutexLocker lock(&d->mutex);
    if (d->model)
        d->model->setBootloaderMode(on);
}

bool PumpSim::bootloaderMode() const
{
    QMutexLocker lock(&d->mutex);
    return d->model && d->model->bootloaderMode();
}

bool PumpSim::pumpOn() const
{
    QMutexLocker lock(&d->mutex);
    return d->model && d->model->pumpOn();
}

void PumpSim::setPumpOn(bool on)
{
    QMutexLocker lock(&d->mutex);
    if (d->model)
        d->model->setPumpOn(on);
}

void PumpSim::setSteady(bool on)
{
    QMutexLocker lock(&d->mutex);
    d->options.liveValues = !on;
}

bool PumpSim::steady() const
{
    QMutexLocker lock(&d->mutex);
    return !d->options.liveValues;
}

void PumpSim::setRegulating(bool on)
{
    QMutexLocker lock(&d->mutex);
    if (d->model)
        d->model->setRegulating(on);
}

void PumpSim::setInjectorCycle(int runSeconds, int idleSeconds)
{
    QMutexLocker lock(&d->mutex);
    if (d->model)
        d->model->setInjectorCycle({runSeconds, idleSeconds, true});
}

void PumpSim::setInjectorOff()
{
    QMutexLocker lock(&d->mutex);
    if (d->model) {
        InjectorCycle c = d->model->injectorCycle();
        c.on = false;
        d->model->setInjectorCycle(c);
    }
}

bool PumpSim::replacePump(const QString &name, const ProfileChanges &changes, QString *error)
{
    PumpProfile profile;
    if (!makeProfile(name, changes, &profile, error))
        return false;
    auto model = std::make_unique<PumpModel>(profile);
    model->bootloader().setEntryValue(d->options.bootEntry);
    model->bootloader().setUnlockText(d->options.bootUnlock);
    QMutexLocker lock(&d->mutex);
    if (d->model)
        d->model->clearInput();
    d->model = std::move(model);
    return true;
}

void PumpSim::setBulkRead(bool on)
{
    QMutexLocker lock(&d->mutex);
    if (d->model)
        d->model->setBulkRead(on);
}

QByteArray PumpSim::answer(const QByteArray &line)
{
    QMutexLocker lock(&d->mutex);
    if (!d->model)
        return QByteArray();
    const Reply r = d->model->execute(line);
    if (r.resetFollows)
        d->afterReset();
    return r.bytes;
}

bool PumpSim::memoryAtReset(QByteArray *ram, QByteArray *eeprom) const
{
    QMutexLocker lock(&d->mutex);
    return d->model && d->model->memoryAtReset(ram, eeprom);
}

void PumpSim::loseDevice(int backAfterMs)
{
    if (!d->running)
        return;
    const auto lose = [this, backAfterMs] {
        // A pseudo-terminal's device goes with its master; its number stays taken while a
        // descriptor of its other end is open.
        if (d->lostSlaveFd < 0 && d->options.devicePath.isEmpty()) {
            d->lostSlaveFd = d->lineEnds.slaveFd;
            d->lineEnds.slaveFd = -1;
        }
        d->closeLine();
        d->silentUntilNs = 0;
        {
            QMutexLocker lock(&d->mutex);
            d->device.clear();
            d->model->clearInput();
        }
        d->backTimer->start(qMax(0, backAfterMs));
    };
    // Asked from the pump's own thread (a handler of lineReceived): once the handling of the
    // line's input it runs in has returned, which must not find its line closed under it.
    if (QThread::currentThread() == &d->thread)
        QMetaObject::invokeMethod(d->context, lose, Qt::QueuedConnection);
    else
        d->onSimThread(lose);
}

QByteArray PumpSim::ram(int address, int count) const
{
    QMutexLocker lock(&d->mutex);
    return d->model ? d->model->ram(address, count) : QByteArray();
}

QByteArray PumpSim::eeprom(int address, int count) const
{
    QMutexLocker lock(&d->mutex);
    return d->model ? d->model->eeprom(address, count) : QByteArray();
}

void PumpSim::setRam(int address, const QByteArray &bytes)
{
    QMutexLocker lock(&d->mutex);
    if (d->model)
        d->model->setRam(address, bytes);
}

void PumpSim::setEeprom(int address, const QByteArray &bytes)
{
    QMutexLocker lock(&d->mutex);
    if (d->model)
        d->model->setEeprom(address, bytes);
}

bool PumpSim::saveImages(const QString &ramFile, const QString &eepromFile) const
{
    QMutexLocker lock(&d->mutex);
    if (!d->model) {
        d->error = QStringLiteral("the pump is not running");
        return false;
    }
    QString err;
    bool ok = true;
    if (!ramFile.isEmpty() && !d->model->saveRam(ramFile, &err))
        ok = false;
    if (ok && !eepromFile.isEmpty() && !d->model->saveEeprom(eepromFile, &err))
        ok = false;
    if (!ok)
        d->error = err;
    return ok;
}

void PumpSim::setHeldInReset(bool held)
{
    d->onSimThread([this, held] {
        QMutexLocker lock(&d->mutex);
        if (d->heldInReset == held)
            return;
        d->heldInReset = held;
        d->inbound.clear();
        d->out.clear();
        if (d->model && !held) {
            d->model->setBootloaderMode(false);
            d->model->clearInput();
            d->model->powerUp();
        }
    });
}

bool PumpSim::heldInReset() const
{
    return d->heldInReset;
}

void PumpSim::withModel(const std::function<void(PumpModel &)> &f)
{
    QMutexLocker lock(&d->mutex);
    if (d->model)
        f(*d->model);
}

QStringList PumpSim::receivedLines() const
{
    QMutexLocker lock(&d->mutex);
    return d->log;
}

void PumpSim::clearLog()
{
    QMutexLocker lock(&d->mutex);
    d->log.clear();
}

bool PumpSim::waitForLines(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(qMax(0, timeoutMs));
    QMutexLocker lock(&d->mutex);
    while (d->log.size() < count) {
        if (!d->linesChanged.wait(&d->mutex, deadline))
            break;
    }
    return d->log.size() >= count;
}

} // namespace sim
