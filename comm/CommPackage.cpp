#include "comm/CommPackage.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace KestrinComm32 {

namespace {

constexpr int kPortReadChunk = 2048;  // port reads in pieces of at most 2048 bytes
constexpr int kMinPackageSize = 28;   // a slot image (PackageSize + 4) is never below 32 bytes
// A slot image (PackageSize + 4 bytes) must fit the queue's 32-bit slot size.
constexpr int kMaxPackageSize = std::numeric_limits<std::int32_t>::max() - 4;
// While a timeout-mode framer has nothing gathered its timer thread sleeps until a
// received-bytes notification (or a setter) wakes it; this long fallback deadline only guards
// against bytes that arrive without a notification. Idle, it wakes once a second.
constexpr auto kIdleFallback = std::chrono::seconds(1);

std::uint32_t imageLength(const std::uint8_t* image) {
    std::uint32_t n;
    std::memcpy(&n, image, sizeof n);
    return n;
}

void setImageLength(std::uint8_t* image, std::uint32_t n) {
    std::memcpy(image, &n, sizeof n);
}

std::size_t slotBytes(int packageSize) {
    return std::max<std::size_t>(static_cast<std::size_t>(packageSize) + 4, 32);
}

// Frames and escapes data into out (which holds at least 2 n + 4 bytes); returns the count.
std::size_t encodeInto(std::uint8_t* out, const std::uint8_t* data, std::size_t n,
                       std::uint8_t head, std::uint8_t tail, std::uint8_t ctrl, bool doubleMark) {
    std::size_t k = 0;
    out[k++] = head;
    if (doubleMark) out[k++] = head;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = data[i];
        if (c == head || c == tail || c == ctrl) out[k++] = ctrl;
        out[k++] = c;
    }
    out[k++] = tail;
    if (doubleMark) out[k++] = tail;
    return k;
}

}  // namespace

// The object the port calls. The destructor detaches it and waits for the calls in progress,
// so a notification that the port started just before can never reach a destroyed framer.
// No lock is held during a call: a handler may close the port from the reader thread, and
// that close notifies through here again on the same thread.
struct TCommPackage::Hook {
    std::mutex lock;
    std::condition_variable idle;
    TCommPackage* owner = nullptr;
    int calls = 0;

    void call(TComm32* sender, int notifyType) {
        TCommPackage* target;
        {
            std::lock_guard l(lock);
            target = owner;
            if (!target) return;
            ++calls;
        }
        target->fNewCommNotify(sender, notifyType);
        std::lock_guard l(lock);
        if (--calls == 0) idle.notify_all();
    }

    void detach() {
        std::unique_lock l(lock);
        owner = nullptr;
        idle.wait(l, [this] { return calls == 0; });
    }
};

// Everything that depends on QueueSize and PackageSize. A setter allocates a complete new set
// before it touches the framer, so running out of memory changes nothing.
struct TCommPackage::Storage {
    std::unique_ptr<TCommPackageQueue> inQueue;
    std::unique_ptr<TCommPackageQueue> outQueue;
    // Empty when only the queues change.
    std::vector<std::uint8_t> assembly, encoded, raw, rxScratch, txScratch;
};

// --- construction ------------------------------------------------------------------------------

TCommPackage::TCommPackage(TComm32* port) : port_(port) {
    Storage storage = _MakeStorage(queueSize_.load(), packageSize_.load(), true);
    _CommitStorage(storage);
    timerThread_ = std::thread([this] { _TimerThread(); });

    hook_ = std::make_shared<Hook>();
    hook_->owner = this;
    if (port_) {
        savedCallback_ = port_->fGetOnCommNotify();
        port_->fSetOnCommNotify(
            [hook = hook_](TComm32* sender, int notifyType) { hook->call(sender, notifyType); });
    }
}

TCommPackage::~TCommPackage() {
    if (port_) port_->fSetOnCommNotify(savedCallback_);
    hook_->detach();  // waits for notifications in progress; later ones find no owner
    timerRun_.store(false);
    _SignalWake();
    if (timerThread_.joinable()) timerThread_.join();
}

