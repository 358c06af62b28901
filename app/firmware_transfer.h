// The firmware transfer: after the file checks, the handshake with the receiver's start-up
// loader every 500 ms (the window's handshakeTimer), then the firmware file block by block, each
// block acknowledged by the loader before the next goes out, with the progress bar in bytes.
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
#include <cstdint>
#include <memory>
#include <optional>

#include "link/firmware_loader.h"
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
    bool running() const { return phase_ != Phase::Idle; }

    static constexpr const char* kSwitchOnStatus = "请打开接收机电源！";
    static constexpr const char* kUpgradingStatus = "升级中，不要关闭接收机和本软件，请稍候！";
    static constexpr const char* kErrorStatus = "升级过程中发生错误，请关闭接收机后重新升级！";
    static constexpr const char* kSuccessMessage = "升级成功！重启接收机后新固件生效。";
    static constexpr const char* kSuccessStatus = "升级成功，重启接收机后新固件生效。";
    static constexpr const char* kHardwareMismatch = "接收机硬件版本不匹配，无法升级！";
    static constexpr const char* kWrongAddress = "下载地址错误！";
    static constexpr const char* kTransferError = "发生错误1!\r\n数据传输出错!";
    static constexpr const char* kWriteError = "发生错误2!\r\n写数据出错!";
    static constexpr const char* kOtherError = "发生其它错误!";
    static constexpr const char* kUnknownHardwareType =
        "升级文件的硬件类型没有对应的数据块格式，无法升级！";
    static constexpr const char* kFileReadError = "读取升级文件出错，升级中止！";
    static constexpr const char* kConfirmClose =
        "正在升级固件，现在关闭会中断升级，接收机可能因此没有可用的固件。\r\n确定要关闭吗？";

private:
    enum class Phase {
        Idle,
        WaitingForLoader,  // handshake every 500 ms
        Transferring,      // one block outstanding
        Ending,            // an outcome is being reported; what arrives is dropped
    };

    void onHandshakeTick();
    void readReplies();
    void onReply(const link::LoaderReply& reply);
    void onHandshakeReply(std::uint8_t hardwareType);
    void onBlockReply(const link::LoaderReply& reply);
    void blockStep();
    void complete();
    // The message box, then the end with error, then (errorStatus) the error status line.
    void fail(const char* message, bool errorStatus);
    void endWithError();
    // Leaves upgrade mode: timer stopped, file closed, upgradeInProgress cleared, packet
    // delivery back on (after the rest of the last reply's frame has been dropped).
    void leaveUpgradeMode();
    void dropReplyTail();
    void onPortClosed(PortCloseReason reason);
    bool mayCloseWindow();

    TForm1& form_;
    ConnectionFeature& connection_;

    Phase phase_ = Phase::Idle;
    std::unique_ptr<QIODevice> file_;
    std::uint32_t fileSize_ = 0;
    std::uint8_t hardwareType_ = 0;
    link::UpgradeTarget target_ = link::UpgradeTarget::Host;
    std::uint32_t downloadAddress_ = 0;
    std::uint32_t bytesSent_ = 0;
    std::uint32_t lastBlockLength_ = 0;
    link::LoaderReplyScanner scanner_;
    std::unique_ptr<ops::PacketDeliveryOff> deliveryOff_;
    std::unique_ptr<QObject> closeGuard_;
    QObject context_;
};

}  // namespace dunel::app
