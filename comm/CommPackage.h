// TCommPackage: the packet framer of the serial library.
//
// The framer hooks a TComm32 port's notification callback, cuts the received byte stream into
// packets (head/tail marks with escaping, or pauses in the line), keeps complete packets in an
// input packet queue, encodes and sends queued outgoing packets, and reports packet events
// through its own package callback.
//
// Naming: the property setters are named fSet<short name> (fSetActive, fSetQSize, fSetPkgSz,
// fSetPkgType, fSetPkgInterval, fSetDblFrameMark); the getters are named after the property
// (Active(), QueueSize(), PackageSize(), PackageType(), PackageInterval(), DoubleFrameMark()).
// FrameHead, FrameTail and FrameCtrl are public byte fields (atomic, so the reader thread may
// read them while the caller's thread writes them).
//
// Threads:
//  - the head/tail decoder and the transmit step run on the port's reader thread inside the
//    installed notification handler;
//  - in cptFrameTimeout the reader thread's notification appends received bytes to the packet
//    being gathered and stamps the time of the last byte (steady clock); the framer's own timer
//    thread closes the packet once PackageInterval ms have passed since that byte. A pause of
//    at least the interval always ends a packet (bytes that arrive after such a pause close the
//    old packet first, even if the timer thread is late), bytes closer than the interval never
//    split one, and a packet is announced about one interval after its last byte. Before it
//    closes a packet the timer thread asks the port whether received bytes are still on their
//    way (UnreadCount): a reader thread held up by a busy machine is not a quiet line, so the
//    packet stays open for them. Likewise the pause before bytes the reader brings is measured
//    from when it woke for them, and bytes that were already waiting when it came back to wait
//    continue the packet (TComm32::CurrentReceive). The timer thread lives from construction to
//    destruction and sleeps on a condition variable: with a deadline while a packet is being
//    gathered, otherwise until woken (plus a 1 s fallback while active in cptFrameTimeout);
//  - ReadPackage, WritePackage, the purges and the setters run on the caller's thread.
// The receive side (decoder/gatherer state, assembly buffer, input packet queue) and the
// transmit side (encoded buffer, sent count, output packet queue) are each guarded by a mutex,
// so the transmit step is serialised and Active/size changes never race a worker thread.
// CallNotify is always called with no framer lock held, so a package callback running on a
// worker thread (component SyncEvents false) may call ReadPackage/WritePackage.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "comm/Comm32.h"
#include "comm/CommQueue.h"

namespace KestrinComm32 {

// How packets are delimited (8-bit enumeration).
enum TCommPackageType : std::uint8_t {
    cptCompatiblePkg = 0,  // slot images (32-bit length + PackageSize bytes), framed on the wire
    cptFrameHeadTail = 1,  // plain buffers, framed and escaped on the wire
    cptFrameTimeout = 2,   // plain buffers, delimited by PackageInterval ms of silence
};

inline constexpr std::uint8_t DefaultFrameHead = 0xEB;
inline constexpr std::uint8_t DefaultFrameTail = 0xEE;
inline constexpr std::uint8_t DefaultFrameCtrl = 0xEC;

class TCommPackage {
public:
    // Package callback: (Sender = this framer, NotifyType = EV_ bit set, normally EV_RXCHAR
    // for "a packet was queued" and EV_TXEMPTY for "the output packet queue is empty").
    using TPackageNotifyEvent = std::function<void(TCommPackage* Sender, int NotifyType)>;

    // Sets the initial values, allocates the buffers and both packet queues, starts the timer
    // thread, saves the port's notification callback and installs fNewCommNotify in its place.
    // The port is not owned and must outlive the framer.
    explicit TCommPackage(TComm32* port);
    // Puts the saved callback back into the port, stops and joins the timer thread.
    virtual ~TCommPackage();

    TCommPackage(const TCommPackage&) = delete;
    TCommPackage& operator=(const TCommPackage&) = delete;

