// The nozzle time tables' adjustment and writes, without a window.
#include "nozzletables.h"

#include <gtest/gtest.h>

using namespace factory;

namespace {

struct Table {
    NozzleEdit e;
    std::array<QString, 8> outbox{"400", "410", "420", "500", "440", "450", "460", "470"};
    QString greenbox = QStringLiteral("-");
    std::optional<int> poll(qint16 I) { return regelauto(e, outbox, greenbox, I, 0.1f, 30); }
};

} // namespace

TEST(NozzleTables, ThePausedRowTakesItsCleanValueThenAutomaticEditingIntegratesTheITerm)
{
    Table t;
    // Nothing selected: nothing moves.
    EXPECT_FALSE(t.poll(10));
    // Row 3 selected (paused): the next reply starts the row at 530 and writes 500 again.
    t.e.EditIndex = 0x13;
    EXPECT_EQ(t.poll(10), 3);
    EXPECT_FLOAT_EQ(t.e.BoxWaarde, 530);
    EXPECT_FLOAT_EQ(t.e.BoxWaardeSchoon, 500);
    EXPECT_EQ(t.outbox[3], QStringLiteral("500"));
    EXPECT_FALSE(t.poll(10));
    // A press switches it to automatic editing: +1 a poll, the clean value 30 below.
    t.e.EditIndex = 3;
    for (int expected : {531, 532}) {
        EXPECT_EQ(t.poll(10), 3);
        EXPECT_EQ(t.outbox[3], QString::number(expected));
        EXPECT_EQ(t.greenbox, QString::number(expected - 30));
    }
    // The I term falls to 0: the row drops by 30 at once, the clean value stays.
    EXPECT_EQ(t.poll(0), 3);
    EXPECT_EQ(t.outbox[3], QStringLiteral("502"));
    EXPECT_EQ(t.greenbox, QStringLiteral("502"));
    EXPECT_FALSE(t.poll(0));
    // Pausing a row whose clean value differs from its box writes the clean value.
    t.e.BoxWaardeSchoon = 532;
    t.outbox[3] = QStringLiteral("562");
    t.e.EditIndex = 0x13;
    EXPECT_EQ(t.poll(10), 3);
    EXPECT_EQ(t.outbox[3], QStringLiteral("532"));
}

TEST(NozzleTables, TheAdjustmentStaysWithinTheTableAndNeverWritesZero)
{
    Table t;
    t.outbox[2] = QStringLiteral("32760");
    t.e.EditIndex = 0x12;
    t.poll(100);
    t.e.EditIndex = 2;
    for (int i = 0; i < 5; ++i)
        t.poll(100);
    EXPECT_EQ(t.outbox[2], QStringLiteral("32767"));
    Table low;
    low.outbox[1] = QStringLiteral("2");
    low.e.EditIndex = 0x11;
    low.poll(0);
    low.e.EditIndex = 1;
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> w = low.poll(-100);
        if (low.outbox[1].toDouble() <= 0) {
            EXPECT_FALSE(w);
        }
    }
    EXPECT_EQ(low.outbox[1], QStringLiteral("0"));
}

TEST(NozzleTables, RowWritesAndTheEepromSave)
{
    EXPECT_EQ(inrowcommands(5, 300), (QStringList{"wm 72a 2c", "we 18a 2c", "wm 72b 1", "we 18b 1"}));
    EXPECT_EQ(outrowcommands(3, 532), (QStringList{"wm 736 14", "wm 737 2"}));
    std::array<QString, 8> boxes{"300", "512", "0", "1", "2", "3", "4", "32767"};
    const std::optional<QStringList> save = outtimeseepromcommands(boxes);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->size(), 16);
    EXPECT_EQ(save->first(), QStringLiteral("we 190 2c"));
    EXPECT_EQ(save->last(), QStringLiteral("we 19f 7f"));
    for (const char *bad : {"-1", "32768", "x"}) {
        boxes[4] = QLatin1String(bad);
        EXPECT_FALSE(outtimeseepromcommands(boxes)) << bad;
        EXPECT_FALSE(tabletime(QLatin1String(bad))) << bad;
    }
}

TEST(NozzleTables, ZeroFlowSetPoint)
{
    EXPECT_EQ(zeroflowcommands(24), (QStringList{"wm e2 18", "wm e3 0", "wm e4 0", "wm 2ac 0", "wm 2ad 18"}));
    EXPECT_EQ(zeroflowcommands(24.5f), (QStringList{"wm e2 18", "wm e3 0", "wm e4 80", "wm 2ac 80", "wm 2ad 18"}));
}
