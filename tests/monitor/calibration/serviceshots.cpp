// serviceshots OUTDIR: the calibration window's service pages as PNGs: the jumper and DC supply
// pictures alone, the mode page with a mode's text, the connector text and both pictures, the RS232
// page of an R62 in working modes 14 and 15, the password page, and the factory page with its
// workstation box on a production computer. Run as a test with its screen check, and a program to
// look at them (under Xvfb, or offscreen). The pump's values come from a scripted driver.
#include "calibrateform.h"
#include "calibrationwindows.h"
#include "screencheck.h"
#include "windowplace.h"
#include "modepictures.h"

#include "driverlink.h"
#include "fakedriver.h"
#include "sharedstate.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

namespace {

int findings = 0;

void save(QWidget *w, const QDir &out, const QString &name)
{
    findings += screencheck::shot(w, out.path(), name);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::keepwindowsonscreen();   // as the programs do
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QDir().mkpath(out.path());
    calibration::printpictureimage().save(out.filePath(QStringLiteral("printpicture.png")));
    calibration::DCpictureimage().save(out.filePath(QStringLiteral("DCpicture.png")));

    // The descriptions in the current folder, as the program finds them.
    QDir::setCurrent(QStringLiteral(SYSTEMSPECSDIR));
    core::ScopedSharedState state;
    coretest::FakeDriver driver;
    core::attachDriver(&driver);
    core::SharedState &s = state.state();
    s.display.degreesign = QString(QChar(176));
    s.refresh.refreshenabled = true;
    s.paths.productioncomputer = true;
    s.pump.firmwareversion = 863;
    s.pump.mediumtype = 0;
    core::CalibrateformState &c = s.calibrateform;
    c.thispumpkanmodeslabel = QStringLiteral("This pump can work in mode 0 to F");
    c.rsTemprbox = QStringLiteral("-190");
    c.rsFlowbox = QStringLiteral("40");
    c.rsControlbox = QStringLiteral("1");
    calibration::registerCalibrationWindows(s.forms);

    const auto load = [&](qint16 mode) {
        s.frmPump.PUMPINGMOODE = mode;
        s.forms.unload(QStringLiteral("calibrateform"));
        auto *w = s.forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
        w->show();
        return w;
    };
    const auto tab = [](calibration::calibrateform *w, int t) {
        w->TabStrip->setCurrentIndex(t - 1);
        w->TabStrip_Click();
        w->showstate();
    };

    calibration::calibrateform *w = load(5);
    tab(w, 1);
    w->viewmodesbutton->click();
    w->modetabstrip->setCurrentIndex(5);
    w->modetabstrip_Click();
    save(w, out, QStringLiteral("mode-text"));
    w->Dconnectorbutton->click();
    save(w, out, QStringLiteral("mode-connector"));
    w->DCbutton->click();
    save(w, out, QStringLiteral("mode-dcpicture"));
    w->showprintbutton->click();
    save(w, out, QStringLiteral("mode-jumpers"));

    for (qint16 mode : {14, 15}) {
        w = load(mode);
        tab(w, 6);
        w->FlowSet->setText(QStringLiteral("40"));
        save(w, out, QStringLiteral("rs232-mode%1").arg(mode));
    }

    w = load(5);
    tab(w, 8);
    w->pswbox->setText(QStringLiteral("abc"));
    save(w, out, QStringLiteral("password"));
    tab(w, 10);
    save(w, out, QStringLiteral("factory-workstation"));

    core::detachDriver();
    return findings == 0 ? 0 : 1;
}
