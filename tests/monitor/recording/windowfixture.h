/*
 * Gives the recording tests a fixture on the installed shared state. The constructor points
 * BREVOK_ROOT at a temporary directory, creates the recording folder under it, registers the
 * recording windows on the state's forms and hands the reply decoder the fixture's own panel
 * model, so writers read labels and bars the test sets. The destructor undoes these in reverse and
 * clears RefusingWriter's static switches. A test calls pumpvalues to fill every place the writers
 * read, then reads files back with contents and recordOf.
 */
#pragma once
// The recording windows on the monitor's state: a data folder of its own with its recording
// folder, the data viewer registered, the writers reading a main-window panel of the test's.

#include "graphicsform2.h"
#include "recordingwindows.h"
#include "refusingwriter.h"

#include "corefixture.h"
#include "driverenums.h"
#include "paneldesign.h"
#include "replydecoder.h"

#include "recordingfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Reads the whole file; a file that cannot be opened yields an empty array, so a missing recording
// compares as zero bytes.
inline QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Record k (from 1) of a file of layout l.
inline recording::Record recordOf(const QString &path, const recording::Layout &l, int k)
{
    // Example: with k = 2 and a layout of length L, the bytes from L up to 2L are taken; a file
    // shorter than that gives a short or empty slice.
    return recording::Record(l, contents(path).mid((k - 1) * l.length, l.length));
}

class RecordingWindowTest : public coretest::CoreTest {
protected:
    RecordingWindowTest()
    {
        // root, previousroot and main are members, so they are built before this body runs and
        // root.path() already exists here.
        previousroot = qgetenv("BREVOK_ROOT");
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        QDir().mkpath(recording::recordingFolder());
        // Registration is per state, so a test that installs a fresh state must register again.
        recording::registerRecordingWindows(state().forms);
        replydecoder::setMainPanel([this] { return &main; });
    }
    ~RecordingWindowTest() override
    {
        // Unhooks the panel before main is destroyed, so no later decoder call reaches a dead
        // panel.
        replydecoder::setMainPanel({});
        RefusingWriter::refuseAt = 0;
        RefusingWriter::discard = false;
        RefusingWriter::tear = false;
        qputenv("BREVOK_ROOT", previousroot);
    }

    // The installed state (a case may install a fresh one of its own).
    core::SharedState &state() { return core::shared(); }
    recording::GraphicsForm2 *viewer()
    {
        // The form is looked up by name on each call, so it follows whatever state is currently
        // installed.
        return state().forms.touchAs<recording::GraphicsForm2>(QStringLiteral("GraphicsForm2"));
    }
    // Only plain files, sorted by name; the tests count them to tell whether a recording was made.
    QStringList files() const { return QDir(recording::recordingFolder()).entryList(QDir::Files, QDir::Name); }

    // A pump with a value in every place the writers read.
    void pumpvalues()
    {
        // The driver tables are filled after link().
        link();
        driver.adc[{snMain, rsTemprature}] = QStringLiteral("-185");
        driver.adc[{snextra, rsTemprature}] = QStringLiteral("< -200");
        driver.adc[{snTMB, rsTemprature}] = QStringLiteral("21");
        driver.adc[{snTMB, rsInt}] = QVariant::fromValue<qint16>(611);
        driver.adc[{snPressure, rsMbar}] = 123.45;
        driver.adc[{snPresINT, rsInt}] = QVariant::fromValue<qint16>(400);
        driver.adc[{snFlowgewenst, rsMbar}] = 55.5;
        driver.adc[{snTempSetpoint, rsTemprature}] = QStringLiteral("-192");
        driver.adc[{snVessel, rsTemprature}] = QStringLiteral("> 125");
        driver.adc[{snPower, rsHex}] = QStringLiteral("A096");
        driver.presets[{rePressure, prEELN2}] = QVariant::fromValue<qint16>(100);
        driver.registers[regTMBdiff] = QVariant::fromValue<qint16>(37);

        core::SharedState &s = state();
        s.live.dewarlevel = 41.5f;
        s.live.heaterpercent = 35.5f;
        s.live.heatregulation = 101;
        s.live.pumpingflag = 1;
        s.live.prepressure = 120;
        s.live.boostcounts = 50;
        s.live.pressurescale = 2;
        s.live.pressensheightcal = 150;   // the pressure passes schaalbarplus: x 1.5
        s.live.injectorflags = 7;
        s.pump.firmwareversion = 863;
        s.pump.firmwareversioncopy = 863;
        s.calibrateform.pressensHcalibration = 100;
        s.frmPump.alarmm = 8;
        s.frmPump.OpvoerhoogteOffset = 35;
        s.frmPump.tijdkleinerdan192 = 12;
        s.frmPump.PUMPINGMOODE = 2;
        s.PIDform.FLPIDgewTOTAAL = 300;   // x 128 is capped at 32767
        s.GraphicsForm2.graphsetpoint = -191;
        main.setText(QStringLiteral("feedingheightlabel"), QStringLiteral("H=123 cm."));
        main.setText(QStringLiteral("serialnumberlabel"), QStringLiteral("abcdefghijklm12-34"));
        main.setText(QStringLiteral("flpercentlabel"), QStringLiteral("42%"));
        main.setText(QStringLiteral("txtTimCur"), QStringLiteral("1 - 02:03"));
        main.setMax(QStringLiteral("BarPA6"), 1000);
        main.setValue(QStringLiteral("BarPA6"), 400);
    }

    // Holds the data folder for the whole test and removes it when the fixture is destroyed.
    QTemporaryDir root;
    QByteArray previousroot;
    panel::PanelModel main = panel::designpanel();
};
