// Page 1's low-level tools: free RAM/EEPROM access, ping, driver debug, the test buttons and
// the pressure calibration.
#include "facsetform.h"

#include "factorylogic.h"

#include "frmpump.h"
#include "neighbours.h"

#include "commands.h"
#include "driverlink.h"
#include "facsetformreads.h"
#include "pswform.h"
#include "pumpdriver.h"
#include "sharedstate.h"

#include "clock.h"
#include "paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSaveFile>

namespace factory {

namespace {

// Path of the marker file in the data folder; loaddriverdebugcheck creates or removes it.
QString markerfile()
{
    return platform::dataFolder() + QStringLiteral("/debugdriver.sys");
}

// A ping that no main loop sends within this time is dropped.
constexpr int PingDeadlineMs = 5000;

} // namespace

// ---- Free RAM/EEPROM access

void facsetform::ramoption_Click()
{
    // Whichever option was clicked, the RAM and EEPROM flags are kept opposite.
    core::FacsetformState &f = fac();
    f.ramoption = ramoption->isChecked();
    f.eepromoption = !f.ramoption;
}

void facsetform::eepromoption_Click()
{
    core::FacsetformState &f = fac();
    f.eepromoption = eepromoption->isChecked();
    f.ramoption = !f.eepromoption;
}

// An address that freeaddress rejects sends nothing. databox shows "--" until a reply fills it;
// the command reads one byte, and its text is also stored in the shared tools state.
void facsetform::ramromreadbutton_Click()
{
    core::FacsetformState &f = fac();
    const std::optional<QString> a = freeaddress(adressbox->text(), f.eepromoption);
    if (!a)
        return;
    f.databox = QStringLiteral("--");
    QString &command = core::shared().tools.ramromcommand;
    command = (f.eepromoption ? QStringLiteral("re ") : QStringLiteral("rm ")) + *a + QStringLiteral(" 1");
    core::sendpumpcommand(command);
}

// Writes one byte, waits 0.4 through waitbusy, then reads the same address back. Both the address
// and the data must pass their checks, or nothing is sent.
void facsetform::ramromwritebutton_Click()
{
    core::FacsetformState &f = fac();
    f.databox = databox->text();
    const std::optional<QString> a = freeaddress(adressbox->text(), f.eepromoption);
    if (!a)
        return;
    const std::optional<QString> d = freedata(f.databox);
    if (!d)
        return;
    QString &command = core::shared().tools.ramromcommand;
    const bool eeprom = f.eepromoption;
    command = (eeprom ? QStringLiteral("we ") : QStringLiteral("wm ")) + *a + QLatin1Char(' ') + *d;
    core::sendpumpcommand(command);
    core::waitbusy(0.4f);
    command = (eeprom ? QStringLiteral("re ") : QStringLiteral("rm ")) + *a;
    core::sendpumpcommand(command);
}

// ---- Ping

void facsetform::pingbutton_Click()
{
    // Marks a ping as pending and starts the 5-second deadline. doeping stops the deadline, and
    // pingexpired clears the mark when it runs out.
    fac().pingbox = QStringLiteral("--");
    core::shared().link.pingpending = true;
    m_pingdeadline->setInterval(PingDeadlineMs);
    m_pingdeadline->start();
}

void facsetform::doeping()
{
    m_pingdeadline->stop();
    core::doeping();
}

void facsetform::pingexpired()
{
    // No main loop sent it (pump not initialised, ticks held): the monitor's periodic work and
    // the decoder must not wait for it any longer.
    core::shared().link.pingpending = false;
    showstate();
}

// ---- Driver debug

void facsetform::debugbutton_Click()
{
    core::FacsetformState &f = fac();
    // The flag toggles even when there is no driver; SetDebug's result is not used.
    f.driverdebugmode = !f.driverdebugmode;
    if (core::PumpDriver *d = core::driver())
        (void)d->SetDebug(f.driverdebugmode);
}

void facsetform::loaddriverdebugcheck_Click()
{
    const QString path = markerfile();
    // Ticking creates the marker unless it already exists; unticking removes it. QSaveFile writes
    // through a temporary file, and commit moves it into place.
    if (loaddriverdebugcheck->isChecked()) {
        if (QFile::exists(path))
            return;
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("debugdriver ON\r\n");
            file.commit();
        }
    } else if (QFile::exists(path)) {
        QFile::remove(path);
    }
}

