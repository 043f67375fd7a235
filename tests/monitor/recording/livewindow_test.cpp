// The live chart in its window on a fake driver: the set points by working mode with the
// calibration window's labels, the chart's frame and its seeded traces, the recorded column,
// the line gates with their legends, the legends' alternation, and no sample without a pump.
#include "graphicsform2.h"
#include "kv_savescreen.h"
#include "windowfixture.h"

#include "qtprint.h"

#include "conversions.h"
#include "driverlink.h"
#include "sharedstate.h"

#include "livechart.h"
#include "recordlayout.h"
#include "recordvalues.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace recording;

namespace {

constexpr qint16 Offset = 12;   // the pump's autoflow offset in counts

class LiveWindow : public RecordingWindowTest {
protected:
    void SetUp() override
    {
        pumpvalues();
        core::SharedState &s = state();
        s.link.pumpinitialised = true;
        s.refresh.refreshenabled = true;
        // The main and extra sensors calibrated apart, so that a conversion on the wrong one shows.
        s.calibration.ln2 = {100, 100, 90, 110};
        s.calibration.warm = {480, 480, 460, 500};
        s.live.autoflowoffset = Offset;
        s.display.degreesign = QString(QChar(0xb0));
        driver.info = QStringLiteral("LN2 ctrl BREVOK R00 series pump Version: V  8.63\r\n");
        w = viewer();
    }
    // The degrees the chart shows for a sensor's count.
    static qint16 degrees(qint32 sensor, qint16 counts)
    {
        return *toInteger(leadingNumber(core::adctotemperature(sensor, counts).value()));
    }
    static qint16 boost(qint16 counts) { return *berekenboostsetpoint(counts); }
    // Colours of column x from row 0 to 407.
    QList<QRgb> column(int x) const
    {
        QList<QRgb> c;
        for (int y = 0; y < 408; ++y)
            c << w->chart.pixel(x, y);
        return c;
    }

    GraphicsForm2 *w = nullptr;
};

TEST_F(LiveWindow, SetPointsByWorkingModeWithTheCalibrationLabels)
{
    const struct {
        const char *what;
        qint16 mode;
        qint16 mainpreset, extrapreset, reg;
        qint16 pidnotready;
        qint16 plotmain, plotextra;
        // Expected set points: a sensor's conversion of counts, or a fixed value.
        std::function<std::array<qint16, 3>()> setpoints;   // set point, boost, autoflow
        qint16 stips;
    } cases[] = {
        {"main preset", 2, 300, 0, 0, 0, 1, 0,
         [] { return std::array<qint16, 3>{degrees(3, 300), degrees(3, boost(300)), degrees(3, 300 + Offset)}; }, 300},
        {"main preset, both plotted", 21, 300, 0, 0, 0, 1, 1,
         [] { return std::array<qint16, 3>{degrees(3, 300), degrees(3, boost(300)), degrees(3, 300 + Offset)}; }, 300},
        {"extra preset on the extra sensor", 3, 300, 250, 0, 0, 0, 1,
         [] { return std::array<qint16, 3>{degrees(2, 250), degrees(2, boost(250)), degrees(2, 250 + Offset)}; }, 250},
        {"main preset 0", 4, 0, 250, 0, 0, 1, 0, [] { return std::array<qint16, 3>{-500, -500, -500}; }, 0},
        {"pump set point", 6, 300, 250, 310, 0, 1, 0,
         [] { return std::array<qint16, 3>{-192, degrees(3, boost(310)), degrees(3, 310 + Offset)}; }, 310},
        {"mode 22, regulation ready", 22, 300, 250, 310, 0, 1, 1,
         [] { return std::array<qint16, 3>{-192, degrees(3, boost(310)), degrees(3, 310 + Offset)}; }, 310},
        {"mode 22, regulation not ready", 22, 300, 250, 310, 2, 1, 1,
         [] { return std::array<qint16, 3>{-192, -50, degrees(3, 310 + Offset)}; }, 310},
        {"mode 7", 7, 300, 250, 310, 0, 0, 0, [] { return std::array<qint16, 3>{-500, -500, -500}; }, 0},
    };
    ASSERT_NE(degrees(2, 250), degrees(3, 250));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        core::SharedState &s = state();
        s.frmPump.PUMPINGMOODE = c.mode;
        s.PIDform.PIDnotready = c.pidnotready;
        driver.presets[{reMain, prcold}] = QVariant::fromValue<qint16>(c.mainpreset);
        driver.presets[{reextra, prcold}] = QVariant::fromValue<qint16>(c.extrapreset);
        driver.registers[regTEMpreset] = QVariant::fromValue<qint16>(c.reg);
        s.GraphicsForm2 = core::GraphicsForm2State();
        qint16 plotmain = -1, plotextra = -1;
        ASSERT_TRUE(w->updatesetpoints(plotmain, plotextra).ok());
        EXPECT_EQ(plotmain, c.plotmain);
        EXPECT_EQ(plotextra, c.plotextra);
        const auto expected = c.setpoints();
        EXPECT_EQ(s.GraphicsForm2.graphsetpoint, expected[0]);
        EXPECT_EQ(s.GraphicsForm2.boostsetpoint, expected[1]);
        EXPECT_EQ(s.GraphicsForm2.AutoFlsetpoint, expected[2]);
        const QString degreesText = QString::number(expected[0]) + QChar(0xb0) + QLatin1Char('C');
        EXPECT_EQ(s.calibrateform.currtemplabel, degreesText);
        EXPECT_EQ(s.calibrateform.setptempdegree, degreesText);
        EXPECT_EQ(s.calibrateform.setptempval, QString::number(c.stips, 16).toUpper());
        EXPECT_EQ(s.calibrateform.setptemp, QString::number(c.stips));
    }
}

