/*
 * Implements the communication device component. The constructor builds the driver, then the
 * framer bound to it, then the frame-settings view bound to the framer, and routes their
 * notifications through the _Ev methods. With SyncEvents true, worker-thread notifications are
 * wrapped in callables handed to the poster; each callable holds only a weak reference to the Life
 * token, so one run after destruction does nothing. The poster and handlers are kept as shared
 * snapshots, copied under eventMutex_ and called outside it. Read, Write and the purges choose
 * framer or driver from usePackage_, and most driver setters close the port first.
 */
#include "comm/RkCommDevice.h"

#include <algorithm>
#include <utility>

namespace KestrinComm32 {

namespace {

// Indexed by TBaudRate: entry i is the rate of enum value i, so this order must match the
// enumeration (br9600 is 6, and entry 6 is 9600).
constexpr int kBaudRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                              19200, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr int kBaudCount = static_cast<int>(sizeof kBaudRates / sizeof kBaudRates[0]);

template <class F>
std::shared_ptr<const F> snapshot(F f) {
    // An empty std::function becomes a null pointer, so callers test the pointer alone to know
    // whether anything is installed.
    return f ? std::make_shared<const F>(std::move(f)) : nullptr;
}

template <class F>
F unwrap(const std::shared_ptr<const F>& p) {
    // A null snapshot reads back as an empty function.
    return p ? *p : F{};
}

// Function-local statics are shared by every component, so the provider is process-wide; their
// first-use initialisation is thread-safe under the language rules.
std::mutex& providerMutex() {
    static std::mutex m;
    return m;
}

TSettingsDialogProvider& provider() {
    static TSettingsDialogProvider p;
    return p;
}

}  // namespace

int BaudRateValue(TBaudRate rate) {
    const int i = static_cast<int>(rate);
    // An out-of-range value, such as a cast from 20, falls back to 115200 instead of indexing past
    // the table.
    return i >= 0 && i < kBaudCount ? kBaudRates[i] : 115200;
}

TBaudRate BaudRateFromValue(int bitsPerSecond) {
    for (int i = 0; i < kBaudCount; ++i)
        if (kBaudRates[i] == bitsPerSecond) return static_cast<TBaudRate>(i);
    return br115200;
}

// --- TRkCommFrameSettings ------------------------------------------------------------------------

void TRkCommFrameSettings::Assign(const TRkCommFrameSettings& source) {
    // All three values are read before any is written, so a source bound to the same framer as
    // this object still copies its original values.
    const std::uint8_t head = source.fGetFrameHead();
    const std::uint8_t tail = source.fGetFrameTail();
    const std::uint8_t ctrl = source.fGetFrameCtrl();
    fSetFrameHead(head);
    fSetFrameTail(tail);
    fSetFrameCtrl(ctrl);
}

std::uint8_t TRkCommFrameSettings::fGetFrameHead() const {
    // When bound, the framer's atomic field is the only store, so values changed through the
    // framer show up here; when unbound, the local copy is used.
    return package_ ? package_->FrameHead.load() : head_;
}
void TRkCommFrameSettings::fSetFrameHead(std::uint8_t v) {
    if (package_)
        package_->FrameHead.store(v);
    else
        head_ = v;
}
std::uint8_t TRkCommFrameSettings::fGetFrameTail() const {
    return package_ ? package_->FrameTail.load() : tail_;
}
void TRkCommFrameSettings::fSetFrameTail(std::uint8_t v) {
    if (package_)
        package_->FrameTail.store(v);
    else
        tail_ = v;
}
std::uint8_t TRkCommFrameSettings::fGetFrameCtrl() const {
    return package_ ? package_->FrameCtrl.load() : ctrl_;
}
void TRkCommFrameSettings::fSetFrameCtrl(std::uint8_t v) {
    if (package_)
        package_->FrameCtrl.store(v);
    else
        ctrl_ = v;
}
bool TRkCommFrameSettings::fGetDoubleFrameMark() const {
    return package_ ? package_->DoubleFrameMark() : doubleMark_;
}
void TRkCommFrameSettings::fSetDoubleFrameMark(bool v) {
    if (package_)
        package_->fSetDblFrameMark(v);
    else
        doubleMark_ = v;
}

// --- construction --------------------------------------------------------------------------------

// Shared with every posted callable; reset by the destructor, so a callable that runs after
// the component is gone finds nothing to call.
struct TRkCustomCommDevice::Life {
    // A raw pointer, dereferenced only after a successful lock of the weak token, which the
    // destructor resets.
    TRkCustomCommDevice* self;
};

TRkCustomCommDevice::TRkCustomCommDevice(TEventPoster poster)
    : life_(std::make_shared<Life>(Life{this})), poster_(snapshot(std::move(poster))) {
    // weakLife_ is written only here, so worker threads read it without taking the mutex.
    weakLife_ = life_;
    comm_ = std::make_unique<TComm32>();
    comm_->fSetOnCommNotify([this](TComm32* sender, int n) { _EvComm(sender, n); });
    comm_->fSetAfterOpen([this](TComm32* sender) { _EvAfterOpen(sender); });
    comm_->fSetBeforeClose([this](TComm32* sender) { _EvBeforeClose(sender); });
    // The framer takes the driver's pointer and the frame settings take the framer's, so this
    // creation order is needed; the destructor releases them in reverse.
    package_ = std::make_unique<TCommPackage>(comm_.get());
    package_->fSetOnPackage([this](TCommPackage* sender, int n) { _EvPackage(sender, n); });
    frameSettings_ = std::make_unique<TRkCommFrameSettings>(package_.get());
}

TRkCustomCommDevice::~TRkCustomCommDevice() {
    // This is set first, so notifications raised by the close below return at once instead of
    // dispatching into an object being torn down.
    destroying_.store(true);
    life_.reset();  // callables still queued for the UI thread become no-ops
    package_->fSetOnPackage({});
    package_->fSetActive(false);
    // With the driver's open and close callbacks cleared, the Close below raises no BeforeClose to
    // the application.
    comm_->fSetAfterOpen({});
    comm_->fSetBeforeClose({});
    try {
        // Close errors are swallowed because a destructor must not throw.
        comm_->Close();
    } catch (...) {
    }
    // The framer's timer thread may still be inside a package notification: destroying the
    // framer joins it, before the poster and the handlers below it are destroyed.
    frameSettings_.reset();
    // The framer goes before the driver because it was built with the driver's pointer.
    package_.reset();
    comm_.reset();
}

// --- event hand-over -----------------------------------------------------------------------------

TEventPoster TRkCustomCommDevice::fGetPoster() const {
    std::lock_guard lock(eventMutex_);
    // Returns a copy of the stored function, or an empty one when none is set.
    return unwrap(poster_);
}

void TRkCustomCommDevice::fSetPoster(TEventPoster poster) {
    // The snapshot is built outside the lock, so only the pointer swap is guarded. A worker that
    // already copied the old snapshot keeps that poster alive until its call returns.
    auto p = snapshot(std::move(poster));
    std::lock_guard lock(eventMutex_);
    poster_ = std::move(p);
}

void TRkCustomCommDevice::_EvComm(TComm32* Sender, int NotifyType) {
    // Once destruction has started, nothing is forwarded or posted.
    if (destroying_.load()) return;
    // With SyncEvents false, the handler runs here on the worker thread that raised the
    // notification.
    if (!syncEvents_.load()) {
        EvCommNotify(Sender, NotifyType);
        return;
    }
    std::shared_ptr<const TEventPoster> poster;
    {
        std::lock_guard lock(eventMutex_);
        // Copying the shared pointer keeps this poster alive even if fSetPoster replaces it during
        // the call below.
        poster = poster_;
    }
    if (!poster) return;  // like a failed post: the event is lost
    (*poster)([life = weakLife_, Sender, NotifyType] {
        // The lock fails once the destructor has reset life_, and the callable then does nothing.
        if (auto l = life.lock()) l->self->EvCommNotify(Sender, NotifyType);
    });
}

void TRkCustomCommDevice::_EvPackage(TCommPackage* Sender, int NotifyType) {
    if (destroying_.load()) return;
    if (!syncEvents_.load()) {
        EvPackageNotify(Sender, NotifyType);
        return;
    }
    std::shared_ptr<const TEventPoster> poster;
    {
        std::lock_guard lock(eventMutex_);
        poster = poster_;
    }
    if (!poster) return;
    (*poster)([life = weakLife_, Sender, NotifyType] {
        if (auto l = life.lock()) l->self->EvPackageNotify(Sender, NotifyType);
    });
}

void TRkCustomCommDevice::_EvAfterOpen(TComm32* Sender) {
    // Open and close notifications are dispatched directly, whatever SyncEvents is, on whichever
    // thread the driver raises them.
    EvAfterOpen(Sender);
}

void TRkCustomCommDevice::_EvBeforeClose(TComm32* Sender) {
    EvBeforeClose(Sender);
}

void TRkCustomCommDevice::EvCommNotify(TComm32*, int NotifyType) {
    std::shared_ptr<const TRkCommNotifyEvent> handler;
    {
        std::lock_guard lock(eventMutex_);
        // The handler is copied under the lock and called outside it, so it may replace itself or
        // any other handler without deadlocking.
        handler = onCommNotify_;
    }
    // The driver's Sender is dropped, and the handler receives this component instead.
    if (handler) (*handler)(this, NotifyType);
}

void TRkCustomCommDevice::EvPackageNotify(TCommPackage*, int NotifyType) {
    std::shared_ptr<const TRkCommNotifyEvent> handler;
    {
        std::lock_guard lock(eventMutex_);
        handler = onPackage_;
    }
    if (handler) (*handler)(this, NotifyType);
}

void TRkCustomCommDevice::EvAfterOpen(TComm32*) {
    std::shared_ptr<const TRkNotifyEvent> handler;
    {
        std::lock_guard lock(eventMutex_);
        handler = afterOpen_;
    }
    if (handler) (*handler)(this);
}

void TRkCustomCommDevice::EvBeforeClose(TComm32*) {
    std::shared_ptr<const TRkNotifyEvent> handler;
    {
        std::lock_guard lock(eventMutex_);
        handler = beforeClose_;
    }
    if (handler) (*handler)(this);
}

TRkCommNotifyEvent TRkCustomCommDevice::fGetOnPackage() const {
    std::lock_guard lock(eventMutex_);
    return unwrap(onPackage_);
}
void TRkCustomCommDevice::fSetOnPackage(TRkCommNotifyEvent handler) {
    auto p = snapshot(std::move(handler));
    std::lock_guard lock(eventMutex_);
    onPackage_ = std::move(p);
}
TRkCommNotifyEvent TRkCustomCommDevice::fGetOnCommNotify() const {
    std::lock_guard lock(eventMutex_);
    return unwrap(onCommNotify_);
}
void TRkCustomCommDevice::fSetOnCommNotify(TRkCommNotifyEvent handler) {
    auto p = snapshot(std::move(handler));
    std::lock_guard lock(eventMutex_);
    onCommNotify_ = std::move(p);
}
TRkNotifyEvent TRkCustomCommDevice::fGetAfterOpen() const {
    std::lock_guard lock(eventMutex_);
    return unwrap(afterOpen_);
}
void TRkCustomCommDevice::fSetAfterOpen(TRkNotifyEvent handler) {
    auto p = snapshot(std::move(handler));
    std::lock_guard lock(eventMutex_);
    afterOpen_ = std::move(p);
}
TRkNotifyEvent TRkCustomCommDevice::fGetBeforeClose() const {
    std::lock_guard lock(eventMutex_);
    return unwrap(beforeClose_);
}
void TRkCustomCommDevice::fSetBeforeClose(TRkNotifyEvent handler) {
    auto p = snapshot(std::move(handler));
    std::lock_guard lock(eventMutex_);
    beforeClose_ = std::move(p);
}

// --- settings dialog -----------------------------------------------------------------------------

void TRkCustomCommDevice::SetSettingsDialogProvider(TSettingsDialogProvider p) {
    std::lock_guard lock(providerMutex());
    provider() = std::move(p);
}

bool TRkCustomCommDevice::HasSettingsDialogProvider() {
    std::lock_guard lock(providerMutex());
    // Returns true only when a non-empty function is installed.
    return static_cast<bool>(provider());
}

bool TRkCustomCommDevice::SettingsDialog(void* owner, bool openAfter) {
    TSettingsDialogProvider p;
    {
        std::lock_guard lock(providerMutex());
        // The provider is copied out so the dialog, which may run a modal loop, does not hold the
        // lock. A provider installed meanwhile takes effect on the next call.
        p = provider();
    }
    if (!p) return false;
    return p(*this, owner, openAfter);
}

// --- operations ----------------------------------------------------------------------------------

int TRkCustomCommDevice::Read(void* buffer, int length) {
    // In package mode a negative length yields 0 instead of turning into a huge unsigned value; in
    // raw mode the driver gets it unchanged.
    if (usePackage_)
        return length < 0 ? 0 : package_->ReadPackage(buffer, static_cast<unsigned>(length));
    return comm_->Read(buffer, length);
}

int TRkCustomCommDevice::Write(const void* buffer, int length) {
    if (usePackage_)
        return length < 0 ? 0 : package_->WritePackage(buffer, static_cast<unsigned>(length));
    return comm_->Write(buffer, length);
}

int TRkCustomCommDevice::Command(const char* text) {
    // The framer's transmit step fills the output queue too (on the reader thread, at
    // transmitter-empty): under its lock the two take turns, so the queue keeps one producer.
    const auto transmit = package_->LockTransmit();
    return comm_->Command(text);
}

bool TRkCustomCommDevice::ReadPackage(void* buffer) {
    // The framer receives length 0, and any nonzero count it returns counts as success.
    return package_->ReadPackage(buffer, 0) != 0;
}

bool TRkCustomCommDevice::WritePackage(const void* buffer) {
    return package_->WritePackage(buffer, 0) != 0;
}

int TRkCustomCommDevice::ReadPackage(void* buffer, unsigned length) {
    return package_->ReadPackage(buffer, length);
}

int TRkCustomCommDevice::WritePackage(const void* buffer, unsigned length) {
    return package_->WritePackage(buffer, length);
}

void TRkCustomCommDevice::PurgeRead(bool abort) {
    // abort is used only on the driver path.
    if (usePackage_)
        package_->PurgeRead();
    else
        comm_->PurgeRead(abort);
}

void TRkCustomCommDevice::PurgeWrite(bool abort) {
    if (usePackage_)
        package_->PurgeWrite();
    else
        comm_->PurgeWrite(abort);
}

void TRkCustomCommDevice::ResetModem() {
    const auto transmit = package_->LockTransmit();  // one producer, as in Command
    comm_->ResetModem();
}

void TRkCustomCommDevice::InitModem() {
    const auto transmit = package_->LockTransmit();  // one producer, as in Command
    comm_->InitModem();
}

bool TRkCustomCommDevice::EscapeCommFunction(unsigned function) {
    return comm_->EscapeCommFunction(function);
}

// --- properties ----------------------------------------------------------------------------------

bool TRkCustomCommDevice::fGetActive() const {
    // In package mode, both the framer and the port must be active; a running framer with a closed
    // port reads false.
    if (!usePackage_) return comm_->fGetActive();
    return package_->Active() && comm_->fGetActive();
}

void TRkCustomCommDevice::fSetActive(bool v) {
    // The framer is wanted only when package mode is on and the port is requested open.
    const bool target = usePackage_ && v;
    // The driver is touched only when the requested state differs, so a repeated setActive(true)
    // does not reopen the port.
    if (v != comm_->fGetActive()) {
        if (v)
            comm_->Open();  // EComm32Error propagates; the framer is left unchanged
        else
            comm_->Close();
    }
    // This is reached only when Open or Close did not throw. The framer then follows: for example,
    // v true with usePackage_ false stops a running framer while the port stays open.
    if (package_->Active() != target) package_->fSetActive(target);
}

bool TRkCustomCommDevice::fGetUsePackage() const {
    return usePackage_;
}

void TRkCustomCommDevice::fSetUsePackage(bool v) {
    // The state is captured before the mode flips, because fGetActive depends on usePackage_.
    // Example: with the port open and v true, a is true, the port is left open, and only the
    // framer is started.
    const bool a = fGetActive();
    usePackage_ = v;
    fSetActive(a);
}

int TRkCustomCommDevice::fGetPortNo() const {
    return comm_->fGetPortNo();
}
void TRkCustomCommDevice::fSetPortNo(int v) {
    // The port is closed before the number changes, so the next Open uses the new port; the value
    // is stored as given.
    comm_->Close();
    comm_->fSetPortNo(v);
}

TBaudRate TRkCustomCommDevice::fGetBaud() const {
    // A driver rate missing from the table, such as 250000, reads as br115200.
    return BaudRateFromValue(static_cast<int>(comm_->DCB().BaudRate));
}
void TRkCustomCommDevice::fSetBaud(TBaudRate v) {
    comm_->Close();
    comm_->DCB().BaudRate = static_cast<std::uint32_t>(BaudRateValue(v));
}

TParity TRkCustomCommDevice::fGetParity() const {
    const std::uint8_t p = comm_->DCB().Parity;
    // Driver values 1-4 map to the enum value of the same number; 0 and anything above 4 read as
    // no parity.
    return p >= 1 && p <= 4 ? static_cast<TParity>(p) : ptNoParity;
}
void TRkCustomCommDevice::fSetParity(TParity v) {
    comm_->Close();
    const auto p = static_cast<std::uint8_t>(v);
    // Values above 4, reachable only through a cast, are stored as no parity.
    comm_->DCB().Parity = p <= 4 ? p : NOPARITY;
}

int TRkCustomCommDevice::fGetByteSize() const {
    return comm_->DCB().ByteSize;
}
void TRkCustomCommDevice::fSetByteSize(int v) {
    // The value is clamped before the close: 300 stores 255, -1 stores 0, and there is no further
    // check.
    v = std::clamp(v, 0, 255);
    comm_->Close();
    comm_->DCB().ByteSize = static_cast<std::uint8_t>(v);
}

TStopBits TRkCustomCommDevice::fGetStopBits() const {
    const std::uint8_t s = comm_->DCB().StopBits;
    // Values above 2 read as one stop bit.
    return s <= 2 ? static_cast<TStopBits>(s) : sbOneStopBit;
}
void TRkCustomCommDevice::fSetStopBits(TStopBits v) {
    comm_->Close();
    const auto s = static_cast<std::uint8_t>(v);
    comm_->DCB().StopBits = s <= 2 ? s : ONESTOPBIT;
}

TFlowControl TRkCustomCommDevice::fGetFlowControl() const {
    // Any driver value without a case here, FC_NONE included, reads as fcNone.
    switch (comm_->fGetFCtrl()) {
        case TComm32::FC_RTSCTS:
            return fcRtsCts;
        case TComm32::FC_XONXOFF:
            return fcXonXoff;
        case TComm32::FC_RTSCTSXONXOFF:
            return fcRtsCtsXonXoff;
        default:
            return fcNone;
    }
}
void TRkCustomCommDevice::fSetFlowControl(TFlowControl v) {
    // An enum value outside the cases leaves FC_NONE.
    TComm32::TFlowControl f = TComm32::FC_NONE;
    switch (v) {
        case fcRtsCts:
            f = TComm32::FC_RTSCTS;
            break;
        case fcXonXoff:
            f = TComm32::FC_XONXOFF;
            break;
        case fcTranXonXoff:
            f = TComm32::FC_TRANXONXOFF;
            break;
        case fcRtsCtsXonXoff:
            f = TComm32::FC_RTSCTSXONXOFF;
            break;
        default:
            break;
    }
    comm_->fSetFCtrl(f);  // closes the port
}

int TRkCustomCommDevice::fGetAutoAnswer() const {
    return comm_->AutoAnswer;
}
void TRkCustomCommDevice::fSetAutoAnswer(int v) {
    // The value is stored without closing the port; 300 becomes 255.
    comm_->AutoAnswer = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

bool TRkCustomCommDevice::fGetSyncEvents() const {
    return syncEvents_.load();
}
void TRkCustomCommDevice::fSetSyncEvents(bool v) {
    // The flag is checked per notification, so the change applies to the next one, and callables
    // already posted still run.
    syncEvents_.store(v);
}

int TRkCustomCommDevice::fGetInBufSize() const {
    return comm_->InQueue()->fGetBufSize();
}
// Resizing frees the ring that the reader (writer) thread fills (drains), so an open port is
// closed first, like the other settings that its threads depend on; the framer, which keeps
// using the rings while the port is closed, is held off meanwhile.
void TRkCustomCommDevice::fSetInBufSize(int v) {
    comm_->Close();
    const auto framerHeldOff = package_->LockReceive();
    comm_->InQueue()->fSetBufSize(v);
}
int TRkCustomCommDevice::fGetOutBufSize() const {
    return comm_->OutQueue()->fGetBufSize();
}
void TRkCustomCommDevice::fSetOutBufSize(int v) {
    comm_->Close();
    const auto framerHeldOff = package_->LockTransmit();
    comm_->OutQueue()->fSetBufSize(v);
}

int TRkCustomCommDevice::fGetHwInSize() const {
    return static_cast<int>(comm_->HwInSize);
}
void TRkCustomCommDevice::fSetHwInSize(int v) {
    comm_->Close();
    // A negative size is stored as 0.
    comm_->HwInSize = static_cast<std::uint32_t>(std::max(v, 0));
}
int TRkCustomCommDevice::fGetHwOutSize() const {
    return static_cast<int>(comm_->HwOutSize);
}
void TRkCustomCommDevice::fSetHwOutSize(int v) {
    comm_->Close();
    comm_->HwOutSize = static_cast<std::uint32_t>(std::max(v, 0));
}

int TRkCustomCommDevice::fGetQueueSize() const {
    return package_->QueueSize();
}
void TRkCustomCommDevice::fSetQueueSize(int v) {
    package_->fSetQSize(v);
}
int TRkCustomCommDevice::fGetPackageSize() const {
    return package_->PackageSize();
}
void TRkCustomCommDevice::fSetPackageSize(int v) {
    package_->fSetPkgSz(v);
}
TCommPackageType TRkCustomCommDevice::fGetPackageType() const {
    return package_->PackageType();
}
void TRkCustomCommDevice::fSetPackageType(TCommPackageType v) {
    package_->fSetPkgType(v);
}
int TRkCustomCommDevice::fGetPackageInterval() const {
    return package_->PackageInterval();
}
void TRkCustomCommDevice::fSetPackageInterval(int ms) {
    package_->fSetPkgInterval(ms);
}

TRkCommFrameSettings* TRkCustomCommDevice::fGetFrameSettings() const {
    return frameSettings_.get();
}
void TRkCustomCommDevice::fSetFrameSettings(const TRkCommFrameSettings& source) {
    // The marks are copied into the owned object instead of replacing it, so pointers returned by
    // fGetFrameSettings stay valid.
    frameSettings_->Assign(source);
}

int TRkCustomCommDevice::fGetHandle() const {
    return comm_->fGetHandle();
}
TCommQueue* TRkCustomCommDevice::fGetInQueue() const {
    return comm_->InQueue();
}
TCommQueue* TRkCustomCommDevice::fGetOutQueue() const {
    return comm_->OutQueue();
}
bool TRkCustomCommDevice::fGetDTR() const {
    return comm_->fGetDTR();
}
void TRkCustomCommDevice::fSetDTR(bool v) {
    comm_->fSetDTR(v);
}
bool TRkCustomCommDevice::fGetRTS() const {
    return comm_->fGetRTS();
}
void TRkCustomCommDevice::fSetRTS(bool v) {
    comm_->fSetRTS(v);
}
bool TRkCustomCommDevice::fGetCTS() const {
    // Each of these flag getters reads the driver's status once; fGetModemStatus returns all four
    // flags from one read.
    return (comm_->fGetModemStatus() & MS_CTS_ON) != 0;
}
bool TRkCustomCommDevice::fGetDSR() const {
    return (comm_->fGetModemStatus() & MS_DSR_ON) != 0;
}
bool TRkCustomCommDevice::fGetRING() const {
    return (comm_->fGetModemStatus() & MS_RING_ON) != 0;
}
bool TRkCustomCommDevice::fGetRLSD() const {
    return (comm_->fGetModemStatus() & MS_RLSD_ON) != 0;
}
unsigned TRkCustomCommDevice::fGetModemStatus() const {
    // The driver's MS_* masks are remapped to fixed bits; for example, CTS and RLSD on gives 1 | 8
    // = 9.
    const std::uint32_t s = comm_->fGetModemStatus();
    unsigned bits = 0;
    if (s & MS_CTS_ON) bits |= 1u;
    if (s & MS_DSR_ON) bits |= 2u;
    if (s & MS_RING_ON) bits |= 4u;
    if (s & MS_RLSD_ON) bits |= 8u;
    return bits;
}
bool TRkCustomCommDevice::fGetDisableWrite() const {
    return comm_->fGetDisableWrite();
}
void TRkCustomCommDevice::fSetDisableWrite(bool v) {
    comm_->fSetDisableWrite(v);
}
bool TRkCustomCommDevice::fGetDeviceGone() const {
    return comm_->DeviceGone();
}

}  // namespace KestrinComm32
