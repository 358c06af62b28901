// The serial device on Windows: a COM port opened for overlapped I/O, DCB line settings,
// ClearCommError for the queue counts, EscapeCommFunction for the lines.
//
// Received bytes are waited for with a one-byte overlapped read (COMMTIMEOUTS make it complete
// on the first byte) rather than with WaitCommEvent(EV_RXCHAR): the byte it takes is held here
// and handed out first by the next read(). Wine completes WaitCommEvent on a pseudo-terminal at
// once with an empty mask (STATUS_CANCELLED, as it cannot count the line's interrupts there), so
// a wait built on it would either spin or never see a byte; the read works the same on Windows
// and under Wine. (Wine also ignores the "return on the first byte" meaning of those
// COMMTIMEOUTS for a longer read: so the probe asks for one byte, and read() for exactly what
// ClearCommError counts.) WaitCommEvent still watches the modem lines of a device that has
// them; a wait that completes with an empty mask the mask was not changed for is a spurious
// wake and is waited again, and when such wakes repeat the lines are polled instead. A written
// block is the system's once WriteFile took it; transmitter-empty follows its completion and an
// empty output queue.
//
// Windows enforces the exclusive open (share mode 0); Wine does not for devices, so the open
// also takes a named mutex per device, which a second opener of this library finds taken.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <vector>

#include "comm/Comm32.h"
#include "comm/platform/modem_events.h"
#include "comm/platform/serial_port.h"
#include "comm/platform/win32_api.h"

namespace KestrinComm32::platform {

namespace {

constexpr int kModemPollMs = 50;  // modem-line poll while the lines can only be polled
constexpr int kMaxDrainWaitMs = 100;
constexpr int kSpuriousWakesBeforePolling = 3;
constexpr int kUnexplainedEndsBeforeGone = 3;
// The line events WaitCommEvent watches: changes of the modem lines, as the POSIX layer reports
// them. Received bytes and transmitter-empty are found by the read probe and the write's
// completion; ring is the timer thread's, and line errors are not reported as events (the
// POSIX layer cannot see them either).
constexpr int kCommWaitEvents = EV_CTS | EV_DSR | EV_RLSD;

// Errors that mean the device is no longer there (a USB adapter pulled, a pty's far end closed).
bool isGoneError(DWORD e) {
    switch (e) {
        case ERROR_BROKEN_PIPE:
        case ERROR_BAD_COMMAND:
        case ERROR_ACCESS_DENIED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_GEN_FAILURE:
        case ERROR_NOT_READY:
        case ERROR_INVALID_HANDLE:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_HANDLE_EOF:
            return true;
        default:
            return false;
    }
}

// Wine's serial layer has quirks this layer works around (see applySettings()).
bool runsUnderWine() {
    static const bool wine = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return wine;
}

IoStatus statusOf(DWORD e) {
    return isGoneError(e) ? IoStatus::Gone : IoStatus::Failed;
}

// An OVERLAPPED with its own manual-reset event.
struct Overlapped {
    OVERLAPPED ov{};
    Overlapped() { ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() {
        if (ov.hEvent) ::CloseHandle(ov.hEvent);
    }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;
    bool valid() const { return ov.hEvent != nullptr; }
    void prepare() {
        const HANDLE e = ov.hEvent;
        ov = OVERLAPPED{};
        ov.hEvent = e;
        ::ResetEvent(e);
    }
    HANDLE event() const { return ov.hEvent; }
};

}  // namespace

// The name of the mutex that marks a device as held by this library.
std::wstring portHolderName(const std::string& device) {
    std::wstring name = L"DunelDesk.SerialPort.";
    for (char c : device) {
        const auto u = static_cast<unsigned char>(c);
        name += (c == '\\' || c == '/' || c == ':') ? L'_' : static_cast<wchar_t>(std::toupper(u));
    }
    return name;
}

namespace {

class Win32SerialPort final : public SerialPort {
public:
    Win32SerialPort(HANDLE h, HANDLE holder, std::unique_ptr<Event> kick,
                    std::shared_ptr<ModemStatusSource> modem)
        : h_(h), holder_(holder), kick_(std::move(kick)), modem_(std::move(modem)) {
        lastModem_ = modemStatus();
        modemWatchable_ = modem_ != nullptr || lastModem_.has_value();
        // An injected source tells of changes itself; a device's lines are watched by
        // WaitCommEvent, or polled where that does not work.
        pollModem_ = modem_ != nullptr && modem_->changeEvent() == nullptr;
    }

