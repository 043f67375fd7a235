/*
 * Takes a pump over the serial line into its bootloader before programming, then measures the line
 * and reads the chip's facts. When the pump is not yet in its bootloader, closeandopen has the
 * driver release the port and opens this window's own port. It then checks the running pump's
 * identity and line speed and sends the bootloader entry command. It unlocks the bootloader, runs
 * an integrity test and a second speed test, asks for a last confirmation, checks the chip
 * signature and reads the writable page count. Every failure after the new port opens sets caancel
 * through connectionFailure or errorAbort and returns.
 */
#include "linksetup.h"

#include "bootline.h"
#include "bootloadercommands.h"
#include "clock.h"
#include "dialogs.h"
#include "firmwaretexts.h"

#include <cfenv>
#include <cmath>

namespace firmware {

namespace {

const QByteArray PumpText = QByteArrayLiteral("BREVOK R00 series pump");
const QByteArray LoaderText = QByteArrayLiteral("Brevok Bootloader Mode ");
const QByteArray Atmega32 = QByteArrayLiteral("\x1e\x95\x02");
constexpr int TimeoutMs = 4000;
constexpr int DriverGoneMs = 5000;
// Replies must match these lengths exactly: 96 bytes for the running pump's identification and 24
// for the bootloader's.
constexpr int InfoLength = 96;
constexpr int LoaderInfoLength = 24;
// Request counts for the three test loops; the second speed test stops early on a timeout.
constexpr int SpeedTest1Requests = 40;
constexpr int IntegrityRequests = 155;
constexpr int SpeedTest2Requests = 1681;

// Half to even, as the pump software rounds.
qint64 roundHalfEvenWhole(double v)
{
    // Switches to round-to-nearest, which breaks ties to even, for the single nearbyint call and
    // then restores the caller's mode: 2.5 gives 2, 3.5 gives 4.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(old);
    return qint64(r);
}

bool endsWithCrLf(const QByteArray &r)
{
    return r.endsWith("\r\n");
}

} // namespace

// Only called in this file after at least one answer, so answered is not 0 here. With 100 answers,
// perRequest is 10, which gives 40 and 18 in the message.
QString speedTestMessage(int answered)
{
    const double perRequest = 1000.0 / answered;
    return QStringLiteral("com port speed very low = ") + QString::number(roundHalfEvenWhole(perRequest * 4))
         + QStringLiteral("sec") + CrLf
         + QStringLiteral("OR,   OK to continue on low speed") + CrLf
         + QStringLiteral("         will be about ") + QString::number(roundHalfEvenWhole(perRequest * 1.8))
         + QStringLiteral(" times slower ") + CrLf
         + QStringLiteral("OR,   CANCEL and first make comm port faster") + CrLf
         + QStringLiteral("         latency timer of the USB-serial driver") + CrLf
         + QStringLiteral("         waittime is probably on more than 1 msec") + CrLf
         + QStringLiteral("         waittime can be set on 1 msec, as root:") + CrLf
         + QStringLiteral("         setserial /dev/ttyUSB0 low_latency") + CrLf;
}

// The word is divided by 128 and rounded half to even: 3712 gives 29, 192 (1.5) gives 2, 64 (0.5)
// gives 0.
int writablePagesFromWord(int word)
{
    return int(roundHalfEvenWhole(word / 128.0));
}

// Appends whatever has arrived to reply and loops until done accepts it, the line closes, or more
// than timeoutMs has passed since mark. The timeout is checked before done, so a reply completed
// after the deadline still counts as timed out. Because the caller supplies mark, several collects
// can share one time budget.
LinkSetup::Ended LinkSetup::collect(qint64 mark, const std::function<bool(const QByteArray &)> &done,
                                    QByteArray *reply, int timeoutMs)
{
    platform::Clock &clock = platform::clock();
    for (;;) {
        *reply += m_line.readAll();
        const qint64 elapsed = clock.monotonicMs() - mark;
        if (elapsed > timeoutMs)
            return Ended::TimedOut;
        if (done(*reply))
            return Ended::Ok;
        if (!m_line.isOpen())
            return Ended::PortFault;
        // Waits one millisecond past the remaining time, so that the next pass sees elapsed above
        // the limit if nothing arrives.
        m_line.waitForReadyRead(int(qMax<qint64>(0, timeoutMs - elapsed + 1)));
    }
}

LinkSetup::Ended LinkSetup::exchange(const QByteArray &request, const std::function<bool(const QByteArray &)> &done,
                                     QByteArray *reply, qint64 *mark, int pauseBeforeReadMs)
{
    platform::Clock &clock = platform::clock();
    // Stale input is discarded and reply cleared before sending, so the reply holds only answers
    // to this request. The mark is taken before the write, so the timeout also covers sending and
    // any pause.
    m_line.readAll();
    reply->clear();
    const qint64 t = clock.monotonicMs();
    if (mark)
        *mark = t;
    if (!m_line.isOpen() || !m_line.write(request))
        return Ended::PortFault;
    if (pauseBeforeReadMs > 0)
        clock.wait(pauseBeforeReadMs, true);
    return collect(t, done, reply);
}

void LinkSetup::elapsedLine(qint64 mark)
{
    // For 2340 ms since mark this logs "2.34 seconds".
    const double seconds = (platform::clock().monotonicMs() - mark) / 1000.0;
    m_log.line(QString::number(seconds, 'f', 2) + QStringLiteral(" seconds"));
}

void LinkSetup::connectionFailure(int &caancel)
{
    // Found in its bootloader, the pump stays there; otherwise the upgrade's cleanup sends it
    // back to its firmware, which nothing has changed yet.
    const QString next = m_bootloadermode
                           ? QStringLiteral("to go on: check the serial cable; the pump waits in its bootloader, where the "
                                            "monitor finds it again and offers the upgrade")
                           : QStringLiteral("to go on: check the serial cable (\"test port\" in the main window tests the "
                                            "line) and close other programs that use the port, then start the upgrade again");
    platform::dialogs().message(QStringLiteral("error in making connection") + CrLf + QStringLiteral("abort") + CrLf + next,
                                Title);
    caancel = 1;
}

void LinkSetup::errorAbort(int &caancel)
{
    platform::dialogs().message(QStringLiteral("ERROR, Abort") + CrLf
                                    + QStringLiteral("to go on: the answers were not those of this pump's bootloader (data "
                                                     "lost or changed on the line): check the serial cable and its "
                                                     "converter (\"test port\" in the main window)"),
                                Title);
    m_log.line(QStringLiteral("ERROR, Abort"));
    // Shows its own message first, then the general connection-failure message, which also sets
    // caancel.
    connectionFailure(caancel);
}

void LinkSetup::lengthError(const QByteArray &reply)
{
    m_log.line(CrLf + QStringLiteral("ERROR length received data ") + QString::number(reply.size()));
    m_log.textadd(QString::fromLatin1(reply));
}

void LinkSetup::closeandopen(int &caancel, bool bootloadermode, const Target &target)
{
    // Kept for connectionFailure, which chooses its advice by this value.
    m_bootloadermode = bootloadermode;
    platform::Clock &clock = platform::clock();
    auto wait = [&clock](int ms) { clock.wait(ms, true); };
    auto ready = [](const QByteArray &r) { return r.contains("Ready"); };
    QByteArray reply;

    if (!bootloadermode) {
        // The driver lets go of the port.
        m_log.line(QStringLiteral("closing driver "));
        m_hooks.blockPumpCommands();
        wait(500);
        // The driver is told to disconnect only while nopump reports false. After the pause,
        // nopump must report true and the driver must be gone within DriverGoneMs, or the routine
        // stops before touching the port.
        if (!m_hooks.nopump())
            m_hooks.driverDisconnect();
        wait(2000);
        if (!m_hooks.nopump() || !m_hooks.waitDriverGone(DriverGoneMs)) {
            platform::dialogs().message(QStringLiteral("closing driver NOT succeeded, Abort") + CrLf + DriverHeldNextStep, Title);
            m_log.line(QStringLiteral("new connection NOT succeeded, Abort "));
            return;
        }

        // This window's own port.
        if (m_line.isOpen())
            m_line.close();
        m_log.line(QStringLiteral("opening new COM port, COM:") + QString::number(target.comPort));
        // bootloadermodeactive stays false through the firmware stage and becomes true only after
        // the entry command and the following wait.
        bootloadermodeactive = false;
        m_line.setComPort(target.comPort);
        if (!m_line.open()) {
            platform::dialogs().message(QStringLiteral("new connection NOT succeeded, Abort"), Title);
            m_log.line(QStringLiteral("new connection NOT succeeded, Abort "));
            return;
        }
        // Cancelling here leaves the driver closed and this port open; caancel tells the caller to
        // stop.
        if (platform::dialogs().message(QStringLiteral("new connection succeeded"), Title,
                                        platform::Buttons::OkCancel) == platform::Answer::Cancel) {
            caancel = 1;
            return;
        }
        m_log.line(QStringLiteral("new connection succeeded "));

        // Line synchronisation: two reads whose data are not used.
        if (exchange(QByteArrayLiteral("rm 20 2\r"), ready, &reply) != Ended::Ok)
            return connectionFailure(caancel);
        m_line.readAll();
        reply.clear();
        if (!m_line.write(QByteArrayLiteral("rm 20 2\r")))
            return connectionFailure(caancel);
        if (collect(clock.monotonicMs(), ready, &reply) != Ended::Ok)
            return connectionFailure(caancel);
        m_log.setText(QString());
        m_log.line(QStringLiteral("new COM port opened,  driver closed "));
        m_log.line(QStringLiteral("reading ") + target.devicename);

        // The running pump names itself.
        wait(200);
        qint64 mark = 0;
        if (exchange(QByteArrayLiteral("i\r"), ready, &reply, &mark) != Ended::Ok)
            return connectionFailure(caancel);
        wait(100);
        // collect continues on the same reply from the "i" request's mark, now waiting for it to
        // end in CR LF. The whole reply must then be 96 bytes, with the pump text starting at byte
        // 12.
        if (collect(mark, endsWithCrLf, &reply) != Ended::Ok)
            return connectionFailure(caancel);
        if (reply.size() != InfoLength) {
            lengthError(reply);
            return connectionFailure(caancel);
        }
        if (reply.mid(12, PumpText.size()) != PumpText) {
            m_log.line(CrLf + QStringLiteral("ERROR, corrupted data "));
            return connectionFailure(caancel);
        }
        m_log.textadd(QString::fromLatin1(reply));
        m_log.textadd(QStringLiteral("speedtest .........."));
        wait(200);
        // Each of the forty repeats must match this first reply byte for byte; any difference
        // counts as corrupted data.
        const QByteArray reference = reply;

        // Speed test 1: the same reply, forty times.
        const qint64 start1 = clock.monotonicMs();
        for (int i = 0; i < SpeedTest1Requests; ++i) {
            const auto whole = [](const QByteArray &r) { return r.contains("Ready") && r.endsWith("\r\n"); };
            if (exchange(QByteArrayLiteral("i\r"), whole, &reply) != Ended::Ok)
                return connectionFailure(caancel);
            if (reply.size() != InfoLength) {
                lengthError(reply);
                return connectionFailure(caancel);
            }
            if (reply != reference) {
                m_log.line(CrLf + QStringLiteral("ERROR, corrupted data "));
                return connectionFailure(caancel);
            }
        }
        elapsedLine(start1);
        m_log.line(QStringLiteral("normal is about 2 seconds"));

        // Into the bootloader. The value is agreed with the firmware; it stays out of the log.
        wait(300);
        m_line.readAll();
        m_log.line(QStringLiteral("switching ") + target.devicename + QStringLiteral(" in bootloader mode "));
        // Only the low byte of entryValue is sent, as two lower-case, zero-padded hex digits after
        // "wm 6c ". The command is written twice, and whatever comes back is discarded.
        const QByteArray entry = "wm 6c " + QByteArray::number(target.entryValue & 0xff, 16).rightJustified(2, '0') + '\r';
        for (int i = 0; i < 2; ++i) {
            if (!m_line.write(entry))
                return connectionFailure(caancel);
            wait(100);
            m_line.readAll();
        }
        wait(500);
        m_log.line(QString());
    }

    // Unlocking.
    m_log.line(QStringLiteral("is now in bootloader mode "));
    // The bootloader path joins here. The pauses total 2.5 s before the unlock text is sent, and
    // bootloadermodeactive is set between them.
    wait(2000);
    bootloadermodeactive = true;
    wait(500);
    // Any non-empty reply completes the unlock exchange; its content is not checked.
    if (exchange(target.unlock, [](const QByteArray &r) { return !r.isEmpty(); }, &reply) != Ended::Ok)
        return connectionFailure(caancel);
    // A loader left open (a monitor stopped in mid-upgrade) answers each byte of the unlock text,
    // and the later answers would run into the first identification below. The line is in step
    // once the loader has answered one identification: everything sent before it is answered.
    // Without that answer the integrity test finds and reports what is wrong.
    if (exchange(QByteArrayLiteral("i"), [](const QByteArray &r) { return r.endsWith('\r'); }, &reply)
        == Ended::PortFault)
        return connectionFailure(caancel);

    // Integrity test: 155 identifications within 4 s.
    m_log.textadd(QStringLiteral("integrity test  .........."));
    const qint64 start2 = clock.monotonicMs();
    // All 155 collects share start2, so the whole test, not each request, must finish within
    // collect's timeout. Each reply must be exactly 24 bytes starting with the loader text. The
    // completion test also accepts longer replies, so the length check can report them.
    for (int i = 0; i < IntegrityRequests; ++i) {
        m_line.readAll();
        reply.clear();
        if (!m_line.write(QByteArrayLiteral("i")))
            return connectionFailure(caancel);
        const auto whole = [](const QByteArray &r) { return r.size() >= LoaderInfoLength && r.endsWith('\r'); };
        if (collect(start2, whole, &reply) != Ended::Ok)
            return connectionFailure(caancel);
        if (reply.size() != LoaderInfoLength) {
            lengthError(reply);
            // Wrong content goes through errorAbort, which adds the line-corruption advice before
            // the connection-failure message.
            return errorAbort(caancel);
        }
        if (!reply.startsWith(LoaderText)) {
            m_log.line(CrLf + QStringLiteral("ERROR, corrupted data "));
            return errorAbort(caancel);
        }
    }
    elapsedLine(start2);
    m_log.line(QStringLiteral("normal is about 2 seconds"));

    // Speed test 2: as many one-character exchanges as 4 s allow, up to 1681.
    m_log.textadd(QStringLiteral("speedtest2  .........."));
    const qint64 start3 = clock.monotonicMs();
    int answered = 0;
    // These requests share start3 as well. When time runs out with at least one answer, the user
    // decides whether to go on at the reported speed; with no answer at all the connection fails.
    // Each reply must be exactly "Y".
    for (int i = 0; i < SpeedTest2Requests; ++i) {
        m_line.readAll();
        reply.clear();
        if (!m_line.write(QByteArrayLiteral("a")))
            return connectionFailure(caancel);
        const Ended e = collect(start3, [](const QByteArray &r) { return r.endsWith('Y'); }, &reply);
        if (e == Ended::PortFault)
            return connectionFailure(caancel);
        if (e == Ended::TimedOut) {
            if (answered == 0)
                return connectionFailure(caancel);
            m_log.line(QStringLiteral("time out "));
            if (platform::dialogs().message(speedTestMessage(answered), Title, platform::Buttons::OkCancel)
                == platform::Answer::Cancel)
                return errorAbort(caancel);
            break;
        }
        if (reply != "Y") {
            lengthError(reply);
            return errorAbort(caancel);
        }
        ++answered;
    }
    elapsedLine(start3);
    m_log.line(QStringLiteral("normal is about 2 seconds"));
    // Taking more than 5 s only writes a warning to the log; the user can still go on at the
    // last-chance question.
    if (clock.monotonicMs() - start3 > 5000) {
        m_log.line(QStringLiteral("is EXTREMELY slow"));
        m_log.line(QStringLiteral("port is not working optimal"));
        m_log.line(QStringLiteral("programming now may be dangerous"));
        m_log.line(QStringLiteral("do NOT program, please abort"));
    }

    // Last chance.
    if (platform::dialogs().message(QStringLiteral("start programming chip") + CrLf + CrLf
                                        + QStringLiteral("(last chance to CANCEL)"),
                                    Title, platform::Buttons::OkCancel) == platform::Answer::Cancel) {
        caancel = 1;
        return;
    }
    m_log.setText(QString());
    m_log.line(QStringLiteral("is now in bootloader mode :"));
    m_log.line(QStringLiteral("!!! do NOT abort this procedure, let it finish !!!!"));

    // The chip: an ATmega32 or nothing is programmed.
    m_log.textadd(QStringLiteral("getting chip signature :"));
    // The signature request waits 500 ms before reading and needs exactly three bytes. signature
    // is stored before the comparison, so it holds the received bytes even when the chip is
    // rejected.
    if (exchange(QByteArrayLiteral("s"), [](const QByteArray &r) { return r.size() == 3; }, &reply, nullptr, 500)
        != Ended::Ok)
        return connectionFailure(caancel);
    signature = reply;
    m_log.line(bytesAsShortHex(reply));
    if (reply != Atmega32)
        return errorAbort(caancel);

    m_log.textadd(QStringLiteral("getting chip mode :"));
    if (exchange(QByteArrayLiteral("i"), [](const QByteArray &r) { return r.size() >= LoaderInfoLength; }, &reply,
                 nullptr, 500)
        != Ended::Ok)
        return connectionFailure(caancel);
    m_log.line(QString::fromLatin1(reply));
    m_log.line(QString());

    // How many pages the bootloader lets us write.
    if (!m_cmd.setEadres(0x1f0))
        return connectionFailure(caancel);
    const QByteArray low = m_cmd.haalEEpromdata();
    const QByteArray high = low.size() == 1 ? m_cmd.haalEEpromdata() : QByteArray();
    if (low.size() != 1 || high.size() != 1)
        return connectionFailure(caancel);
    writablepages = writablePagesFromWord(quint8(low.at(0)) + 256 * quint8(high.at(0)));
    // The page count must lie between FirstPageLimit and ChipPages inclusive. Outside that range
    // the connection counts as failed, even though every exchange succeeded.
    if (writablepages < FirstPageLimit || writablepages > ChipPages)
        return connectionFailure(caancel);
}

} // namespace firmware
