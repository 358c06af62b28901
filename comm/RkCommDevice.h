// TRkCustomCommDevice / TRkCommDevice / TRkCommFrameSettings: the communication device
// component of the serial library. Plain C++20, no Qt.
//
// The component owns one port driver (TComm32), one packet framer (TCommPackage) and one
// frame-settings object. It carries the port and framing settings as properties, routes Read/Write
// through the framer while UsePackage is true, and brings every worker-thread event to the
// user-interface thread before it calls the application's handlers.
//
// ACCESSOR NAMING (stable interface, used by the window, the connection feature and the
// settings dialog):
//   every property X has  fGetX() / fSetX(v)   (the library's naming convention), and the
//   public wrappers        X()     / setX(v)    (same behaviour, for application code).
//   Read-only properties have only fGetX() and X(). Events are properties too:
//   OnPackage() / setOnPackage(h), OnCommNotify() / setOnCommNotify(h), AfterOpen() /
//   setAfterOpen(h), BeforeClose() / setBeforeClose(h).
//   Examples: setActive(true) (throws EComm32Error), Active(), setPortNo(3), Baud(),
//   setPackageType(cptFrameTimeout), ReadPackage(buffer, 300).
//
// EVENT HAND-OVER (DESIGN.md "Event hand-over"):
//   The component takes a poster, TEventPoster = std::function<void(std::function<void()>)>,
//   that queues a callable for the UI thread; callables must run one at a time, in posting
//   order, on the thread that owns the component. The Qt application passes one built on
//   QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection); tests pass a
//   plain queue that they drain. With SyncEvents true (the default) every driver/framer event
//   is posted (OnPackage before the OnCommNotify of the same notification) and the handlers
//   run when the callable runs; without a poster such events are dropped (as a failed post
//   would be). With SyncEvents false the handlers run directly on the worker thread (the
//   driver's reader or timer thread, or the framer's timer thread). Posted callables that run
//   after the component was destroyed do nothing.
//   Set the poster before the port is opened (it is guarded, but events raised before it is
//   set are lost).
//
// DEVICE GONE: when the driver reports that the device disappeared (adapter unplugged; EV_ERR
//   in the notification), OnCommNotify receives that notification like any other (through the
//   poster), and DeviceGone() then returns true until the port is opened again. The
//   application should close the port (setActive(false)) and tell the user.
//
// SETTINGS DIALOG: SettingsDialog(owner, openAfter) calls the provider installed with the
//   static SetSettingsDialogProvider (the Qt layer installs one that shows the port settings
//   dialog modally); it returns false when no provider is installed.
//
// Threads: all methods are meant for the thread that owns the component (the UI thread).
// Exceptions: setActive (fSetActive) raises EComm32Error from the driver's Open/Close;
// setInBufSize/setOutBufSize raise EComm32Error code 1 when memory runs out; a setter that
// closes the port passes on the close's EComm32Error 13/14 (a worker thread did not stop).
// Everything else returns counts or false and raises nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "comm/Comm32.h"  // TComm32, EComm32Error, EV_* and MS_* constants
#include "comm/CommPackage.h"
#include "comm/CommQueue.h"

