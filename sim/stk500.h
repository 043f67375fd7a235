#pragma once
// An STK500 programmer (protocol version 2) with an ATmega32 on its ISP cable, for avrdude's
// "-c stk500" (which tries version 2 first): framed messages (start 0x1B, sequence number,
// big-endian size, token 0x0E, body, XOR checksum), sign-on "STK500_2", parameters (the SCK
// duration that -B sets among them), ISP enter and leave, chip erase, load address (words for
// flash, bytes for EEPROM), program and read of flash and EEPROM, fuses, lock bits, signature
// and SPI multi. The ISP commands carry the chip's own serial programming instructions, which
// the chip carries out.
//
// Stk500Programmer is the programmer without I/O; Stk500Sim puts it on a pseudo-terminal (or
// a given device) on a thread of its own and registers it as COMn, as pumpsim does.
//
// Faults: a target that does not answer (programming mode is never entered) or that goes off
// the cable at a given command, an EEPROM write cut off at an address, silence from the n-th
// message on, and a delay before every answer; a flash write cut off at an address; another signature or a stuck flash bit are the
// chip's own.

#include "avrchip.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace sim {

// Runs f on the chip, with whatever lock its owner holds around it.
using ChipAccess = std::function<void(const std::function<void(AvrChip &)> &f)>;

class Stk500Programmer {
public:
    explicit Stk500Programmer(ChipAccess chip) : m_chip(std::move(chip)) {}

    // Takes bytes from the host and returns the answers they complete.
    QList<QByteArray> feed(const QByteArray &bytes);
    // Forgets a message that stopped arriving (the host gave up on it).
    void dropPartial() { m_input.clear(); }

    bool targetAnswers = true;   // false: nothing on the cable answers the ISP instructions
    int silentFrom = 0;          // > 0: no answer from this message on (counted from 1)
    quint8 targetLostAt = 0;     // > 0: the target goes off the cable with the first message of this command
    // >= 0: the next EEPROM write is cut off at this address, as a run stopped there: the cells
    // from it on keep what they held; once, for the programming session it hits.
    int eepromCutAt = -1;
    // >= 0: the next flash write is cut off at this byte address the same way.
    int flashCutAt = -1;

    int messages() const { return m_messages; }
    QList<quint8> commands() const { return m_commands; }   // each message's command id, in order
    bool inProgrammingMode() const { return m_programming; }

private:
    QByteArray answer(const QByteArray &body);
    std::array<quint8, 4> isp(AvrChip &chip, quint8 a, quint8 b, quint8 c, quint8 d);
    static QByteArray frame(quint8 sequence, const QByteArray &body);

    ChipAccess m_chip;
    QByteArray m_input;
    quint32 m_address = 0;
    bool m_programming = false;
    quint8 m_sckDuration = 2;
    quint8 m_resetPolarity = 1;
    int m_messages = 0;
    QList<quint8> m_commands;
    bool m_cut = false;   // this session's EEPROM write was cut off
    bool m_flashcut = false;   // and its flash write
};

class Stk500Sim : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString devicePath;          // answer on this device instead of a new pseudo-terminal
        int comNumber = 0;           // > 0: register as COMn in the ports folder
        int answerDelayMs = 0;       // before every answer
        ChipAccess chip;             // another owner's chip (the simulated pump's); none: its own
        // The target's reset line, on the programmer's thread: held (true) while in
        // programming mode, let go (false) when it is left.
        std::function<void(bool held)> reset;
    };

    explicit Stk500Sim(const Options &options, QObject *parent = nullptr);
    ~Stk500Sim() override;

    bool start();
    void stop();
    QString errorString() const;
    QString devicePath() const;

    // Faults and inspection, safe from any thread.
    void setTargetAnswers(bool answers);
    // The target taken off the cable as the first message with this command id arrives (the
    // protocol's ids: 0x17 programs a fuse); 0: never.
    void setTargetLostAt(quint8 command);
    // The next EEPROM write cut off at this byte address (-1: none).
    void setEepromCutAt(int address);
    // The next flash write cut off at this byte address (-1: none).
    void setFlashCutAt(int address);
    void setSilentFrom(int message);
    void setAnswerDelay(int ms);
    int messages() const;
    QList<quint8> commands() const;
    void withChip(const std::function<void(AvrChip &)> &f);

    // Raw flash and EEPROM images, and the fuses and lock bits as "lfuse hfuse lock" in hex.
    bool save(const QString &flashFile, const QString &eepromFile, const QString &fusesFile, QString *error);

private:
    class Worker;
    std::unique_ptr<Worker> d;
};

} // namespace sim
