#pragma once
// pumpsim: a simulated pump on a pseudo-terminal (or a given serial device). It answers the
// pump's line language as the real controller does: echo, CR LF, data, "Ready". It is the
// fixture of the driver's tests and the pump of the demo; nothing in the system depends on it.
//
// PumpModel is the pump itself without any I/O (memory images, command interpreter, live
// values). PumpSim puts a model on a line: it owns the pseudo-terminal, paces replies at the
// line rate, injects faults on request and logs every command line it receives. PumpSim runs
// its I/O on a thread of its own, so a test may block its own thread (as the driver's busy
// waits do) without starving the pump; every public method is safe to call from any thread.

#include "bootloaderdefaults.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace sim {

struct PumpProfile {
    QString name;              // "R62", "P42", ... (see profileNames())
    QByteArray identity;       // the 8 EEPROM bytes at 0x80: model letter, year, month,
                               // serial high, serial low, day, pressure-sensor type, dewar code
    QString firmwareVersion;   // "8.63": shown in the information line after "Version"
    int workingMode = 2;       // the mode switch: status register byte 5 (RAM 0x11a)
    bool bootloader = false;   // start in bootloader mode
    bool bulkRead = false;     // the firmware offers its bulk block (RAM 0x226 reads 199)
};

QStringList profileNames();
// The named profile; false when there is none of that name.
bool findProfile(const QString &name, PumpProfile *out);

// The pump models by their one-character code (EEPROM 0x80).
struct PumpModelInfo {
    char code;
    const char *designation;   // "R62", "M26", ...
    bool gas;                  // a nitrogen gas pump
};
const QList<PumpModelInfo> &pumpModels();
const PumpModelInfo *findPumpModel(char code);

// Changes to a profile chosen at start; unset fields keep the profile's own.
struct ProfileChanges {
    char model = 0;            // model code
    int mode = -1;             // working mode 0..25
    int dewar = -1;            // dewar code 0..15
    QString firmware;          // "X.YY"
    bool bulkRead = false;
};
// The named profile with the changes made; false and *error when either is wrong.
bool makeProfile(const QString &name, const ProfileChanges &changes, PumpProfile *out,
                 QString *error);

enum class Fault {
    None,
    NoReply,          // the command is taken (and carried out) but nothing comes back
    CutShort,         // the reply stops in the middle of its data (after the echo line when
                      // it has none), without "Ready"
    CorruptHex,       // one hex digit of the data is replaced by 'g'; the length stays
    WrongEcho,        // the echo comes back with the case of its letters swapped
    NoiseBeforeEcho,  // "\x00\x11\xfe" before the echo
    SlowReply,        // the reply starts only after the slow-reply delay
};

class PumpModel;