namespace KestrinComm32 {

class TRkCustomCommDevice;

// Line setting enumerations (8-bit, values in order from 0).
enum TBaudRate : std::uint8_t {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};
enum TParity : std::uint8_t { ptNoParity, ptOddParity, ptEvenParity, ptMarkParity, ptSpaceParity };
enum TStopBits : std::uint8_t { sbOneStopBit, sbOne_5_StopBits, sbTwoStopBit };
// Component flow control; driver values 0, 3, 4, 5, 6 in this order.
enum TFlowControl : std::uint8_t { fcNone, fcRtsCts, fcXonXoff, fcTranXonXoff, fcRtsCtsXonXoff };

// The rate in bit/s of a TBaudRate (115200 for a value outside the enumeration), and the
// TBaudRate of a rate in bit/s (br115200 for a rate that is not in the list).
int BaudRateValue(TBaudRate rate);
TBaudRate BaudRateFromValue(int bitsPerSecond);

// Events: Sender is always the component itself.
using TRkCommNotifyEvent = std::function<void(TRkCustomCommDevice* Sender, int NotifyType)>;
using TRkNotifyEvent = std::function<void(TRkCustomCommDevice* Sender)>;
// Queues a callable for the UI thread, in posting order.
using TEventPoster = std::function<void(std::function<void()>)>;
// Shows the port settings dialog for device modally; true when it closed with OK.
// owner is whatever the caller passed to SettingsDialog (the Qt layer: a QWidget* or null).
using TSettingsDialogProvider =
    std::function<bool(TRkCustomCommDevice& device, void* owner, bool openAfter)>;

// Frame marks of a component's framer. Bound to a framer, it reads and writes the
// framer's fields directly; default-constructed (no framer) it holds its own values, so it can
// be used as a value to assign with TRkCustomCommDevice::setFrameSettings.
class TRkCommFrameSettings {
public:
    TRkCommFrameSettings() = default;
    explicit TRkCommFrameSettings(TCommPackage* package) : package_(package) {}
    virtual ~TRkCommFrameSettings() = default;

    // Copies FrameHead, FrameTail and FrameCtrl (not DoubleFrameMark) from source.
    void Assign(const TRkCommFrameSettings& source);

    std::uint8_t fGetFrameHead() const;
    void fSetFrameHead(std::uint8_t v);
    std::uint8_t fGetFrameTail() const;
    void fSetFrameTail(std::uint8_t v);
    std::uint8_t fGetFrameCtrl() const;
    void fSetFrameCtrl(std::uint8_t v);
    bool fGetDoubleFrameMark() const;
    void fSetDoubleFrameMark(bool v);  // through the framer's fSetDblFrameMark

    std::uint8_t FrameHead() const { return fGetFrameHead(); }
    void setFrameHead(std::uint8_t v) { fSetFrameHead(v); }
    std::uint8_t FrameTail() const { return fGetFrameTail(); }
    void setFrameTail(std::uint8_t v) { fSetFrameTail(v); }
    std::uint8_t FrameCtrl() const { return fGetFrameCtrl(); }
    void setFrameCtrl(std::uint8_t v) { fSetFrameCtrl(v); }
    bool DoubleFrameMark() const { return fGetDoubleFrameMark(); }
    void setDoubleFrameMark(bool v) { fSetDoubleFrameMark(v); }

    // Stored defaults of the published properties.
    static constexpr std::uint8_t DefaultHead = DefaultFrameHead;  // 0xEB
    static constexpr std::uint8_t DefaultTail = DefaultFrameTail;  // 0xEE
    static constexpr std::uint8_t DefaultCtrl = DefaultFrameCtrl;  // 0xEC

private:
    TCommPackage* package_ = nullptr;
    std::uint8_t head_ = DefaultFrameHead;
    std::uint8_t tail_ = DefaultFrameTail;
    std::uint8_t ctrl_ = DefaultFrameCtrl;
    bool doubleMark_ = true;
};

class TRkCustomCommDevice {
public:
    // Creates the driver (port 2, 115200 8N1, queues 8192, driver buffers 1200), the framer
    // (queue 16 x 4096, cptCompatiblePkg, interval 50 ms) and the frame settings; UsePackage
    // false, SyncEvents true, no handlers. Construct it on the UI thread.
    explicit TRkCustomCommDevice(TEventPoster poster = {});
    // Stops event delivery, deactivates the framer, closes the port (errors ignored).
    virtual ~TRkCustomCommDevice();

    TRkCustomCommDevice(const TRkCustomCommDevice&) = delete;
    TRkCustomCommDevice& operator=(const TRkCustomCommDevice&) = delete;