TEST_F(LiveWindow, AFailingReadKeepsTheSetPointsItDidNotReach)
{
    core::SharedState &s = state();
    s.frmPump.PUMPINGMOODE = 6;
    s.GraphicsForm2.boostsetpoint = -77;
    s.GraphicsForm2.AutoFlsetpoint = -88;
    driver.failing.insert(QStringLiteral("PumpRegister"), core::Error::noDriver());
    qint16 plotmain = 0, plotextra = 0;
    EXPECT_FALSE(w->updatesetpoints(plotmain, plotextra).ok());
    EXPECT_EQ(s.GraphicsForm2.graphsetpoint, -192);   // read before the failure
    EXPECT_EQ(s.GraphicsForm2.boostsetpoint, -77);
    EXPECT_EQ(s.GraphicsForm2.AutoFlsetpoint, -88);

    // Without a pump nothing is plotted and the set points stay.
    s.link.nopump = true;
    plotmain = plotextra = 1;
    EXPECT_TRUE(w->updatesetpoints(plotmain, plotextra).ok());
    EXPECT_EQ(plotmain, 0);
    EXPECT_EQ(plotextra, 0);
    EXPECT_EQ(s.GraphicsForm2.boostsetpoint, -77);
}

TEST_F(LiveWindow, TheFrameSeedsTheTracesFromTheValuesOfNow)
{
    core::SharedState &s = state();
    s.frmPump.PUMPINGMOODE = 6;
    driver.adc[{snextra, rsTemprature}] = QStringLiteral("-40");
    w->drawchartframe(0);
    EXPECT_EQ(w->live.plotcolumn, 0);
    EXPECT_EQ(w->live.lastmainy, 85 + 185);
    EXPECT_EQ(w->live.lastextray, 85 + 40);
    EXPECT_EQ(w->live.lastpressurey, 283);   // 382 - 0.8 x 123.45, the driver's mbar as it is
    EXPECT_EQ(w->live.lastheatery, 368);     // 382 - 0.4 x 35.5 = 367.8
    EXPECT_EQ(w->live.lastflowy, 71);        // 84 - 0.3 x 42 = 71.4
    EXPECT_EQ(w->live.lastsetpointy, 85 + 192);
    // The grid, the scale labels in their places and the legends "OFF" until the next sample.
    EXPECT_EQ(w->chart.pixel(300, 85), livecolours::temperatureGrid);
    EXPECT_EQ(w->chart.pixel(300, 342), livecolours::pressureGrid);
    EXPECT_EQ(w->Label1[0]->y(), 271);
    EXPECT_EQ(w->Label3[2]->y(), 292);
    EXPECT_EQ(w->Label16[2]->y(), 332);
    EXPECT_EQ(w->statuslabel->y(), 385);
    EXPECT_EQ(w->setpointlabel->text(), QStringLiteral("OFF"));
    EXPECT_FALSE(w->Label1[0]->isHidden());
    EXPECT_TRUE(w->RandenAan);

    // Without a pump's readings the traces keep their rows.
    s.link.pumpinitialised = false;
    w->live.lastmainy = 7;
    w->drawchartframe(0);
    EXPECT_EQ(w->live.lastmainy, 7);

    // A PID or older recording on display: no live scales, options nor legends.
    s.recording.viewfileformat = 3;
    w->drawchartframe(0);
    EXPECT_FALSE(w->RandenAan);
    EXPECT_TRUE(w->Label1[0]->isHidden());
    EXPECT_TRUE(w->recordoption->isHidden());
    EXPECT_TRUE(w->sampletimeframe->isHidden());
    EXPECT_EQ(w->chart.pixel(300, 85), w->chart.backgroundColour());
}