    ~Win32SerialPort() override {
        ::CancelIoEx(h_, nullptr);
        DWORD n = 0;
        if (rxPending_) ::GetOverlappedResult(h_, &rx_.ov, &n, TRUE);
        if (txPending_) ::GetOverlappedResult(h_, &tx_.ov, &n, TRUE);
        if (commWaitPending_) ::GetOverlappedResult(h_, &commWait_.ov, &n, TRUE);
        ::CloseHandle(h_);
        ::CloseHandle(holder_);
    }

    bool ready() const { return rx_.valid() && drain_.valid() && tx_.valid() && commWait_.valid(); }

    int handle() const override {
        // Kernel handles carry 32 significant bits, also in 64-bit processes.
        return static_cast<int>(reinterpret_cast<std::intptr_t>(h_));
    }

    bool setBufferSizes(std::uint32_t inSize, std::uint32_t outSize) override {
        return ::SetupComm(h_, inSize, outSize) != 0;
    }

    bool applySettings(const LineSettings& s) override;

    bool setEventMask(int mask) override {
        mask_.store(mask);
        maskGeneration_.fetch_add(1);
        // Completes a WaitCommEvent in progress (with an empty mask); the reader then sees the
        // new generation.
        const bool ok = ::SetCommMask(h_, static_cast<DWORD>(mask & kCommWaitEvents)) != 0;
        kick_->set();
        return ok;
    }

    LineEvent waitEvent(const Event& stop) override;

    int bytesAvailable() override {
        std::lock_guard lock(rxLock_);
        COMSTAT st{};
        DWORD errors = 0;
        if (!::ClearCommError(h_, &errors, &st)) return -1;
        return static_cast<int>(st.cbInQue) + (rxHeld_ ? 1 : 0);
    }

    IoResult read(void* buffer, std::size_t length) override;
    IoResult write(const void* buffer, std::size_t length) override;

    bool waitWritable(const Event& stop) override {
        {
            std::lock_guard lock(txLock_);
            if (!txPending_) return true;
        }
        const HANDLE handles[2] = {stop.handle(), tx_.event()};
        const DWORD rc = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
        return rc == WAIT_OBJECT_0 + 1;
    }

    std::optional<std::uint32_t> modemStatus() override {
        if (modem_) return modem_->read();
        DWORD bits = 0;
        if (!::GetCommModemStatus(h_, &bits)) return std::nullopt;
        return static_cast<std::uint32_t>(bits) & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON);
    }

    bool setDtr(bool on) override { return ::EscapeCommFunction(h_, on ? SETDTR : CLRDTR) != 0; }
    bool setRts(bool on) override { return ::EscapeCommFunction(h_, on ? SETRTS : CLRRTS) != 0; }

    bool suspendOutput(bool suspend) override {
        return ::EscapeCommFunction(h_, suspend ? SETXOFF : SETXON) != 0;
    }

    bool setBreak(bool on) override {
        return (on ? ::SetCommBreak(h_) : ::ClearCommBreak(h_)) != 0;
    }

    bool purge(bool input, bool output) override;

    int outputPending() override {
        COMSTAT st{};
        DWORD errors = 0;
        if (!::ClearCommError(h_, &errors, &st)) return -1;
        std::lock_guard lock(txLock_);
        // Bytes of a write still in progress are not in the driver's count yet.
        return static_cast<int>(st.cbOutQue) + (writeInFlightLocked() ? 1 : 0);
    }

private:
    // txLock_ held. Whether the write handed over last is still in progress. One that ended
    // is done with; a failure of it shows at the next write (which finds the device gone).
    bool writeInFlightLocked() {
        if (!txPending_) return false;
        DWORD n = 0;
        if (!::GetOverlappedResult(h_, &tx_.ov, &n, FALSE) &&
            ::GetLastError() == ERROR_IO_INCOMPLETE)
            return true;
        txPending_ = false;
        return false;
    }

    // rxLock_ held. Ends a probe read in progress and keeps the byte it took, if any.
    void cancelProbeLocked() {
        if (!rxPending_) return;
        ::CancelIoEx(h_, &rx_.ov);
        DWORD n = 0;
        if (::GetOverlappedResult(h_, &rx_.ov, &n, TRUE) && n == 1) rxHeld_ = true;
        rxPending_ = false;
    }

