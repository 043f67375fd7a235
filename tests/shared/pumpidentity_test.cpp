// Which identity records name one pump: written ones do, erased, cleared and cut-off ones don't.
#include "pumpidentity.h"

#include <gtest/gtest.h>

namespace {

// Turns the hex text into the record's bytes. The empty string gives an empty array, which is the
// "nothing read" case.
QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(PumpIdentity, NamesAPumpOnlyWhenEveryWrittenFieldIsWellFormed)
{
    struct Case {
        const char *hex;
        bool names;
        const char *what;
    };
    // The rejected cases erase, clear, cut off with ff cells, or push out of range the fields of
    // records shaped like the accepted ones. The accepted ones show that a serial high byte of 00
    // and serial bytes outside BCD still name a pump.
    const Case cases[] = {
        {"4319060042210102", true, "an R62 as production writes it"},
        {"4613040051150100", true, "serial high 00 is a serial, not a cleared cell"},
        {"4a1403012c110205", true, "serial bytes outside BCD, as older benches wrote them"},
        {"430c0400511101ff", false, "dewar code erased"},
        {"310c040051110f0f", true, "the special dewar, a digit model code"},
        {"ffffffffffffffff", false, "erased"},
        {"0000000000000000", false, "cleared"},
        {"43190600ffffffff", false, "cut off after serial high"},
        {"431906ffffffffff", false, "cut off after the month"},
        {"4319060042ffffff", false, "cut off after serial low"},
        {"43190600422101ff", false, "cut off before the dewar code"},
        {"43ffffffffffffff", false, "only the model code written"},
        {"ffffffffffffff01", false, "only the dewar code"},
        {"00000000000000ff", false, "cleared but for the last cell"},
        {"2019060042210102", false, "a blank is no model code"},
        {"4319000042210102", false, "month 0"},
        {"4319130042210102", false, "month 13"},
        {"4319060042000102", false, "day 0"},
        {"4319060042320102", false, "day 32"},
        {"4319060042210110", false, "dewar code past the table"},
        {"43190600422101", false, "seven bytes"},
        {"", false, "nothing read"},
    };
    // namespump gets the whole byte array, so its length is part of the check: seven bytes fail
    // where eight bytes with the same start pass.
    for (const Case &c : cases)
        EXPECT_EQ(pumpidentity::namespump(bytes(c.hex)), c.names) << c.hex << ": " << c.what;
}
