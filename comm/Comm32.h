// TComm32: one serial port with its reader, writer and timer threads.
//
// The driver opens port COM<PortNo> (resolved by the platform's port map), applies the line
// settings held in a Win32-style DCB record, and runs three threads: the reader waits for line
// events and moves received bytes into the input queue, the writer moves queued bytes to the
// port in chunks of up to 256 bytes (one chunk per wake-up: Write/Command or transmitter-empty),
// and the timer polls the modem lines every 200 ms (carrier changes and ring). Everything that
// happens on the line reaches the notification callback as a set of EV_* bits. Open and Close
// raise EComm32Error; the data operations only return counts.
//
// A device that disappears while open (adapter unplugged, pty peer closed) ends the reader:
// DeviceGone() turns true and the notification callback receives EV_ERR once. Close works as
// usual afterwards.
//
// Purges run in step with the thread that takes bytes out of the queue (see FInConsumeLock and
// FOutConsumeLock below): once PurgeWrite returns, no byte queued before it reaches the device
// and the output queue stays empty until the next Write.
//
// Waiting: Close waits up to 500 ms for the worker threads and raises code 13/14 for one that
// does not stop; such a thread keeps its own flags and objects. The destructors wait without a
// bound instead: TComm32's destructor joins every thread that outlived a Close, and
// TCommPackage's destructor waits for the notifications in progress and joins its timer
// thread. A bounded wait that gave up would leave a thread running on freed memory; an
// unbounded one can at worst hang, which is the safer failure.
//
// Handlers: the notification callback runs on the reader or the timer thread (the 0x38
// notifications of Open and Close on the caller's thread). A handler there
//  - may call Close: that Close does not wait for the thread it runs on, which ends once the
//    handler returns;
//  - must not close and reopen the same port from inside the handler: the calling thread still
//    holds the old device until the handler returns, so the Open fails with code 4;
//  - must not destroy the driver, a framer on it or the component that owns it: their
//    destructors wait for this very thread;
//  - should return promptly: a Close on another thread gives up on it after 500 ms (code 13).
//
// On POSIX: 1.5 stop bits are sent as 2 (termios knows only 1 and 2); HwInSize/HwOutSize are
// advisory (the kernel sizes tty buffers itself); the worker threads run on the default
// stack; the reader asks for a higher priority (nice -10), which needs the privilege and is
// skipped silently without it. A pseudo-terminal carries 8-bit characters without parity:
// there a character size or parity it cannot hold is dropped instead of failing the open (any
// other device that refuses them fails with code 8). Line errors (parity, framing, overrun)
// are not reported as EV_ERR; EV_ERR means the device is gone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comm/CommQueue.h"

