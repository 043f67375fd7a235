/*
 * Plays a pump behind the fake driver. The constructor seeds reply data by command and the
 * driver's image: info, working-mode register, serial number, two presets and an RS232 value.
 * start() hooks the driver's writes so that answers are scheduled on virtual time, and it starts
 * the recurring register poll. Nothing is answered until start() is called.
 */
#include "fakepump.h"

#include "driverenums.h"

namespace mwtest {

FakePump::FakePump(coretest::FakeDriver &driver, coretest::VirtualTime &time) : m_driver(driver), m_time(time)
{
    data = {
        {QStringLiteral("i"), info()},
        {QStringLiteral("rm a2 1"), QStringLiteral("32")},
        {QStringLiteral("re 80 8"), QStringLiteral("43 13 04 00 2a 11 01 00")},
        {QStringLiteral("rm 818 1"), QStringLiteral("0c")},
        {QStringLiteral("rm 303 6"), QStringLiteral("78 76 69 32 00 00")},
        {QStringLiteral("rm 129 1"), QStringLiteral("00")},
        {QStringLiteral("rm 293 3"), QStringLiteral("17 10 0f")},
    };
    m_driver.info = info();
    m_driver.registers[regPumpMode] = 2;
    m_driver.serialnumber = QStringLiteral("C1304002a1101");
    m_driver.presets[{6, prcold}] = 50;
    m_driver.presets[{7, prcold}] = 85;
    m_driver.rs232[5] = 1;
}

void FakePump::start()
{
    m_driver.onwrite = [this](const QString &command) {
        // answering and unanswered are checked when the command is written, so an answer already
        // scheduled still arrives if answering is turned off before it fires.
        if (!answering || unanswered.contains(command))
            return;
        m_time.at(delayMs, [this, command] { answer(command); });
    };
    // The poll keeps running after answering goes false but replies only while it is true.
    m_time.every(pollMs, [this] {
        if (answering)
            m_driver.reply(prcREADregstL, QStringLiteral("rm 115 b"), QStringLiteral("20 00 02 00 00 00 00 00 00 00 00"));
    });
}

void FakePump::answer(const QString &command)
{
    // Commands not named below are raised as prcOther, with their entry in data or "00" when there
    // is none.
    qint32 kind = prcOther;
    if (command == QStringLiteral("i"))
        kind = prcPumpInfo;
    else if (command == QStringLiteral("re 80 8"))
        kind = prcPumpSerial;
    else if (command == QStringLiteral("rm c0 10"))
        kind = prcPresetMem2;
    else if (command == QStringLiteral("rm 1f0 e"))
        kind = prcREADregstH;
    m_driver.reply(kind, command, data.value(command, QStringLiteral("00")));
}

} // namespace mwtest