class PumpSim : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString profile = QStringLiteral("R62");
        ProfileChanges changes;      // model, mode, dewar, firmware, bulk block
        QString devicePath;          // use this serial device instead of a new pseudo-terminal
        int comNumber = 0;           // > 0: register the pseudo-terminal as COMn in the ports folder
        bool lineTiming = true;      // pace replies at 19200 baud (about 0.52 ms a byte)
        int replyDelayMs = 2;        // between the CR of a command and the first reply byte
        int replyJitterMs = 0;       // and up to this much more, drawn for each reply
        // The firmware answers one request at a time: a request that comes while it still
        // answers the one before waits, and each reply begins replyDelayMs after the previous
        // reply ended (or after its own request, when the line was quiet). Off, the delay counts
        // from each request's arrival, as a converter's latency does, and replies follow one
        // another closely.
        bool inTurn = false;
        int slowReplyDelayMs = 400;  // delay of Fault::SlowReply
        int resetSilenceMs = 1500;   // silence after "wm 6c 0" before the pump answers again
        QString ramFile;             // load the RAM image from this file when set
        QString eepromFile;          // load the EEPROM image from this file when set
        bool liveValues = true;      // analog values drift and counters run (off: memory stands
                                     // still, for tests that compare reply bytes)
        bool pacedInbound = false;   // a received byte reaches the pump after its line time
        int bootEntry = bootloaderdefaults::EntryValue;           // "wm 6c <this>" starts the bootloader
        QByteArray bootUnlock = bootloaderdefaults::Unlock;       // unlocks it
        bool avr109 = false;         // wait in an unlocked AVR109 bootloader (avrdude's peer)
        bool bootUnlocked = false;   // wait in the pump's own bootloader, unlocked, over whole
                                     // firmware: every byte on the line is a request
        QString saveAtReset;         // at each reset command write <this>.ram and <this>.eeprom
                                     // with the memory as it stood when the command arrived
    };

    explicit PumpSim(const Options &options, QObject *parent = nullptr);
    ~PumpSim() override;

    bool start();                    // opens the line and starts the thread; false: errorString()
    void stop();
    QString errorString() const;
    QString devicePath() const;      // the pseudo-terminal's slave device (changes after a loss)

    // Faults: count > 0 applies to the next count commands, count < 0 until set back to None.
    void setFault(Fault fault, int count = -1);
    void setLineTiming(bool on);
    void setReplyDelay(int ms);
    // The delay of Fault::SlowReply (Options::slowReplyDelayMs).
    void setSlowReplyDelay(int ms);
    // Each reply up to ms later still, drawn from seed's sequence (its replies stay in order).
    void setReplyJitter(int ms, quint32 seed = 1);
    // The reply delay counted from the end of the previous reply (Options::inTurn).
    void setInTurn(bool on);
    bool inTurn() const;
    void setBootloaderMode(bool on);
    bool bootloaderMode() const;
    bool pumpOn() const;
    // As "pon" and "pof" do.
    void setPumpOn(bool on);
    // Memory stands still (no drift, no running counters, no regulation) while steady.
    void setSteady(bool on);
    bool steady() const;
    // Working mode 22's own regulation and injector cycle (see InjectorRegulation).
    void setRegulating(bool on);
    void setInjectorCycle(int runSeconds, int idleSeconds);
    void setInjectorOff();
    // The firmware offers its bulk block: RAM 0x226 reads 199 (also after a reset).
    void setBulkRead(bool on);

    // Runs one command line through the pump's command interpreter, as if it had come over
    // the line (without the line's timing or faults), and returns the reply's bytes.
    QByteArray answer(const QByteArray &line);
    // RAM and EEPROM as they stood when the last reset command arrived; false before any.
    bool memoryAtReset(QByteArray *ram, QByteArray *eeprom) const;

    // Closes the line as an unplugged converter does; after backAfterMs a new pseudo-terminal
    // comes up under the same COMn entry (signal deviceBack with its path).
    void loseDevice(int backAfterMs);

    // Another pump on the same line, as when its cable is moved to that pump: a pump of the
    // profile with the changes made, fresh from power-up; the line stays open. False and
    // *error when the profile is wrong.
    bool replacePump(const QString &profile, const ProfileChanges &changes, QString *error);

    // Memory access for tests and the demo.
    QByteArray ram(int address, int count) const;
    QByteArray eeprom(int address, int count) const;
    void setRam(int address, const QByteArray &bytes);
    void setEeprom(int address, const QByteArray &bytes);
    bool saveImages(const QString &ramFile, const QString &eepromFile) const;

    // Runs f on the pump under the sim's lock: the bootloader's faults and requests, the chip.
    void withModel(const std::function<void(PumpModel &)> &f);
    // Held in reset (a programmer on its ISP cable): the pump hears and says nothing. Let go,
    // it starts afresh from its EEPROM, as at power-up, in its firmware.
    void setHeldInReset(bool held);
    bool heldInReset() const;

    // Every command line received (without its CR), in order.
    QStringList receivedLines() const;
    void clearLog();
    // Blocks the caller until at least count lines were received or timeoutMs passed.
    bool waitForLines(int count, int timeoutMs) const;

signals:
    void lineReceived(const QString &line);
    void deviceBack(const QString &devicePath);

private:
    class Worker;
    std::unique_ptr<Worker> d;
};

} // namespace sim
