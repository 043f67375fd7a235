// Finding the pump: the port search at start-up, the port file, the switch to another port
// and the recovery of a USB-serial converter that was unplugged.

#include "drivercore.h"

#include "clock.h"
#include "comports.h"
#include "dialogs.h"
#include "paths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QtEndian>

#include <utility>

namespace {

QString comtext(int port)
{
    return QString::number(port);
}

// COM ports go round 1..16: from any value, however far outside (a damaged port file).
int wrapport(int port)
{
    constexpr int n = DriverCore::SearchPorts;
    return ((port - 1) % n + n) % n + 1;
}

// One port's outcome in the search's report: "COM3 (/dev/ttyUSB0): busy (...)".
QString portoutcome(int port, const QString &what)
{
    const QString device = platform::comPortDevice(port);
    return QStringLiteral("COM%1%2: %3")
        .arg(port)
        .arg(device.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(device), what);
}

// Why a port did not open, in the search report's three kinds; a port this session may not
// reach (BREVOK_COM_ONLY, the demo's) is named as such, whatever the user's entry says.
QString openfailure(const platform::SerialPort &line)
{
    if (platform::comPortLeftOut(line.comPort()))
        return platform::comPortOnly() > 0
                   ? QStringLiteral("left out: this session reaches COM%1 only (BREVOK_COM_ONLY)").arg(platform::comPortOnly())
                   : QStringLiteral("left out: BREVOK_COM_ONLY names no COM number");
    if (line.error() == platform::SerialError::NotFound)
        return QStringLiteral("device missing");
    return QStringLiteral("busy or not allowed (%1)").arg(line.errorString());
}

} // namespace

QString DriverCore::portfile()
{
    return platform::fromWindowsPath(QStringLiteral("c:\\BrevokLN2pump\\Breport.sys"));
}

QString DriverCore::legacyportfile()
{
    return QDir(platform::programFilesFolder()).filePath(QStringLiteral("BrevokKaliver/Breport.sys"));
}

std::optional<qint16> DriverCore::readportfile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray record = f.read(2);
    if (record.size() != 2)
        return std::nullopt;
    return qFromLittleEndian<qint16>(record.constData());
}

// Record 1 (12 bytes): the port index, then filler. Record 2: the text "is port " and the port
// number with its leading blank, as a length-prefixed string; from COM10 on it does not fit in
// its 12 bytes and is left out.
bool DriverCore::writeportfile(int port)
{
    QFile::remove(portfile());
    QDir().mkpath(QFileInfo(portfile()).absolutePath());
    QByteArray data(12, '\0');
    qToLittleEndian<qint16>(static_cast<qint16>(port - 1), data.data());
    const QByteArray text = "is port " + QByteArray(" ") + QByteArray::number(port);
    if (2 + text.size() <= 12) {
        QByteArray record2(2, '\0');
        qToLittleEndian<qint16>(static_cast<qint16>(text.size()), record2.data());
        data += record2 + text;
    }
    QSaveFile f(portfile());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(data);
    return f.commit();
}

void DriverCore::openstartpoort(int defaultport)
{
    engine.maakpollijsten();
    int startport = defaultport;
    if (QFile::exists(portfile())) {
        if (const auto stored = readportfile(portfile()))
            startport = *stored + 1;
        else
            m_report->statusmessage(QStringLiteral("error opening port: ") + comtext(startport), true);
    } else if (QFile::exists(legacyportfile())) {
        if (const auto stored = readportfile(legacyportfile()))
            startport = *stored + 1;
        else
            m_report->statusmessage(QStringLiteral("error opening port: ") + comtext(startport), true);
        QFile::remove(legacyportfile());
    }
    zoekpoort(0, startport);
}

void DriverCore::zoekpoort(int tries, int port)
{
    if (m_search.active) {
        m_report->addtext(QStringLiteral(">>> a port search runs already"));
        return;
    }
    // The search has the line (requests wait) until it is over.
    engine.takeover(DriverEngine::Phase::Search);
    m_search = Search{};
    m_search.active = true;
    m_search.tries = tries;
    m_search.port = port;
    portsearchreport.clear();
    searchport();
}