    // rxLock_ held. Collects a finished probe: true when it is no longer in progress.
    // Sets `error` to the failure of a probe that failed (0 otherwise).
    bool collectProbeLocked(DWORD& error) {
        error = 0;
        DWORD n = 0;
        if (!::GetOverlappedResult(h_, &rx_.ov, &n, FALSE)) {
            const DWORD e = ::GetLastError();
            if (e == ERROR_IO_INCOMPLETE) return false;
            error = e;
        } else if (n == 1) {
            rxHeld_ = true;
        }
        rxPending_ = false;
        return true;
    }

    // rxLock_ held. Starts the one-byte probe. Returns 0, or the error of a probe that failed
    // at once.
    DWORD startProbeLocked() {
        rx_.prepare();
        if (::ReadFile(h_, &rxByte_, 1, nullptr, &rx_.ov)) {
            DWORD n = 0;
            ::GetOverlappedResult(h_, &rx_.ov, &n, FALSE);
            if (n == 1)
                rxHeld_ = true;
            else
                emptyProbes_++;
            return 0;
        }
        const DWORD e = ::GetLastError();
        if (e == ERROR_IO_PENDING) {
            rxPending_ = true;
            return 0;
        }
        return e;
    }

    int modemChangeEvents();
    int drainWaitMs(int pending) const {
        const long long us = static_cast<long long>(pending) * charMicros_.load();
        return static_cast<int>(std::clamp<long long>(us / 1000 + 1, 1, kMaxDrainWaitMs));
    }
    int drainWaitForPending(int pending) {
        if (pending == lastPending_) {
            stalledWaitMs_ = std::min(stalledWaitMs_ * 2, kMaxDrainWaitMs);
        } else {
            lastPending_ = pending;
            stalledWaitMs_ = 1;
        }
        return std::max(drainWaitMs(pending), stalledWaitMs_);
    }

    const HANDLE h_;
    const HANDLE holder_;                // the named mutex marking the device as held
    const std::unique_ptr<Event> kick_;  // makes a waiting reader look at the state again
    const std::shared_ptr<ModemStatusSource> modem_;
    std::atomic<int> mask_{0};
    std::atomic<unsigned> maskGeneration_{0};
    std::atomic<int> charMicros_{87};

    // The received-byte probe; its byte is held until read() hands it out.
    std::mutex rxLock_;
    Overlapped rx_;
    Overlapped drain_;
    bool rxPending_ = false;
    bool rxHeld_ = false;
    std::uint8_t rxByte_ = 0;
    int emptyProbes_ = 0;  // probes that ended at once without a byte or error, in a row

    // One write in flight at a time, from a buffer of its own.
    std::mutex txLock_;
    Overlapped tx_;
    bool txPending_ = false;
    std::vector<std::uint8_t> txBuffer_;
    std::atomic<bool> txArmed_{false};  // bytes were handed over since the last EV_TXEMPTY

    // Reader thread only.
    Overlapped commWait_;
    bool commWaitPending_ = false;
    DWORD commWaitEvents_ = 0;
    int spuriousWakes_ = 0;
    int unexplainedEnds_ = 0;
    std::optional<std::uint32_t> lastModem_;
    bool modemWatchable_ = false;
    bool pollModem_ = false;
    int lastPending_ = -1;
    int stalledWaitMs_ = 1;
};

bool Win32SerialPort::applySettings(const LineSettings& s) {
    if (s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2) || s.baudRate == 0)
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h_, &dcb)) return false;
    static constexpr BYTE parities[] = {NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY, SPACEPARITY};
    dcb.BaudRate = s.baudRate;
    dcb.ByteSize = static_cast<BYTE>(s.dataBits);
    dcb.Parity = parities[static_cast<int>(s.parity)];
    dcb.fParity = s.parity != Parity::None && s.checkParity;
    // A UART sends 1.5 stop bits where 2 are asked for 5-bit characters, and Windows accepts
    // only that combination for them.
    dcb.StopBits = s.stopBits == 1 ? ONESTOPBIT : (s.dataBits == 5 ? ONE5STOPBITS : TWOSTOPBITS);
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = s.rtsCts;
    if (s.rtsCts)
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE)
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE) dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = s.xonXoffOut;
    dcb.fInX = s.xonXoffIn;
    // The driver's line record: transmission stops once XOFF was sent for a full input buffer.
    dcb.fTXContinueOnXoff = FALSE;
    dcb.XonChar = s.xonChar;
    dcb.XoffChar = s.xoffChar;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    // A line error must not stop all further reads and writes until ClearCommError.
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(h_, &dcb)) {
        // Wine hands the frame to a pseudo-terminal's termios, which carries 8-bit characters
        // without parity only: the kernel drops the parity enable, and Wine's next change of
        // the parity from that state fails (EINVAL). Under Wine the layer goes through a frame
        // without parity and takes what a pty can hold, as the POSIX layer does for a pty; on
        // Windows, and for a real device under Wine (one whose modem lines can be read), a
        // refused frame stays refused.
        DWORD lines = 0;
        if (!runsUnderWine() || ::GetCommModemStatus(h_, &lines)) return false;
        DCB plain = dcb;
        plain.ByteSize = 8;
        plain.Parity = NOPARITY;
        plain.fParity = FALSE;
        if (!::SetCommState(h_, &plain)) return false;
        dcb.ByteSize = 8;
        dcb.fParity = FALSE;
        if (!::SetCommState(h_, &dcb)) return false;
    }
    // Wine sets a rate without a termios constant through the UART's custom divisor, which
    // most devices (USB adapters, ptys) ignore: the line keeps its old rate while the call
    // succeeds. A rate the device does not hold is refused rather than used silently (within
    // 3 %, for drivers that report the rate their divisor gives).
    DCB held{};
    held.DCBlength = sizeof held;
    if (!::GetCommState(h_, &held)) return false;
    const std::uint64_t off =
        held.BaudRate > s.baudRate ? held.BaudRate - s.baudRate : s.baudRate - held.BaudRate;
    if (off * 100 > std::uint64_t{3} * s.baudRate) return false;

    const int bits = 1 + s.dataBits + (s.parity != Parity::None ? 1 : 0) + s.stopBits;
    charMicros_.store(static_cast<int>(std::max<std::uint64_t>(
        1, std::uint64_t{1000000} * static_cast<std::uint64_t>(bits) / s.baudRate)));
    return true;
}

