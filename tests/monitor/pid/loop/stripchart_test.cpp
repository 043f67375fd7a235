// The PID strip chart on its image: rows, scales, the shift, the traces' colours and order,
// the notes, and what each type-3 record stores of the chart.

#include "pidloopfixture.h"

#include "chartimage.h"
#include "recordlayout.h"

using namespace pidtest;

namespace {

constexpr QRgb Background = recording::ChartImage::pidBackground;
constexpr QRgb White = 0xffffffff;
constexpr QRgb Black = 0xff000000;

class StripChart : public PidLoopTest {
protected:
    QRgb at(int x, int y) const { return state().PIDform.Pic1.pixel(x, y); }
    // Every trace's previous row set to its row, so that the tick's segment is one pixel at
    // column xcoord - 1 after the advance.
    void steady(const pid::TraceRows &r)
    {
        pid().lastTEMP = r.temp;
        pid().lastFLWANTLIN = r.flow;
        pid().lastPRESSLIN = r.press;
        pid().lastTMBLIN = r.tmb;
        pid().lastPIDcopy = r.copy;
        pid().lastnuPresWWnuLIN = r.presww;
        pid().lastZEROFL = r.zero;
        pid().lastHEATERLIN = r.heater;
    }
};

TEST_F(StripChart, AtColumn133TheChartShiftsBy30AndTheCopyShowsIt)
{
    pid().xcoord = 133;
    pid().Pic1.setPixel(40, 60, Black);
    pid().Pic1.setPixel(120, 61, Black);
    pid().Pic1.setPixel(20, 62, Black);   // falls off
    pid::TraceRows rows;
    rows.temp = 150;
    steady(rows);
    pid::drawcolumn(rows, false);
    EXPECT_EQ(pid().xcoord, 104);
    EXPECT_EQ(pid().PIXsaveplek, 103);
    EXPECT_EQ(pid().chartscrolloffset, 30);
    EXPECT_EQ(at(10, 60), Black);
    EXPECT_EQ(at(90, 61), Black);
    EXPECT_EQ(at(40, 60), Background);
    for (int y = 0; y < 173; ++y) {
        EXPECT_NE(at(-10 + 30, 62), Black);
        for (int x = 111; x < 141; ++x) {
            if (y != 132) {   // the set-point line runs to column 138
                ASSERT_EQ(at(x, y), Background) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(pid().kopiepic.pixel(10, 60), Black);
    EXPECT_EQ(pid().kopiepic.pixel(90, 61), Black);
    EXPECT_EQ(at(103, 150), Black);   // the tick's segment after the shift
    EXPECT_EQ(pid().recordingpicleft, 1030);
    EXPECT_EQ(pid().recordingpictop, 5660);
}

TEST_F(StripChart, TemperatureRows)
{
    struct Case {
        const char *name;
        qint16 mode;
        qint16 mode6sensor;
        bool degrees;
        QVariant main, extra, setpoint;
        qint32 count;
        qint32 row;
        const char *steps;
    } cases[] = {
        {"degrees, 2 above", 5, 0, true, "-188.0", "0", "-190.0", 0, 130, ""},
        {"steps, 10 below", 5, 0, false, "0", "0", "0", 490, 142, "-10"},
        {"mode 6 on the extra sensor", 6, 1, false, "0", "-185.5", "-190.0", 0, 128, ""},   // 127.5 to even
        {"a text beginning with < counts as 0", 5, 0, true, "<-200", "0", "-190.0", 0, -58, ""},
    };
    for (const Case &c : cases) {
        state().frmPump.mode6sensor = c.mode6sensor;
        pid().degreescheck = c.degrees;
        pid().verschilstepslabel.clear();
        driver.adc[{snMain, rsTemprature}] = c.main;
        driver.adc[{snextra, rsTemprature}] = c.extra;
        driver.adc[{snTempSetpoint, rsTemprature}] = c.setpoint;
        driver.adc[{snMain, rsInt}] = c.count;
        pid::TraceRows rows;
        pid::temperaturerow(rows, c.mode == 6);
        EXPECT_EQ(rows.temp, c.row) << c.name;
        EXPECT_EQ(pid().verschilstepslabel, QLatin1String(c.steps)) << c.name;
    }
}

TEST_F(StripChart, Mode22RowsFollowTheScaleAndLeaveThePictureWhenTheyMust)
{
    pid().autoscalecheck = false;
    pid().TOTAALflowgewenst = 20;
    pid().ZeroFlow = 10;
    const struct {
        qint16 combo;
        qint32 flow, copy;
    } cases[] = {{1, 90, 60}, {0, 60, -10}};
    for (const auto &c : cases) {
        pid::setdisplayscaleCombo(c.combo);
        pid::TraceRows rows;
        pid::moderows(rows, true);
        EXPECT_EQ(rows.flow, c.flow);
        EXPECT_EQ(rows.copy, c.copy);
        EXPECT_EQ(rows.tmb, 65);              // 165 - TMB count 100
        EXPECT_EQ(rows.zero, 178);            // 198 - 2 x zero flow
        EXPECT_EQ(pid().pressintlabel, QStringLiteral("20=P"));
        EXPECT_EQ(pid().pressmbarlabel, QStringLiteral("40mBar"));
    }
    // A row off the picture draws nothing there and fails nothing.
    pid::TraceRows rows;
    pid::moderows(rows, true);
    steady(rows);
    pid().showvaluesbutton = true;
    pid::drawcolumn(rows, true);
    EXPECT_EQ(rows.copy, -10);
}

// The hourly reset sets the scale from the running pressure, at least 1, also below the scale
// before; the note is written only while recording. The next rows are drawn at that scale.
TEST_F(StripChart, TheHourlyResetTakesTheRunningPressureAlsoWhenSmaller)
{
    const struct {
        float before, runpress, after;
        const char *note;
        qint32 flowrow;   // flow 20 over a zero flow of 10: 30 / scale above row 120
        bool recording;
    } cases[] = {
        {3, 50, 1.8f, "scale:1.8", 103, true},
        {1, 100, 3.6f, "scale:3.6", 112, true},
        {2.5f, 10, 1, "scale:1", 90, true},
        {3, 50, 1.8f, "scale:1.8", 103, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.runpress);
        pid().chartnotes = {};
        pid().lastchartnote = 0;
        if (c.recording)
            pid::recordbutton_Click();
        pid().dezeschaal = c.before;
        pid().RunnPress = c.runpress;
        pid().autoscalecheck = false;   // no growing scale in the rows below
        pid::hourlyscalereset();
        EXPECT_FLOAT_EQ(pid().dezeschaal, c.after);
        const QString note = QLatin1String(c.note);
        EXPECT_EQ(pid().textinfilebox, note);
        EXPECT_EQ(notes(), c.recording ? QStringList{note} : QStringList());
        // Mode 22's flow row at this scale (the slider at 0, "lockwhite" off).
        pid().TOTAALflowgewenst = 20;
        pid().ZeroFlow = 10;
        pid().flowwantposition = 0;
        pid::TraceRows rows;
        pid::moderows(rows, true);
        EXPECT_EQ(rows.flow, c.flowrow);
        if (c.recording)
            pid::stoprecording();
    }
}

TEST_F(StripChart, TheAutomaticScaleGrowsWithThePressure)
{
    pid::recordbutton_Click();
    // Mode 22: a run past 100 asks at once; a run at 100 with more than 100 s ON at the second
    // tick in a row.
    pid().RunnPress = 100;
    pid().sens1busylabel = QStringLiteral("101");
    pid::TraceRows rows;
    pid::moderows(rows, true);
    EXPECT_FLOAT_EQ(pid().dezeschaal, 3.6f);
    EXPECT_EQ(pid().textinfilebox, QStringLiteral("scale:3.6"));
    EXPECT_EQ(notes(), QStringList{QStringLiteral("scale:3.6")});

    pid::setdisplayscaleCombo(1);
    pid().sens1busylabel = QStringLiteral("100");
    state().facsetform.onseclabel = QStringLiteral("120");
    pid::moderows(rows, true);
    EXPECT_EQ(pid().dezeschaal, 1.0f);
    pid::moderows(rows, true);
    EXPECT_FLOAT_EQ(pid().dezeschaal, 3.6f);

    // Other modes, whatever "auto scale" shows: 57 mbar asks for 3, at the second tick in a row;
    // a smaller reading between starts the count again.
    pid().autoscalecheck = false;
    pid::setdisplayscaleCombo(1);
    const struct {
        int mbar;
        float scale;
    } readings[] = {{57, 1}, {19, 1}, {57, 1}, {57, 3}};
    for (const auto &r : readings) {
        driver.adc[{snFlowgewenst, rsMbar}] = r.mbar;
        pid::moderows(rows, false);
        EXPECT_FLOAT_EQ(pid().dezeschaal, r.scale) << r.mbar;
    }
}

TEST_F(StripChart, TracesTakeTheirColoursInTheirOrder)
{
    state().frmPump.PUMPINGMOODE = 22;
    pid().showvaluesbutton = true;
    pid().copycheck = true;
    state().facsetform.timer8ONcheck = true;
    state().live.sensorbusycolour = core::rgb(0, 200, 0);
    pid().xcoord = 10;
    // Each trace alone on its row, then all on one row: the one drawn last shows.
    const struct {
        qint32 pid::TraceRows::*row;
        QRgb colour;
    } traces[] = {
        {&pid::TraceRows::temp, Black},       {&pid::TraceRows::flow, White},
        {&pid::TraceRows::press, 0xffff8000}, {&pid::TraceRows::tmb, Black},
        {&pid::TraceRows::copy, Black},       {&pid::TraceRows::presww, Black},
        {&pid::TraceRows::zero, 0xff8c8c8c},  {&pid::TraceRows::heater, 0xff0000ff},
    };
    pid::TraceRows rows;
    int r = 20;
    for (const auto &t : traces)
        rows.*(t.row) = (r += 10);
    steady(rows);
    pid::drawcolumn(rows, true);
    r = 20;
    for (const auto &t : traces)
        EXPECT_EQ(at(10, r += 10), t.colour) << r;
    EXPECT_EQ(at(11, 3), 0xff00c800);
    EXPECT_EQ(at(11, 4), 0xff00c800);
    EXPECT_EQ(at(11, 5), Background);

    pid::TraceRows same;
    for (const auto &t : traces)
        same.*(t.row) = 100;
    same.heatercolour = 0xff00ff00;
    steady(same);
    pid::drawcolumn(same, true);
    EXPECT_EQ(at(11, 100), 0xff00ff00);
    // Without "show values" only the temperature, zero flow and heater are drawn.
    pid().showvaluesbutton = false;
    same.heater = 101;
    steady(same);
    pid::drawcolumn(same, true);
    EXPECT_EQ(at(12, 100), 0xff8c8c8c);
}

TEST_F(StripChart, TheHeaterShowsItsRegulationOrThePidFlow)
{
    pid().FLPIDgewTOTAAL = 30;
    pid().lockwhiteoffset = 4;
    const struct {
        bool show;
        qint16 regulation;
        qint32 row;
        QRgb colour;
    } cases[] = {{true, 101, 138, 0xff00ff00}, {true, 0, 138, 0xff0000ff}, {false, 101, 130, 0xff0000ff}};
    for (const auto &c : cases) {
        pid().heatershowcheck = c.show;
        state().live.heatregulation = c.regulation;
        pid::TraceRows rows;
        pid::heaterrow(rows);
        EXPECT_EQ(rows.heater, c.row);
        EXPECT_EQ(rows.heatercolour, c.colour);
    }
}

TEST_F(StripChart, NotesMoveLeftWithEachShiftAndGoWhenTheyEnd)
{
    pid::recordbutton_Click();
    pid().PIXsaveplek = 50;
    pid::settextinfilebox(QStringLiteral("Ready-1"));
    pid::savetextbutton_Click();
    const int width = recording::ChartImage::textWidth(QStringLiteral("Ready-1"));
    // Where the note's first drawn column lies (within its rows), -1 when nothing is drawn.
    auto printedat = [&](int x) {
        for (int c = 0; c < 141; ++c)
            for (int y = 5; y < 18; ++y)
                if (at(c, y) != Background)
                    return c >= x && c <= x + 2 && c < x + width;
        return false;
    };
    pid().Pic1.clear();
    pid::printnotes();
    EXPECT_TRUE(printedat(51));

    pid().Pic1.clear();
    pid().chartscrolloffset = 30;
    pid::printnotes();
    EXPECT_TRUE(printedat(21));

    pid().Pic1.clear();
    pid().chartscrolloffset = pid().chartnotes[0].endcolumn;
    pid::printnotes();
    for (int x = 0; x < 141; ++x)
        for (int y = 0; y < 30; ++y)
            ASSERT_EQ(at(x, y), Background);
}

TEST_F(StripChart, EachRecordHoldsItsColumnWithoutNotesOrCursor)
{
    // Traces well below the notes' rows; notes every few ticks through two shifts.
    driver.adc[{snMain, rsInt}] = 480;   // temperature row 152
    driver.adc[{snPresINT, rsInt}] = -10;   // pressure row 120, as the flow's
    pid().lastTEMP = 152;
    pid().lastFLWANTLIN = pid().lastPRESSLIN = 120;
    pid::recordbutton_Click();
    const QString path = state().recording.pidrecordingpath;
    int records = 1;
    for (int tick = 1; tick <= 200; ++tick) {
        if (tick % 7 == 0) {
            pid::settextinfilebox(QStringLiteral("note %1").arg(tick));
            pid::savetextbutton_Click();
        }
        time.advance(1000);
        pid::Mainloop();
        ++records;
        const QByteArray all = contents(path);
        ASSERT_EQ(all.size(), records * recording::type3Layout().length) << tick;
        const recording::Record rec(recording::type3Layout(), all.right(recording::type3Layout().length));
        const std::vector<qint32> column = pid().Pic1.storedColumn(pid().PIXsaveplek, 170);
        for (int y = 0; y < 170; ++y) {
            if (y < 100)
                ASSERT_EQ(rec.pixel(y), qint32(0xe0e0e0))
                    << "tick " << tick << " row " << y;
            else
                ASSERT_EQ(rec.pixel(y), column[size_t(y)]) << "tick " << tick << " row " << y;
        }
    }
    EXPECT_EQ(pid().chartscrolloffset, 90);   // restarted at tick 4, shifts at 134, 164, 194
}

} // namespace