// Opens and tests the search's next port; the test's answer comes back to searchtested().
void DriverCore::searchport()
{
    // The last client went while the search waited: nothing is left to search for.
    if (driverclosing) {
        searchdone(false);
        return;
    }
    const int port = m_search.port;
    image.rs232registers[5] = 0;
    if (LFcomobj.isOpen())
        LFcomobj.close();
    LFcomobj.setComPort(port);
    m_report->portbox(port);
    LFcomobj.setSettings(QString::fromLatin1(PortSettings));
    m_report->statusbox(QStringLiteral("testing driver on COM: ") + comtext(port));
    m_report->showstatuswindow();

    if (!LFcomobj.open()) {
        m_search.tried << portoutcome(port, openfailure(LFcomobj));
        m_report->statusmessage(QStringLiteral("error opening port: ") + comtext(port), true);
        image.rs232registers[5] = 0;
        image.informationtext = QStringLiteral("----");
        searchnext();
        return;
    }
    image.rs232registers[5] = static_cast<qint16>(port);
    m_search.lastopened = port;
    sendrequests(port, [this](bool passed) { searchtested(passed); });
}

void DriverCore::searchtested(bool passed)
{
    const int port = m_search.port;
    if (passed) {
        if (engine.bootloaderline) {
            bootloaderstatus(port);
            searchdone(true);
            return;
        }
        engine.startpolling();
        m_report->statusmessage(QStringLiteral("driver active on COM: ") + comtext(port), false);
        engine.endlink();
        engine.informationinlink();
        engine.queuewriteindex = 0;
        engine.queuecount = 0;
        engine.queuecommand(QStringLiteral("i"));
        searchdone(true);
        return;
    }
    m_search.tried << portoutcome(port, QStringLiteral("no answer"));
    m_report->statusmessage(QStringLiteral("port: ") + comtext(port) + QStringLiteral(" = open\r\nno pump "), true);
    LFcomobj.close();
    searchnext();
}

void DriverCore::searchnext()
{
    if (m_search.tries >= SearchPorts) {
        searchdone(false);
        return;
    }
    ++m_search.tries;
    // The start port is tried as it is (COM21 from a port file holding 20), the next ones
    // within 1..16 (then COM6).
    m_search.port = wrapport(m_search.port + 1);
    searchport();
}

void DriverCore::searchdone(bool found)
{
    if (!found && !driverclosing) {
        portsearchreport = QStringLiteral("no pump found; ports tried:\r\n") + m_search.tried.join(QStringLiteral("\r\n"));
        m_report->addtext(portsearchreport);
        qWarning().noquote() << "hadrel:" << QString(portsearchreport).replace(QStringLiteral("\r\n"), QStringLiteral("\n  "));
    }
    if (!found && !driverclosing) {
        const int lastopened = m_search.lastopened;
        if (lastopened == 0) {
            image.rs232registers[5] = 0;
            image.informationtext = QStringLiteral("----");
        } else {
            // No pump anywhere: stay on the last port that opened, without polling.
            image.rs232registers[5] = static_cast<qint16>(lastopened);
            LFcomobj.close();
            LFcomobj.setComPort(lastopened);
            LFcomobj.open();
            image.informationtext = QStringLiteral("----");
            m_report->statusmessage(QStringLiteral("port: ") + comtext(lastopened) + QStringLiteral(" = open"), true);
            m_report->statusbox(QStringLiteral("driver on COM: ") + comtext(lastopened) + QStringLiteral("    no pump"));
            m_report->showstatuswindow();
        }
    }
    endsearch();
}

void DriverCore::endsearch()
{
    m_testwait.cancel();
    m_search = Search{};
    engine.handback();
    emit searchended();
}

void DriverCore::sendrequests(int port, std::function<void(bool passed)> done)
{
    engine.newline();
    engine.emptyqueue();
    engine.initcount = 0;
    m_report->initsbox(0);
    m_report->addtext(QStringLiteral(">>>sendrequests on COM:") + comtext(port));
    m_test = PortTest{};
    m_test.port = port;
    m_test.done = std::move(done);
    m_test.answer = LFcomobj.readAll();
    image.informationtext.clear();
    LFcomobj.write("i\r");

    // Up to 2 s for the answer, clients and windows served meanwhile. A pump ends its answer
    // with the prompt; its bootloader answers one line without one. The pump's answer to this
    // "i" begins with its echo at the start of a line. Replies still on their way for requests
    // made before (a driver that went with its queue full, which the pump works through first)
    // are not it: while they come the pump is there and answering, so each one gives the answer
    // another 2 s, up to three times that in all.
    const qint64 start = platform::clock().monotonicMs();
    m_test.sent = start;
    m_test.cap = start + 3 * PumpTestMs;
    m_test.deadline = start + PumpTestMs;
    m_test.earlierreplies = m_test.answer.count("Ready");
    testanswer();
}

