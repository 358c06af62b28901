// What the serial driver asks of the operating system: an exclusively opened serial device with
// line settings, a releasable wait for line events, non-blocking reads and writes, modem lines,
// DTR/RTS and purges; plus manual-reset events and waits on one or two of them.
//
// The event bits and modem bits are the driver's own (EV_*, MS_* in comm/Comm32.h); the
// platform reports line events with them so that the driver needs no translation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace KestrinComm32::platform {

#ifdef _WIN32
using NativeWaitable = void*;  // a HANDLE to wait for with WaitForMultipleObjects
#else
using NativeWaitable = int;  // a descriptor to poll
#endif

// A manual-reset event: stays signalled from set() until reset(). Waitable together with the
// serial device (POSIX: an eventfd; Windows: CreateEvent).
class Event {
public:
    // nullptr when the system cannot create one.
    static std::unique_ptr<Event> create();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;
#ifdef _WIN32
    NativeWaitable handle() const {
        return fd_;
    }
#else
    int fd() const {
        return fd_;
    }
#endif

private:
    explicit Event(NativeWaitable fd) : fd_(fd) {}
    NativeWaitable fd_;
};

enum class WaitResult { First, Second, Timeout, Failed };

// Waits until `a` (First) or `b` (Second) is signalled, or timeoutMs passes (-1: no limit).
// When both are signalled, First wins.
WaitResult waitAny(const Event& a, const Event& b, int timeoutMs = -1);
// Waits for one event: First or Timeout.
WaitResult waitOne(const Event& e, int timeoutMs);

// Line settings in POSIX terms.
enum class Parity { None, Odd, Even, Mark, Space };

struct LineSettings {
    std::uint32_t baudRate = 115200;  // any rate; non-standard ones through termios2/BOTHER
    int dataBits = 8;                 // 5..8
    Parity parity = Parity::None;
    bool checkParity = false;  // INPCK on input
    int stopBits = 1;          // 1 or 2 (the driver maps 1.5 to 2)
    bool rtsCts = false;       // CRTSCTS
    bool xonXoffOut = false;   // IXON
    bool xonXoffIn = false;    // IXOFF
    char xonChar = 0x11;
    char xoffChar = 0x13;
};

// Where modem-line states come from. The device itself (TIOCMGET) is the default; a
// pseudo-terminal has no modem lines, so tests inject a source.
class ModemStatusSource {
public:
    virtual ~ModemStatusSource() = default;
    // MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON, or nullopt when they cannot be read.
    virtual std::optional<std::uint32_t> read() = 0;
#ifdef _WIN32
    // An event that is signalled when the lines may have changed, or null when changes must be
    // found by polling read(); acknowledge() consumes one signal.
    virtual NativeWaitable changeEvent() const {
        return nullptr;
    }
#else
    // A pollable descriptor that becomes readable when the lines may have changed, or -1 when
    // changes must be found by polling read(); acknowledge() consumes one readiness.
    virtual int changeFd() const {
        return -1;
    }
#endif
    virtual void acknowledge() {}
};

// Outcome of a wait for line events.
struct LineEvent {
    enum class Kind {
        Events,    // `events` holds the EV_* bits that occurred
        Released,  // the event mask was changed while waiting (events is 0)
        Stopped,   // the stop event was signalled
        Gone,      // the device disappeared (hang-up or error on the descriptor)
        Failed,    // the wait itself failed
    };
    Kind kind = Kind::Events;
    int events = 0;
};

enum class IoStatus { Ok, WouldBlock, Gone, Failed };

struct IoResult {
    IoStatus status = IoStatus::Ok;
    std::size_t count = 0;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // The descriptor (Windows: the HANDLE's value, which fits 32 bits).
    virtual int handle() const = 0;
    // Requested kernel buffer sizes (advisory on POSIX).
    virtual bool setBufferSizes(std::uint32_t inSize, std::uint32_t outSize) = 0;
    // Raw mode with these settings; false when the device rejects them.
    virtual bool applySettings(const LineSettings& settings) = 0;
    // Sets the EV_* mask the wait reports; a wait in progress returns Released.
    virtual bool setEventMask(int mask) = 0;
    // Blocks until a masked line event occurs, the mask changes, `stop` is signalled or the
    // device disappears. Never returns without one of these and never spins.
    virtual LineEvent waitEvent(const Event& stop) = 0;
    // Bytes waiting to be read, or -1 on failure.
    virtual int bytesAvailable() = 0;
    // Non-blocking read and write. A write that could not take every byte leaves the port
    // waiting for write room before it reports transmitter-empty.
    virtual IoResult read(void* buffer, std::size_t length) = 0;
    virtual IoResult write(const void* buffer, std::size_t length) = 0;
    // Waits until the device takes more bytes (true) or `stop` is signalled (false).
    virtual bool waitWritable(const Event& stop) = 0;
    virtual std::optional<std::uint32_t> modemStatus() = 0;
    virtual bool setDtr(bool on) = 0;
    virtual bool setRts(bool on) = 0;
    // Holds (true) or releases (false) the output as an XOFF (XON) from the far end would.
    virtual bool suspendOutput(bool suspend) = 0;
    // Starts (true) or ends (false) a break condition on the transmit line.
    virtual bool setBreak(bool on) = 0;
    // Discards received (input) and/or unsent (output) bytes held by the system.
    virtual bool purge(bool input, bool output) = 0;
    // Bytes written but not yet transmitted, or -1 on failure.
    virtual int outputPending() = 0;
};

struct OpenResult {
    std::unique_ptr<SerialPort> port;  // null on failure
    int error = 0;                     // errno (Windows: GetLastError) of the failing step
};

// Opens a device exclusively (a device another process holds fails).
OpenResult openSerialPort(const std::string& devicePath,
                          std::shared_ptr<ModemStatusSource> modemSource = nullptr);

}  // namespace KestrinComm32::platform
