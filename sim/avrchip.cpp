/*
 * Simulates the pump microcontroller's memories and the two ways of programming them. The
 * constructor builds a factory image. The bootloader path writes through writeApplicationPage and
 * eraseApplication, which stop at BootSectionStart. isp() decodes four-byte serial programming
 * instructions that reach the whole flash, the EEPROM, fuses and lock bits once programming is
 * enabled. Both paths program flash through programFlashByte, which only clears bits, so a page
 * must be erased before new data lands intact.
 */
#include "avrchip.h"

#include <QFile>
#include <QSaveFile>

namespace sim {

namespace {

constexpr int FactoryApplicationSize = 0x3000;
constexpr quint8 CalibrationByte = 0xa5;

// Fixed pseudo-random bytes standing in for program code.
void fillCode(QByteArray &flash, int from, int to, quint32 seed)
{
    // One linear congruential step per byte, keeping its top byte; the fixed seed makes the same
    // image on every run.
    quint32 x = seed;
    for (int i = from; i < to; ++i) {
        x = x * 1664525u + 1013904223u;
        flash[i] = char(x >> 24);
    }
}

bool readExactly(const QString &file, int size, QByteArray *out, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1: %2").arg(file, f.errorString());
        return false;
    }
    // Reading one byte more than wanted exposes a file that is too long as well as one that is too
    // short; on failure *out is left as it was.
    const QByteArray data = f.read(size + 1);
    if (data.size() != size) {
        *error = QStringLiteral("%1 must hold exactly %2 bytes").arg(file).arg(size);
        return false;
    }
    *out = data;
    return true;
}

bool writeAll(const QString &file, const QByteArray &data, QString *error)
{
    QSaveFile f(file);
    // QSaveFile replaces the file only on commit, so a failed or short write leaves the old file
    // in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(file, f.errorString());
        return false;
    }
    return true;
}

} // namespace

AvrChip::AvrChip()
    : m_flash(FlashSize, char(0xff)),
      m_eeprom(EepromSize, char(0xff)),
      m_signature("\x1e\x95\x02", 3),
      m_lowFuse(0xff),
      m_highFuse(0xc0),   // boot reset, 2048-word boot section, EEPROM kept on chip erase
      m_lock(0xef),       // the application cannot overwrite the boot section
      m_ispBuffer(PageSize, char(0xff))
{
    // Bytes from FactoryApplicationSize up to the boot section stay 0xff, as erased flash.
    fillCode(m_flash, 0, FactoryApplicationSize, 0x5eed0001u);
    m_flash[0] = char(0x0c);   // the reset vector: a jmp
    m_flash[1] = char(0x94);
    fillCode(m_flash, BootSectionStart, FlashSize, 0xb007b007u);
}

void AvrChip::setFuses(quint8 low, quint8 high, quint8 lock)
{
    m_lowFuse = low;
    m_highFuse = high;
    m_lock = lock;
}

int AvrChip::flashWord(int wordAddress) const
{
    // The byte address wraps at the flash size: word 0x4000 gives byte 0x8000 % 0x8000 = 0; the
    // low byte comes first.
    const int a = (wordAddress * 2) % FlashSize;
    return quint8(m_flash[a]) | (quint8(m_flash[a + 1]) << 8);
}

void AvrChip::programFlashByte(int address, quint8 value)
{
    // Forcing the stuck bit to 1 in value keeps the stored bit through the AND: stored 0xff, value
    // 0x00 and bit 3 stuck give 0x08.
    if (address == m_stuckByte)
        value |= quint8(1u << m_stuckBit);
    // Programming only clears bits, so writing over unerased data ANDs the old and new values.
    m_flash[address] = char(quint8(m_flash[address]) & value);
}

bool AvrChip::writeApplicationPage(int page, const QByteArray &buffer)
{
    if (page < 0 || page >= ApplicationPages)
        return false;
    const int base = page * PageSize;
    // A short buffer is padded with 0xff, which leaves those bytes unchanged.
    for (int i = 0; i < PageSize; ++i)
        programFlashByte(base + i, i < buffer.size() ? quint8(buffer[i]) : 0xff);
    return true;
}

void AvrChip::eraseApplication()
{
    m_flash.replace(0, BootSectionStart, QByteArray(BootSectionStart, char(0xff)));
}

