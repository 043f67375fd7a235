#pragma once
// What the programming passes of a bootloader upgrade have done to the pump since the line was
// taken over. The upgrade may finish (leave the bootloader, take the new calibration list, end
// the monitor) only when flash and EEPROM were each programmed whole (every data page or record
// of its image written) and then verified good, with no erase or programming of that memory
// after its good verification. And the bootloader may be left, starting the application, only
// while each memory is untouched or verified good since it last changed, and, once the flash
// changed, the EEPROM verified good with it: new firmware on the old version's EEPROM, on one
// that was never programmed, or on a half-written one, is not started. Otherwise the pump stays
// in its bootloader, where the next start-up finds it and the upgrade can run again.

#include <QStringList>

namespace firmware {

class UpgradeLedger {
public:
    // The pump was found in its bootloader: its flash may hold anything, and its EEPROM too
    // when an upgrade was interrupted.
    void flashUnknown();
    void eepromUnknown();
    void erased();                       // the bootloader's chip erase: the flash is gone
    // A programming pass; whole: it gave up nowhere and wrote every data page (record) of the
    // image.
    void flashProgrammed(bool whole);
    void flashVerified(bool good);
    void eepromProgrammed(bool whole);
    void eepromVerified(bool good);

    bool complete() const;
    // What keeps it from being complete: "flash not programmed", "flash not verified",
    // "EEprom not programmed", "EEprom not verified".
    QStringList missing() const;
    bool safeToLeave() const;
    // The memories that keep the pump in its bootloader: "flash", "EEprom".
    QStringList unsafe() const;

private:
    struct Memory {
        bool touched = false;      // erased or programmed since the line was taken over
        bool programmed = false;   // a whole programming pass since the last erase
        bool verified = false;     // verified good after that
        bool safe() const { return !touched || verified; }
    };
    static void programmed(Memory &m, bool whole);
    static void verified(Memory &m, bool good);

    bool eepromsafe() const;

    Memory m_flash;
    Memory m_eeprom;
    bool m_flashchanged = false;   // erased or programmed in this upgrade
};

} // namespace firmware
