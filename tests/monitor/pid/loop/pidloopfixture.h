#pragma once
// The PID loop on the monitor's state: a root and data folder of its own, the fake driver
// linked, the writers and the loop reading a main-window panel of the test's, and a pump
// image that keeps every trace on the chart.

#include "endtest.h"
#include "pidloop.h"
#include "stripchart.h"

#include "corefixture.h"
#include "driverenums.h"
#include "paneldesign.h"
#include "recordingfile.h"
#include "replydecoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace pidtest {

inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PidLoopTest : public coretest::CoreTest {
protected:
    explicit PidLoopTest(const QTime &start = QTime(10, 0))
    {
        time.clock().setTimeOfDay(start);
        previousroot = qgetenv("BREVOK_ROOT");
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        QDir().mkpath(recording::recordingFolder());
        replydecoder::setMainPanel([this] { return &main; });
        link();
        driver.info = QStringLiteral("LN2 ctrl BREVOK");
        driver.adc[{snMain, rsInt}] = 500;
        driver.adc[{snMain, rsTemprature}] = QStringLiteral("-190.0");
        driver.adc[{snextra, rsTemprature}] = QStringLiteral("-150.0");
        driver.adc[{snTempSetpoint, rsTemprature}] = QStringLiteral("-190.0");
        driver.adc[{snTMB, rsInt}] = 100;
        driver.adc[{snPresINT, rsInt}] = 120;
        driver.adc[{snPressure, rsMbar}] = 40;
        driver.adc[{snFlowgewenst, rsMbar}] = 10;
        driver.presets[{rePressure, prEELN2}] = 100;
        driver.registers[regHeaterValue] = 40;
        state().PIDform.setpointinsteps = 500;
        state().frmPump.PUMPINGMOODE = 5;
    }
    ~PidLoopTest() override
    {
        replydecoder::setMainPanel({});
        qputenv("BREVOK_ROOT", previousroot);
    }

    core::PIDformState &pid() { return state().PIDform; }
    QStringList files() const
    {
        return QDir(recording::recordingFolder()).entryList(QDir::Files, QDir::Name);
    }
    // Ticks of the loop, each a main tick later (1 s by default).
    void ticks(int n, qint64 ms = 1000)
    {
        for (int i = 0; i < n; ++i) {
            time.advance(ms);
            pid::Mainloop();
        }
    }
    // The notes written so far (pidrecordnote is taken by each record; this keeps them all).
    QStringList notes() const
    {
        QStringList out;
        for (const core::PidChartNote &n : state().PIDform.chartnotes)
            if (n.startcolumn != -200)
                out << n.notetext.trimmed();
        return out;
    }
    core::SharedState &state() const { return core::shared(); }

    QTemporaryDir root;
    QByteArray previousroot;
    panel::PanelModel main = panel::designpanel();
};

} // namespace pidtest