void AvrChip::chipErase()
{
    m_flash.fill(char(0xff));
    if (m_highFuse & 0x08)   // EESAVE unprogrammed: the EEPROM goes too
        m_eeprom.fill(char(0xff));
    m_lock = 0xff;
}

void AvrChip::reset()
{
    m_programming = false;
    m_ispBuffer.fill(char(0xff));
}

void AvrChip::setStuckFlashBit(int byteAddress, int bit)
{
    // An address outside the flash switches the fault off; the bit number wraps into 0..7.
    m_stuckByte = byteAddress >= 0 && byteAddress < FlashSize ? byteAddress : -1;
    m_stuckBit = bit & 7;
}

std::array<quint8, 4> AvrChip::isp(const std::array<quint8, 4> &in)
{
    // The chip clocks back the previous byte: the second and third bytes echo the first two.
    std::array<quint8, 4> out{0, in[0], in[1], 0};
    if (in[0] == 0xac && in[1] == 0x53) {
        m_programming = true;
        return out;
    }
    // Until programming is enabled, every instruction answers zeros and changes nothing.
    if (!m_programming)
        return {0, 0, 0, 0};
    // The 14-bit word address takes the low 6 bits of the second byte as its high part and the
    // third byte as its low part.
    const int word = ((in[1] & 0x3f) << 8) | in[2];
    switch (in[0]) {
    case 0xac:
        if (in[1] == 0x80)
            chipErase();
        else if (in[1] == 0xa0)
            m_lowFuse = in[3];
        else if (in[1] == 0xa8)
            m_highFuse = in[3];
        else if ((in[1] & 0xe0) == 0xe0)
            m_lock = in[3];
        break;
    case 0x20:   // read program memory, low byte
    case 0x28:   // high byte
        out[3] = quint8(m_flash[word * 2 + (in[0] == 0x28 ? 1 : 0)]);
        break;
    case 0x40:   // load program memory page, low byte
    case 0x48:
        // Only the word within the page counts: in[2] & 0x3f picks one of 64 words, and the
        // high-byte form fills the odd byte.
        m_ispBuffer[(in[2] & 0x3f) * 2 + (in[0] == 0x48 ? 1 : 0)] = char(in[3]);
        break;
    case 0x4c: { // write program memory page
        // Rounds the word down to its page: word 0x45 gives 0x40, byte base 0x80.
        const int base = (word & ~(PageWords - 1)) * 2;
        for (int i = 0; i < PageSize; ++i)
            programFlashByte(base + i, quint8(m_ispBuffer[i]));
        // The page buffer goes back to 0xff after each write, so the next page starts from
        // unchanged bytes.
        m_ispBuffer.fill(char(0xff));
        break;
    }
    case 0xa0:   // read EEPROM
        // The mask keeps the address inside the 1 KiB EEPROM, so larger addresses wrap.
        out[3] = quint8(m_eeprom[word & (EepromSize - 1)]);
        break;
    case 0xc0:   // write EEPROM
        m_eeprom[word & (EepromSize - 1)] = char(in[3]);
        break;
    case 0x30:   // read signature byte
        // Index 3 has no signature byte and reads 0xff.
        out[3] = (in[2] & 3) < 3 ? quint8(m_signature[in[2] & 3]) : 0xff;
        break;
    case 0x38:   // read calibration byte
        out[3] = CalibrationByte;
        break;
    case 0x50:
        out[3] = in[1] == 0x08 ? 0xff : m_lowFuse;   // 50 08: extended fuse (none here)
        break;
    case 0x58:
        out[3] = in[1] == 0x08 ? m_highFuse : m_lock;
        break;
    case 0xf0:   // busy poll: never busy
        out[3] = 0;
        break;
    default:
        break;
    }
    return out;
}

bool AvrChip::saveFlash(const QString &file, QString *error) const
{
    return writeAll(file, m_flash, error);
}

bool AvrChip::saveEeprom(const QString &file, QString *error) const
{
    return writeAll(file, m_eeprom, error);
}

bool AvrChip::loadFlash(const QString &file, QString *error)
{
    return readExactly(file, FlashSize, &m_flash, error);
}

bool AvrChip::loadEeprom(const QString &file, QString *error)
{
    return readExactly(file, EepromSize, &m_eeprom, error);
}

} // namespace sim
