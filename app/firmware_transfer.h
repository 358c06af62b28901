// The firmware transfer: after the file checks, the handshake with the receiver's start-up
// loader every 500 ms (the window's handshakeTimer), then the firmware file block by block, each
// block acknowledged by the loader before the next goes out, with the progress bar in bytes.
//
// The rules of the exchange are ops::FirmwareUpgrade; this feature drives that machine from the
// event loop (the handshake timer Timer2, the port's bytes) and carries out its actions on the
// port, the progress bar, the status line and the message boxes.
//
// While an upgrade runs, packet delivery is off and this feature reads the port's bytes itself:
// a loader reply is acted on as soon as the bytes of its fields have arrived, instead of after
// the framer's 50 ms of silence; everything else received meanwhile is dropped, as the receive
// handler's upgrade mode drops it. The bytes sent are the same either way. (So the receive
// handler never sees a loader reply, and the FirmwareLoader route needs no branch.)
//
// The upgrade ends on completion, on an error reply, a wrong address, a hardware mismatch, a
// hardware type without a block format, a file read that fails, or the port closing (closed or
// lost: no message of its own then). Closing the window while it runs asks first.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <memory>

#include "link/firmware_loader.h"
#include "ops/firmware_upgrade.h"
#include "ops/sync_wait.h"

class QIODevice;
class TForm1;

namespace dunel::app {

class ConnectionFeature;
enum class PortCloseReason;

class FirmwareTransferFeature {
public:
    FirmwareTransferFeature(TForm1& form, ConnectionFeature& connection);
    ~FirmwareTransferFeature();

    FirmwareTransferFeature(const FirmwareTransferFeature&) = delete;
    FirmwareTransferFeature& operator=(const FirmwareTransferFeature&) = delete;

    // Starts an upgrade with the open file (read from its current position, block by block as
    // the transfer goes; released, and so closed, when the upgrade ends), its size, the hardware
    // type code of its name and what is upgraded. The port must be open.
    void start(std::unique_ptr<QIODevice> file, std::uint32_t fileSize, std::uint8_t hardwareType,
               link::UpgradeTarget target);

    // True from start() until the upgrade has ended.
    bool running() const { return machine_ != nullptr; }

    static constexpr const char* kSwitchOnStatus = ops::kSwitchOnStatus;
    static constexpr const char* kUpgradingStatus = ops::kUpgradingStatus;
    static constexpr const char* kErrorStatus = ops::kUpgradeErrorStatus;
    static constexpr const char* kSuccessMessage = ops::kUpgradeSuccessMessage;
    static constexpr const char* kSuccessStatus = ops::kUpgradeSuccessStatus;
    static constexpr const char* kHardwareMismatch = ops::kHardwareMismatch;
    static constexpr const char* kWrongAddress = ops::kWrongAddress;
    static constexpr const char* kTransferError = ops::kTransferError;
    static constexpr const char* kWriteError = ops::kWriteError;
    static constexpr const char* kOtherError = ops::kOtherError;
    static constexpr const char* kUnknownHardwareType = ops::kUnknownHardwareType;
    static constexpr const char* kFileReadError = ops::kFileReadError;
    static constexpr const char* kConfirmClose = QT_TRANSLATE_NOOP(
        "FirmwareTransferFeature",
        "正在升级固件，现在关闭会中断升级，接收机可能因此没有可用的固件。\r\n确定要关闭吗？");

private:
    void onHandshakeTick();
    void readReplies();
    // Carries out the machine's actions in order. A message box runs the event loop: when the
    // port closed meanwhile, the upgrade is over and the rest is not carried out.
    void run(const ops::UpgradeActions& actions);
    // The upgrade has ended (its outcome reported): buttons back, upgrade mode left.
    void finish();
    // Leaves upgrade mode: timer stopped, file closed, upgradeInProgress cleared, packet
    // delivery back on (after the rest of the last reply's frame has been dropped).
    void leaveUpgradeMode();
    void dropReplyTail();
    void onPortClosed(PortCloseReason reason);
    bool mayCloseWindow();

    TForm1& form_;
    ConnectionFeature& connection_;

    std::unique_ptr<QIODevice> file_;
    std::unique_ptr<ops::FirmwareReader> reader_;
    // From start() until the upgrade has ended and its outcome was reported.
    std::unique_ptr<ops::FirmwareUpgrade> machine_;
    // Set once the machine has ended: the outcome is being reported, what arrives is dropped.
    bool ending_ = false;
    std::unique_ptr<ops::PacketDeliveryOff> deliveryOff_;
    std::unique_ptr<QObject> closeGuard_;
    QObject context_;
};

}  // namespace dunel::app
