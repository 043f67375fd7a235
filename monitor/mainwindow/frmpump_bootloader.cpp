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

    // A pump kept in its bootloader at this start, and told so, is not asked about again until
    // the monitor starts anew: the start goes on without it.
    if (bootloaderkept) {
        DriverDisconnect();
        return;
    }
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
            // A marker that names no pump may be any pump's: the operator, shown the identity
            // read, says whether it is this pump's; one that is not goes.
            if (pump && firmware::namespump(*pump)) {
                for (const firmware::markers::Marker &m : firmware::markers::read(marker)) {
                    if (m.pump)
                        continue;
                    const platform::Answer answer =
                        box(firmware::markers::unnamedquestion(marker, m, *pump, QStringLiteral("the pump goes back to its firmware")),
                            Kaliver, platform::Buttons::YesNoCancel);
                    if (answer != platform::Answer::No)
                        break;
                    if (const core::Status removed = firmware::markers::removeunnamed(marker, m); !removed.ok()) {
                        box(QStringLiteral("the marker cannot be removed: ") + removed.error().description + QStringLiteral("\r\n")
                                + QStringLiteral("to go on: remove that line from ") + QDir::toNativeSeparators(marker)
                                + QStringLiteral(" by hand, then start the monitor again; the pump waits in its bootloader"),
                            Kaliver);
                        break;
                    }
                    if (commporttestform *log = porttest())
                        log->textadd(QStringLiteral("\r\nmarker removed, not of this pump: ") + firmware::markers::describe(marker, m));
                }
            }
            QString lines;
            for (const firmware::markers::Marker &m : firmware::markers::read(marker)) {
                if (!pump || firmware::markers::mayname(m, *pump))
                    lines += QStringLiteral("\r\n") + firmware::markers::describe(marker, m);
            }
            if (!lines.isEmpty()) {
                port.close();
                bootloaderkept = true;
                box(QStringLiteral("an interrupted upgrade: the pump must be programmed\r\n"
                                   "it stays in its bootloader (its firmware may be half written)\r\n")
                        + QStringLiteral("pump in its bootloader = ")
                        + (pump ? firmware::identityTold(*pump) : QStringLiteral("its identity could not be read"))
                        + QStringLiteral("\r\n"
                                         "to go on: start the monitor again and answer OK when it finds the pump in its "
                                         "bootloader: the upgrade programs it with its calibration backup, or, where the "
                                         "marker names no pump and this pump is not its pump, say so and its calibration "
                                         "is read through the bootloader\r\n\r\n")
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
    // The upgrade takes the backup of the pump its bootloader names, or reads the calibration
    // through the bootloader while no marker may be that pump's; a marker that names no pump it
    // asks about, shown the identity it read.
    if (!QFile::exists(backup) && QFile::exists(spare) && !QFile::copy(spare, backup))
        box(QStringLiteral("error in bootloader\r\n") + QStringLiteral("to go on: ") + QDir::toNativeSeparators(spare)
                + QStringLiteral(" could not be copied to ") + QFileInfo(backup).fileName()
                + QStringLiteral("; the upgrade asks for the pump's calibration backup itself"),
            Kaliver);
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