TCommPackage::Storage TCommPackage::_MakeStorage(int queueSize, int packageSize, bool buffers) {
    Storage s;
    const auto slot = static_cast<std::int32_t>(slotBytes(packageSize));
    s.inQueue = std::make_unique<TCommPackageQueue>(queueSize, slot);
    s.outQueue = std::make_unique<TCommPackageQueue>(queueSize, slot);
    if (buffers) {
        const auto ps = static_cast<std::size_t>(packageSize);
        s.assembly.assign(ps + 4, 0);
        s.encoded.assign(2 * ps + 8, 0);
        s.raw.assign(slotBytes(packageSize), 0);
        s.rxScratch.assign(slotBytes(packageSize), 0);
        s.txScratch.assign(slotBytes(packageSize), 0);
    }
    return s;
}

void TCommPackage::_CommitStorage(Storage& s) {
    inQueue_.swap(s.inQueue);
    outQueue_.swap(s.outQueue);
    if (!s.assembly.empty()) {
        assembly_.swap(s.assembly);
        encoded_.swap(s.encoded);
        raw_.swap(s.raw);
        rxScratch_.swap(s.rxScratch);
        txScratch_.swap(s.txScratch);
    }
    setImageLength(assembly_.data(), 0);
    setImageLength(encoded_.data(), 0);
    setImageLength(raw_.data(), 0);
}

// --- callbacks ---------------------------------------------------------------------------------

void TCommPackage::fSetOnPackage(TPackageNotifyEvent handler) {
    std::lock_guard lock(notifyMutex_);
    onPackage_ = std::move(handler);
}

TCommPackage::TPackageNotifyEvent TCommPackage::fGetOnPackage() const {
    std::lock_guard lock(notifyMutex_);
    return onPackage_;
}

void TCommPackage::CallNotify(int NotifyType) {
    TPackageNotifyEvent handler;
    {
        std::lock_guard lock(notifyMutex_);
        handler = onPackage_;
    }
    if (handler) handler(this, NotifyType);
}

// --- properties --------------------------------------------------------------------------------

void TCommPackage::_ResetReceive() {
    inFrame_ = false;
    escapePending_ = false;
    heldOpen_ = false;
    setImageLength(assembly_.data(), 0);
    inQueue_->Clear();
}

void TCommPackage::_ResetTransmit() {
    sentCount_ = 0;
    setImageLength(encoded_.data(), 0);
    outQueue_->Clear();
}

void TCommPackage::fSetActive(bool value) {
    {
        std::scoped_lock lock(rxMutex_, txMutex_);
        active_.store(value, std::memory_order_release);
        _ResetReceive();
        _ResetTransmit();
    }
    _SignalWake();
}

void TCommPackage::fSetQSize(int value) {
    // Allocated first: when memory runs out the framer stays exactly as it was.
    Storage storage;
    try {
        storage = _MakeStorage(value, PackageSize(), false);
    } catch (const std::bad_alloc&) {
        return;  // nothing here raises
    }
    const bool was = Active();
    if (was) fSetActive(false);
    {
        std::scoped_lock lock(rxMutex_, txMutex_);
        queueSize_.store(value);
        _CommitStorage(storage);
    }
    if (was) fSetActive(true);
}

void TCommPackage::fSetPkgSz(int value) {
    value = std::clamp(value, kMinPackageSize, kMaxPackageSize);
    // Allocated first: when memory runs out the framer stays exactly as it was.
    Storage storage;
    try {
        storage = _MakeStorage(static_cast<int>(inQueue_->SlotCount()), value, true);
    } catch (const std::bad_alloc&) {
        return;  // nothing here raises
    }
    const bool was = Active();
    if (was) fSetActive(false);
    {
        std::scoped_lock lock(rxMutex_, txMutex_);
        packageSize_.store(value);
        _CommitStorage(storage);
        inFrame_ = false;
        escapePending_ = false;
        sentCount_ = 0;
    }
    if (was) fSetActive(true);
}

void TCommPackage::fSetPkgType(TCommPackageType value) {
    const bool was = Active();
    if (was) fSetActive(false);
    packageType_.store(value, std::memory_order_release);
    if (was) fSetActive(true);
    _SignalWake();
}

void TCommPackage::fSetPkgInterval(int ms) {
    packageInterval_.store(std::max(ms, 0), std::memory_order_release);
    _SignalWake();
}

void TCommPackage::fSetDblFrameMark(bool value) {
    doubleFrameMark_.store(value, std::memory_order_release);
}

// --- receive -----------------------------------------------------------------------------------

void TCommPackage::_AppendAssembly(std::uint8_t c) {
    const std::uint32_t n = imageLength(assembly_.data());
    if (n < static_cast<std::uint32_t>(packageSize_.load())) {
        assembly_[4 + n] = c;
        setImageLength(assembly_.data(), n + 1);
    }
}