namespace {

// Where the pump's answer to the port test's "i" begins: its echo at the start of a line.
qsizetype ownanswer(const QByteArray &answer)
{
    for (qsizetype at = answer.indexOf("i\r"); at >= 0; at = answer.indexOf("i\r", at + 1)) {
        if (at == 0 || answer.at(at - 1) == '\n')
            return at;
    }
    return -1;
}

bool bootloaderanswer(const QByteArray &answer)
{
    const qsizetype b = answer.indexOf("Bootloader");
    return b >= 0 && answer.indexOf('\r', b) >= 0;
}

} // namespace

void DriverCore::testanswer()
{
    PortTest &t = m_test;
    t.answer += LFcomobj.readAll();
    const qsizetype own = ownanswer(t.answer);
    const bool complete = (own >= 0 && t.answer.indexOf("Ready", own) >= 0) || bootloaderanswer(t.answer);
    if (!complete) {
        const qint64 now = platform::clock().monotonicMs();
        if (const qsizetype replies = t.answer.count("Ready"); replies > t.earlierreplies) {
            t.earlierreplies = replies;
            t.deadline = qMin(t.cap, now + PumpTestMs);
        }
        const qint64 left = t.deadline - now;
        if (left > 0 && LFcomobj.isOpen() && !driverclosing) {
            m_testwait.forbytes(&LFcomobj, static_cast<int>(left), [this] { testanswer(); });
            return;
        }
    }
    if (complete)
        t.complete = platform::clock().monotonicMs();
    for (int i = 0; i < 3; ++i)
        t.answer += LFcomobj.readAll();
    testdone();
}

void DriverCore::testdone()
{
    QByteArray answer = m_test.answer;
    const int port = m_test.port;
    const std::function<void(bool)> done = std::exchange(m_test.done, nullptr);
    const qint64 took = m_test.complete >= 0 ? m_test.complete - m_test.sent : -1;
    m_test = PortTest{};
    const qsizetype own = ownanswer(answer);
    if (own > 0) {
        m_report->addtext(QStringLiteral("replies to earlier requests before the answer to \"i\": ")
                          + QString::number(answer.left(own).count("Ready")));
        answer.remove(0, own);
    }

    const bool hasprompt = answer.contains("Ready");
    const bool bootloader = answer.contains("Bootloader");
    const bool passed = (own >= 0 && hasprompt && answer.contains("pump")) || bootloader;
    if (!passed) {
        image.informationtext = QStringLiteral("----");
        m_report->statusmessage(QStringLiteral("port: ") + comtext(port) + QStringLiteral(" = open"), true);
    } else {
        // A bootloader passes, so that the monitor learns of it and can offer the upgrade; but it
        // takes every byte as a request, so from here on nothing more is sent to it.
        if (bootloader)
            engine.bootloaderfound();
        else
            engine.bootloaderline = false;
        // The pump's first replies on this line get the reply time-out beyond the time it took
        // over this answer: a pump that answers late is not broken off at its first reply.
        if (took >= 0)
            engine.porttestanswered(took);
        if (hasprompt)
            answer.truncate(answer.indexOf("Ready"));
        image.informationtext = QString::fromLatin1(answer.mid(2));
        writeportfile(LFcomobj.comPort());
    }
    if (done)
        done(passed);
}
// The port test found a bootloader: the port, the port file and its text stay, but nothing
// polls it.
void DriverCore::bootloaderstatus(int port)
{
    m_report->statusmessage(QStringLiteral("port: ") + comtext(port) + QStringLiteral(" = open\r\npump in bootloader mode"), true);
    m_report->statusbox(QStringLiteral("driver on COM: ") + comtext(port) + QStringLiteral("    bootloader"));
    m_report->showstatuswindow();
}