    // --- virtual operations ---------------------------------------------------------------
    virtual int Read(void* buffer, int length);         // UsePackage: framer ReadPackage
    virtual int Write(const void* buffer, int length);  // UsePackage: framer WritePackage
    // Always raw (driver Command). Command, ResetModem and InitModem take turns with the
    // framer's transmit step, so the output queue has one producer at a time.
    virtual int Command(const char* text);
    virtual bool ReadPackage(void* buffer);         // framer ReadPackage(buffer, 0) != 0
    virtual bool WritePackage(const void* buffer);  // framer WritePackage(buffer, 0) != 0
    virtual int ReadPackage(void* buffer, unsigned length);
    virtual int WritePackage(const void* buffer, unsigned length);
    virtual void PurgeRead(bool abort);   // UsePackage: framer PurgeRead (abort not passed)
    virtual void PurgeWrite(bool abort);  // UsePackage: framer PurgeWrite (abort not passed)
    virtual bool SettingsDialog(void* owner = nullptr, bool openAfter = false);
    virtual void ResetModem();
    virtual void InitModem();
    virtual bool EscapeCommFunction(unsigned function);
    // Event dispatch (on the UI thread with SyncEvents true). Sender is the object that raised
    // the notification (driver or framer); the handlers always receive this component.
    virtual void EvCommNotify(TComm32* Sender, int NotifyType);          // calls OnCommNotify
    virtual void EvPackageNotify(TCommPackage* Sender, int NotifyType);  // calls OnPackage
    virtual void EvAfterOpen(TComm32* Sender);                           // calls AfterOpen
    virtual void EvBeforeClose(TComm32* Sender);                         // calls BeforeClose

    // --- settings dialog provider (installed by the Qt layer) ----------------------------
    static void SetSettingsDialogProvider(TSettingsDialogProvider provider);
    static bool HasSettingsDialogProvider();

    // --- event hand-over --------------------------------------------------------------
    TEventPoster fGetPoster() const;
    void fSetPoster(TEventPoster poster);
    TEventPoster Poster() const { return fGetPoster(); }
    void setPoster(TEventPoster poster) { fSetPoster(std::move(poster)); }

    // --- published properties (streaming order), each fGetX/fSetX + X()/setX() -----------
    int fGetPortNo() const;
    void fSetPortNo(int v);  // closes the port
    TBaudRate fGetBaud() const;
    void fSetBaud(TBaudRate v);  // closes the port
    TParity fGetParity() const;
    void fSetParity(TParity v);  // closes the port
    int fGetByteSize() const;
    void fSetByteSize(int v);  // clamped to 0..255; closes the port
    TStopBits fGetStopBits() const;
    void fSetStopBits(TStopBits v);  // closes the port
    TFlowControl fGetFlowControl() const;
    void fSetFlowControl(TFlowControl v);  // closes the port
    int fGetAutoAnswer() const;
    void fSetAutoAnswer(int v);  // clamped to 0..255; port stays open
    bool fGetSyncEvents() const;
    void fSetSyncEvents(bool v);
    int fGetInBufSize() const;
    void fSetInBufSize(int v);  // closes the port, empties the queue; may raise code 1
    int fGetOutBufSize() const;
    void fSetOutBufSize(int v);  // closes the port, empties the queue; may raise code 1
    int fGetHwInSize() const;
    void fSetHwInSize(int v);  // closes the port
    int fGetHwOutSize() const;
    void fSetHwOutSize(int v);  // closes the port
    int fGetQueueSize() const;
    void fSetQueueSize(int v);  // framer fSetQSize
    int fGetPackageSize() const;
    void fSetPackageSize(int v);  // framer fSetPkgSz
    TCommPackageType fGetPackageType() const;
    void fSetPackageType(TCommPackageType v);  // framer fSetPkgType
    int fGetPackageInterval() const;
    void fSetPackageInterval(int ms);  // framer fSetPkgInterval
    bool fGetUsePackage() const;
    void fSetUsePackage(bool v);  // keeps the port as it is; the framer follows
    TRkCommFrameSettings* fGetFrameSettings() const;
    void fSetFrameSettings(const TRkCommFrameSettings& source);  // copies the three marks

