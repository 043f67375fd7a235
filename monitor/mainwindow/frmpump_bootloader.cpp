// A pump found in its bootloader at start-up, and the COM label box beside the port list.
#include "frmpump.h"

#include "commporttestform.h"
#include "mainwindowtexts.h"
#include "neighbours.h"

#include "identitytext.h"
#include "pumpbackups.h"
#include "upgrademarkers.h"

#include "bootprobe.h"
#include "commands.h"
#include "sharedstate.h"

#include "paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace mainwindow {

namespace {

// How long the monitor waits, after dropping its link, for the driver to let the port go.
constexpr int PortReleaseMs = 5000;

QString bootlinetext(const QString &what, int port)
{
    return what + QString::number(port) + QStringLiteral("\r\n  (Yellow LED burning) \r\nonly click OK when you want to upgrade firmware");
}

} // namespace

void frmPump::checkbootloader()
{
    core::SharedState &s = core::shared();
    const auto comport = [this] { return comportbox->currentIndex() + 1; };
    // The port the pump is on could not be taken: another program holds it.
    const auto failure = [this] {
        box(QStringLiteral("error in bootloader\r\n")
            + QStringLiteral("to go on: close the other programs that use the pump's serial port (another Kaliver, "
                             "another client of the pump driver), then start the monitor again; the pump waits in its "
                             "bootloader"));
    };
    BootloadformBase *loader = bootloadform();
    if (!loader) {
        failure();
        return;
    }
    platform::SerialPort &port = loader->MSComm1;
    // Opens the bootloader window's port on the chosen COM port, once the driver has let it go.
    const auto openport = [&]() {
        if (!waitportfree(PortReleaseMs))
            return false;
        port.close();
        port.setComPort(comport());
        port.setSettings(QStringLiteral("19200,N,8,1"));
        if (!port.open())
            return false;
        port.discardInput();
        return true;
    };
    const auto closeprobe = [&] {
        port.close();
        if (commporttestform *log = porttest())
            log->hide();
    };

    if (box(bootlinetext(QStringLiteral("pump in bootloader mode detected on COM "), comport()), Kaliver,
            platform::Buttons::OkCancel)
        != platform::Answer::Ok) {
        DriverDisconnect();
        // Leaving starts the application, which an interrupted upgrade may have left half
        // written: a pump that a marker may be of stays in its bootloader until it is
        // programmed. Which pump it is, its identity read through the bootloader tells; unread,
        // every marker may be its.
        const QString marker = core::upgrademarker();
        if (QFileInfo::exists(marker)) {
            std::optional<QByteArray> pump;
            if (openport())
                pump = loader->readidentity();
            QString lines;
            for (const firmware::markers::Marker &m : firmware::markers::read(marker)) {
                if (!pump || firmware::markers::mayname(m, *pump))
                    lines += QStringLiteral("\r\n") + firmware::markers::describe(marker, m);
            }
            if (!lines.isEmpty()) {
                port.close();
                box(QStringLiteral("an interrupted upgrade: the pump must be programmed\r\n"
                                   "it stays in its bootloader (its firmware may be half written)\r\n"
                                   "to go on: answer OK when the monitor finds it in its bootloader (it asks again at "
                                   "its next start), and the upgrade programs it\r\n\r\n")
                        + QDir::toNativeSeparators(marker) + QStringLiteral(":") + lines,
                    Kaliver);
                return;
            }
            if (commporttestform *log = porttest())
                log->textadd(QStringLiteral("\r\n") + QFileInfo(marker).fileName()
                             + QStringLiteral(": no line of this pump, ") + firmware::identityTold(*pump));
        } else if (!openport()) {
            failure();
            closeprobe();
            return;
        }
        if (port.write("L\r") < 0)
            failure();
        core::waitseconds(1);
        port.discardInput();
        port.close();
        core::waitseconds(1);
        return;
    }

    s.link.blockpumpcommands = true;
    if (commporttestform *log = porttest())
        log->textadd(QStringLiteral("\r\n driver = OFF"));
    core::waitseconds(2);
    DriverDisconnect();
    core::waitseconds(1);
    if (!openport()) {
        failure();
        closeprobe();
        return;
    }
    if (port.write("i\r") < 0)
        failure();
    core::waitseconds(1);
    const QByteArray probe = port.readAll();
    if (!probe.contains("Bootloader ")) {
        closeprobe();
        return;
    }
    if (commporttestform *log = porttest()) {
        commporttestform::log().setText(QStringLiteral("bootloader detected"));
        log->showaslog(log->windowTitle());
    }
    if (box(bootlinetext(QStringLiteral("device in bootloader mode detected on COM "), comport()), Kaliver,
            platform::Buttons::OkCancel)
        != platform::Answer::Ok) {
        box(QStringLiteral("not responding, abort"));
        closeprobe();
        return;
    }
    const QString backup = platform::fromWindowsPath(QStringLiteral("C:\\BrevokLN2pump\\avrdude\\thispumpcalibr.sys"));
    const QString spare = platform::fromWindowsPath(QStringLiteral("C:\\BrevokLN2pump\\avrdude\\thispumpcalibr.bak"));
    const QString folder = QFileInfo(backup).absolutePath();
    // The upgrade takes the backup of the pump its bootloader names, or reads the calibration
    // through the bootloader while no marker may be that pump's. Which pump it is, the bootloader
    // tells once the upgrade has the line: stopped here, without thispumpcalibr.sys and its copy,
    // is only a pump that nothing could give its calibration, with no backup standing and a
    // marker that names no pump, which may be any pump's.
    bool anypumps = false;
    if (QFileInfo::exists(core::upgrademarker())) {
        for (const firmware::markers::Marker &m : firmware::markers::read(core::upgrademarker()))
            anypumps = anypumps || !m.pump;
    }
    const bool otherway = firmware::pumpbackups::anyStands(folder) || !anypumps;
    if (!QFile::exists(backup)) {
        if (QFile::exists(spare)) {
            if (!QFile::copy(spare, backup))
                box(QStringLiteral("error in bootloader\r\n") + QStringLiteral("to go on: ") + QDir::toNativeSeparators(spare)
                        + QStringLiteral(" could not be copied to ") + QFileInfo(backup).fileName()
                        + QStringLiteral("; the upgrade asks for the pump's calibration backup itself"),
                    Kaliver);
        } else if (!otherway) {
            box(QStringLiteral(" bootloading programming not possible because ") + QDir::toNativeSeparators(backup)
                    + QStringLiteral(" is not found \r\n")
                    + QStringLiteral("to go on: copy the pump's own calibration backup (thispumpcalibr_<its "
                                     "identity>.sys) from the computer that serviced it into ")
                    + QDir::toNativeSeparators(folder)
                    + QStringLiteral(", then start the monitor again; the pump waits in its bootloader"),
                Kaliver);
            closeprobe();
            return;
        }
    }
    qint32 code = 90;
    paswordcall(code);
    if (!core::shared().password.passwordaccepted) {
        box(QStringLiteral("not responding, abort"));
        closeprobe();
        return;
    }
    if (commporttestform *log = porttest())
        log->hide();
    core::shared().link.bootloadermode = true;
    if ((loader = bootloadform())) {
        loader->show();
        loader->startbutton_Click();
    }
    if (commporttestform *log = porttest())
        log->hide();
}

void frmPump::comportlabelbox_Change()
{
    m_panel.setText(QStringLiteral("comportlabelbox"), QStringLiteral("com. port"));
}

void frmPump::comportlabelbox_LostFocus()
{
    m_panel.setText(QStringLiteral("comportlabelbox"), QStringLiteral("com. port"));
}

} // namespace mainwindow