bool TCommPackage::_QueueAssembly() {
    // The slot image is copied whole: assembly_ holds PackageSize + 4 bytes, and slots are
    // PackageSize + 4 bytes as well (PackageSize >= 28).
    return inQueue_->In(assembly_.data()) == 1;
}

bool TCommPackage::_InputQueueEmpty() {
    return inQueue_->Empty();
}

bool TCommPackage::_OutputQueueEmpty() {
    return outQueue_->Empty();
}

void TCommPackage::_ReadHeadTailPackage() {
    std::lock_guard lock(rxMutex_);
    if (!Active() || PackageType() == cptFrameTimeout) return;
    const std::uint8_t head = FrameHead.load(std::memory_order_relaxed);
    const std::uint8_t tail = FrameTail.load(std::memory_order_relaxed);
    const std::uint8_t ctrl = FrameCtrl.load(std::memory_order_relaxed);
    std::array<std::uint8_t, kPortReadChunk> buffer;
    for (;;) {
        const int got = port_->Read(buffer.data(), kPortReadChunk);
        if (got <= 0) break;
        for (int i = 0; i < got; ++i) {
            const std::uint8_t c = buffer[static_cast<std::size_t>(i)];
            if (!escapePending_ && c == head) {
                setImageLength(assembly_.data(), 0);
                inFrame_ = true;
            } else if (inFrame_) {
                if (escapePending_) {
                    _AppendAssembly(c);
                    escapePending_ = false;
                } else if (c == ctrl) {
                    escapePending_ = true;
                } else if (c == tail) {
                    _QueueAssembly();  // dropped when the queue is full
                    setImageLength(assembly_.data(), 0);
                    inFrame_ = false;
                } else {
                    _AppendAssembly(c);
                    escapePending_ = false;
                }
            } else {
                escapePending_ = !escapePending_ && c == ctrl;
            }
        }
    }
}

bool TCommPackage::_ReadTimeoutPackage(Clock::time_point now, bool continued) {
    bool closed = false;
    std::array<std::uint8_t, kPortReadChunk> buffer;
    const auto limit = static_cast<std::uint32_t>(packageSize_.load());
    for (;;) {
        const int got = port_->Read(buffer.data(), kPortReadChunk);
        if (got <= 0) break;
        // The line was quiet for the interval before these bytes: the gathered packet is
        // complete even if the timer thread has not closed it yet. Not so for bytes that were
        // already waiting when the timer thread or the reader looked.
        if (imageLength(assembly_.data()) > 0 && !continued && !heldOpen_ && _IntervalPassed(now))
            closed |= _CloseAssembly();
        heldOpen_ = false;
        lastByte_ = std::max(lastByte_, now);
        const std::uint32_t n = imageLength(assembly_.data());
        const std::uint32_t room = n < limit ? limit - n : 0;
        const std::uint32_t take = std::min<std::uint32_t>(room, static_cast<std::uint32_t>(got));
        if (take > 0) {
            std::memcpy(assembly_.data() + 4 + n, buffer.data(), take);
            setImageLength(assembly_.data(), n + take);
        }
    }
    return closed;
}

bool TCommPackage::_IntervalPassed(Clock::time_point now) const {
    return now - lastByte_ >= std::chrono::milliseconds(PackageInterval());
}

bool TCommPackage::_CloseAssembly() {
    _QueueAssembly();  // dropped when the queue is full
    setImageLength(assembly_.data(), 0);
    heldOpen_ = false;
    return true;
}

bool TCommPackage::_CloseOnSilence(Clock::time_point now) {
    if (port_->UnreadCount() == 0) return _CloseAssembly();
    // Bytes are still on their way from the device (the reader thread has not taken them, or
    // has not handed them over yet): the line was not silent. Wait another interval for them.
    lastByte_ = now;
    heldOpen_ = true;
    return false;
}

void TCommPackage::_SignalWake() {
    {
        std::lock_guard lock(wakeMutex_);
        wakeSignalled_ = true;
    }
    wakeCv_.notify_one();
}