namespace KestrinComm32 {

namespace platform {
class SerialPort;
class Event;
class ModemStatusSource;
}  // namespace platform

// Notification bits (Win32 event-mask values).
constexpr int EV_RXCHAR = 0x0001;
constexpr int EV_RXFLAG = 0x0002;
constexpr int EV_TXEMPTY = 0x0004;
constexpr int EV_CTS = 0x0008;
constexpr int EV_DSR = 0x0010;
constexpr int EV_RLSD = 0x0020;
constexpr int EV_BREAK = 0x0040;
constexpr int EV_ERR = 0x0080;
constexpr int EV_RING = 0x0100;
constexpr int EV_RX80FULL = 0x0400;

// Modem status bits (Win32 MS_ values).
constexpr std::uint32_t MS_CTS_ON = 0x0010;
constexpr std::uint32_t MS_DSR_ON = 0x0020;
constexpr std::uint32_t MS_RING_ON = 0x0040;
constexpr std::uint32_t MS_RLSD_ON = 0x0080;

// EscapeCommFunction codes.
constexpr unsigned SETXOFF = 1;  // hold the output as if XOFF had been received
constexpr unsigned SETXON = 2;   // release it as if XON had been received
constexpr unsigned SETRTS = 3;
constexpr unsigned CLRRTS = 4;
constexpr unsigned SETDTR = 5;
constexpr unsigned CLRDTR = 6;
constexpr unsigned RESETDEV = 7;  // not available on POSIX: always fails
constexpr unsigned SETBREAK = 8;
constexpr unsigned CLRBREAK = 9;

// Purge flags.
constexpr unsigned PURGE_TXABORT = 0x0001;
constexpr unsigned PURGE_RXABORT = 0x0002;
constexpr unsigned PURGE_TXCLEAR = 0x0004;
constexpr unsigned PURGE_RXCLEAR = 0x0008;

// DCB field values.
constexpr std::uint8_t DTR_CONTROL_DISABLE = 0;
constexpr std::uint8_t DTR_CONTROL_ENABLE = 1;
constexpr std::uint8_t DTR_CONTROL_HANDSHAKE = 2;
constexpr std::uint8_t RTS_CONTROL_DISABLE = 0;
constexpr std::uint8_t RTS_CONTROL_ENABLE = 1;
constexpr std::uint8_t RTS_CONTROL_HANDSHAKE = 2;
constexpr std::uint8_t RTS_CONTROL_TOGGLE = 3;
constexpr std::uint8_t NOPARITY = 0;
constexpr std::uint8_t ODDPARITY = 1;
constexpr std::uint8_t EVENPARITY = 2;
constexpr std::uint8_t MARKPARITY = 3;
constexpr std::uint8_t SPACEPARITY = 4;
constexpr std::uint8_t ONESTOPBIT = 0;
constexpr std::uint8_t ONE5STOPBITS = 1;  // applied as two stop bits on POSIX
constexpr std::uint8_t TWOSTOPBITS = 2;

// The line settings record, with the fields and meanings of the Win32 DCB.
struct TCommDCB {
    std::uint32_t BaudRate = 115200;
    bool fBinary = true;
    bool fParity = false;  // check parity on input
    bool fOutxCtsFlow = false;
    bool fOutxDsrFlow = false;
    std::uint8_t fDtrControl = DTR_CONTROL_ENABLE;
    bool fDsrSensitivity = false;
    bool fTXContinueOnXoff = false;
    bool fOutX = false;
    bool fInX = false;
    bool fErrorChar = false;
    bool fNull = false;
    std::uint8_t fRtsControl = RTS_CONTROL_ENABLE;
    bool fAbortOnError = false;
    std::uint16_t XonLim = 2048;
    std::uint16_t XoffLim = 512;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = NOPARITY;
    std::uint8_t StopBits = ONESTOPBIT;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
};

using TErrorCode = std::uint8_t;

// Open/close failure: a code 1-14 and its text in the interface language (UTF-8).
class EComm32Error : public std::runtime_error {
public:
    explicit EComm32Error(TErrorCode code);
    TErrorCode ErrorCode() const noexcept { return FErrorCode; }

    // The text of a code in the current interface language; unknown codes give the language's
    // "unknown error" text.
    static std::string Message(TErrorCode code);

private:
    TErrorCode FErrorCode;
};

class TComm32;
using TCommNotifyEvent = std::function<void(TComm32* Sender, int NotifyType)>;
using TCommEvent = std::function<void(TComm32* Sender)>;
// An observer of the bytes on the line: Received as the reader takes them from the device
// (before the input queue, so bytes a full queue drops are seen too), Sent as the device
// accepts them from the writer. Called on those worker threads.
enum class TWireDirection { Received, Sent };
using TWireTap =
    std::function<void(TWireDirection Direction, const std::uint8_t* Data, std::size_t Count)>;

// Device name format and modem command texts.
inline constexpr const char* Fmt_COMn = "COM%d";
inline constexpr const char* Fmt_InitModem = "ATE0&K%dS0=%d\r";
inline constexpr const char* Str_ResetModem = "ATZ\r";

class TComm32 {
public:
    // Flow control as the modem's "&K" number: 0 none, 3 RTS/CTS, 4 XON/XOFF,
    // 5 transparent XON/XOFF (stored as 4), 6 RTS/CTS and XON/XOFF.
    using TFlowControl = int;
    static constexpr TFlowControl FC_NONE = 0;
    static constexpr TFlowControl FC_RTSCTS = 3;
    static constexpr TFlowControl FC_XONXOFF = 4;
    static constexpr TFlowControl FC_TRANXONXOFF = 5;
    static constexpr TFlowControl FC_RTSCTSXONXOFF = 6;

    // The events the reader waits for: every notification bit except EV_BREAK and EV_RING
    // (ring is the timer's).
    static constexpr int ReaderEventMask = 0x4BF;

    TComm32();
    virtual ~TComm32();

    TComm32(const TComm32&) = delete;
    TComm32& operator=(const TComm32&) = delete;

    // --- virtual operations ---------------------------------------------------------------
    // Takes up to maxLength bytes from the input queue; never touches the device.
    virtual int Read(void* buffer, int maxLength);
    // Queues as many bytes as fit (0 while write-disabled) and wakes the writer.
    virtual int Write(const void* buffer, int length);
    // Like Write with the text's length, regardless of write-disabled.
    virtual int Command(const char* text);
    // While active: purge the device's receive (transmit) buffer, then empty the queue.
    virtual void PurgeRead(bool abort);
    virtual void PurgeWrite(bool abort);
    virtual void ResetModem();
    virtual void InitModem();
    // While active: passes the code to the device (SETXOFF/SETXON, SETRTS/CLRRTS,
    // SETDTR/CLRDTR, SETBREAK/CLRBREAK) and returns true when it did it; false when closed,
    // on failure and for codes it has nothing for (RESETDEV). Only the four line codes change
    // the stored RTS/DTR state.
    virtual bool EscapeCommFunction(unsigned func);
    virtual void Open();
    virtual void Close();
    virtual void CommNotify(int notifyType);
    virtual void CommAfterOpen();
    virtual void CommBeforeClose();
    // One timer tick: carrier change and ring detection (normally called by the timer thread).
    virtual void fmsgCommTimer();

