#pragma once
// The pump's microcontroller as the programmers see it: an ATmega32 with 32 KiB of flash in
// 128-byte pages, 1 KiB of EEPROM, its signature, fuses and lock bits, and a 4 KiB boot
// section at the top of the flash that holds the pump's bootloader. Shared by the pump's own
// bootloader (self-programming, which never writes the boot section) and the STK500
// programmer simulator (serial programming instructions, which reach every byte).
// Not thread-safe: whoever owns the chip serialises access to it.

#include <QByteArray>
#include <QString>
#include <array>

namespace sim {

class AvrChip {
public:
    static constexpr int FlashSize = 0x8000;
    static constexpr int PageSize = 128;            // bytes; 64 words
    static constexpr int PageWords = PageSize / 2;
    static constexpr int PageCount = FlashSize / PageSize;
    static constexpr int BootSectionStart = 0x7000; // 4 KiB boot section
    static constexpr int ApplicationPages = BootSectionStart / PageSize;
    static constexpr int EepromSize = 0x400;

    // A chip as it leaves the pump factory: an application in flash (word 0 not erased),
    // the bootloader in the boot section, an erased EEPROM, the pump's fuses and lock bits.
    AvrChip();

    QByteArray &flash() { return m_flash; }
    const QByteArray &flash() const { return m_flash; }
    QByteArray &eeprom() { return m_eeprom; }
    const QByteArray &eeprom() const { return m_eeprom; }

    QByteArray signature() const { return m_signature; }
    void setSignature(const QByteArray &three) { m_signature = three.leftJustified(3, '\xff', true); }
    quint8 lowFuse() const { return m_lowFuse; }
    quint8 highFuse() const { return m_highFuse; }
    quint8 lockBits() const { return m_lock; }
    void setFuses(quint8 low, quint8 high, quint8 lock);

    // The flash word at a word address, as the bootloader's 'R' reads it.
    int flashWord(int wordAddress) const;

    // Self-programming: ANDs a page buffer into an application page, as a page write after
    // no erase does. False (and nothing written) for a page of the boot section.
    bool writeApplicationPage(int page, const QByteArray &buffer);
    // Erases the application section; the boot section stays.
    void eraseApplication();

    // One serial programming instruction (four bytes in, the four bytes clocked back), as
    // the chip answers it on its SPI pins while held in reset. Honoured only after the
    // programming enable, which reset() cancels.
    std::array<quint8, 4> isp(const std::array<quint8, 4> &in);
    bool programmingEnabled() const { return m_programming; }
    void reset();   // end of serial programming: the page buffer is lost

    // Fault: this flash bit can no longer be programmed to 0 (a worn cell); -1 for none.
    void setStuckFlashBit(int byteAddress, int bit);

    // Files of the raw memories (exactly FlashSize / EepromSize bytes).
    bool saveFlash(const QString &file, QString *error) const;
    bool saveEeprom(const QString &file, QString *error) const;
    bool loadFlash(const QString &file, QString *error);
    bool loadEeprom(const QString &file, QString *error);

private:
    void programFlashByte(int address, quint8 value);
    void chipErase();

    QByteArray m_flash;
    QByteArray m_eeprom;
    QByteArray m_signature;
    quint8 m_lowFuse;
    quint8 m_highFuse;
    quint8 m_lock;
    bool m_programming = false;
    QByteArray m_ispBuffer;       // serial programming's page buffer
    int m_stuckByte = -1;
    int m_stuckBit = 0;
};

} // namespace sim
