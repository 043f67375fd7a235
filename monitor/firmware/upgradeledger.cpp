/*
 * Records what an upgrade did to the pump's flash and EEPROM, each as a Memory with touched,
 * programmed and verified flags, and judges from them whether the upgrade is complete and whether
 * the pump may be left. Programming clears verification, so a memory counts as verified only when
 * a good verify follows its latest programming. Erasing or programming the flash marks the
 * firmware changed, and from then on the EEPROM must be verified, not merely safe.
 */
#include "upgradeledger.h"

namespace firmware {

void UpgradeLedger::programmed(Memory &m, bool whole)
{
    m.touched = true;
    m.programmed = whole;
    m.verified = false;
}

void UpgradeLedger::verified(Memory &m, bool good)
{
    // A good verify of a memory not programmed whole leaves it unverified.
    m.verified = good && m.programmed;
}

void UpgradeLedger::flashUnknown()
{
    m_flash.touched = true;
}

void UpgradeLedger::eepromUnknown()
{
    m_eeprom.touched = true;
}

void UpgradeLedger::erased()
{
    m_flashchanged = true;
    m_flash.touched = true;
    m_flash.programmed = false;
    m_flash.verified = false;
}

void UpgradeLedger::flashProgrammed(bool whole)
{
    m_flashchanged = true;
    programmed(m_flash, whole);
}

void UpgradeLedger::flashVerified(bool good)
{
    verified(m_flash, good);
}

void UpgradeLedger::eepromProgrammed(bool whole)
{
    programmed(m_eeprom, whole);
}

void UpgradeLedger::eepromVerified(bool good)
{
    verified(m_eeprom, good);
}

bool UpgradeLedger::complete() const
{
    return missing().isEmpty();
}

QStringList UpgradeLedger::missing() const
{
    QStringList out;
    if (!m_flash.programmed)
        out << QStringLiteral("flash not programmed");
    else if (!m_flash.verified)
        out << QStringLiteral("flash not verified");
    if (!m_eeprom.programmed)
        out << QStringLiteral("EEprom not programmed");
    else if (!m_eeprom.verified)
        out << QStringLiteral("EEprom not verified");
    return out;
}

// The firmware written in this upgrade runs only on the EEPROM image of its own version.
bool UpgradeLedger::eepromsafe() const
{
    return m_flashchanged ? m_eeprom.verified : m_eeprom.safe();
}

bool UpgradeLedger::safeToLeave() const
{
    return m_flash.safe() && eepromsafe();
}

QStringList UpgradeLedger::unsafe() const
{
    QStringList out;
    if (!m_flash.safe())
        out << QStringLiteral("flash");
    if (!eepromsafe())
        out << QStringLiteral("EEprom");
    return out;
}

} // namespace firmware