    // --- properties ----------------------------------------------------------------------
    bool fGetActive() const { return FActive.load(std::memory_order_acquire); }

    int fGetPortNo() const { return FPortNo; }
    void fSetPortNo(int portNo);  // stores PortNo and formats the device name; does not close
    const std::string& fGetDeviceName() const { return FDeviceName; }

    // The line settings applied at the next Open (the component edits BaudRate, ByteSize,
    // Parity and StopBits here while the port is closed; flow fields go through fSetFCtrl).
    TCommDCB& DCB() { return FDCB; }
    const TCommDCB& DCB() const { return FDCB; }

    std::uint32_t HwInSize = 1200;   // device receive buffer size requested at open
    std::uint32_t HwOutSize = 1200;  // device transmit buffer size requested at open
    std::uint8_t AutoAnswer = 0;     // rings before the modem answers (InitModem)

    bool fGetDisableWrite() const { return FWriteDisabled.load(std::memory_order_relaxed); }
    void fSetDisableWrite(bool value) { FWriteDisabled.store(value, std::memory_order_relaxed); }

    // DTR/RTS: the requested level while active, false while closed; setting while closed
    // only stores the level for the next Open.
    bool fGetDTR() const;
    void fSetDTR(bool value);
    bool fGetRTS() const;
    void fSetRTS(bool value);

    TFlowControl fGetFCtrl() const;
    void fSetFCtrl(TFlowControl value);  // closes the port; it stays closed

    // MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON as last read; 0 while closed.
    std::uint32_t fGetModemStatus() const { return FModemStatus.load(std::memory_order_acquire); }

    TCommQueue* InQueue() { return FInQueue.get(); }
    TCommQueue* OutQueue() { return FOutQueue.get(); }

    // Received bytes that Read has not returned yet: those the system holds for the open
    // device, those the reader has taken from it and not yet queued, and those in the input
    // queue. A pause in what Read returns is silence on the line only while this is 0; a
    // reader thread that is held up leaves the bytes in the system.
    // Safe on any thread that keeps the input queue from being resized meanwhile (the framer
    // calls it under its receive lock, which the queue's resize takes too). Takes FPortLock,
    // so a caller may hold its own locks, but none that is taken while FPortLock is held.
    int UnreadCount();

    // How the reader came by the bytes of the received-bytes notification running on this
    // thread: when it woke for them, and whether they were already waiting as it came back to
    // wait (then they arrived while it was busy with the bytes before, at a moment unknown).
    // Empty on other threads and outside the reader's notifications.
    struct TReceiveStamp {
        std::chrono::steady_clock::time_point woke;
        bool waiting = false;
    };
    static std::optional<TReceiveStamp> CurrentReceive();

    // The platform handle (file descriptor) of the open port, -1 while closed.
    int fGetHandle() const;

    // True after the open device disappeared (reader ended, EV_ERR notified); cleared by Open.
    bool DeviceGone() const { return FDeviceGone.load(std::memory_order_acquire); }

    // Alive flags of the worker threads (for diagnostics and tests).
    bool ReaderAlive() const { return FReader.alive(); }
    bool WriterAlive() const { return FWriter.alive(); }
    bool TimerAlive() const { return FTimer.alive(); }
    // Kernel thread id of the reader while it runs (0 otherwise), e.g. for its CPU time.
    int ReaderThreadId() const { return FReader.flags ? FReader.flags->tid.load() : 0; }

    // Callbacks. They may be replaced at any time; a notification already running finishes
    // with the callback it started with. Exceptions thrown by them are swallowed.
    void fSetOnCommNotify(TCommNotifyEvent handler);
    TCommNotifyEvent fGetOnCommNotify() const;
    void fSetAfterOpen(TCommEvent handler);
    TCommEvent fGetAfterOpen() const;
    void fSetBeforeClose(TCommEvent handler);
    TCommEvent fGetBeforeClose() const;
    // Sees every byte read from and written to the device; it only observes.
    void fSetWireTap(TWireTap tap);
    // A device file opened at the next Open instead of the port map's device for PortNo
    // (empty, the default: the port map decides). For callers that name a device directly.
    void fSetDevicePath(std::string path) { FDevicePath = std::move(path); }
    const std::string& fGetDevicePath() const { return FDevicePath; }