IoResult Win32SerialPort::read(void* buffer, std::size_t length) {
    if (length == 0) return {IoStatus::Ok, 0};
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::lock_guard lock(rxLock_);
    // A probe still waiting would take the next byte out of order: end it first.
    cancelProbeLocked();
    std::size_t got = 0;
    if (rxHeld_) {
        out[got++] = rxByte_;
        rxHeld_ = false;
    }
    COMSTAT st{};
    DWORD errors = 0;
    if (!::ClearCommError(h_, &errors, &st)) {
        const DWORD e = ::GetLastError();
        if (got > 0) return {IoStatus::Ok, got};
        return {statusOf(e), 0};
    }
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(st.cbInQue, length - got));
    if (want > 0) {
        // The bytes are there, so this read completes at once (COMMTIMEOUTS return what is
        // buffered); rxLock_ keeps a purge from emptying the queue in between.
        drain_.prepare();
        DWORD n = 0;
        if (!::ReadFile(h_, out + got, want, nullptr, &drain_.ov) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            const DWORD e = ::GetLastError();
            if (got > 0) return {IoStatus::Ok, got};
            return {statusOf(e), 0};
        }
        if (!::GetOverlappedResult(h_, &drain_.ov, &n, TRUE)) {
            const DWORD e = ::GetLastError();
            if (got > 0) return {IoStatus::Ok, got};
            return {statusOf(e), 0};
        }
        got += n;
    }
    if (got == 0) return {IoStatus::WouldBlock, 0};
    return {IoStatus::Ok, got};
}

IoResult Win32SerialPort::write(const void* buffer, std::size_t length) {
    std::unique_lock lock(txLock_);
    if (txPending_) {
        DWORD n = 0;
        if (!::GetOverlappedResult(h_, &tx_.ov, &n, FALSE)) {
            const DWORD e = ::GetLastError();
            if (e == ERROR_IO_INCOMPLETE) return {IoStatus::WouldBlock, 0};
            txPending_ = false;
            // A purge of the output aborts the write in flight; anything else is the device's.
            if (e != ERROR_OPERATION_ABORTED) return {statusOf(e), 0};
        }
        txPending_ = false;
    }
    if (length == 0) return {IoStatus::Ok, 0};
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    txBuffer_.assign(bytes, bytes + length);
    tx_.prepare();
    IoResult result{IoStatus::Ok, length};
    if (!::WriteFile(h_, txBuffer_.data(), static_cast<DWORD>(length), nullptr, &tx_.ov)) {
        const DWORD e = ::GetLastError();
        if (e != ERROR_IO_PENDING) return {statusOf(e), 0};
        // The bytes are the system's now; the next write waits for this one to finish.
        txPending_ = true;
    } else {
        DWORD n = 0;
        ::GetOverlappedResult(h_, &tx_.ov, &n, FALSE);
        result.count = n;
    }
    lock.unlock();
    txArmed_.store(true);
    kick_->set();
    return result;
}