    TRkCommNotifyEvent fGetOnPackage() const;
    void fSetOnPackage(TRkCommNotifyEvent handler);
    TRkCommNotifyEvent fGetOnCommNotify() const;
    void fSetOnCommNotify(TRkCommNotifyEvent handler);
    TRkNotifyEvent fGetAfterOpen() const;
    void fSetAfterOpen(TRkNotifyEvent handler);
    TRkNotifyEvent fGetBeforeClose() const;
    void fSetBeforeClose(TRkNotifyEvent handler);

    // --- public, not stored ---------------------------------------------------------
    bool fGetActive() const;
    void fSetActive(bool v);  // raises EComm32Error from the driver's Open/Close
    int fGetHandle() const;   // the port's file descriptor; -1 while closed
    TCommQueue* fGetInQueue() const;
    TCommQueue* fGetOutQueue() const;
    bool fGetDTR() const;
    void fSetDTR(bool v);
    bool fGetRTS() const;
    void fSetRTS(bool v);
    bool fGetCTS() const;
    bool fGetDSR() const;
    bool fGetRING() const;
    bool fGetRLSD() const;
    unsigned fGetModemStatus() const;  // bit 0 CTS, bit 1 DSR, bit 2 RING, bit 3 RLSD
    bool fGetDisableWrite() const;
    void fSetDisableWrite(bool v);
    // True after the driver reported that the device disappeared while open; cleared by the
    // next successful open.
    bool fGetDeviceGone() const;

    // Wrappers.
    int PortNo() const { return fGetPortNo(); }
    void setPortNo(int v) { fSetPortNo(v); }
    TBaudRate Baud() const { return fGetBaud(); }
    void setBaud(TBaudRate v) { fSetBaud(v); }
    TParity Parity() const { return fGetParity(); }
    void setParity(TParity v) { fSetParity(v); }
    int ByteSize() const { return fGetByteSize(); }
    void setByteSize(int v) { fSetByteSize(v); }
    TStopBits StopBits() const { return fGetStopBits(); }
    void setStopBits(TStopBits v) { fSetStopBits(v); }
    TFlowControl FlowControl() const { return fGetFlowControl(); }
    void setFlowControl(TFlowControl v) { fSetFlowControl(v); }
    int AutoAnswer() const { return fGetAutoAnswer(); }
    void setAutoAnswer(int v) { fSetAutoAnswer(v); }
    bool SyncEvents() const { return fGetSyncEvents(); }
    void setSyncEvents(bool v) { fSetSyncEvents(v); }
    int InBufSize() const { return fGetInBufSize(); }
    void setInBufSize(int v) { fSetInBufSize(v); }
    int OutBufSize() const { return fGetOutBufSize(); }
    void setOutBufSize(int v) { fSetOutBufSize(v); }
    int HwInSize() const { return fGetHwInSize(); }
    void setHwInSize(int v) { fSetHwInSize(v); }
    int HwOutSize() const { return fGetHwOutSize(); }
    void setHwOutSize(int v) { fSetHwOutSize(v); }
    int QueueSize() const { return fGetQueueSize(); }
    void setQueueSize(int v) { fSetQueueSize(v); }
    int PackageSize() const { return fGetPackageSize(); }
    void setPackageSize(int v) { fSetPackageSize(v); }
    TCommPackageType PackageType() const { return fGetPackageType(); }
    void setPackageType(TCommPackageType v) { fSetPackageType(v); }
    int PackageInterval() const { return fGetPackageInterval(); }
    void setPackageInterval(int ms) { fSetPackageInterval(ms); }
    bool UsePackage() const { return fGetUsePackage(); }
    void setUsePackage(bool v) { fSetUsePackage(v); }
    TRkCommFrameSettings* FrameSettings() const { return fGetFrameSettings(); }
    void setFrameSettings(const TRkCommFrameSettings& s) { fSetFrameSettings(s); }
    TRkCommNotifyEvent OnPackage() const { return fGetOnPackage(); }
    void setOnPackage(TRkCommNotifyEvent h) { fSetOnPackage(std::move(h)); }
    TRkCommNotifyEvent OnCommNotify() const { return fGetOnCommNotify(); }
    void setOnCommNotify(TRkCommNotifyEvent h) { fSetOnCommNotify(std::move(h)); }
    TRkNotifyEvent AfterOpen() const { return fGetAfterOpen(); }
    void setAfterOpen(TRkNotifyEvent h) { fSetAfterOpen(std::move(h)); }
    TRkNotifyEvent BeforeClose() const { return fGetBeforeClose(); }
    void setBeforeClose(TRkNotifyEvent h) { fSetBeforeClose(std::move(h)); }