// ---- Buttons to other windows

void facsetform::viewupdatefilesbutton_Click()
{
    // The code is passed by reference. The main window handles it when one exists, and the core
    // does otherwise.
    qint32 code = 89;
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
        main->paswordcall(code);
    else
        core::paswordcall(code);
}

void facsetform::zerobutton_Click()
{
    core::FrmPumpState &m = core::shared().frmPump;
    // Resets the three maxima held in the main window's shared state.
    m.maxmSeeconds = 0;
    m.maxmSeeconds9 = 0;
    m.maxmSeecondsA = 0;
}

void facsetform::PIDscreenbutton_Click()
{
    mainwindow::PIDformBase *pid = mainwindow::PIDform();
    if (!pid)
        return;
    pid->show();
    // 15750 / 15 makes the window 1050 pixels wide.
    pid->resize(15750 / 15, pid->height());
    // Its boxes ticked through its state, their handlings run by the window.
    core::PIDformState &p = core::shared().PIDform;
    // Each setter runs only for an option that is not yet set.
    if (!p.extend)
        p.setextend(true);
    if (!p.showvaluesbutton)
        p.setshowvalues(true);
}

// ---- Test buttons

void facsetform::ONbutton_Click()
{
    core::sendpumpcommand(QStringLiteral("pon"));
}

void facsetform::OFFbutton_Click()
{
    core::sendpumpcommand(QStringLiteral("pof"));
}

void facsetform::maxoffbutton_Click()
{
    core::sendpumpcommand(QStringLiteral("wm 363 c8"));
}

void facsetform::Onminclrbutton_Click()
{
    core::sendpumpcommand(QStringLiteral("wm 368 0"));
}

void facsetform::PIDreadibutton_Click()
{
    core::sendpumpcommand(QStringLiteral("wm 296 0"));
}

void facsetform::readfrozenbutton_Click()
{
    fac().frozenseclabel = QStringLiteral("....");
    core::sendpumpcommand(QStringLiteral("rm 43d 1"));
}

void facsetform::presarrresetbutton_Click()
{
    for (const QString &c : pressarrayresetcommands())
        core::sendpumpcommand(c);
}

void facsetform::presscalbutton_Click()
{
    core::SharedState &s = core::shared();
    // StartupTeller is reset before the check, so even a rejected value resets it.
    s.PIDform.StartupTeller = 0;
    const std::optional<PressureCalibration> p = pressurecalibration(presscalbox->text(), s.frmPump.VoorDruk);
    if (!p) {
        beep();
        return;
    }
    // The value goes to EEPROM at 1c and to RAM at c8; pre-pressure plus value goes to ca, all in
    // hex.
    core::sendpumpcommand(QStringLiteral("we 1c ") + p->value);
    core::sendpumpcommand(QStringLiteral("wm c8 ") + p->value);
    core::sendpumpcommand(QStringLiteral("wm ca ") + p->prepressure);
}

// ---- Page 4

void facsetform::PIDforcecombo_Click()
{
    // The entry after the selected one, divided by 20 and by 8; after "256" the doubling goes on.
    const int index = PIDforcecombo->currentIndex();
    if (index < 0)
        return;
    // For example, index 2 gives next = 8, so EditFactor = 8 / 20 / 8 = 0.05.
    const int next = 1 << (index + 1);
    EditFactor = float(next) / 20.0f / 8.0f;
}

void facsetform::Largestepcombo_Click()
{
    bool ok = false;
    const int v = Largestepcombo->currentText().toInt(&ok);
    // Text that is not a whole number leaves Largestep unchanged.
    if (ok)
        Largestep = qint16(v);
}

void facsetform::ztimer1_Timer()
{
    // Each tick sends a read with count 8 at 740. Toption_Click stops this timer and restarts it.
    core::sendpumpcommand(QStringLiteral("rm 740 8"));
}

} // namespace factory
