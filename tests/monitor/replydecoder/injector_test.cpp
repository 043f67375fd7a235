// The injector of working mode 22: sensor counts and times with the sensor-busy colour, dose
// volumes and pressures, and the injector's timing with the present pressure.

#include "decodertest.h"
#include "scopedlocale.h"

#include "sharedstate.h"

using decodertest::dump;

namespace {

class DecoderInjector : public decodertest::DecoderTest {
protected:
    // Every case starts in working mode 22. The window colour set here is the one the busy dots
    // fall back to.
    DecoderInjector()
    {
        pump();
        state().frmPump.PUMPINGMOODE = 22;
        state().display.formbackcolour = core::rgb(212, 208, 200);
    }
    // Numbers are checked with '.' as the decimal point under the English locale kept for the
    // fixture's life.
    decodertest::ScopedLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    void other(const QString &command, const QString &data) { reply(prcOther, command, data); }
    qint32 errors() { return state().frmPump.decodererrorcount; }
    core::PIDformState &pid() { return state().PIDform; }
    core::FacsetformState &fac() { return state().facsetform; }
    // "rm 2c3 10" with open and closed counts and the sensor-busy byte.
    QString sensor(int open, int closed, int busy = 0)
    {
        // Words are little endian, low byte first. Bytes 4 and 5 (2c 01) are 300, and bytes 6 and
        // 7 (ff ff) are −1. Byte 10 is busy, and the last byte is the pipe-warm value.
        return dump({open & 0xff, (open >> 8) & 0xff, closed & 0xff, (closed >> 8) & 0xff, 0x2c, 0x01, 0xff, 0xff, 5, 0,
                     busy, 7, 3, 0, 0, 12});
    }
};

TEST_F(DecoderInjector, SensorCountsAndTimes)
{
    other(QStringLiteral("rm 2c3 10"), sensor(100, 200, 0));
    EXPECT_EQ(pid().opencounts, 100);
    EXPECT_EQ(pid().closedcounts, 200);
    EXPECT_EQ(pid().sens1hoogenlaagcountlabel, QStringLiteral(" 100   200"));
    // Times are counts × 1.83 ms, rounded: 100 gives 183 and 200 gives 366.
    EXPECT_EQ(pid().sens1mshoogenlaagcountlabel, QStringLiteral(" 183  366ms=543"));
    EXPECT_EQ(fac().mslabel, QStringLiteral(" 183ms"));
    // The 300 and −1 come from bytes 4 to 7 as they are, not from adding the counts.
    EXPECT_EQ(pid().sens1hoogenlaagtellabel, QStringLiteral(" 300  -1"));
    EXPECT_EQ(pid().adcpin2resultlabel, QStringLiteral(" 5"));
    EXPECT_EQ(pid().BoostminTallabel, QStringLiteral("7"));
    EXPECT_EQ(fac().boostminseclabel, QStringLiteral("7sec"));
    EXPECT_EQ(pid().DosenTellerlabel, QStringLiteral("3"));
    EXPECT_EQ(fac().pipewarmlabel, QStringLiteral("12"));
    EXPECT_EQ(pid().speedlabelbox, QStringLiteral("0.39"));   // 200 / 512 s, no list entry chosen

    // Words are signed: bytes 00 ff are -256; 01 01 is 257.
    other(QStringLiteral("rm 2c3 10"), sensor(0xff00, 0x0101, 0));
    EXPECT_EQ(pid().opencounts, -256);
    EXPECT_EQ(pid().closedcounts, 257);
    EXPECT_EQ(errors(), 0);
}

TEST_F(DecoderInjector, OpenTimesBeyondSixteenBitsAreShown)
{
    struct Case {
        int open;
        const char *ms;
    };
    // Times are not cut to 16 bits. 17905×1.83 = 32766.15 shows as 32766, and 17906 gives 32768,
    // just past the signed limit. 32767 gives 59964.
    for (const Case &c : {Case{17905, " 32766"}, Case{17906, " 32768"}, Case{20000, " 36600"}, Case{32767, " 59964"}}) {
        SCOPED_TRACE(c.open);
        pid().sens1busylabel.clear();
        other(QStringLiteral("rm 2c3 10"), sensor(c.open, 4000, 100));
        EXPECT_EQ(fac().mslabel, QLatin1String(c.ms) + QStringLiteral("ms"));
        EXPECT_TRUE(pid().sens1mshoogenlaagcountlabel.startsWith(QLatin1String(c.ms) + QStringLiteral("  7320ms=")));
        // The rest of the reply is decoded as well.
        EXPECT_EQ(pid().sens1busylabel, QStringLiteral("100"));
        EXPECT_EQ(state().live.sensorbusycolour, core::rgb(0, 200, 0));
        EXPECT_EQ(pid().speedlabelbox, QStringLiteral("8++"));   // 4000 / 512 s, past the time-out
        EXPECT_EQ(fac().pipewarmlabel, QStringLiteral("12"));
    }
    EXPECT_EQ(errors(), 0);
}

TEST_F(DecoderInjector, SensorBusyColour)
{
    const quint32 chart = core::rgb(224, 224, 224), window = state().display.formbackcolour;
    struct Case {
        qint16 mode;
        int busy;
        const char *blocking;
        quint32 colour, dots;
        bool visible;
    };
    // In mode 22, busy 0 keeps the chart and window colours. 1 to 99 is black, and 100 is green.
    // Above 100 it is white, except 115, which is magenta with blocking "0" and cyan with "3".
    // Mode 8 hides the dots.
    const Case cases[] = {
        {22, 115, "0", core::rgb(255, 100, 255), core::rgb(255, 100, 255), true},
        {22, 115, "3", core::rgb(0, 255, 255), core::rgb(0, 255, 255), true},
        {22, 120, "3", core::rgb(255, 255, 255), core::rgb(255, 255, 255), true},
        {22, 101, "0", core::rgb(255, 255, 255), core::rgb(255, 255, 255), true},
        {22, 255, "0", core::rgb(255, 255, 255), core::rgb(255, 255, 255), true},
        {22, 100, "0", core::rgb(0, 200, 0), core::rgb(0, 200, 0), true},
        {22, 99, "0", core::rgb(0, 0, 0), core::rgb(0, 0, 0), true},
        {22, 1, "0", core::rgb(0, 0, 0), core::rgb(0, 0, 0), true},
        {22, 0, "0", chart, window, true},
        {8, 100, "0", chart, window, false},
        {8, 0, "0", chart, window, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.busy);
        state().frmPump.PUMPINGMOODE = c.mode;
        pid().BlockDosinglabel = QLatin1String(c.blocking);
        // In mode 22 the PID window shows the dots; the decoder only hides them elsewhere.
        pid().sensbusyshape1visible = true;
        pid().sensbusyshape2visible = true;
        pid().sensbusyshape1colour = window;
        pid().sensbusyshape2colour = window;
        // The busy number is written to both labels in every mode.
        other(QStringLiteral("rm 2c3 10"), sensor(100, 200, c.busy));
        EXPECT_EQ(state().live.sensorbusycolour, c.colour);
        EXPECT_EQ(pid().sensbusyshape1colour, c.dots);
        EXPECT_EQ(pid().sensbusyshape2colour, c.dots);
        EXPECT_EQ(pid().sensbusyshape1visible, c.visible);
        EXPECT_EQ(pid().sensbusyshape2visible, c.visible);
        EXPECT_EQ(pid().busylabel33, QString::number(c.busy));
        EXPECT_EQ(pid().sens1busylabel2, QString::number(c.busy));
    }
}

TEST_F(DecoderInjector, DoseVolumesAndPressures)
{
    pid().sens1busylabel = QStringLiteral("91");
    // Each value pair is a fraction byte over 256, then a signed whole byte. 80 05 is 5.50, 80 06
    // is 6.50, 40 1a is 26.25 and 00 f6 is −10. The first two bytes are eighths: 12 is 1.5 and 4
    // is 0.5.
    other(QStringLiteral("rm 2e0 10"), dump({12, 0x40, 4, 0x80, 0x05, 0x00, 3, 0, 0x80, 6, 0x00, 10, 0x00, 0xf6, 0x40, 26}));
    EXPECT_EQ(pid().erbijlabel, QStringLiteral("1.5"));
    EXPECT_EQ(pid().daalerbijlabel, QStringLiteral("0.5"));
    EXPECT_EQ(pid().volumeMoetlabel, QStringLiteral("5.50"));
    EXPECT_EQ(fac().rawvolumelabel, QStringLiteral("5.50"));
    EXPECT_EQ(pid().volumeCountlabel, QStringLiteral("3.25"));
    EXPECT_EQ(pid().volcountdisplaylabel, QStringLiteral("volumecount"));
    EXPECT_EQ(pid().Begindruk, 6.5f);
    EXPECT_EQ(pid().Begindruklabel, QStringLiteral("6.50"));
    EXPECT_EQ(pid().BoostMinAftellabel, QStringLiteral("10.00"));
    EXPECT_EQ(pid().VolumeNaStoplabel, QStringLiteral("-10.00"));
    EXPECT_EQ(fac().VolumeNaStoplabel, QStringLiteral("-10.00"));
    EXPECT_EQ(pid().RunnPress, 26.25f);
    EXPECT_EQ(pid().RunPressNiveaulabel, QStringLiteral("26.25"));
    EXPECT_EQ(fac().runpresslabel, QStringLiteral("26.25"));

    // With the busy label at 90 instead of 91, the volume label reads volLEFT and 00 f5 shows as
    // 245.00. The whole byte ff still gives −1.00.
    pid().sens1busylabel = QStringLiteral("90");
    other(QStringLiteral("rm 2e0 10"), dump({8, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0x00, 0xf5, 0, 0}));
    EXPECT_EQ(pid().erbijlabel, QStringLiteral("1"));
    EXPECT_EQ(pid().volumeMoetlabel, QStringLiteral("-1.00"));
    EXPECT_EQ(pid().volcountdisplaylabel, QStringLiteral("volLEFT"));
    EXPECT_EQ(pid().VolumeNaStoplabel, QStringLiteral("245.00"));
    EXPECT_EQ(errors(), 0);
}

TEST_F(DecoderInjector, InjectorTiming)
{
    struct Case {
        int onsec;
        const char *ontext;
        quint32 oncolour;
        int offmin, difference, offsec, onmin;
        const char *offmintext, *differencetext, *offsectext, *onmintext;
        quint32 onmincolour;
    };
    const quint32 white = core::rgb(255, 255, 255), green = core::rgb(100, 255, 100);
    // On seconds above 100 turn green, and 125 or more reads ">125". Off values of 200 or more
    // read ">200", and on minutes of 240 or more read ">240" in green. A difference of 128 shows
    // as 128, while 129 and 255 show as −127 and −1.
    const Case cases[] = {
        {100, "100", white, 199, 128, 199, 239, "199", "128", "199", "239", white},
        {101, "101", green, 200, 129, 200, 240, ">200", "-127", ">200", ">240", green},
        {124, "124", green, 255, 255, 255, 255, ">200", "-1", ">200", ">240", green},
        {125, ">125", green, 0, 0, 0, 0, "0", "0", "0", "0", white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.onsec);
        // Bytes 4 and 5 (80 02) give the 2.50 pressure label. Bytes 6 and 7 are the present
        // pressure used in the next test.
        other(QStringLiteral("rm 360 9"), dump({c.onsec, c.offmin, c.difference, c.offsec, 0x80, 0x02, 0x40, 0x14, c.onmin}));
        EXPECT_EQ(fac().onseclabel, QLatin1String(c.ontext));
        EXPECT_EQ(fac().onseclabelcolour, c.oncolour);
        EXPECT_EQ(pid().InjONsecondlabel, QLatin1String(c.ontext));
        EXPECT_EQ(fac().offminlabel, QLatin1String(c.offmintext));
        EXPECT_EQ(fac().bverschillabel2, QLatin1String(c.differencetext));
        EXPECT_EQ(fac().Offseclabel, QLatin1String(c.offsectext));
        EXPECT_EQ(fac().OnMinlabel, QLatin1String(c.onmintext));
        EXPECT_EQ(fac().OnMinlabelcolour, c.onmincolour);
        EXPECT_EQ(pid().DrukNU_1label, QStringLiteral("2.50"));
    }
}

TEST_F(DecoderInjector, PresentPressureByModeAndFirmware)
{
    driver.adc[{snPresINT, rsInt}] = 150;
    pid().Begindruk = 6.5f;
    core::FrmPumpState &f = state().frmPump;
    f.OmbarOffset = 50;
    f.VoorDruk = 40;
    f.OpvoerhoogteOffset = 10.5;
    struct Case {
        qint16 mode, firmware;
        float pressure;
        const char *text;
    };
    // In mode 22 from firmware 860, the pressure is bytes 6 and 7 (40 14), which is 20.25. At 859
    // it is the ADC's 150 minus Begindruk 6.5, giving 143.5. In mode 8 it is 150 − 50 − 40 − 10.5
    // = 49.5.
    for (const Case &c : {Case{22, 860, 20.25f, "20.25"}, Case{22, 859, 143.5f, "143.50"}, Case{8, 863, 49.5f, "49.50"}}) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.firmware);
        f.PUMPINGMOODE = c.mode;
        state().pump.firmwareversion = c.firmware;
        other(QStringLiteral("rm 360 9"), dump({1, 2, 3, 4, 0, 0, 0x40, 0x14, 5}));
        EXPECT_EQ(pid().DeezeDruk, c.pressure);
        EXPECT_EQ(pid().DezeDrukbox, QLatin1String(c.text));
    }
    // The signed form: bytes 00 ff are -1.
    f.PUMPINGMOODE = 22;
    // Both byte pairs here are 00 ff, so the pressure and its label read −1.
    other(QStringLiteral("rm 360 9"), dump({1, 2, 3, 4, 0, 0xff, 0, 0xff, 5}));
    EXPECT_EQ(pid().DeezeDruk, -1.0f);
    EXPECT_EQ(pid().DrukNU_1label, QStringLiteral("-1.00"));

    // A driver that fails fails the reply after the labels before the pressure.
    f.PUMPINGMOODE = 8;
    // The labels from bytes 0 and 8 are written before the failing ADC reading, so they hold 7 and
    // 5 while the reply counts one error.
    driver.failing[QStringLiteral("ADC")] = core::Error{5, QStringLiteral("Invalid procedure call")};
    other(QStringLiteral("rm 360 9"), dump({7, 2, 3, 4, 0, 0, 0, 0, 250}));
    EXPECT_EQ(errors(), 1);
    EXPECT_EQ(fac().onseclabel, QStringLiteral("7"));
    EXPECT_EQ(fac().OnMinlabel, QStringLiteral("5"));
}

} // namespace