TEST_F(LiveWindow, TheRecordedColumnHoldsTheSampleCompleted)
{
    core::SharedState &s = state();
    s.frmPump.PUMPINGMOODE = 6;
    w->recordoption->click();
    ASSERT_TRUE(s.recording.mainrecordingopen) << dialogs.shownTexts().join('|').toStdString();
    const qint16 extraseed = w->live.lastextray;
    const QString path = s.recording.mainrecordingpath;
    for (int i = 0; i < 3; ++i) {
        core::DriverBracket tick;
        w->plotlivesample();
    }
    // Sample 3 completed column 2; the record holds it as it stands.
    EXPECT_EQ(w->live.plotcolumn, 3);
    ASSERT_EQ(QFileInfo(path).size(), 4 * 1758);
    const Record last = recordOf(path, type4Layout(), 4);
    const std::vector<qint32> stored = w->chart.storedColumn(2, 401);
    for (int y = 0; y < 401; ++y)
        ASSERT_EQ(last.pixel(y), stored[std::size_t(y)]) << y;
    // The main temperature's row in black, three bars of a pumping pump, the heater in fine
    // regulation's green, the pressure through schaalbarplus (x 1.5), the flow.
    const auto at = [&](int row) { return fromStoredColour(last.pixel(row)); };
    EXPECT_EQ(at(85 + 185), livecolours::black);
    for (int row : {386, 388, 390})
        EXPECT_EQ(at(row), livecolours::black) << row;
    EXPECT_EQ(at(368), livecolours::fineheat);
    EXPECT_EQ(at(*pressureRow(123.45f * 1.5f)), livecolours::pressure);
    EXPECT_EQ(at(71), livecolours::blue);
    EXPECT_EQ(w->Maintempbox->text(), QStringLiteral("-185"));
    EXPECT_EQ(w->Extratempbox->text(), QStringLiteral("< -200"));
    EXPECT_EQ(w->statuslabel->text(), QStringLiteral("pumping  -- "));
    // The extra temperature lies outside the driver's table: shown, not plotted.
    EXPECT_EQ(w->live.lastextray, extraseed);
}

