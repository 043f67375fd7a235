#include "portprobe.h"

#include "pumpreply.h"

#include "serialport.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>

#include <utility>

namespace mainwindow {

namespace {
// A pump answers "i" within milliseconds; a USB-serial converter and a loaded machine add some.
constexpr int AnswerLimitMs = 1500;

// A pseudo-terminal's node: made anew (a new change time) whenever its number is handed out.
QString nodestamp(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1:%2.%3").arg(qulonglong(st.st_rdev)).arg(qlonglong(st.st_ctim.tv_sec)).arg(qlonglong(st.st_ctim.tv_nsec));
}
} // namespace

PortDevice PortDevice::now(int comport)
{
    PortDevice d;
    d.comport = comport;
    d.path = platform::comPortDevice(comport);
    d.entrystamp = platform::comPortEntryStamp(comport);
    if (d.path.isEmpty() || !QFileInfo::exists(d.path))
        return d;
    d.pty = platform::isPseudoTerminal(d.path);
    if (d.pty)
        d.node = nodestamp(d.path);
    else
        d.usb = platform::serialDeviceInfo(d.path);
    return d;
}

QString PortDevice::text() const
{
    QString t = path.isEmpty() ? QStringLiteral("no device") : path;
    if (usb.hasUsbIdentity()) {
        t += QStringLiteral(", USB %1:%2").arg(usb.vendor, 4, 16, QLatin1Char('0')).arg(usb.product, 4, 16, QLatin1Char('0'));
        if (!usb.serialNumber.isEmpty())
            t += QStringLiteral(" serial ") + usb.serialNumber;
    }
    return t;
}

PortLook lookat(const PortDevice &answered, const PortDevice &now)
{
    if (now.path.isEmpty() || !QFileInfo::exists(now.path))
        return PortLook::Away;
    // A converter is the same wherever it is plugged in, and no other is.
    if (answered.usb.hasUsbIdentity())
        return now.usb.sameUsbIdentity(answered.usb) ? PortLook::Same : PortLook::Other;
    // The entry written anew names the port's device afresh; taken away, the COM number leads to
    // whichever device the system lists at its place.
    if (now.entrystamp != answered.entrystamp)
        return now.entrystamp.isEmpty() ? PortLook::Other : PortLook::Same;
    if (answered.pty || now.pty)
        return now.pty && answered.pty && now.node == answered.node ? PortLook::Same : PortLook::Other;
    return QFileInfo(now.path).canonicalFilePath() == QFileInfo(answered.path).canonicalFilePath() ? PortLook::Same
                                                                                                   : PortLook::Other;
}

PortProbe::PortProbe(QObject *parent) : QObject(parent), m_limit(new QTimer(this))
{
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] { finish(Outcome::Silent, QStringLiteral("no answer")); });
}

PortProbe::~PortProbe() = default;

bool PortProbe::start(int comport, const PortDevice &answered, Done done)
{
    if (running())
        return false;
    m_done = std::move(done);
    m_answer.clear();
    // Told from the event loop, as an answer would be.
    const auto tell = [this](Outcome outcome, const QString &why) {
        QTimer::singleShot(0, this, [this, outcome, why] { finish(outcome, why); });
    };
    const PortDevice before = PortDevice::now(comport);
    if (const PortLook look = lookat(answered, before); look != PortLook::Same) {
        tell(look == PortLook::Away ? Outcome::Away : Outcome::Other, before.text());
        return true;
    }
    m_port = std::make_unique<platform::SerialPort>();
    m_port->setComPort(comport);
    m_port->setRestoreLine(true);
    if (!m_port->open()) {
        tell(Outcome::Silent, m_port->errorString());
        return true;
    }
    // What was opened is still that device (nothing written yet): a number handed out anew
    // between the look and the open is let go untouched.
    if (const PortDevice opened = PortDevice::now(comport); m_port->devicePath() != before.path || lookat(answered, opened) != PortLook::Same) {
        tell(Outcome::Other, opened.text());
        return true;
    }
    connect(m_port.get(), &platform::SerialPort::readyRead, this, [this] {
        m_answer += m_port->readAll();
        const QString text = QString::fromLatin1(m_answer);
        if (text.contains(pumpreply::Prompt) || text.contains(pumpreply::BootloaderMark))
            finish(Outcome::Answered, {});
    });
    connect(m_port.get(), &platform::SerialPort::deviceLost, this,
            [this] { finish(Outcome::Silent, QStringLiteral("the device went away")); });
    m_port->discardInput();
    if (m_port->write(QByteArrayLiteral("i\r")) < 0) {
        tell(Outcome::Silent, m_port->errorString());
        return true;
    }
    m_limit->start(AnswerLimitMs);
    return true;
}

void PortProbe::finish(Outcome outcome, const QString &why)
{
    if (!running())
        return;
    m_limit->stop();
    // Let go (its line's settings back as found) before anybody is told: the driver is handed
    // the port next.
    if (std::unique_ptr<platform::SerialPort> port = std::move(m_port)) {
        port->disconnect(this);
        port->close();
    }
    const Done done = std::exchange(m_done, {});
    if (done)
        done(outcome, why);
}

} // namespace mainwindow