    bool Active() const { return fGetActive(); }
    void setActive(bool v) { fSetActive(v); }
    int Handle() const { return fGetHandle(); }
    TCommQueue* InQueue() const { return fGetInQueue(); }
    TCommQueue* OutQueue() const { return fGetOutQueue(); }
    bool DTR() const { return fGetDTR(); }
    void setDTR(bool v) { fSetDTR(v); }
    bool RTS() const { return fGetRTS(); }
    void setRTS(bool v) { fSetRTS(v); }
    bool CTS() const { return fGetCTS(); }
    bool DSR() const { return fGetDSR(); }
    bool RING() const { return fGetRING(); }
    bool RLSD() const { return fGetRLSD(); }
    unsigned ModemStatus() const { return fGetModemStatus(); }
    bool DisableWrite() const { return fGetDisableWrite(); }
    void setDisableWrite(bool v) { fSetDisableWrite(v); }
    bool DeviceGone() const { return fGetDeviceGone(); }

    // The owned objects, for tests and for the settings dialog.
    TComm32* Comm() const { return comm_.get(); }
    TCommPackage* Package() const { return package_.get(); }

private:
    struct Life;  // liveness token shared with posted callables

    void _EvComm(TComm32* Sender, int NotifyType);          // driver (worker thread)
    void _EvPackage(TCommPackage* Sender, int NotifyType);  // framer (worker thread)
    void _EvAfterOpen(TComm32* Sender);
    void _EvBeforeClose(TComm32* Sender);

    std::unique_ptr<TComm32> comm_;
    std::unique_ptr<TCommPackage> package_;
    std::unique_ptr<TRkCommFrameSettings> frameSettings_;
    bool usePackage_ = false;
    std::atomic<bool> syncEvents_{true};
    std::atomic<bool> destroying_{false};
    std::shared_ptr<Life> life_;

    std::weak_ptr<Life> weakLife_;  // fixed at construction; copied by worker threads

    // The poster and the handlers are kept as immutable snapshots: the lock guards only the
    // pointer copies, never a call, so a poster or handler may call back into the component.
    mutable std::mutex eventMutex_;
    std::shared_ptr<const TEventPoster> poster_;
    std::shared_ptr<const TRkCommNotifyEvent> onCommNotify_;
    std::shared_ptr<const TRkCommNotifyEvent> onPackage_;
    std::shared_ptr<const TRkNotifyEvent> afterOpen_;
    std::shared_ptr<const TRkNotifyEvent> beforeClose_;
};

// Publishes the properties (in C++ they are all public already); the application's type.
class TRkCommDevice : public TRkCustomCommDevice {
public:
    using TRkCustomCommDevice::TRkCustomCommDevice;
};

}  // namespace KestrinComm32