TEST_F(LiveWindow, LineGatesAndTheirLegends)
{
    const struct {
        qint16 firmware;
        qint16 bits;
        bool autoflowcheck;
        bool boost, autoflow;
    } cases[] = {
        {762, 0x240, true, false, false}, {763, 0x200, true, true, false}, {859, 0x240, true, true, false},
        {860, 0x240, true, true, true},   {860, 0x240, false, true, false}, {863, 0x040, true, false, true},
    };
    core::SharedState &s = state();
    s.frmPump.PUMPINGMOODE = 6;   // set point -192, boost and autoflow from register 310
    driver.registers[regTEMpreset] = QVariant::fromValue<qint16>(310);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firmware);
        SCOPED_TRACE(c.bits);
        s.pump.firmwareversion = c.firmware;
        s.live.pumpoptionbits = c.bits;
        s.calibrateform.autoflowcheck = c.autoflowcheck;
        w->chart.clear();
        w->live.plotcolumn = 10;
        w->live.lastboosty = w->live.lastautoflowy = 0;
        core::DriverBracket tick;
        w->plotlivesample();
        const qint16 b = s.GraphicsForm2.boostsetpoint, a = s.GraphicsForm2.AutoFlsetpoint;
        EXPECT_EQ(w->boostsetpointlabel->text() != QStringLiteral("OFF"), c.boost);
        EXPECT_EQ(w->autoflsetpointlabel->text() != QStringLiteral("OFF"), c.autoflow);
        // Each line runs ahead to the box's edge on its row.
        EXPECT_EQ(w->chart.pixel(500, 85 - b) == livecolours::setpoint, c.boost);
        EXPECT_EQ(w->chart.pixel(500, 85 - a) == livecolours::setpoint, c.autoflow);
        if (c.boost) {
            EXPECT_EQ(w->boostsetpointlabel->text(), QStringLiteral("_  boost setpoint %1").arg(b) + QChar(0xb0) + 'C');
            EXPECT_EQ(w->boostsetpointlabel->y(), 75 - b);
        }
    }
}

TEST_F(LiveWindow, TheLegendsTakeTurnsWithTheAutoflowLegend)
{
    const auto shown = [this] {
        return QString::fromLatin1("%1%2%3")
            .arg(w->setpointlabel->isHidden() ? '-' : 'S')
            .arg(w->boostsetpointlabel->isHidden() ? '-' : 'B')
            .arg(w->autoflsetpointlabel->isHidden() ? '-' : 'A');
    };
    const auto ticks = [&](int n) {
        QStringList seen;
        for (int i = 0; i < n; ++i) {
            w->Timer4_Timer();
            seen << shown();
        }
        return seen;
    };
    w->setpointlabel->setText(QStringLiteral("_ -192 setpoint"));
    w->boostsetpointlabel->setText(QStringLiteral("_  boost setpoint -150"));
    w->autoflsetpointlabel->setText(QStringLiteral("_  autoflow setpoint -180"));
    EXPECT_EQ(ticks(4), (QStringList{"SB-", "--A", "SB-", "--A"}));
    // A boost legend reading "OFF" keeps its visibility when the pair comes back.
    w->boostsetpointlabel->setText(QStringLiteral("OFF"));
    EXPECT_EQ(ticks(2), (QStringList{"S--", "--A"}));
    // Without an autoflow line: no turns, each legend shown unless "OFF".
    w->autoflsetpointlabel->setText(QStringLiteral("OFF"));
    EXPECT_EQ(ticks(2), (QStringList{"S--", "S--"}));
    w->boostsetpointlabel->setText(QStringLiteral("_  boost setpoint -150"));
    EXPECT_EQ(ticks(1), QStringList{"SB-"});
    // Nothing while a file is on display or without the live scales.
    w->autoflsetpointlabel->setText(QStringLiteral("_  autoflow setpoint -180"));
    w->DisplayMode = 3;
    EXPECT_EQ(ticks(2), (QStringList{"SB-", "SB-"}));
    w->DisplayMode = 0;
    w->RandenAan = false;
    EXPECT_EQ(ticks(1), QStringList{"SB-"});
}

TEST_F(LiveWindow, NoSampleWithoutAPumpOrWhileAPingIsPending)
{
    core::SharedState &s = state();
    s.frmPump.PUMPINGMOODE = 6;
    w->drawchartframe(0);
    w->live.plotcolumn = 20;
    const QImage before = w->chart.image();
    for (bool *flag : {&s.link.nopump, &s.link.pingpending}) {
        *flag = true;
        w->plotlivesample();
        *flag = false;
        EXPECT_EQ(w->live.plotcolumn, 20);
        EXPECT_TRUE(w->chart.image() == before);
    }
    w->plotlivesample();
    EXPECT_EQ(w->live.plotcolumn, 21);
}

} // namespace
