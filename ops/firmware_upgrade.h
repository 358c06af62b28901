// The firmware upgrade as a state machine without I/O: it is fed the bytes received from the
// receiver, the ticks of the handshake timer or of a clock (now in ms), and answers each event
// with actions in order: bytes to send, the progress in bytes, a status text, a message. It
// never reads a port, sleeps or shows anything; the window drives it from its event loop,
// upgradeFirmware() below from a Session.
//
// The exchange with the receiver's start-up loader:
// - Waiting for the loader: the handshake ('V' 'S', 0x01 host / 0x00 module) at every tick of
//   the 500 ms handshake timer, without limit, until the loader answers it.
// - The handshake reply carries the loader's hardware type code. When it is the file's, the
//   first block goes out; otherwise the upgrade fails with the mismatch message.
// - Transferring: one block outstanding. Each acknowledgement (result 0 and the address of the
//   block just sent) sends the next block; an error result or another address ends the upgrade.
//   When the file is exhausted, the upgrade has succeeded.
// Loader replies are acted on as soon as the bytes of their fields have arrived; everything
// else received meanwhile is dropped (link::LoaderReplyScanner). A handshake reply while blocks
// flow, or a block reply before the handshake, changes nothing: no block is sent twice.
//
// Beyond the loader's own errors the upgrade also ends on a hardware type without a block
// format, a file read that fails, and (when the caller sets limits; the window sets none) an
// answer that does not come in time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/firmware_loader.h"
#include "ops/result.h"
#include "ops/text.h"

namespace dunel::ops {

class Session;

inline constexpr const char* kSwitchOnStatus = DUNEL_TR_NOOP("ops", "请打开接收机电源！");
inline constexpr const char* kUpgradingStatus =
    DUNEL_TR_NOOP("ops", "升级中，不要关闭接收机和本软件，请稍候！");
inline constexpr const char* kUpgradeErrorStatus =
    DUNEL_TR_NOOP("ops", "升级过程中发生错误，请关闭接收机后重新升级！");
inline constexpr const char* kUpgradeSuccessMessage =
    DUNEL_TR_NOOP("ops", "升级成功！重启接收机后新固件生效。");
inline constexpr const char* kUpgradeSuccessStatus =
    DUNEL_TR_NOOP("ops", "升级成功，重启接收机后新固件生效。");
inline constexpr const char* kHardwareMismatch =
    DUNEL_TR_NOOP("ops", "接收机硬件版本不匹配，无法升级！");
inline constexpr const char* kWrongAddress = DUNEL_TR_NOOP("ops", "下载地址错误！");
inline constexpr const char* kTransferError = DUNEL_TR_NOOP("ops", "发生错误1!\r\n数据传输出错!");
inline constexpr const char* kWriteError = DUNEL_TR_NOOP("ops", "发生错误2!\r\n写数据出错!");
inline constexpr const char* kOtherError = DUNEL_TR_NOOP("ops", "发生其它错误!");
inline constexpr const char* kUnknownHardwareType =
    DUNEL_TR_NOOP("ops", "升级文件的硬件类型没有对应的数据块格式，无法升级！");
inline constexpr const char* kFileReadError = DUNEL_TR_NOOP("ops", "读取升级文件出错，升级中止！");
inline constexpr const char* kLoaderNoAnswer = DUNEL_TR_NOOP("ops", "接收机没有应答，升级中止！");

inline constexpr int kHandshakeIntervalMs = 500;
// After the upgrade has ended, the rest of the last reply's frame (checksum, CR LF) is still
// dropped: up to its CR LF, or until the line has been silent for the framer's interval, and
// never for longer than the limit in all.
inline constexpr int kReplyTailSilenceMs = 50;
inline constexpr int kReplyTailLimitMs = 1000;

// Where the blocks come from: read() copies up to into.size() bytes of the image from where the
// last read ended, and returns how many (0 at the end), or -1 when the read fails.
class FirmwareReader {
public:
    virtual ~FirmwareReader() = default;
    virtual long read(std::span<std::uint8_t> into) = 0;
};

// An image held in memory.
class FirmwareBytes final : public FirmwareReader {
public:
    explicit FirmwareBytes(std::span<const std::uint8_t> image) : image_(image) {}
    long read(std::span<std::uint8_t> into) override;

private:
    std::span<const std::uint8_t> image_;
    std::size_t pos_ = 0;
};

struct UpgradeAction {
    enum class Kind {
        Send,      // write `bytes` to the receiver
        Progress,  // the progress bar's position is now `value` (bytes, 0 to the file size)
        Status,    // the status line now reads `text`
        Message,   // a message box with `text`
    };
    Kind kind = Kind::Send;
    std::vector<std::uint8_t> bytes;
    std::uint32_t value = 0;
    std::string text;

