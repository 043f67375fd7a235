#pragma once
// The line to the pump's bootloader: the bootload window's own serial port, opened on the
// pump's COM port at 19200 baud, 8N1, no handshaking. Raw bytes both ways.

#include <QByteArray>

namespace platform {
class SerialPort;
}

namespace firmware {

class BootLine {
public:
    virtual ~BootLine() = default;
    virtual void setComPort(int comNumber) = 0;
    virtual int comPort() const = 0;
    virtual bool open() = 0;                  // the port given, "19200,N,8,1"
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool write(const QByteArray &bytes) = 0;
    virtual QByteArray readAll() = 0;         // whatever has arrived; never blocks
    // Blocks up to ms for input without letting any event run; true when some arrived.
    virtual bool waitForReadyRead(int ms) = 0;
};

class SerialBootLine : public BootLine {
public:
    explicit SerialBootLine(platform::SerialPort &port) : m_port(port) {}
    void setComPort(int comNumber) override;
    int comPort() const override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    bool waitForReadyRead(int ms) override;

private:
    platform::SerialPort &m_port;
};

// Passes everything on to a line that can be swapped: a window's own port, or the line a test
// puts in its place.
class RoutedBootLine : public BootLine {
public:
    explicit RoutedBootLine(BootLine &normal) : m_normal(normal) {}
    void route(BootLine *other) { m_other = other; }   // nullptr: the normal line again

    void setComPort(int comNumber) override { target().setComPort(comNumber); }
    int comPort() const override { return target().comPort(); }
    bool open() override { return target().open(); }
    void close() override { target().close(); }
    bool isOpen() const override { return target().isOpen(); }
    bool write(const QByteArray &bytes) override { return target().write(bytes); }
    QByteArray readAll() override { return target().readAll(); }
    bool waitForReadyRead(int ms) override { return target().waitForReadyRead(ms); }

private:
    BootLine &target() const { return m_other ? *m_other : m_normal; }

    BootLine &m_normal;
    BootLine *m_other = nullptr;
};

} // namespace firmware