std::optional<TCommPackage::Clock::time_point> TCommPackage::_TimerPass(bool& closed) {
    std::lock_guard lock(rxMutex_);
    if (!Active() || PackageType() != cptFrameTimeout) return std::nullopt;
    const Clock::time_point now = Clock::now();
    // Closes the packet when the interval has run out and nothing is on its way; bytes that
    // are, continue it.
    if (imageLength(assembly_.data()) > 0 && _IntervalPassed(now)) closed = _CloseOnSilence(now);
    // Normally the reader thread has taken the bytes already; this picks up bytes that were
    // waiting in the port when the framer became active, or that the reader has queued but
    // not announced yet.
    closed |= _ReadTimeoutPackage(now);
    if (imageLength(assembly_.data()) > 0)
        return lastByte_ + std::chrono::milliseconds(PackageInterval());
    return now + kIdleFallback;
}

void TCommPackage::_TimerThread() {
    pthread_setname_np(pthread_self(), "comm-framer");
    timerAlive_.store(true);
    while (timerRun_.load()) {
        bool closed = false;
        const std::optional<Clock::time_point> deadline = _TimerPass(closed);
        if (closed) CallNotify(EV_RXCHAR);
        std::unique_lock lock(wakeMutex_);
        if (deadline)
            wakeCv_.wait_until(lock, *deadline, [this] { return wakeSignalled_; });
        else
            wakeCv_.wait(lock, [this] { return wakeSignalled_; });
        wakeSignalled_ = false;
    }
    timerAlive_.store(false);
}

void TCommPackage::fNewCommNotify(TComm32* Sender, int NotifyType) {
    if (Active()) {
        int out = NotifyType & ~(EV_RXCHAR | EV_TXEMPTY);
        if (NotifyType & EV_RXCHAR) {
            if (PackageType() != cptFrameTimeout) {
                _ReadHeadTailPackage();
                bool waiting;
                {
                    std::lock_guard lock(rxMutex_);
                    waiting = !_InputQueueEmpty();
                }
                if (waiting) out |= EV_RXCHAR;
            } else {
                // The pause before these bytes is judged by when the reader woke for them,
                // not by when this notification gets the receive side (it may wait for it).
                const std::optional<TComm32::TReceiveStamp> stamp = TComm32::CurrentReceive();
                bool closed = false;
                {
                    std::lock_guard lock(rxMutex_);
                    if (Active() && PackageType() == cptFrameTimeout)
                        closed = _ReadTimeoutPackage(stamp ? stamp->woke : Clock::now(),
                                                     stamp && stamp->waiting);
                }
                if (closed) out |= EV_RXCHAR;
                _SignalWake();  // the timer thread sets its deadline from the new last byte
            }
        }
        if (NotifyType & EV_TXEMPTY) {
            _WritePackage();
            bool empty;
            {
                std::lock_guard lock(txMutex_);
                empty = _OutputQueueEmpty();
            }
            if (empty) out |= EV_TXEMPTY;
        }
        if (out != 0) CallNotify(out);
    }
    if (savedCallback_) savedCallback_(Sender, NotifyType);
}

int TCommPackage::ReadPackage(void* buffer, unsigned length) {
    if (!Active()) return 0;
    std::lock_guard lock(rxMutex_);
    if (!Active()) return 0;
    if (PackageType() == cptCompatiblePkg) {
        // A whole slot image; a caller that gives a shorter length gets only that much of
        // it instead of an overrun buffer.
        if (!buffer || inQueue_->Out(rxScratch_.data()) != 1) return 0;
        std::memcpy(buffer, rxScratch_.data(), _ImageBytes(length));
        return 1;
    }
    if (length == 0 || !buffer) {
        if (inQueue_->Read(rxScratch_.data(), 0) != 1) return 0;
        return static_cast<int>(imageLength(rxScratch_.data()));
    }
    if (inQueue_->Out(rxScratch_.data()) != 1) return 0;
    const std::uint32_t n = std::min<std::uint32_t>(length, imageLength(rxScratch_.data()));
    std::memcpy(buffer, rxScratch_.data() + 4, n);
    return static_cast<int>(n);
}

// --- transmit ----------------------------------------------------------------------------------

void TCommPackage::_EncodePackage() {
    const std::uint32_t n = std::min<std::uint32_t>(
        imageLength(raw_.data()), static_cast<std::uint32_t>(packageSize_.load()));
    const std::size_t k = encodeInto(encoded_.data() + 4, raw_.data() + 4, n, FrameHead.load(),
                                     FrameTail.load(), FrameCtrl.load(), DoubleFrameMark());
    setImageLength(encoded_.data(), static_cast<std::uint32_t>(k));
}