void DriverCore::wisselpoort(std::function<void()> done)
{
    const int oldport = LFcomobj.comPort();
    m_switch = PortSwitch{};
    m_switch.oldport = oldport;
    m_switch.oldregister = image.rs232registers[5];
    m_switch.port = requestedport;
    m_switch.done = std::move(done);
    // The switch has the line until it ends on a port; what the old port's pump still had to
    // answer is nothing of the next one's.
    engine.takeover(DriverEngine::Phase::Switch);
    m_report->showstatuswindow();
    engine.endlink();
    if (LFcomobj.isOpen()) {
        m_report->addtext(QStringLiteral(">>>wisselpoort port was open, COM:") + comtext(oldport));
        LFcomobj.discardInput();
        LFcomobj.close();
    } else {
        m_report->addtext(QStringLiteral(">>>wisselpoort port was closed, COM:") + comtext(oldport));
    }

    const int port = m_switch.port;
    LFcomobj.setComPort(port);
    LFcomobj.setSettings(QString::fromLatin1(PortSettings));
    m_report->portbox(port);
    m_report->statusmessage(QStringLiteral("driver testing on COM: ") + comtext(port), false);
    m_report->showstatuswindow();
    if (LFcomobj.open()) {
        m_report->addtext(QStringLiteral(">>>wisselpoort port was open, COM:") + comtext(port));
        LFcomobj.discardInput();
    } else {
        // The port control fails on a port that does not exist or cannot be had.
        m_report->addtext(QStringLiteral(">>>wisselpoort ERROR COM:") + comtext(port));
        LFcomobj.close();
        engine.LFtimeouttimer.stop();
        m_report->addtext(QStringLiteral("error in Get CommPort : ") + comtext(port));
        m_report->statusmessage(QStringLiteral("no CommPort ") + comtext(port) + QStringLiteral("  found"), true);
        m_report->showstatuswindow();
    }
    if (!LFcomobj.isOpen()) {
        switchback();
        return;
    }
    sendrequests(port, [this, port](bool passed) {
        if (!passed) {
            switchback();
            return;
        }
        m_report->statusmessage(QStringLiteral("driver active on COM: ") + comtext(port), false);
        image.rs232registers[5] = static_cast<qint16>(port);
        if (engine.bootloaderline)
            bootloaderstatus(port);
        switchdone(engine.bootloaderline ? 0 : port);
    });
}

// Back to the old port, tested again.
void DriverCore::switchback()
{
    const int oldport = m_switch.oldport;
    LFcomobj.close();
    bool opened = false;
    if (m_switch.oldregister > 0) {
        LFcomobj.setComPort(oldport);
        opened = LFcomobj.open();
    }
    if (!opened) {
        m_report->statusbox(QStringLiteral("    no COM port  "));
        image.rs232registers[5] = 0;
        image.informationtext = QStringLiteral("----");
        switchdone(0);
        return;
    }
    sendrequests(oldport, [this, oldport](bool passed) {
        image.rs232registers[5] = static_cast<qint16>(oldport);
        if (!passed) {
            m_report->statusbox(QStringLiteral("driver on COM: ") + comtext(oldport) + QStringLiteral("   no pump"));
            image.informationtext = QStringLiteral("----");
            switchdone(0);
            return;
        }
        m_report->statusmessage(QStringLiteral("driver active on COM: ") + comtext(oldport), false);
        if (engine.bootloaderline)
            bootloaderstatus(oldport);
        switchdone(engine.bootloaderline ? 0 : oldport);
    });
}

// linked: the port where a pump passed the test, 0 for none.
void DriverCore::switchdone(int linked)
{
    const std::function<void()> done = std::exchange(m_switch.done, nullptr);
    const int requested = m_switch.port;
    m_switch = PortSwitch{};
    engine.pollsuspend = false;
    engine.handback();
    engine.restarttimeout();
    // The text the port test just read is the pump's of the link it begins.
    if (linked > 0)
        pumplinked(linked, linked == requested ? QStringLiteral("port change") : QStringLiteral("back on the old port"), true);
    if (done)
        done();
}
// The device the recovery is after: the one the ports folder names for the COM port (the
// user's own stable name, such as a /dev/serial/by-id link), else the path that was lost when
// it is there again; failing those, the converter with the same USB identity under whatever
// name it came back. Never merely "the n-th device now", which may be another line. A lost
// pseudo-terminal (a simulated pump that ended) is never taken back by its path: its number
// goes to the next terminal opened, another program's or another user's. Only a COM entry
// written anew for it (the simulated pump started again) leads back, and where the lost line's
// entry recorded its terminal, only to the terminal the new entry records: the line may have
// gone again before the driver looked, and its number to another program's terminal since.
bool DriverCore::openlostdevice()
{
    const int port = LFcomobj.comPort();
    const QString entry = platform::comPortEntry(port);
    if (m_lostpty) {
        const QString stamp = platform::comPortEntryStamp(port);
        if (entry.isEmpty() || stamp == m_lostentry)
            return false;
        // Looked at before the open, so that another program's terminal is not even marked,
        // and again on the open device, which may have changed hands in between.
        const auto refused = [&] {
            if (std::exchange(m_refusedentry, stamp) != stamp)
                m_report->addtext(QStringLiteral("COM%1 names %2, which is not the terminal its entry was written for: "
                                                 "waiting for the entry to be written anew").arg(port).arg(entry));
            return false;
        };
        if (m_lostrecorded && !platform::comPortEntryRecords(port, entry))
            return refused();
        if (!LFcomobj.reopen(entry))
            return false;
        if (m_lostrecorded && !LFcomobj.entryRecordsDevice()) {
            LFcomobj.close();
            return refused();
        }
        return true;
    }
    const QString path = entry.isEmpty() ? m_lostpath : entry;
    if (QFileInfo::exists(path)) {
        const platform::SerialDeviceInfo now = platform::serialDeviceInfo(path);
        if (!m_lostidentity.hasUsbIdentity() || now.sameUsbIdentity(m_lostidentity))
            return LFcomobj.reopen(path);
    }
    const QString moved = platform::findUsbDevice(m_lostidentity);
    if (moved.isEmpty())
        return false;
    m_report->addtext(QStringLiteral("USB port back as ") + moved);
    return LFcomobj.reopen(moved);
}