    bool operator==(const UpgradeAction&) const = default;
};
using UpgradeActions = std::vector<UpgradeAction>;

struct UpgradeLimits {
    // From the start until the loader's handshake reply; 0: no limit (the window's way).
    int loaderMs = 0;
    // From a block sent until its acknowledgement; 0: no limit (the window's way).
    int blockMs = 0;
};

class FirmwareUpgrade {
public:
    enum class Phase {
        WaitingForLoader,  // handshake at every timer tick
        Transferring,      // one block outstanding
        Succeeded,
        Failed,
    };

    // The reader must outlive the machine, or until release() has been called after the end.
    FirmwareUpgrade(FirmwareReader& image, std::uint32_t fileSize, std::uint8_t hardwareType,
                    link::UpgradeTarget target, UpgradeLimits limits = {});

    // The start, at nowMs: the progress at 0 and the status asking to switch the receiver on.
    // The handshake timer runs from here (see tick()).
    UpgradeActions start(std::int64_t nowMs);
    // One tick of the handshake timer: the handshake while waiting for the loader.
    UpgradeActions handshakeTimer();
    // The clock moved to nowMs: a handshake for every timer period that has passed while
    // waiting for the loader, and the end when an answer is overdue. (Callers that run the
    // handshake timer themselves call handshakeTimer() instead and tick() only for the limits.)
    UpgradeActions tick(std::int64_t nowMs, bool sendsHandshakes = true);
    // Bytes received at nowMs. After the end they are only watched for the end of the last
    // reply's frame (see replyTailPending()).
    UpgradeActions received(std::span<const std::uint8_t> bytes, std::int64_t nowMs);

    Phase phase() const { return phase_; }
    bool running() const {
        return phase_ == Phase::WaitingForLoader || phase_ == Phase::Transferring;
    }
    bool finished() const { return !running(); }
    // After Failed: why, with the window's message (kind Refused for the loader's errors and a
    // mismatch, Invalid for what the file cannot give, NoAnswer when an answer was overdue).
    const std::optional<Failure>& failure() const { return failure_; }

    // When the next tick is due, for a caller that sleeps until then (nullopt: none is due,
    // only received bytes move the machine).
    std::optional<std::int64_t> nextDeadline() const;

    // After the end: true while the rest of the last reply's frame may still be coming, for at
    // most kReplyTailLimitMs from `since` and kReplyTailSilenceMs after the last byte received.
    bool replyTailPending(std::int64_t since, std::int64_t nowMs) const;

    std::uint32_t fileSize() const { return fileSize_; }
    std::uint32_t bytesSent() const { return bytesSent_; }
    std::uint32_t blocksSent() const { return blocksSent_; }
    std::uint32_t progress() const { return progress_; }
    std::uint32_t handshakesSent() const { return handshakes_; }

private:
    void onReply(const link::LoaderReply& reply, UpgradeActions& out);
    void blockStep(UpgradeActions& out);
    void complete(UpgradeActions& out);
    void fail(FailureKind kind, const char* message, bool errorStatus, UpgradeActions& out);
    void sendHandshake(UpgradeActions& out);

    FirmwareReader& image_;
    std::uint32_t fileSize_;
    std::uint8_t hardwareType_;
    link::UpgradeTarget target_;
    UpgradeLimits limits_;

    Phase phase_ = Phase::WaitingForLoader;
    std::optional<Failure> failure_;
    std::uint32_t downloadAddress_ = 0;
    std::uint32_t bytesSent_ = 0;
    std::uint32_t lastBlockLength_ = 0;
    std::uint32_t blocksSent_ = 0;
    std::uint32_t progress_ = 0;
    std::uint32_t handshakes_ = 0;
    std::int64_t startedAt_ = 0;
    std::int64_t nextHandshakeAt_ = 0;
    std::int64_t waitingSince_ = 0;  // the start, or the last block sent
    std::int64_t now_ = 0;           // of the event being handled
    std::int64_t lastByteAt_ = 0;
    link::LoaderReplyScanner scanner_;
};

// ---- Over a Session ---------------------------------------------------------------------------

struct UpgradeProgress {
    std::uint32_t bytes = 0;  // the progress bar's position
    std::uint32_t total = 0;  // the file size
    std::string status;       // the status line
};

struct UpgradeReport {
    std::uint32_t fileSize = 0;
    std::uint32_t bytesSent = 0;  // the blocks' lengths, each raised to a multiple of 4
    std::uint32_t blocks = 0;
    std::uint32_t handshakes = 0;
    std::string message;  // the window's success message
};

// The whole upgrade over the session: packet delivery off while it runs, the handshake every
// 500 ms, the blocks as the loader acknowledges them, then the rest of the last reply dropped.
// `progress` is called at the start, on every status change and after every block.
// PortLost when the port goes; the machine's failure otherwise.
Result<UpgradeReport> upgradeFirmware(Session& session, std::span<const std::uint8_t> image,
                                      std::uint8_t hardwareType, link::UpgradeTarget target,
                                      const std::function<void(const UpgradeProgress&)>& progress,
                                      UpgradeLimits limits = {});

}  // namespace dunel::ops
