#include "comm/Comm32.h"

#include <pthread.h>
#ifdef _WIN32
#include "comm/platform/win32_api.h"
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "comm/platform/port_map.h"
#include "comm/platform/serial_port.h"
#include "comm/platform/ui_language.h"

namespace KestrinComm32 {

// --- EComm32Error -----------------------------------------------------------------------------

namespace {

struct ErrorText {
    const char* simplified;
    const char* traditional;
    const char* english;
};

// Index 0 is the text for codes outside 1-14.
constexpr ErrorText kErrorTexts[] = {
    {"未知错误", "未知錯誤", "Unknown error"},
    {"内存不够", "記憶體不夠", "Out of memory"},
    {"不能初始化读缓存", "不能初始化讀緩存", "Cannot initialize read buffer"},
    {"不能初始化写缓存", "不能初始化寫緩存", "Cannot initialize write buffer"},
    {"不能打开端口", "不能打開埠", "Cannot open COM port"},
    {"不能设置端口事件MASK", "不能設置埠事件MASK", "Cannot set comm-mask"},
    {"不能设置端口缓存", "不能設置埠緩存", "Cannot set COM port buffer size"},
    {"不能得到端口参数", "不能得到埠參數", "Cannot read COM port parameters"},
    {"不能设置端口参数", "不能設置埠參數", "Cannot set COM port parameters"},
    {"不能创建端口异步读事件", "不能創建埠非同步讀事件",
     "Cannot create COM port asynchronize read event"},
    {"不能创建端口异步写事件", "不能創建埠非同步寫事件",
     "Cannot create COM port asynchronize write event"},
    {"不能创建端口读线程", "不能創建埠讀執行緒", "Cannot create COM port read thread"},
    {"不能创建端口写线程", "不能創建埠寫執行緒", "Cannot create COM port write thread"},
    {"不能关闭端口读线程", "不能關閉埠讀執行緒", "Cannot close COM port read thread"},
    {"不能关闭端口写线程", "不能關閉埠寫執行緒", "Cannot close COM port write thread"},
};

}  // namespace

std::string EComm32Error::Message(TErrorCode code) {
    const ErrorText& t = code >= 1 && code <= 14 ? kErrorTexts[code] : kErrorTexts[0];
    switch (platform::uiLanguage()) {
        case platform::UiLanguage::SimplifiedChinese:
            return t.simplified;
        case platform::UiLanguage::TraditionalChinese:
            return t.traditional;
        case platform::UiLanguage::English:
            break;
    }
    return t.english;
}

EComm32Error::EComm32Error(TErrorCode code) : std::runtime_error(Message(code)), FErrorCode(code) {}

// --- helpers ----------------------------------------------------------------------------------

namespace {

constexpr std::size_t kReadChunk = 2048;  // largest single device read
constexpr std::size_t kWriteChunk = 256;  // largest single device write
constexpr int kCloseWaitSteps = 100;      // Close waits 100 x 5 ms for the threads
constexpr auto kCloseWaitStep = std::chrono::milliseconds(5);
constexpr int kModemNotifyMask = EV_CTS | EV_DSR | EV_RLSD;

// The DCB in POSIX terms; false for values no device accepts.
bool toLineSettings(const TCommDCB& dcb, platform::LineSettings& s) {
    static constexpr platform::Parity parities[] = {platform::Parity::None, platform::Parity::Odd,
                                                    platform::Parity::Even, platform::Parity::Mark,
                                                    platform::Parity::Space};
    if (dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) return false;
    s.baudRate = dcb.BaudRate;
    s.dataBits = dcb.ByteSize;
    s.parity = parities[dcb.Parity];
    s.checkParity = dcb.fParity;
    // POSIX has no 1.5 stop bits; the nearest longer frame is two.
    s.stopBits = dcb.StopBits == ONESTOPBIT ? 1 : 2;
    s.rtsCts = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    s.xonXoffOut = dcb.fOutX;
    s.xonXoffIn = dcb.fInX;
    s.xonChar = dcb.XonChar;
    s.xoffChar = dcb.XoffChar;
    return true;
}

// The stamp of the reader's current pass, for CurrentReceive (set on the reader thread only).
thread_local const TComm32::TReceiveStamp* currentReceive = nullptr;

struct ReceiveScope {
    explicit ReceiveScope(const TComm32::TReceiveStamp& stamp) { currentReceive = &stamp; }
    ~ReceiveScope() { currentReceive = nullptr; }
    ReceiveScope(const ReceiveScope&) = delete;
    ReceiveScope& operator=(const ReceiveScope&) = delete;
};

void nameThisThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

// Calls a handler when one is set; exceptions it throws never leave the driver.
template <class Handler, class... Args>
void callQuietly(const std::shared_ptr<const Handler>& handler, Args... args) {
    if (!handler) return;
    try {
        (*handler)(args...);
    } catch (...) {
    }
}

}  // namespace

// --- construction -----------------------------------------------------------------------------

TComm32::TComm32()
    : FInQueue(std::make_unique<TCommQueue>(8192)), FOutQueue(std::make_unique<TCommQueue>(8192)) {
    fSetPortNo(2);
}

TComm32::~TComm32() {
    try {
        Close();
    } catch (...) {
    }
    // A thread that did not stop in Close still uses this object: wait for it here.
    for (Worker& w : FStuck) w.thread.join();
}

void TComm32::fSetPortNo(int portNo) {
    FPortNo = portNo;
    char name[32];
    std::snprintf(name, sizeof name, Fmt_COMn, portNo);
    FDeviceName = name;
}

int TComm32::fGetHandle() const {
    return FPort ? FPort->handle() : -1;
}

void TComm32::fSetModemStatusSource(std::shared_ptr<platform::ModemStatusSource> source) {
    FModemSource = std::move(source);
}

// --- callbacks --------------------------------------------------------------------------------
//
// A callback is held as a shared pointer: a notification copies the pointer under the lock and
// calls outside it, so a handler replaced meanwhile finishes with the old target.

template <class Handler>
void TComm32::_StoreHandler(std::shared_ptr<const Handler>& slot, Handler handler) {
    auto p = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
    std::lock_guard lock(FCallbackLock);
    slot = std::move(p);
}

template <class Handler>
std::shared_ptr<const Handler> TComm32::_LoadHandler(
    const std::shared_ptr<const Handler>& slot) const {
    std::lock_guard lock(FCallbackLock);
    return slot;
}

void TComm32::fSetOnCommNotify(TCommNotifyEvent handler) {
    _StoreHandler(FOnCommNotify, std::move(handler));
}

TCommNotifyEvent TComm32::fGetOnCommNotify() const {
    auto p = _LoadHandler(FOnCommNotify);
    return p ? *p : TCommNotifyEvent{};
}

void TComm32::fSetWireTap(TWireTap tap) {
    _StoreHandler(FWireTap, std::move(tap));
}

void TComm32::fSetAfterOpen(TCommEvent handler) {
    _StoreHandler(FAfterOpen, std::move(handler));
}

TCommEvent TComm32::fGetAfterOpen() const {
    auto p = _LoadHandler(FAfterOpen);
    return p ? *p : TCommEvent{};
}

void TComm32::fSetBeforeClose(TCommEvent handler) {
    _StoreHandler(FBeforeClose, std::move(handler));
}

TCommEvent TComm32::fGetBeforeClose() const {
    auto p = _LoadHandler(FBeforeClose);
    return p ? *p : TCommEvent{};
}

void TComm32::CommNotify(int notifyType) {
    callQuietly(_LoadHandler(FOnCommNotify), this, notifyType);
}

void TComm32::CommAfterOpen() {
    callQuietly(_LoadHandler(FAfterOpen), this);
}

void TComm32::CommBeforeClose() {
    callQuietly(_LoadHandler(FBeforeClose), this);
}

// --- open and close ---------------------------------------------------------------------------

TErrorCode TComm32::_OpenDevice() {
    const std::optional<std::string> path =
        FDevicePath.empty() ? platform::PortMap{}.devicePath(FPortNo) : FDevicePath;
    if (path) {
        std::shared_ptr<platform::SerialPort> port =
            platform::openSerialPort(*path, FModemSource).port;
        std::lock_guard lock(FPortLock);
        FPort = std::move(port);
    }
    if (!FPort) return 4;
    if (!FPort->setEventMask(EV_RXFLAG)) return 5;
    if (!FPort->setBufferSizes(HwInSize, HwOutSize)) return 6;

    if (FDCB.fDtrControl != DTR_CONTROL_HANDSHAKE)
        FDCB.fDtrControl = FDTRState ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (FDCB.fRtsControl != RTS_CONTROL_HANDSHAKE && FDCB.fRtsControl != RTS_CONTROL_TOGGLE)
        FDCB.fRtsControl = FRTSState ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    FOpenDCB = FDCB;
    platform::LineSettings settings;
    if (!toLineSettings(FOpenDCB, settings) || !FPort->applySettings(settings)) return 8;
    // Line levels: a pseudo-terminal has none, so a refusal here is not an error.
    if (FOpenDCB.fDtrControl <= DTR_CONTROL_ENABLE)
        FPort->setDtr(FOpenDCB.fDtrControl == DTR_CONTROL_ENABLE);
    if (FOpenDCB.fRtsControl <= RTS_CONTROL_ENABLE)
        FPort->setRts(FOpenDCB.fRtsControl == RTS_CONTROL_ENABLE);

    FReaderStop = platform::Event::create();
    FTimerStop = platform::Event::create();
    if (!FReaderStop || !FTimerStop) return 9;
    FWriterWake = platform::Event::create();
    FWriterStop = platform::Event::create();
    if (!FWriterWake || !FWriterStop) return 10;
    return 0;
}

TErrorCode TComm32::_StartThreads() {
    auto start = [](Worker& worker, auto body) {
        worker.flags = std::make_shared<ThreadFlags>();
        try {
            worker.thread = std::thread(std::move(body), worker.flags);
            return true;
        } catch (const std::system_error&) {
            worker.flags->run = false;
            worker.flags->alive = false;
            return false;
        }
    };
    auto reader = [this, port = FPort, stop = FReaderStop, wake = FWriterWake](auto flags) {
        _ReadThread(port, std::move(flags), stop, wake);
    };
    auto timer = [this, stop = FTimerStop](auto flags) { _TimerThread(std::move(flags), stop); };
    auto writer = [this, port = FPort, stop = FWriterStop, wake = FWriterWake](auto flags) {
        _WriteThread(port, std::move(flags), stop, wake);
    };
    if (!start(FReader, reader) || !start(FTimer, timer)) return 11;
    if (!start(FWriter, writer)) return 12;
    return 0;
}

void TComm32::Open() {
    if (fGetActive()) return;
    FRingCounter.store(0);
    TErrorCode code = 0;
    if (!FInQueue->HasStorage())
        code = 2;
    else if (!FOutQueue->HasStorage())
        code = 3;
    if (code == 0) code = _OpenDevice();
    if (code == 0) {
        FDeviceGone.store(false);
        code = _StartThreads();
    }
    if (code != 0) {
        try {
            Close();
        } catch (const EComm32Error&) {
        }
        throw EComm32Error(code);
    }
    FActive.store(true, std::memory_order_release);
    FWriteDisabled.store(false);
    // Bytes queued while the port was closed go out now rather than wait for the next Write.
    if (!FOutQueue->Empty()) FWriterWake->set();
    if (auto status = FPort->modemStatus()) FModemStatus.store(*status);
    FDTRState = FDCB.fDtrControl != DTR_CONTROL_DISABLE;
    FRTSState = FDCB.fRtsControl != RTS_CONTROL_DISABLE;
    CommNotify(kModemNotifyMask);
    CommAfterOpen();
}

TErrorCode TComm32::_StopThreads() {
    for (Worker* w : {&FReader, &FWriter, &FTimer})
        if (w->flags) w->flags->run.store(false);
    if (FPort) FPort->setEventMask(EV_RXFLAG);  // releases the reader's wait
    for (const auto& e : {FReaderStop, FWriterStop, FTimerStop})
        if (e) e->set();

    // A handler may close the port from a worker thread (the reader or the timer); that thread
    // ends when its handler returns and is not waited for.
    const std::thread::id self = std::this_thread::get_id();
    auto running = [self](const Worker& w) { return w.alive() && w.thread.get_id() != self; };
    for (int i = 0; i < kCloseWaitSteps; ++i) {
        if (!running(FReader) && !running(FWriter) && !running(FTimer)) break;
        std::this_thread::sleep_for(kCloseWaitStep);
    }
    TErrorCode code = 0;
    if (running(FReader) || running(FTimer)) code = 13;
    if (running(FWriter)) code = 14;

    // A thread still running keeps its own flags and shared objects; it is joined once it
    // has ended (at a later Close, or in the destructor).
    for (Worker* w : {&FReader, &FWriter, &FTimer}) {
        if (w->thread.get_id() == self)
            w->thread.detach();
        else if (w->alive())
            FStuck.push_back(std::move(*w));
        else if (w->thread.joinable())
            w->thread.join();
        *w = Worker{};
    }
    std::erase_if(FStuck, [](Worker& w) {
        if (w.alive()) return false;
        w.thread.join();
        return true;
    });
    return code;
}

void TComm32::Close() {
    const bool wasActive = fGetActive();
    if (wasActive) CommBeforeClose();
    const TErrorCode code = _StopThreads();
    FReaderStop.reset();
    FTimerStop.reset();
    FWriterWake.reset();
    FWriterStop.reset();
    {
        std::lock_guard lock(FPortLock);
        FPort.reset();
    }
    FDTRState = FDCB.fDtrControl != DTR_CONTROL_DISABLE;
    FRTSState = FDCB.fRtsControl != RTS_CONTROL_DISABLE;
    if (wasActive) {
        FActive.store(false, std::memory_order_release);
        FModemStatus.store(0);
        CommNotify(kModemNotifyMask);
    }
    if (code != 0) throw EComm32Error(code);
}

// --- worker threads ---------------------------------------------------------------------------

// Moves what the device holds into the input queue (bytes that do not fit are dropped).
// False when the device is gone or fails: a read that keeps failing is not retried.
bool TComm32::_ReceiveAvailable(platform::SerialPort& port) {
    std::array<std::uint8_t, kReadChunk> buffer;
    int waiting = port.bytesAvailable();
    if (waiting <= 0) waiting = static_cast<int>(buffer.size());  // look once anyway
    while (waiting > 0) {
        const std::size_t want =
            std::min<std::size_t>(static_cast<std::size_t>(waiting), buffer.size());
        // Counted as on their way before they leave the device, so that UnreadCount sees
        // them in the device, here or in the queue, never nowhere.
        FReceiving.store(static_cast<int>(want));
        const platform::IoResult r = port.read(buffer.data(), want);
        if (r.status != platform::IoStatus::Ok) {
            FReceiving.store(0);
            return r.status == platform::IoStatus::WouldBlock;
        }
        if (r.count > 0)
            callQuietly(_LoadHandler(FWireTap), TWireDirection::Received,
                        static_cast<const std::uint8_t*>(buffer.data()), r.count);
        FInQueue->In(buffer.data(), static_cast<std::int32_t>(r.count));
        FReceiving.store(0);
        waiting -= static_cast<int>(r.count);
    }
    return true;
}

void TComm32::_ReadThread(std::shared_ptr<platform::SerialPort> port,
                          std::shared_ptr<ThreadFlags> flags, std::shared_ptr<platform::Event> stop,
                          std::shared_ptr<platform::Event> writerWake) {
    nameThisThread("comm-reader");
#ifdef _WIN32
    flags->tid.store(static_cast<int>(::GetCurrentThreadId()));
    // The reader should win over the other threads.
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
#else
    const int tid = static_cast<int>(::gettid());
    flags->tid.store(tid);
    // The reader should win over the other threads; without the privilege this is a no-op.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -10);
#endif

    if (port->setEventMask(ReaderEventMask)) {
        while (flags->run.load()) {
            const bool waiting = port->bytesAvailable() > 0;
            const platform::LineEvent ev = port->waitEvent(*stop);
            if (ev.kind == platform::LineEvent::Kind::Stopped || !flags->run.load()) break;
            const TReceiveStamp stamp{std::chrono::steady_clock::now(), waiting};
            const ReceiveScope scope(stamp);
            int bits = ev.events;
            bool lost = ev.kind == platform::LineEvent::Kind::Gone ||
                        ev.kind == platform::LineEvent::Kind::Failed;
            if ((bits & EV_RXCHAR) && !_ReceiveAvailable(*port)) lost = true;
            if (bits & kModemNotifyMask) {
                if (auto status = port->modemStatus()) FModemStatus.store(*status);
                if ((bits & EV_CTS) && FOpenDCB.fOutxCtsFlow && (FModemStatus.load() & MS_CTS_ON))
                    bits |= EV_TXEMPTY;  // transmission may resume
                if (bits & EV_RLSD) FRingCounter.store(0);
            }
            if ((bits & EV_TXEMPTY) &&
                ((FModemStatus.load() & MS_CTS_ON) || !FOpenDCB.fOutxCtsFlow)) {
                if (!FOutQueue->Empty()) bits &= ~EV_TXEMPTY;
                writerWake->set();
            }
            if (lost) {
                // The device disappeared: say so once and stop instead of spinning on it.
                FDeviceGone.store(true, std::memory_order_release);
                CommNotify(bits | EV_ERR);
                break;
            }
            CommNotify(bits);
        }
    }
    flags->tid.store(0);
    flags->alive.store(false, std::memory_order_release);
}

void TComm32::_WriteThread(std::shared_ptr<platform::SerialPort> port,
                           std::shared_ptr<ThreadFlags> flags,
                           std::shared_ptr<platform::Event> stop,
                           std::shared_ptr<platform::Event> wake) {
    nameThisThread("comm-writer");
    std::array<std::uint8_t, kWriteChunk> buffer;
    std::size_t fill = 0;
    std::size_t sent = 0;
    // Every step below runs under the output lock, which PurgeWrite takes as well: a purge
    // falls between two steps, never inside one, and the chunk in hand goes with it.
    std::uint64_t purges = 0;
    {
        std::lock_guard lock(FOutConsumeLock);
        purges = FOutPurges;
    }
    while (flags->run.load()) {
        if (platform::waitAny(*stop, *wake) != platform::WaitResult::Second || !flags->run.load())
            break;
        wake->reset();
        std::unique_lock lock(FOutConsumeLock);
        if (purges != FOutPurges) {
            purges = FOutPurges;
            fill = sent = 0;
        }
        if (sent < fill) {
            // Non-blocking: the purge waits at most for this one hand-over.
            platform::IoResult r = port->write(buffer.data() + sent, fill - sent);
            if (r.status == platform::IoStatus::WouldBlock) {
                // The device is full: wait for room (without the lock, so that a purge can
                // drop the chunk meanwhile), then hand over what it takes now.
                lock.unlock();
                if (!port->waitWritable(*stop) || !flags->run.load()) break;
                lock.lock();
                if (purges != FOutPurges) {
                    purges = FOutPurges;
                    fill = sent = 0;
                    continue;
                }
                r = port->write(buffer.data() + sent, fill - sent);
            }
            const std::size_t wrote = r.status == platform::IoStatus::Ok ? r.count : 0;
            const std::uint8_t* from = buffer.data() + sent;
            sent += wrote;
            lock.unlock();
            // The tap runs outside the lock: only this thread changes the buffer.
            if (wrote > 0) callQuietly(_LoadHandler(FWireTap), TWireDirection::Sent, from, wrote);
            std::this_thread::yield();
            // The rest goes at the next wake-up (transmitter-empty or another Write).
        } else {
            fill = static_cast<std::size_t>(
                FOutQueue->Out(buffer.data(), static_cast<std::int32_t>(buffer.size())));
            sent = 0;
            if (fill > 0) wake->set();  // write this chunk on the next pass
        }
    }
    flags->alive.store(false, std::memory_order_release);
}

void TComm32::_TimerThread(std::shared_ptr<ThreadFlags> flags,
                           std::shared_ptr<platform::Event> stop) {
    nameThisThread("comm-timer");
    while (flags->run.load()) {
        if (platform::waitOne(*stop, static_cast<int>(TimerInterval)) !=
                platform::WaitResult::Timeout ||
            !flags->run.load())
            break;
        fmsgCommTimer();
    }
    flags->alive.store(false, std::memory_order_release);
}

void TComm32::fmsgCommTimer() {
    const std::shared_ptr<platform::SerialPort> port = FPort;
    if (!port) return;
    const std::uint32_t polled = port->modemStatus().value_or(FModemStatus.load());

    std::uint32_t stored = FModemStatus.load();
    if ((polled ^ stored) & MS_RLSD_ON) {
        // Only the carrier bit is taken over here; the reader owns the others.
        while (!FModemStatus.compare_exchange_weak(
            stored, (stored & ~MS_RLSD_ON) | (polled & MS_RLSD_ON))) {
        }
        CommNotify(EV_RLSD);
    }

    const std::uint32_t ticks = FRingCounter.load();
    if (ticks < RingRearmCount) {
        FRingCounter.store(ticks + 1);
        return;
    }
    if (!(FModemStatus.load() & MS_RLSD_ON) && (polled & MS_RING_ON)) {
        FRingCounter.store(0);
        CommNotify(EV_RING);
    }
}

// --- data operations --------------------------------------------------------------------------

std::optional<TComm32::TReceiveStamp> TComm32::CurrentReceive() {
    if (!currentReceive) return std::nullopt;
    return *currentReceive;
}

int TComm32::UnreadCount() {
    // Looked at in the order the bytes travel (device, reader, queue): bytes that move on
    // between two looks are found at the next one.
    // The device is asked under FPortLock: a copy of FPort taken out of it could outlive a
    // Close and close the device later on this thread, failing an immediate reopen.
    int inDevice = 0;
    {
        std::lock_guard lock(FPortLock);
        // A device that is gone keeps its last bytes for no reader.
        if (FPort && !DeviceGone()) inDevice = std::max(FPort->bytesAvailable(), 0);
    }
    const int inReader = FReceiving.load();
    return inDevice + inReader + FInQueue->Count();
}

int TComm32::Read(void* buffer, int maxLength) {
    std::lock_guard lock(FInConsumeLock);
    return FInQueue->Out(buffer, maxLength);
}

int TComm32::Write(const void* buffer, int length) {
    if (FWriteDisabled.load()) return 0;
    const int n = FOutQueue->In(buffer, length);
    if (FWriterWake) FWriterWake->set();
    return n;
}

int TComm32::Command(const char* text) {
    if (!text) return 0;
    const int n = FOutQueue->In(text, static_cast<std::int32_t>(std::strlen(text)));
    if (FWriterWake) FWriterWake->set();
    return n;
}

void TComm32::PurgeRead(bool abort) {
    (void)abort;  // nothing is in flight to abort: device reads never block
    if (!fGetActive()) return;
    // In step with whoever takes bytes out (Read holds the same lock): the reader may still
    // be adding bytes, which only moves the other index.
    std::lock_guard lock(FInConsumeLock);
    FPort->purge(true, false);
    FInQueue->Discard();
}

void TComm32::PurgeWrite(bool abort) {
    (void)abort;  // writes never block; the device's unsent bytes are flushed below
    if (!fGetActive()) return;
    // In step with the writer: between two of its steps, so that it can neither store a read
    // index from before the purge nor hand the device a chunk it took before it.
    std::lock_guard lock(FOutConsumeLock);
    FPort->purge(false, true);
    FOutQueue->Discard();
    ++FOutPurges;
}

void TComm32::ResetModem() {
    Command(Str_ResetModem);
}

void TComm32::InitModem() {
    char text[64];
    std::snprintf(text, sizeof text, Fmt_InitModem, fGetFCtrl(), static_cast<int>(AutoAnswer));
    Command(text);
}

bool TComm32::EscapeCommFunction(unsigned func) {
    if (!fGetActive()) return false;
    switch (func) {
        case SETXOFF:
        case SETXON:
            return FPort->suspendOutput(func == SETXOFF);
        case SETRTS:
        case CLRRTS:
            if (!FPort->setRts(func == SETRTS)) return false;
            FRTSState = func == SETRTS;
            return true;
        case SETDTR:
        case CLRDTR:
            if (!FPort->setDtr(func == SETDTR)) return false;
            FDTRState = func == SETDTR;
            return true;
        case SETBREAK:
        case CLRBREAK:
            return FPort->setBreak(func == SETBREAK);
        default:
            return false;  // RESETDEV and unknown codes: nothing on this platform does them
    }
}

bool TComm32::fGetDTR() const {
    return fGetActive() && FDTRState;
}

void TComm32::fSetDTR(bool value) {
    if (fGetActive())
        EscapeCommFunction(value ? SETDTR : CLRDTR);
    else
        FDTRState = value;
}

bool TComm32::fGetRTS() const {
    return fGetActive() && FRTSState;
}

void TComm32::fSetRTS(bool value) {
    if (fGetActive())
        EscapeCommFunction(value ? SETRTS : CLRRTS);
    else
        FRTSState = value;
}

TComm32::TFlowControl TComm32::fGetFCtrl() const {
    if (FDCB.fOutxCtsFlow && FDCB.fOutX) return FC_RTSCTSXONXOFF;
    if (FDCB.fOutxCtsFlow) return FC_RTSCTS;
    if (FDCB.fOutX) return FC_XONXOFF;
    return FC_NONE;
}

void TComm32::fSetFCtrl(TFlowControl value) {
    Close();
    const bool cts = value == FC_RTSCTS || value == FC_RTSCTSXONXOFF;
    const bool xon = value == FC_XONXOFF || value == FC_TRANXONXOFF || value == FC_RTSCTSXONXOFF;
    FDCB.fOutxCtsFlow = cts;
    FDCB.fOutxDsrFlow = false;
    FDCB.fDtrControl = DTR_CONTROL_ENABLE;
    FDCB.fRtsControl = cts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    FDCB.fOutX = xon;
    FDCB.fInX = xon;
}

}  // namespace KestrinComm32
