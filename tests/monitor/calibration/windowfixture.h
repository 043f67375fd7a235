#pragma once
// The calibration window on the fake driver and virtual time: registered and loaded as the
// monitor loads it, the pump's values in the shared state and the driver's image.

#include "calibrateform.h"
#include "calibrationwindows.h"

#include "corefixture.h"

#include "driverenums.h"

#include <QDir>
#include <QTemporaryDir>

namespace calibrationtest {

class CalibrationWindowTest : public coretest::CoreTest {
protected:
    CalibrationWindowTest()
    {
        qputenv("BREVOK_ROOT", m_root.path().toUtf8());
        QDir().mkpath(m_root.filePath(QStringLiteral("BrevokLN2pump")));
        state().display.degreesign = QString(QChar(176));
        state().pump.firmwareversion = 863;
        state().pump.mediumtype = 0;
        state().frmPump.PUMPINGMOODE = 2;
        state().refresh.refreshenabled = true;
        driver.presets[{reMain, prEELN2}] = 145;
        link();
        calibration::registerCalibrationWindows(state().forms);
    }
    ~CalibrationWindowTest() override { qunsetenv("BREVOK_ROOT"); }

    calibration::calibrateform *window()
    {
        return state().forms.touchAs<calibration::calibrateform>(QStringLiteral("calibrateform"));
    }
    core::CalibrateformState &cal() { return state().calibrateform; }
    QString rootpath(const QString &name) const { return m_root.filePath(name); }
    // The window loaded afresh for the pump as the state now describes it.
    calibration::calibrateform *reload()
    {
        state().forms.unload(QStringLiteral("calibrateform"));
        return window();
    }
    // A tab picked by the user.
    static void picktab(calibration::calibrateform *w, int tab)
    {
        w->TabStrip->setCurrentIndex(tab - 1);
        w->TabStrip_Click();
    }
    static bool shown(QWidget *w) { return w && !w->isHidden(); }
    // A size in twips, and in the pixels it takes (15 twips a pixel, rounded).
    static QSize twips(QWidget *w) { return w->size() * 15; }
    static QSize pixels(QSize twips) { return {qRound(twips.width() / 15.0), qRound(twips.height() / 15.0)}; }
    static int pixels(int twips) { return qRound(twips / 15.0); }

private:
    QTemporaryDir m_root;
};

} // namespace calibrationtest
