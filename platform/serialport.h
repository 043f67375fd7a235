#pragma once
// The pump line: a serial device opened and set up here (termios, socket notifiers), which
// takes the classic settings text ("19200,N,8,1") and tells a vanished device apart from every
// other error, because the driver recovers a lost USB-serial converter differently from a port
// that will not open. The device is taken with an flock and its exclusive mark (devicelock.h),
// both of which end with the process: a port is refused while another live program holds it,
// and free again for everybody once that program has ended, however it ended.

#include "comports.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;
struct termios;

namespace platform {

enum class SerialError {
    None,
    NotFound,          // no such device (or the COM number maps to nothing)
    PermissionDenied,  // exists but may not be opened, or another program holds it (holder())
    DeviceLost,        // the device went away while open (unplugged converter, closed pty)
    BadSettings,       // the settings text could not be read
    NotOpen,           // an operation that needs an open port
    Other,
};

struct SerialSettings {
    qint32 baud = 19200;
    char parity = 'N';  // N, E, O, M, S
    int dataBits = 8;
    int stopBits = 1;
};

// Parses "19200,N,8,1" (case-insensitive parity, blanks ignored). False on anything else.
bool parseSerialSettings(const QString &text, SerialSettings *out);

class SerialPort : public QObject {
    Q_OBJECT
public:
    explicit SerialPort(QObject *parent = nullptr);
    ~SerialPort() override;

    // Which device to open: a COM number resolved through comPortDevice(), or a path.
    void setComPort(int comNumber);
    void setDevicePath(const QString &path);
    int comPort() const { return m_comNumber; }   // 0 when set by path
    QString devicePath() const { return m_path; }
    // What the system reported of the device when it was last opened: its USB identity stays
    // known after the device is gone.
    SerialDeviceInfo deviceInfo() const { return m_info; }
    // Whether the device last opened is a pseudo-terminal, and its COM entry as it stood then
    // (comPortEntryStamp; empty when opened by path or without an entry).
    bool pseudoTerminal() const { return m_pty; }
    QString entryStamp() const { return m_entryStamp; }
    // Whether that entry recorded the terminal opened as the one it was written for
    // (comPortEntryRecords).
    bool entryRecordsDevice() const { return m_entryRecords; }

    bool setSettings(const QString &text);        // false (BadSettings) when malformed
    QString settings() const { return m_settingsText; }
    // The line's settings as open() found them are put back when the port closes: a port opened
    // only to ask it something leaves its line as it was (set before open()).
    void setRestoreLine(bool restore) { m_restoreLine = restore; }

    // Opens read-write with the settings, no flow control. The device is taken before its line
    // is touched: one that another program holds is left as it was.
    bool open();
    // Opens device while keeping the COM number the port is known by: a converter that came
    // back under another name is still the same COM port.
    bool reopen(const QString &device);
    void close();
    bool isOpen() const;

    qint64 write(const QByteArray &data);         // -1 on failure (see error())
    QByteArray readAll();                         // whatever has arrived, never blocks
    qint64 bytesAvailable() const;
    void discardInput();                          // reads and drops what has arrived
    // Blocks for at most ms for new input; true when some arrived. Processes no other events.
    bool waitForReadyRead(int ms);
    bool waitForBytesWritten(int ms);
    // Quiet reading: arriving bytes do not wake the event loop nor emit readyRead (not even
    // from inside waitForReadyRead()); they wait for readAll() and waitForReadyRead(). For a
    // reader that looks at the line on its own clock, which a device delivering every
    // millisecond would otherwise wake each time.
    void setQuietReading(bool quiet);
    bool quietReading() const { return m_quiet; }

    SerialError error() const { return m_error; }
    QString errorString() const { return m_errorString; }
    // The PID of the program that held the device when open() was refused; 0 when unknown.
    qint64 holder() const { return m_holder; }
    void clearError();

signals:
    void readyRead();
    void deviceLost();    // emitted once when the open device disappears
    // For the program's log, once per process and lock file: a stale lock file of the old
    // scheme was passed over (also written as a warning).
    void notice(const QString &text);

private:
    bool openDevice(const QString &device);
    bool applySettings();
    void setError(SerialError e, const QString &text);
    bool takeIn();                 // reads what the kernel holds; false once the device is lost
    bool flushOutput();            // writes what waits; false once the device is lost
    bool checkHangup();            // false once the device is lost
    void lose(const QString &text);
    void updateNotifiers();

    int m_fd = -1;
    bool m_marked = false;   // the exclusive mark on the device is ours to lift
    QSocketNotifier *m_readNotifier;
    QSocketNotifier *m_writeNotifier;
    QByteArray m_input;
    QByteArray m_output;
    qint64 m_holder = 0;
    int m_comNumber = 0;
    QString m_path;
    SerialDeviceInfo m_info;
    bool m_pty = false;
    QString m_entryStamp;
    bool m_entryRecords = false;
    QString m_settingsText = QStringLiteral("19200,N,8,1");
    SerialSettings m_settings;
    SerialError m_error = SerialError::None;
    QString m_errorString;
    bool m_quiet = false;
    bool m_restoreLine = false;
    std::unique_ptr<termios> m_foundLine;   // as open() found it, to be put back
};

} // namespace platform