std::vector<std::uint8_t> TCommPackage::EncodeFrame(const std::uint8_t* data, std::size_t length,
                                                    std::size_t packageSize, std::uint8_t head,
                                                    std::uint8_t tail, std::uint8_t ctrl,
                                                    bool doubleMark) {
    const std::size_t n = std::min(length, packageSize);
    std::vector<std::uint8_t> out(2 * n + 4);
    out.resize(encodeInto(out.data(), data, n, head, tail, ctrl, doubleMark));
    return out;
}

void TCommPackage::_WritePackageLocked() {
    // Hands packets to the port for as long as it takes them whole; what it does not accept
    // goes out at a later step (EV_TXEMPTY or the next WritePackage).
    for (;;) {
        const std::uint32_t length = imageLength(encoded_.data());
        if (sentCount_ < length) {
            const int n = port_->Write(encoded_.data() + 4 + sentCount_,
                                       static_cast<int>(length - sentCount_));
            if (n > 0) sentCount_ += static_cast<std::uint32_t>(n);
            if (sentCount_ < length) return;
            continue;
        }
        if (outQueue_->Empty()) return;
        if (PackageType() == cptFrameTimeout) {
            if (outQueue_->Out(encoded_.data()) != 1) return;
            const std::uint32_t n = std::min<std::uint32_t>(
                imageLength(encoded_.data()), static_cast<std::uint32_t>(packageSize_.load()));
            setImageLength(encoded_.data(), n);
        } else {
            if (outQueue_->Out(raw_.data()) != 1) return;
            _EncodePackage();
        }
        const std::uint32_t total = imageLength(encoded_.data());
        const int n = port_->Write(encoded_.data() + 4, static_cast<int>(total));
        sentCount_ = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        if (sentCount_ < total) return;
    }
}

void TCommPackage::_WritePackage() {
    std::lock_guard lock(txMutex_);
    if (!Active()) return;
    _WritePackageLocked();
}

int TCommPackage::WritePackage(const void* buffer, unsigned length) {
    if (!Active()) return 0;
    std::lock_guard lock(txMutex_);
    if (!Active()) return 0;
    if (PackageType() == cptCompatiblePkg) {
        // A slot image: length field, then the data. A shorter length than a slot reads no
        // further than that; the length field still bounds what is sent.
        if (!buffer) return 0;
        const std::size_t n = _ImageBytes(length);
        std::memcpy(txScratch_.data(), buffer, n);
        std::fill(txScratch_.begin() + static_cast<std::ptrdiff_t>(n), txScratch_.end(), 0);
        if (n < 4) setImageLength(txScratch_.data(), 0);
        if (!_QueueOutgoing(txScratch_.data())) return 0;
        _WritePackageLocked();
        return 1;
    }
    if (length == 0 || !buffer) return 0;
    const std::uint32_t n =
        std::min<std::uint32_t>(length, static_cast<std::uint32_t>(packageSize_.load()));
    setImageLength(txScratch_.data(), n);
    std::memcpy(txScratch_.data() + 4, buffer, n);
    if (!_QueueOutgoing(txScratch_.data())) return 0;
    _WritePackageLocked();
    return static_cast<int>(n);
}

std::size_t TCommPackage::_ImageBytes(unsigned length) const {
    const std::size_t slot = slotBytes(packageSize_.load());
    return length == 0 ? slot : std::min<std::size_t>(length, slot);
}

bool TCommPackage::_QueueOutgoing(const void* image) {
    if (outQueue_->In(image) == 1) return true;
    // Full: let the port take what it can first. Without this a packet held back while the
    // port refused bytes (write disabled, full byte queue) would wait for a transmitter-empty
    // event that never comes, and the queue would stay full for good.
    _WritePackageLocked();
    return outQueue_->In(image) == 1;
}

void TCommPackage::PurgeRead() {
    if (!Active()) return;
    std::lock_guard lock(rxMutex_);
    port_->PurgeRead(false);
    // The packet being received goes too: later bytes must not complete it.
    _ResetReceive();
}

void TCommPackage::PurgeWrite() {
    if (!Active()) return;
    // Under the transmit lock throughout, so that no transmit step (the reader thread's, on
    // transmitter-empty) adds bytes between emptying the packet queue and the port's purge.
    std::lock_guard lock(txMutex_);
    outQueue_->Clear();
    // An open port drops the part of the packet being sent that it holds; the rest goes too,
    // or the line would carry that packet's end glued to its start.
    if (port_->fGetActive()) _ResetTransmit();
    port_->PurgeWrite(false);
}

}  // namespace KestrinComm32
