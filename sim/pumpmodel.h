#pragma once
// The simulated pump without any I/O: RAM and EEPROM images, the command interpreter of the
// running firmware, the bootloader, and the live values that move while time passes.
// Not thread-safe; PumpSim serialises every access.

#include "avrchip.h"
#include "bootloader.h"
#include "pumpsim.h"
#include "regulation.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <random>

namespace sim {

// One reply as the pump puts it on the line, with the places a line fault may touch.
struct Reply {
    QByteArray command;        // what it answers: a command line without CR, or a bootloader byte
    QByteArray bytes;          // everything sent back
    int echoLength = 0;        // bytes[0, echoLength) is the echo line (without its CR LF)
    int dataBegin = -1;        // bytes[dataBegin, dataEnd) is the data; -1 when there is none
    int dataEnd = -1;
    bool resetFollows = false; // the pump restarts once this reply is out
    int delayMs = -1;          // before the reply starts; -1: the line's usual delay
    bool whole = false;        // reaches the line at once when its last byte is through (a
                               // bootloader's short answer: only its end is waited for)
};

// The reply as a line fault changes it (Fault::NoReply and Fault::SlowReply leave the bytes
// alone: they are matters of timing, handled by the line side).
QByteArray applyFault(const Reply &reply, Fault fault);

// Fault names as the program's options and control channel spell them.
bool faultFromName(const QString &name, Fault *out);
QString faultName(Fault fault);

class PumpModel {
public:
    static constexpr int RamSize = 0x900;
    static constexpr int EepromSize = 0x400;
    static constexpr int InfoTextLength = 82;
    static constexpr int MaxLineLength = 200;   // longer input lines are cut (and so rejected)

    explicit PumpModel(const PumpProfile &profile);

    const PumpProfile &profile() const { return m_profile; }

    // Takes bytes as they arrive and answers every command they complete. A pump reset stops
    // the intake: the rest of the bytes, and the unfinished line, are lost as on a real reboot.
    QList<Reply> feed(const QByteArray &bytes);
    // Runs one command line of the firmware (no CR), as if it had arrived whole.
    Reply execute(const QByteArray &line);
    // Forgets an unfinished input line (the line went down in the middle of it).
    void clearInput() { m_pendingLine.clear(); }

    // RAM back to its power-up contents with the EEPROM settings copied in; EEPROM kept.
    // Live counters start again.
    void powerUp();
    // Lets time pass: on-time and timers count, analog values drift a little, and in working
    // mode 22 the pump regulates and doses by itself.
    void advance(qint64 ms);

    bool pumpOn() const;
    void setPumpOn(bool on);

    // Working mode 22's own regulation (on by default); off freezes its values.
    bool regulating() const { return m_regulating; }
    void setRegulating(bool on) { m_regulating = on; }
    InjectorCycle injectorCycle() const { return m_regulation.cycle(); }
    void setInjectorCycle(const InjectorCycle &cycle) { m_regulation.setCycle(cycle); }
    // The firmware offers its bulk block (RAM 0x226 reads 199), also after a reset.
    void setBulkRead(bool on);

    // RAM and EEPROM as they stood when the last reset command arrived; false before any.
    bool memoryAtReset(QByteArray *ram, QByteArray *eeprom) const;
    int resetCount() const { return m_resets; }
    bool bootloaderMode() const { return m_bootloaderMode; }
    void setBootloaderMode(bool on);
    Bootloader &bootloader() { return m_bootloader; }
    // The microcontroller: its EEPROM is the pump's EEPROM. Shared with a programmer that
    // works on this pump.
    AvrChip &chip() { return *m_chip; }
    std::shared_ptr<AvrChip> sharedChip() const { return m_chip; }

    // The 82-character information text of the running firmware (two lines, CR LF between).
    QByteArray informationText() const;

    // Out-of-range parts of a request read as empty and are not written.
    QByteArray ram(int address, int count) const;
    QByteArray eeprom(int address, int count) const;
    void setRam(int address, const QByteArray &bytes);
    void setEeprom(int address, const QByteArray &bytes);

    // Raw binary images of exactly RamSize / EepromSize bytes. A loaded RAM image is also what
    // the pump comes back to after a reset. On failure nothing changes and *error says why.
    bool loadRam(const QString &file, QString *error);
    bool loadEeprom(const QString &file, QString *error);
    bool saveRam(const QString &file, QString *error) const;
    bool saveEeprom(const QString &file, QString *error) const;

private:
    Reply readReply(const QByteArray &line, const QList<QByteArray> &args, bool eepromRead);
    Reply writeReply(const QByteArray &line, const QList<QByteArray> &args, bool eepromWrite);
    Reply switchReply(const QByteArray &line, bool on);
    Reply informationReply(const QByteArray &line) const;
    Reply wrongCommand(const QByteArray &line) const;
    void afterRamWrite(int address, int count);
    void modeChanged(bool overruleWritten);
    void mirrorBulkBlock();
    void takeAnalogLevels();
    void secondPassed();
    void minutePassed();
    void drift();
    int ramWord(int address) const;
    void setRamWord(int address, int value);
    int ramByte(int address) const { return quint8(m_ram[address]); }

    PumpProfile m_profile;
    std::shared_ptr<AvrChip> m_chip;
    QByteArray m_ram;
    QByteArray &m_eeprom;       // the chip's
    QByteArray m_powerUpRam;
    QByteArray m_pendingLine;
    bool m_bootloaderMode = false;
    Bootloader m_bootloader;
    InjectorRegulation m_regulation;
    bool m_regulating = true;
    QByteArray m_ramAtReset;
    QByteArray m_eepromAtReset;
    int m_resets = 0;
    qint64 m_msCarry = 0;
    int m_secondsInMinute = 0;
    int m_analogBase[8] = {};
    std::minstd_rand m_random{20190621u};
};

} // namespace sim