    // Virtual operations.
    // ReadPackage: not active 0; cptCompatiblePkg: takes one slot image (buffer must hold
    // PackageSize + 4 bytes; a non-zero length below that copies only length bytes) and
    // returns 1/0; other modes: length 0 or null buffer peeks and
    // returns the oldest packet's length, otherwise takes the oldest packet and returns the
    // number of bytes copied (min(length, packet length); the rest of the packet is lost).
    virtual int ReadPackage(void* buffer, unsigned length);
    // WritePackage: not active 0; cptCompatiblePkg: queues a whole slot image (length 0: the
    // buffer holds a whole slot; otherwise at most length bytes of it are read) and returns 1/0;
    // other modes: queues min(length, PackageSize) bytes and returns that count (0 when the
    // output packet queue is full, the buffer is null or length is 0). Runs the transmit step.
    virtual int WritePackage(const void* buffer, unsigned length);
    // Active only: port PurgeRead(false), then the input queue and the packet being received
    // are dropped.
    virtual void PurgeRead();
    // Active only: the output queue is emptied (with an open port also the rest of the packet
    // being sent), then port PurgeWrite(false).
    virtual void PurgeWrite();
    virtual void CallNotify(int NotifyType);  // calls the package callback when set

    // --- properties -------------------------------------------------------------------------
    bool Active() const { return active_.load(std::memory_order_acquire); }
    void fSetActive(bool value);

    // The size setters allocate the new queues (and buffers) before they change anything:
    // when memory runs out they return with the framer exactly as it was (sizes, buffers,
    // queued packets, Active). Otherwise they pass through inactive and back, which drops
    // what was in flight.
    int QueueSize() const { return queueSize_.load(std::memory_order_acquire); }
    void fSetQSize(int value);

    int PackageSize() const { return packageSize_.load(std::memory_order_acquire); }
    // Values below 28 are raised to 28 (slots hold PackageSize + 4), values above
    // 2^31 - 5 lowered to it.
    void fSetPkgSz(int value);

    TCommPackageType PackageType() const { return packageType_.load(std::memory_order_acquire); }
    void fSetPkgType(TCommPackageType value);

    int PackageInterval() const { return packageInterval_.load(std::memory_order_acquire); }
    void fSetPkgInterval(int ms);  // negative values are stored as 0

    bool DoubleFrameMark() const { return doubleFrameMark_.load(std::memory_order_acquire); }
    void fSetDblFrameMark(bool value);

    // Read and written directly (the component's frame settings object does so).
    std::atomic<std::uint8_t> FrameHead{DefaultFrameHead};
    std::atomic<std::uint8_t> FrameTail{DefaultFrameTail};
    std::atomic<std::uint8_t> FrameCtrl{DefaultFrameCtrl};

    // Package callback; set/cleared under a lock, so it may be changed while the port is open.
    void fSetOnPackage(TPackageNotifyEvent handler);
    TPackageNotifyEvent fGetOnPackage() const;

    TComm32* Port() const { return port_; }

    // Hold off the receive side (decoder/gatherer, which read the port's input byte queue) or
    // the transmit step (which fills the port's output byte queue) while the owner resizes
    // that byte queue; the framer reads it even while the port is closed.
    std::unique_lock<std::mutex> LockReceive() { return std::unique_lock(rxMutex_); }
    std::unique_lock<std::mutex> LockTransmit() { return std::unique_lock(txMutex_); }

    // Packets waiting in the input (output) packet queue.
    unsigned InPackageCount() const { return inQueue_->Count(); }
    unsigned OutPackageCount() const { return outQueue_->Count(); }

    // The handler installed in the port. It runs on the thread
    // that raised the port notification; afterwards it calls the saved port callback.
    void fNewCommNotify(TComm32* Sender, int NotifyType);

    // The head/tail encoder as a pure function (what _EncodePackage does), for tests:
    // frames and escapes at most packageSize bytes of data.
    static std::vector<std::uint8_t> EncodeFrame(const std::uint8_t* data, std::size_t length,
                                                 std::size_t packageSize, std::uint8_t head,
                                                 std::uint8_t tail, std::uint8_t ctrl,
                                                 bool doubleMark);

private:
    struct Hook;  // what the port calls; detached by the destructor