bool Win32SerialPort::purge(bool input, bool output) {
    bool ok = true;
    if (input) {
        std::lock_guard lock(rxLock_);
        cancelProbeLocked();
        rxHeld_ = false;
        ok = ::PurgeComm(h_, PURGE_RXCLEAR) != 0;
    }
    if (output) ok = ::PurgeComm(h_, PURGE_TXABORT | PURGE_TXCLEAR) != 0 && ok;
    // The reader starts a new probe.
    if (input) kick_->set();
    return ok;
}

// EV_CTS/EV_DSR/EV_RLSD for the lines that changed since the last look.
int Win32SerialPort::modemChangeEvents() {
    const std::optional<std::uint32_t> now = modemStatus();
    if (!now) return 0;
    const std::optional<std::uint32_t> before = lastModem_;
    lastModem_ = now;
    return before ? modemChangeEventBits(*before, *now) : 0;
}

LineEvent Win32SerialPort::waitEvent(const Event& stop) {
    const unsigned generation = maskGeneration_.load();
    for (;;) {
        if (maskGeneration_.load() != generation) return {LineEvent::Kind::Released, 0};
        const int mask = mask_.load();
        int events = 0;
        DWORD timeout = INFINITE;
        auto shorten = [&timeout](int ms) {
            timeout = std::min<DWORD>(timeout, static_cast<DWORD>(ms));
        };

        HANDLE handles[6];
        DWORD count = 0;
        handles[count++] = stop.handle();
        handles[count++] = kick_->handle();
        int rxIndex = -1, txIndex = -1, modemIndex = -1, commIndex = -1;

        if (mask & EV_RXCHAR) {
            std::lock_guard lock(rxLock_);
            if (!rxHeld_ && !rxPending_) {
                if (const DWORD e = startProbeLocked()) {
                    if (isGoneError(e)) return {LineEvent::Kind::Gone, 0};
                    return {LineEvent::Kind::Failed, 0};
                }
                // A read that keeps ending without a byte (an end of file) is a hang-up, not
                // something to wait for again.
                if (emptyProbes_ >= kUnexplainedEndsBeforeGone) return {LineEvent::Kind::Gone, 0};
            }
            if (rxHeld_) {
                emptyProbes_ = 0;
                events |= EV_RXCHAR;
            } else if (rxPending_) {
                rxIndex = static_cast<int>(count);
                handles[count++] = rx_.event();
            } else {
                shorten(0);  // ended at once without a byte: probe again on the next pass
            }
        }

        if (modemWatchable_ && (mask & (EV_CTS | EV_DSR | EV_RLSD))) {
            events |= modemChangeEvents();
            if (modem_ && modem_->changeEvent()) {
                modemIndex = static_cast<int>(count);
                handles[count++] = modem_->changeEvent();
            } else if (pollModem_) {
                shorten(kModemPollMs);
            }
        }
        // The device's own line events (not for an injected modem source, which tells itself).
        if (!modem_ && !pollModem_ && modemWatchable_ && (mask & kCommWaitEvents)) {
            if (!commWaitPending_) {
                commWait_.prepare();
                commWaitEvents_ = 0;
                if (::WaitCommEvent(h_, &commWaitEvents_, &commWait_.ov)) {
                    // Happened already: the lines are compared on the next pass, which comes
                    // at once. Done at once without an event is a spurious wake, as below.
                    if ((commWaitEvents_ & kCommWaitEvents) == 0 &&
                        ++spuriousWakes_ >= kSpuriousWakesBeforePolling)
                        pollModem_ = true;
                    shorten(0);
                } else if (const DWORD error = ::GetLastError(); error == ERROR_IO_PENDING) {
                    commWaitPending_ = true;
                } else if (isGoneError(error)) {
                    return {LineEvent::Kind::Gone, 0};
                } else {
                    pollModem_ = true;  // no event wait on this device: poll its lines
                    shorten(kModemPollMs);
                }
            }
            if (commWaitPending_) {
                commIndex = static_cast<int>(count);
                handles[count++] = commWait_.event();
            }
        }

        if ((mask & EV_TXEMPTY) && txArmed_.load()) {
            bool inFlight = false;
            {
                std::lock_guard lock(txLock_);
                inFlight = writeInFlightLocked();
                if (inFlight) {
                    txIndex = static_cast<int>(count);
                    handles[count++] = tx_.event();
                }
            }
            if (!inFlight) {
                const int pending = outputPending();
                if (pending <= 0) {
                    lastPending_ = -1;
                    txArmed_.store(false);
                    events |= EV_TXEMPTY;
                } else {
                    shorten(drainWaitForPending(pending));
                }
            }
        }
        if (events & mask) return {LineEvent::Kind::Events, events & mask};

        const DWORD rc = ::WaitForMultipleObjects(count, handles, FALSE, timeout);
        if (rc == WAIT_TIMEOUT) continue;
        if (rc >= WAIT_OBJECT_0 + count) return {LineEvent::Kind::Failed, 0};
        const int index = static_cast<int>(rc - WAIT_OBJECT_0);
        if (index == 0) return {LineEvent::Kind::Stopped, 0};
        if (index == 1) {
            kick_->reset();
        } else if (index == rxIndex) {
            std::lock_guard lock(rxLock_);
            DWORD error = 0;
            // A probe a purge or a read ended meanwhile is no longer pending: start again.
            if (rxPending_ && collectProbeLocked(error)) {
                if (error == ERROR_OPERATION_ABORTED) {
                    // Not ended by this layer (that clears rxPending_ first): the system
                    // aborted it, as Windows does when the device goes.
                    if (++unexplainedEnds_ >= kUnexplainedEndsBeforeGone)
                        return {LineEvent::Kind::Gone, 0};
                } else if (error != 0) {
                    if (rxHeld_) return {LineEvent::Kind::Events, EV_RXCHAR};
                    return {isGoneError(error) ? LineEvent::Kind::Gone : LineEvent::Kind::Failed,
                            0};
                } else if (rxHeld_) {
                    unexplainedEnds_ = 0;
                }
                // A probe that waited and ended without a byte ran into its time-out (weeks):
                // the next pass starts another.
            }
        } else if (index == modemIndex) {
            modem_->acknowledge();
        } else if (index == commIndex) {
            DWORD n = 0;
            const bool ok = ::GetOverlappedResult(h_, &commWait_.ov, &n, FALSE) != 0;
            commWaitPending_ = false;
            if (!ok && isGoneError(::GetLastError())) return {LineEvent::Kind::Gone, 0};
            const int happened = ok ? static_cast<int>(commWaitEvents_) & kCommWaitEvents : 0;
            if (maskGeneration_.load() != generation) return {LineEvent::Kind::Released, 0};
            if (happened == 0) {
                // Completed without an event and without a change of mask: a spurious wake
                // (Wine does this on devices it cannot watch). Wait again; when it keeps
                // happening, poll the lines instead of spinning on it.
                if (++spuriousWakes_ >= kSpuriousWakesBeforePolling) pollModem_ = true;
            } else {
                spuriousWakes_ = 0;  // the next pass compares the lines
            }
        } else if (index == txIndex) {
            // The write finished: the next pass looks at the output queue.
        }
    }
}

}  // namespace

