#pragma once
// What the programming passes of a bootloader upgrade have done to the pump since the line was
// taken over. The upgrade may finish (leave the bootloader, take the new calibration list, end
// the monitor) only when flash and EEPROM were each programmed and then verified good, with no
// erase or programming of that memory after its good verification. And the bootloader may be
// left, starting the application, only while the flash is untouched or verified good since it
// last changed; otherwise the pump stays in its bootloader, where the next start-up finds it
// and the upgrade can run again.

#include <QStringList>

namespace firmware {

class UpgradeLedger {
public:
    void flashUnknown();                 // the flash may hold anything (the pump was found in its bootloader)
    void erased();                       // the bootloader's chip erase: the flash is gone
    void flashProgrammed(bool completed);
    void flashVerified(bool good);
    void eepromProgrammed(bool completed);
    void eepromVerified(bool good);

    bool complete() const;
    // What keeps it from being complete: "flash not programmed", "flash not verified",
    // "EEprom not programmed", "EEprom not verified".
    QStringList missing() const;
    bool flashSafeToLeave() const;

private:
    struct Memory {
        bool touched = false;      // erased or programmed since the line was taken over
        bool programmed = false;   // a programming pass completed since the last erase
        bool verified = false;     // verified good after that
    };
    static void programmed(Memory &m, bool completed);
    static void verified(Memory &m, bool good);

    Memory m_flash;
    Memory m_eeprom;
};

} // namespace firmware