void DriverCore::USBerrorsub(int fault)
{
    if (recovering())
        return;
    // The recovery has the line (requests wait) until it is back.
    engine.takeover(DriverEngine::Phase::Lost);
    m_recoveryfault = fault;
    engine.LFpolltimer.stop();
    notelost();
    m_recoverysavedtext = m_report->statusboxtext();
    m_report->usberror(true);
    m_recoverysavedregister = image.rs232registers[5];
    image.rs232registers[5] = 99;
    recoverytry();
}

// What the recovery looks for: the device just lost, as it was opened.
void DriverCore::notelost()
{
    m_lostpath = LFcomobj.devicePath();
    // Known from when it opened: an unplugged converter is no longer in the system's list.
    m_lostidentity = LFcomobj.deviceInfo();
    // The COM entry as it stood when the line was opened: one written anew since leads back.
    m_lostpty = LFcomobj.pseudoTerminal() && !m_lostidentity.hasUsbIdentity();
    m_lostentry = LFcomobj.entryStamp();
    m_lostrecorded = m_lostpty && LFcomobj.entryRecordsDevice();
}

// Lost again before it was taken anew (a loose plug): the tries begin again, for the line as it
// was opened last.
void DriverCore::lostagain()
{
    m_recoverywait.cancel();
    engine.takeover(DriverEngine::Phase::Lost);
    m_report->addtext(QStringLiteral(">>> the line was lost again while it settled: looked for anew"));
    notelost();
    recoverytry();
}

// One try to open the lost line; not back yet, the next follows in 2 s, clients served
// meanwhile. The last client's release ends the process and with it the tries.
void DriverCore::recoverytry()
{
    if (driverclosing)
        return;
    engine.LFpolltimer.stop();
    engine.queuehold = true;
    // Reported to the clients: what was sent since the pump's last reply may have gone with
    // the line.
    engine.emptyqueue(true);
    if (LFcomobj.isOpen())
        LFcomobj.close();
    m_report->statusmessage(QStringLiteral("error in USB connection: error = ") + QString::number(m_recoveryfault), true);
    if (!openlostdevice()) {
        m_recoverywait.after(RecoveryRetryMs, [this] { recoverytry(); });
        return;
    }
    engine.takeover(DriverEngine::Phase::Found);
    engine.receivebuffer += QString::fromLatin1(LFcomobj.readAll());
    if (!LFcomobj.isOpen()) {
        // Gone again at once (a device that comes and goes): the next try in 2 s.
        engine.takeover(DriverEngine::Phase::Lost);
        notelost();
        m_recoverywait.after(RecoveryRetryMs, [this] { recoverytry(); });
        return;
    }
    m_recoverywait.after(RecoverySettleMs, [this] { recovered(); });
}

void DriverCore::recovered()
{
    engine.receivebuffer += QString::fromLatin1(LFcomobj.readAll());
    // Taken anew only when it is there: a line lost again as it settled is looked for again.
    if (!LFcomobj.isOpen()) {
        lostagain();
        return;
    }
    image.rs232registers[5] = m_recoverysavedregister;
    engine.queuehold = false;
    engine.handback();
    engine.LFpolltimer.start();
    engine.restarttimeout();
    m_report->usberror(false);
    m_report->statusbox(m_recoverysavedtext);
    // Whatever pump now answers on the line, the clients take it anew. Its identity is
    // compared with the last pump's: the converter may have been plugged into another pump.
    pumplinked(LFcomobj.comPort(), QStringLiteral("line found again"));
}