OpenResult openSerialPort(const std::string& devicePath,
                          std::shared_ptr<ModemStatusSource> modemSource) {
    // Held by this library elsewhere (Wine lets a second CreateFile of a device succeed).
    const std::wstring name = portHolderName(devicePath);
    const HANDLE holder = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!holder) return {nullptr, static_cast<int>(::GetLastError())};
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(holder);
        return {nullptr, ERROR_ACCESS_DENIED};
    }
    const HANDLE h = ::CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        ::CloseHandle(holder);
        return {nullptr, static_cast<int>(e)};
    }
    auto fail = [h, holder](DWORD err) {
        ::CloseHandle(h);
        ::CloseHandle(holder);
        return OpenResult{nullptr, static_cast<int>(err)};
    };
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetFileType(h) != FILE_TYPE_CHAR || !::GetCommState(h, &dcb))
        return fail(ERROR_NOT_SUPPORTED);  // not a serial device
    // Reads return what is buffered at once, and wait for the first byte only when nothing is.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = MAXDWORD - 1;
    if (!::SetCommTimeouts(h, &timeouts) || !::SetCommMask(h, 0)) return fail(::GetLastError());
    auto kick = Event::create();
    if (!kick) return fail(::GetLastError());
    auto port =
        std::make_unique<Win32SerialPort>(h, holder, std::move(kick), std::move(modemSource));
    if (!port->ready()) return {nullptr, ERROR_NOT_ENOUGH_MEMORY};
    return {std::move(port), 0};
}

}  // namespace KestrinComm32::platform