    struct Storage;
    static Storage _MakeStorage(int queueSize, int packageSize, bool buffers);  // may throw
    void _CommitStorage(Storage& storage);  // rxMutex_ and txMutex_ held (or construction)
    void _ResetReceive();                   // rxMutex_ held
    void _ResetTransmit();                  // txMutex_ held
    void _ReadHeadTailPackage();            // reader thread
    using Clock = std::chrono::steady_clock;
    // rxMutex_ held; true: a packet closed. continued: the bytes were waiting already, so no
    // pause is known before them.
    bool _ReadTimeoutPackage(Clock::time_point now, bool continued = false);
    bool _IntervalPassed(Clock::time_point now) const;          // rxMutex_ held
    bool _CloseAssembly();                                      // rxMutex_ held
    bool _CloseOnSilence(Clock::time_point now);                // rxMutex_ held; true: closed
    std::optional<Clock::time_point> _TimerPass(bool& closed);  // next deadline
    void _AppendAssembly(std::uint8_t c);                       // rxMutex_ held
    bool _QueueAssembly();                   // rxMutex_ held; false when dropped (queue full)
    void _EncodePackage();                   // txMutex_ held; raw buffer -> encoded buffer
    void _WritePackage();                    // transmit step, takes txMutex_
    void _WritePackageLocked();              // transmit step body, txMutex_ held
    bool _QueueOutgoing(const void* image);  // txMutex_ held; retries after a transmit step
    std::size_t _ImageBytes(unsigned length) const;  // bytes of a slot image to copy
    void _TimerThread();
    void _SignalWake();
    bool _InputQueueEmpty();   // rxMutex_ held
    bool _OutputQueueEmpty();  // txMutex_ held

    // State.
    std::atomic<bool> active_{false};
    std::atomic<bool> doubleFrameMark_{true};
    bool inFrame_ = false;        // rxMutex_
    bool escapePending_ = false;  // rxMutex_
    // rxMutex_: the timer thread found received bytes that the framer had not taken yet when
    // the interval ran out; the bytes taken next continue the packet.
    bool heldOpen_ = false;
    std::chrono::steady_clock::time_point lastByte_{};  // rxMutex_: when the last byte was read
    std::uint32_t sentCount_ = 0;                       // txMutex_
    TComm32* port_;
    TCommNotifyEvent savedCallback_;  // the port's callback at construction
    std::shared_ptr<Hook> hook_;

    mutable std::mutex notifyMutex_;
    TPackageNotifyEvent onPackage_;

    std::unique_ptr<TCommPackageQueue> inQueue_;   // produced under rxMutex_
    std::unique_ptr<TCommPackageQueue> outQueue_;  // consumed under txMutex_

    // Packet images: 32-bit length in native order, then the bytes.
    std::vector<std::uint8_t> assembly_;   // PackageSize + 4; rxMutex_
    std::vector<std::uint8_t> encoded_;    // 2 x PackageSize + 8; txMutex_
    std::vector<std::uint8_t> raw_;        // PackageSize + 4; txMutex_
    std::vector<std::uint8_t> rxScratch_;  // slot-sized scratch for queue peeks; rxMutex_
    std::vector<std::uint8_t> txScratch_;  // slot-sized scratch for queue peeks; txMutex_

    std::atomic<int> queueSize_{16};
    std::atomic<int> packageSize_{4096};
    std::atomic<TCommPackageType> packageType_{cptCompatiblePkg};
    std::atomic<int> packageInterval_{50};

    std::mutex rxMutex_;  // receive side; always taken before txMutex_
    std::mutex txMutex_;  // transmit side

    // Timer thread and its auto-reset wake "event".
    std::atomic<bool> timerRun_{true};
    std::atomic<bool> timerAlive_{false};
    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    bool wakeSignalled_ = false;  // wakeMutex_
    std::thread timerThread_;
};

}  // namespace KestrinComm32
