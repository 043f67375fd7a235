// The factory window's entries: dewar and nozzle calibration with item 13, the special dewar's
// volume, the page readings, the gas pump's heater and valve, the nozzle time tables, and the
// service tools with their place at the end of the chain.

#include "decodertest.h"
#include "scopedlocale.h"

#include "parameterchain.h"

#include "sharedstate.h"

#include <QTime>

using decodertest::dump;

namespace {

// Every test here starts with a known 8.63 pump. The US English locale fixes '.' as the decimal
// sign in the expected texts.
class DecoderFactory : public decodertest::DecoderTest {
protected:
    DecoderFactory() { pump(); }
    decodertest::ScopedLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    // Factory readings arrive as `prcOther` replies and are matched by their command text.
    void other(const QString &command, const QString &data) { reply(prcOther, command, data); }
    qint32 errors() { return state().frmPump.decodererrorcount; }
    core::FacsetformState &fac() { return state().facsetform; }
    core::PIDformState &pid() { return state().PIDform; }
};

TEST_F(DecoderFactory, EmptyAndFullPoints)
{
    // The first six bytes go as decimals into the factory boxes and into the end-test boxes alike.
    // The last three bytes are not checked here.
    other(QStringLiteral("rm 36c 9"), dump({40, 42, 96, 200, 204, 112, 1, 2, 3}));
    const QStringList boxes{fac().dewaremptyboxR, fac().dewaremptyboxS, fac().NozzEmptybox,
                            fac().dewarfullboxR, fac().dewarfullboxS, fac().NozzFullbox};
    EXPECT_EQ(boxes, (QStringList{"40", "42", "96", "200", "204", "112"}));
    const core::EndtestformState &end = state().endtestform;
    EXPECT_EQ((QStringList{end.dewaremptyboxR, end.dewaremptyboxS, end.NozzEmptybox, end.dewarfullboxR, end.dewarfullboxS,
                           end.NozzFullbox}),
              boxes);
    // The boxes' change held item 13; the entry releases it.
    EXPECT_EQ(counter(13), 0);
    EXPECT_EQ(errors(), 0);
}

TEST_F(DecoderFactory, SingleCorrectionAndTheNowValues)
{
    struct Case {
        int fraction, whole;
        const char *text;
        quint32 colour;
    };
    const quint32 red = core::rgb(255, 100, 100), white = core::rgb(255, 255, 255);
    // The first byte is a fraction of 256 and the second a signed whole. For example, 0x80 and
    // 0xff give -1 + 0.5 = "-.5", and 0x40 and 0 give " .25". Only a zero correction is white.
    for (const Case &c : {Case{0x80, 0xff, "-.5", red}, Case{0, 0, " 0", white}, Case{0, 0x80, "-128", red},
                          Case{0x80, 1, " 1.5", red}, Case{0x40, 0, " .25", red}}) {
        SCOPED_TRACE(c.text);
        // Released before each case, because a held item 13 would skip this entry.
        state().refresh.refreshcounters[13] = 0;
        other(QStringLiteral("rm 31a 5"), dump({c.fraction, c.whole, 11, 12, 13}));
        EXPECT_EQ(fac().singlcorrbox, QLatin1String(c.text));
        EXPECT_EQ(fac().singlcorrboxcolour, c.colour);
    }
    // These hold the last case's bytes 11, 12 and 13, copied to both windows.
    EXPECT_EQ(fac().singlcalnow, QStringLiteral("11"));
    EXPECT_EQ(fac().autocalnow, QStringLiteral("12"));
    EXPECT_EQ(fac().nozzfactornow, QStringLiteral("13"));
    EXPECT_EQ(state().endtestform.singlcalnow, QStringLiteral("11"));
    EXPECT_EQ(state().endtestform.autocalnow, QStringLiteral("12"));
    EXPECT_EQ(state().endtestform.nowlabel, QStringLiteral("13"));
}

TEST_F(DecoderFactory, ItemThirteen)
{
    // Held: the four entries of item 13 change nothing and leave the hold; "rm 760 2" is read.
    state().refresh.refreshcounters[13] = 4;
    // Item 13 is held (4), so each of these four entries leaves its boxes at "---" or empty.
    other(QStringLiteral("rm 36c 9"), dump({40, 42, 96, 200, 204, 112, 0, 0, 0}));
    other(QStringLiteral("rm 31a 5"), dump({0x80, 0xff, 11, 12, 13}));
    other(QStringLiteral("rm 445 1"), dump({0xfd}));
    other(QStringLiteral("rm 303 6"), dump({120, 118, 105, 50, 0, 0}));
    EXPECT_EQ(fac().dewaremptyboxR, QStringLiteral("---"));
    EXPECT_EQ(fac().singlcorrbox, QString());
    EXPECT_EQ(fac().feedingheihtCorrbox, QStringLiteral("---"));
    EXPECT_EQ(fac().dewarmidboxR, QStringLiteral("---"));
    EXPECT_EQ(counter(13), 4);
    // "rm 760 2" is decoded even while held. Its box change then sets the hold to 5.
    other(QStringLiteral("rm 760 2"), dump({100, 2}));
    EXPECT_EQ(fac().nozzCalbox, QStringLiteral("309"));
    EXPECT_EQ(fac().multiheadbox, QStringLiteral(" 2"));
    EXPECT_EQ(counter(13), 5) << "the boxes' change holds again";

    // Free: "rm 36c 9" and "rm 31a 5" release the item at their end, "rm 445 1" and "rm 760 2"
    // do not, so a changed correction skips the "rm 303 6" that follows it.
    state().refresh.refreshcounters[13] = 0;
    // From a free start, "rm 31a 5" ends with the item at 0 again.
    other(QStringLiteral("rm 31a 5"), dump({0, 0, 11, 12, 13}));
    EXPECT_EQ(counter(13), 0);
    other(QStringLiteral("rm 445 1"), dump({0xfd}));
    EXPECT_EQ(fac().feedingheihtCorrbox, QStringLiteral("-3cm"));
    // This entry changed its box and does not release the item, so the hold of 5 remains and the
    // next "rm 303 6" is skipped.
    EXPECT_EQ(counter(13), 5);
    other(QStringLiteral("rm 303 6"), dump({120, 118, 105, 50, 0, 0}));
    EXPECT_EQ(fac().dewarmidboxR, QStringLiteral("---"));
    state().refresh.refreshcounters[13] = 0;
    other(QStringLiteral("rm 760 2"), dump({101, 3}));
    EXPECT_EQ(counter(13), 5);
    other(QStringLiteral("rm 36c 9"), dump({40, 42, 96, 200, 204, 112, 0, 0, 0}));
    EXPECT_EQ(counter(13), 5) << "skipped while held";
}

TEST_F(DecoderFactory, FeedingHeightCorrectionFromFirmware862)
{
    struct Case {
        qint16 firmware;
        int byte;
        const char *box;
        qint16 correction;
    };
    // The byte is signed: 0xfd is -3 and 0x80 is -128. Below 862 the box shows "--" and the
    // correction is left alone, so it stays at 127 from the case before.
    for (const Case &c : {Case{862, 0xfd, "-3cm", -3}, Case{862, 0x80, "-128cm", -128}, Case{863, 0x7f, "127cm", 127},
                          Case{861, 5, "--", 127}}) {
        SCOPED_TRACE(c.byte);
        state().refresh.refreshcounters[13] = 0;
        state().pump.firmwareversion = c.firmware;
        other(QStringLiteral("rm 445 1"), dump({c.byte}));
        EXPECT_EQ(fac().feedingheihtCorrbox, QLatin1String(c.box));
        EXPECT_EQ(state().live.feedingheightcorr, c.correction);
    }
}

TEST_F(DecoderFactory, NozzleCalibrationAndThePrimeControls)
{
    // Below 8.63 only the prime controls show.
    state().pump.firmwareversion = 862;
    // On 862 the nozzle box shows "--" and the multihead box stays empty, but the prime controls
    // are shown.
    other(QStringLiteral("rm 760 2"), dump({100, 2}));
    EXPECT_EQ(fac().nozzCalbox, QStringLiteral("--"));
    EXPECT_EQ(fac().multiheadbox, QString());
    EXPECT_TRUE(pid().primecheckvisible);
    EXPECT_TRUE(pid().primevolboxvisible);
    EXPECT_TRUE(pid().writeprimevolbuttonvisible);

    state().pump.firmwareversion = 863;
    struct Case {
        int byte;
        const char *box;
        bool shown;
    };
    // The expected nozzle text falls as the byte rises: 31 gives 998, 100 gives 309 and 255 gives
    // 121. Byte 0 shows "--". The prime controls show only for bytes of 31 and up.
    for (const Case &c : {Case{31, "998", true}, Case{255, "121", true}, Case{100, "309", true}, Case{30, "1031", false},
                          Case{0, "--", false}, Case{1, "30941", false}}) {
        SCOPED_TRACE(c.byte);
        other(QStringLiteral("rm 760 2"), dump({c.byte, 4}));
        EXPECT_EQ(fac().nozzCalbox, QLatin1String(c.box));
        EXPECT_EQ(fac().multiheadbox, QStringLiteral(" 4"));
        EXPECT_EQ(pid().primecheckvisible, c.shown);
        EXPECT_EQ(pid().primevollabelvisible, c.shown);
        EXPECT_EQ(pid().primevolboxvisible, c.shown);
        EXPECT_EQ(pid().writeprimevolbuttonvisible, c.shown);
    }
    // Showing or hiding the controls writes nothing to the pump.
    EXPECT_EQ(driver.writes(), QStringList());
}

TEST_F(DecoderFactory, ANozzleByteOfThirtyWritesThePrimeFunctionOffOnce)
{
    // This reply turns the prime function on, so the 30 below has something to switch off.
    other(QStringLiteral("rm 2a6 6"), dump({0, 6, 1, 0, 0, 0}));
    ASSERT_TRUE(pid().primecheck);
    driver.clear();
    other(QStringLiteral("rm 760 2"), dump({30, 1}));
    EXPECT_FALSE(pid().primecheck);
    EXPECT_FALSE(pid().primecheckvisible);
    // With byte 30 the prime function is written off in RAM, then in EEPROM, and its block is read
    // back.
    EXPECT_EQ(driver.writes(), (QStringList{"wm 2a8 0", "we e8 0", "rm 2a6 6"}));
    driver.clear();
    // The function is already off, so a second 30 writes nothing.
    other(QStringLiteral("rm 760 2"), dump({30, 1}));
    EXPECT_EQ(driver.writes(), QStringList());
}

TEST_F(DecoderFactory, SpecialDewarVolume)
{
    other(QStringLiteral("rm 341 1"), dump({36}));
    EXPECT_EQ(state().live.pumpdewarliters, 36);
    state().refresh.refreshcounters[14] = 5;
    // A held item 14 makes the entry skip, so the litres stay at 36.
    other(QStringLiteral("rm 341 1"), dump({50}));
    EXPECT_EQ(state().live.pumpdewarliters, 36);
}

TEST_F(DecoderFactory, PageReadings)
{
    // As with the correction, a fraction byte comes before a signed whole byte: 0x00 and 0xff give
    // "-1.00", and 0x80 and 0x01 give "1.50".
    for (const auto &[bytes, text] : {std::pair{std::pair{0x00, 0xff}, "-1.00"}, std::pair{std::pair{0x80, 0x01}, "1.50"},
                                      std::pair{std::pair{0x00, 0x18}, "24.00"}}) {
        other(QStringLiteral("rm 38b 2"), dump({bytes.first, bytes.second}));
        EXPECT_EQ(fac().ZflowStartlabel, QLatin1String(text));
    }
    other(QStringLiteral("rm 420 2"), dump({12, 40}));
    EXPECT_EQ(fac().valvelabel, QStringLiteral("Valve 12/40"));
    // The label shows whichever of the two readings came last.
    other(QStringLiteral("rm 92 2"), dump({128, 1}));
    EXPECT_EQ(fac().valvelabel, QStringLiteral("Valve 1"));
    other(QStringLiteral("rm 433 4"), dump({10, 128, 26, 140}));
    // The first two bytes are kept as text, and the last two as numbers.
    EXPECT_EQ(fac().fineheatcounter.toInt(), 10);
    EXPECT_EQ(fac().PressFraction.toInt(), 128);
    EXPECT_EQ(fac().PresWWnu, 26);
    EXPECT_EQ(fac().rawpress, 140);
    other(QStringLiteral("rm 43d 1"), dump({12}));
    EXPECT_EQ(fac().frozenseclabel, QStringLiteral("frozentest= 12sec"));
}

TEST_F(DecoderFactory, TheValveBoxFollowsThePumpWithoutWriting)
{
    struct Case {
        int heater, valve;
        bool ticked, visible;
        const char *caption;
    };
    // 253 after 125, 125 after 253, both 12 V bytes, then codes the box does not know.
    for (const Case &c : {Case{180, 253, true, true, "24V"}, Case{180, 253, true, true, "24V"}, Case{181, 125, false, true, "12V"},
                          Case{182, 253, true, true, "24V"}, Case{183, 140, false, true, "12V"}, Case{184, 141, false, false, "12V"},
                          Case{185, 253, true, true, "24V"}, Case{186, 0, true, false, "24V"}}) {
        SCOPED_TRACE(c.valve);
        other(QStringLiteral("rm 473 2"), dump({c.heater, c.valve}));
        EXPECT_EQ(fac().gasheaterbox, QString::number(c.heater));
        EXPECT_EQ(fac().valve12vcheck, c.ticked);
        EXPECT_EQ(fac().valve12vcheckcaption, QLatin1String(c.caption));
        EXPECT_EQ(fac().valve12vcheckvisible, c.visible);
        EXPECT_EQ(fac().valve12vlabelvisible, c.visible);
        // The box's own click block must never be left set after a reading.
        EXPECT_FALSE(fac().blockvalve12vcheck);
    }
    EXPECT_EQ(driver.writes(), QStringList());

    // The user's click writes RAM, then EEPROM 0.4 s later; 12 V as the byte pumps hold today.
    fac().setvalve12vcheck(false);
    fac().setvalve12vcheck(true);
    EXPECT_EQ(driver.writes(), (QStringList{"wm 474 8c", "we 1f3 8c", "wm 474 fd", "we 1f3 fd"}));
    // What the box wrote reads back as 12 V.
    other(QStringLiteral("rm 473 2"), dump({190, 0x8c}));
    EXPECT_FALSE(fac().valve12vcheck);
    EXPECT_TRUE(fac().valve12vcheckvisible);
}

TEST_F(DecoderFactory, NozzleTimeTables)
{
    int adjusted = 0;
    state().hooks.regelauto = [&] { ++adjusted; };
    // The bytes pair up as little-endian words: 0x2c,1 is 300, 0,2 is 512 and 0xff,0xff is 65535.
    // `Istbox` lists the raw pairs instead.
    other(QStringLiteral("rm 720 10"), dump({0x2c, 1, 0, 2, 0, 0, 0xff, 0xff, 1, 0, 2, 0, 3, 0, 4, 0}));
    EXPECT_EQ(fac().Ibox, (std::array<QString, 8>{"300", "512", "0", "65535", "1", "2", "3", "4"}));
    EXPECT_EQ(fac().Istbox, QStringLiteral("44,1,    0,2,    0,0,    255,255,    1,0,    2,0,    3,0,    4,0"));
    other(QStringLiteral("rm 730 10"), dump({0xc2, 1, 0xc2, 1, 0xc2, 1, 0xc2, 1, 0xc2, 1, 0xc2, 1, 0xc2, 1, 0xc2, 1}));
    // 0xc2,1 is 450.
    EXPECT_EQ(fac().Outbox[7], QStringLiteral("450"));
    EXPECT_EQ(fac().Ostbox.count(QStringLiteral("194,1")), 8);
    // Reading the tables must not run the adjustment hook.
    EXPECT_EQ(adjusted, 0);

    // The present times use only their first four bytes; each reply counts and adjusts.
    fac().Zsavelabelvisible = true;
    fac().PIDIlabel = QStringLiteral("0");
    other(QStringLiteral("rm 740 8"), dump({0x2c, 1, 0xc2, 1, 9, 9, 9, 9}));
    // Only the first four bytes count: 0x2d,1 is 301 and 0xc3,1 is 451. The trailing 7s are
    // ignored. Two replies give a test count of "2" and two adjustments.
    other(QStringLiteral("rm 740 8"), dump({0x2d, 1, 0xc3, 1, 7, 7, 7, 7}));
    EXPECT_EQ(fac().Intijdbox, QStringLiteral("301"));
    EXPECT_EQ(fac().outtijdbox, QStringLiteral("451"));
    EXPECT_EQ(fac().testlabel, QStringLiteral("2"));
    EXPECT_FALSE(fac().Zsavelabelvisible);
    EXPECT_EQ(adjusted, 2);
    // No row chosen: the I term's boxes stay white; with a row and an I term of 0 they turn green.
    EXPECT_EQ(fac().greenboxcolour, core::rgb(255, 255, 255));
    fac().EditIndex = 3;
    other(QStringLiteral("rm 740 8"), dump({0x2d, 1, 0xc3, 1, 7, 7, 7, 7}));
    EXPECT_EQ(fac().PIDIlabelcolour, core::rgb(0, 255, 0));
    EXPECT_EQ(fac().greenboxcolour, core::rgb(0, 255, 0));
    fac().PIDIlabel = QStringLiteral("--");
    other(QStringLiteral("rm 740 8"), dump({0x2d, 1, 0xc3, 1, 7, 7, 7, 7}));
    EXPECT_EQ(fac().greenboxcolour, core::rgb(255, 255, 255));
}

TEST_F(DecoderFactory, PIDDump)
{
    core::PIDformState &p = pid();
    state().tools.piddumpcommand = QStringLiteral("rm 45f 10");
    const QString data = dump({1, 2, 0, 0, 255, 255, 0x10, 0x27, 0, 1, 0, 0, 0, 0, 0, 0});
    other(QStringLiteral("rm 45f 10"), data);
    EXPECT_EQ(p.dumplabel, data);
    // Byte pairs as decimals, each three wide and a dot after every pair: eight columns of 8
    // characters.
    EXPECT_TRUE(p.dumplabel2.startsWith(QStringLiteral("  1   2.  0   0.255 255. 16  39.  0   1.")));
    EXPECT_EQ(p.dumplabel2.size(), 8 * 8);
    // The same pairs as little-endian words, each seven wide: 1,2 is 513, 0x10,0x27 is 10000 and
    // 0,1 is 256.
    EXPECT_TRUE(p.dumplabel3.startsWith(QStringLiteral("513    0      65535  10000  256    0      ")));
    EXPECT_EQ(p.dumplabel3.size(), 8 * 7);
}

TEST_F(DecoderFactory, FreeAccess)
{
    struct Case {
        bool ram, eeprom;
        const char *data;
        const char *databox, *decimal;
    };
    // If either option is set, the data is shown in lower case together with its decimal value.
    // With neither option set, both boxes keep "--".
    for (const Case &c : {Case{true, false, "0f", "0f", "15"}, Case{false, true, "AB", "ab", "171"}, Case{true, true, "ff", "ff", "255"},
                          Case{false, false, "12", "--", "--"}}) {
        SCOPED_TRACE(c.data);
        fac().ramoption = c.ram;
        fac().eepromoption = c.eeprom;
        fac().databox = QStringLiteral("--");
        fac().Decdatalabel = QStringLiteral("--");
        // The reply is taken as free access only while this command matches its echo.
        state().tools.ramromcommand = QStringLiteral("rm 1df 1");
        other(QStringLiteral("rm 1df 1"), QLatin1String(c.data));
        EXPECT_EQ(fac().databox, QLatin1String(c.databox));
        EXPECT_EQ(fac().Decdatalabel, QLatin1String(c.decimal));
    }
}

TEST_F(DecoderFactory, PingAlsoAcrossMidnight)
{
    struct Case {
        QTime sent;
        int ms;
    };
    // The last two cases wrap past midnight. A ping sent at 23:59:59.999 and answered 1 ms later
    // must still show 1, not close to a day.
    for (const Case &c : {Case{QTime(10, 0), 40}, Case{QTime(23, 59, 59, 990), 25}, Case{QTime(23, 59, 59, 999), 1}}) {
        SCOPED_TRACE(c.sent.toString().toStdString());
        time.clock().setTimeOfDay(c.sent);
        fac().PingTime = platform::clock().secondsSinceMidnight();
        time.advance(c.ms);
        other(QStringLiteral("rm 64"), dump({0}));
        EXPECT_EQ(fac().pingbox, QString::number(c.ms));
    }
}

TEST_F(DecoderFactory, TheSendBoxShowsOnlyTheBytesOfItsReply)
{
    fac().Zend2string = QStringLiteral("rm 45f");
    // Sixteen bytes of an earlier reply must not leak into the send box.
    other(QStringLiteral("rm 2e0 10"), dump({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
    struct Case {
        QString data;
        const char *label;
    };
    // The box shows the reply text as it came. The label shows its bytes as decimals; with four
    // bytes it holds the first three.
    for (const Case &c : {Case{QStringLiteral("0a"), "10"}, Case{QStringLiteral("01 02"), "1 2"},
                          Case{QStringLiteral("01 02 03 04"), "1 2 3"}}) {
        SCOPED_TRACE(c.label);
        other(QStringLiteral("rm 45f"), c.data);
        EXPECT_EQ(fac().dat35dbox, c.data);
        EXPECT_EQ(fac().dat35dlabel, QLatin1String(c.label));
    }
}

TEST_F(DecoderFactory, FixedEntriesComeBeforeTheToolsAndToolsMatchTheirLastCommand)
{
    // A PID dump of 720 is the nozzle table's reply.
    state().tools.piddumpcommand = QStringLiteral("rm 720 10");
    const QString table = dump({0x2c, 1, 0, 2, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0});
    // The nozzle table's fixed entry takes the reply before the PID dump tool, so no dump label is
    // filled.
    other(QStringLiteral("rm 720 10"), table);
    EXPECT_EQ(fac().Ibox[0], QStringLiteral("300"));
    EXPECT_EQ(pid().dumplabel2, QString());
    EXPECT_NE(pid().dumplabel, table);

    // A free read of 818 is the firmware build.
    fac().databox = QStringLiteral("--");
    state().tools.ramromcommand = QStringLiteral("rm 818 1");
    // A fixed entry again: the byte goes to the firmware sub-version, and the free access box is
    // untouched.
    other(QStringLiteral("rm 818 1"), dump({12}));
    EXPECT_EQ(state().pump.firmwaresubversion, 12);
    EXPECT_EQ(fac().databox, QStringLiteral("--"));

    // A free write to 64 reads back as "rm 64": the free access takes it, not the ping.
    fac().pingbox = QStringLiteral("--");
    state().tools.ramromcommand = QStringLiteral("rm 64");
    // The free access tool claims "rm 64" before the ping entry, so the ping box keeps "--".
    other(QStringLiteral("rm 64"), dump({0x5a}));
    EXPECT_EQ(fac().databox, QStringLiteral("5a"));
    EXPECT_EQ(fac().pingbox, QStringLiteral("--"));

    // Once the variable holds another command, the old echo matches nothing; the tools' order
    // after every fixed text.
    state().tools.ramromcommand = QStringLiteral("rm 45f 1");
    fac().databox = QStringLiteral("--");
    // With the tool on another command, "rm 64" falls through to the ping entry, which fills the
    // ping box.
    other(QStringLiteral("rm 64"), dump({0x5b}));
    EXPECT_EQ(fac().databox, QStringLiteral("--"));
    EXPECT_NE(fac().pingbox, QStringLiteral("--"));
    // "rm 46f 1" matches neither tool command, so the free access box is not touched.
    other(QStringLiteral("rm 46f 1"), dump({0x5c}));
    EXPECT_EQ(fac().databox, QStringLiteral("--"));
    state().tools.piddumpcommand = QStringLiteral("rm 45f 1");
    pid().dumplabel.clear();
    // Both tools now hold "rm 45f 1". The dump takes it, and the free access box stays at "--".
    other(QStringLiteral("rm 45f 1"), dump({0x5d}));
    EXPECT_EQ(pid().dumplabel, QStringLiteral("5d")) << "the dump comes before the free access";
    EXPECT_EQ(fac().databox, QStringLiteral("--"));

    const auto &chain = replydecoder::parameterchain();
    EXPECT_EQ(chain.size(), 54u);
    // Tool entries have no fixed command. "rm 93 1" is the one fixed entry allowed to have no
    // decode function.
    for (const auto &e : chain) {
        if (!e.command || QLatin1String(e.command) != QLatin1String("rm 93 1")) {
            EXPECT_NE(e.decode, nullptr) << (e.command ? e.command : "a tool");
        }
    }
}

} // namespace
