// A pump found in its bootloader at start-up, and the COM label box beside the port list.
#include "frmpump.h"

#include "commporttestform.h"
#include "mainwindowtexts.h"
#include "neighbours.h"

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
    const auto failure = [this] { box(QStringLiteral("error in bootloader")); };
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
        // written: such a pump stays in its bootloader until it is programmed.
        const QString marker = core::upgrademarker();
        if (QFileInfo::exists(marker)) {
            QString lines;
            for (const firmware::markers::Marker &m : firmware::markers::read(marker))
                lines += QStringLiteral("\r\n") + firmware::markers::describe(marker, m);
            box(QStringLiteral("an interrupted upgrade: the pump must be programmed\r\n"
                               "it stays in its bootloader (its firmware may be half written)\r\n\r\n")
                    + QDir::toNativeSeparators(marker) + QStringLiteral(":") + lines,
                Kaliver);
            return;
        }
        if (!openport()) {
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
    // The upgrade takes the backup of the pump its bootloader names, or, while no upgrade's
    // marker stands, reads the calibration through the bootloader: without thispumpcalibr.sys
    // and its copy it is stopped here only when neither can be.
    const bool otherway = firmware::pumpbackups::anyStands(QFileInfo(backup).absolutePath())
                      || !QFileInfo::exists(core::upgrademarker());
    if (!QFile::exists(backup)) {
        if (QFile::exists(spare)) {
            if (!QFile::copy(spare, backup))
                failure();
        } else if (!otherway) {
            box(QStringLiteral(" bootloading programming not possible ")
                    + QStringLiteral("because C:\\BrevokLN2pump\\avrdude\\thispumpcalibr.sys is not found \r\n"),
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