    // Where the modem lines are read from at the next Open; null (the default) reads the
    // device itself. Tests inject lines that a pseudo-terminal cannot show.
    void fSetModemStatusSource(std::shared_ptr<platform::ModemStatusSource> source);

    // Timer period (200 ms) and ring re-arm count (15 ticks).
    std::uint32_t TimerInterval = 200;
    std::uint32_t RingRearmCount = 15;

private:
    // Run and alive flags of one thread start. A thread that does not stop in time keeps its
    // own pair, so that a later Open cannot be confused by it; after its loop a thread touches
    // nothing but these flags.
    struct ThreadFlags {
        std::atomic<bool> run{true};
        std::atomic<bool> alive{true};
        std::atomic<int> tid{0};  // kernel thread id while the thread runs
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<ThreadFlags> flags;
        bool alive() const { return flags && flags->alive.load(std::memory_order_acquire); }
    };

    void _ReadThread(std::shared_ptr<platform::SerialPort> port, std::shared_ptr<ThreadFlags> flags,
                     std::shared_ptr<platform::Event> stop,
                     std::shared_ptr<platform::Event> writerWake);
    void _WriteThread(std::shared_ptr<platform::SerialPort> port,
                      std::shared_ptr<ThreadFlags> flags, std::shared_ptr<platform::Event> stop,
                      std::shared_ptr<platform::Event> wake);
    void _TimerThread(std::shared_ptr<ThreadFlags> flags, std::shared_ptr<platform::Event> stop);
    bool _ReceiveAvailable(platform::SerialPort& port);
    TErrorCode _OpenDevice();
    TErrorCode _StartThreads();
    TErrorCode _StopThreads();
    template <class Handler>
    void _StoreHandler(std::shared_ptr<const Handler>& slot, Handler handler);
    template <class Handler>
    std::shared_ptr<const Handler> _LoadHandler(const std::shared_ptr<const Handler>& slot) const;
    std::shared_ptr<platform::SerialPort> FPort;  // null while closed
    // Guards FPort's changes (on the caller's thread) against UnreadCount on other threads,
    // which asks the device while holding it. Nothing else is locked while it is held.
    std::mutex FPortLock;
    // Bytes the reader is moving from the device into the input queue (set before the
    // device read, cleared once they are queued), so that UnreadCount never misses them.
    std::atomic<int> FReceiving{0};
    TCommDCB FDCB;
    TCommDCB FOpenDCB;  // the settings in force while active (read by the worker threads)
    std::atomic<bool> FActive{false};
    std::atomic<bool> FWriteDisabled{false};
    bool FDTRState = true;
    bool FRTSState = true;
    int FPortNo = 2;
    std::string FDeviceName;
    std::string FDevicePath;

    std::unique_ptr<TCommQueue> FInQueue;
    std::unique_ptr<TCommQueue> FOutQueue;
    // The consumer side of each byte queue. A purge empties a queue from the consumer's side,
    // so it runs in step with the consumer: Read and PurgeRead share FInConsumeLock; the
    // writer's steps (taking a chunk, handing it to the device) and PurgeWrite share
    // FOutConsumeLock. Producers never take them. FOutPurges counts the purges, so that the
    // writer drops a chunk it took before one.
    std::mutex FInConsumeLock;
    std::mutex FOutConsumeLock;
    std::uint64_t FOutPurges = 0;  // FOutConsumeLock

    // Callback snapshots: the lock guards only the pointer copies, never a call.
    mutable std::mutex FCallbackLock;
    std::shared_ptr<const TCommNotifyEvent> FOnCommNotify;
    std::shared_ptr<const TCommEvent> FAfterOpen;
    std::shared_ptr<const TCommEvent> FBeforeClose;
    std::shared_ptr<const TWireTap> FWireTap;
    std::shared_ptr<platform::ModemStatusSource> FModemSource;

    Worker FReader;
    Worker FWriter;
    Worker FTimer;
    std::vector<Worker> FStuck;  // threads that outlived a Close; joined later

    std::shared_ptr<platform::Event> FReaderStop;
    std::shared_ptr<platform::Event> FWriterStop;
    std::shared_ptr<platform::Event> FWriterWake;
    std::shared_ptr<platform::Event> FTimerStop;

    std::atomic<std::uint32_t> FModemStatus{0};
    std::atomic<std::uint32_t> FRingCounter{0};
    std::atomic<bool> FDeviceGone{false};
};

}  // namespace KestrinComm32
