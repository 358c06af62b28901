#include "app/firmware_transfer.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QIODevice>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <vector>

#include "app/clock.h"
#include "app/connection.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/sync_read.h"
#include "comm/RkCommDevice.h"

namespace dunel::app {

namespace {

// The framer's silence: a reply's frame whose end has not come within it is left behind.
constexpr std::int64_t kReplyTailMs = 50;
// However long the bytes keep coming without the frame's CR LF (a receiver streaming other
// output), the window is not held longer than this.
constexpr std::int64_t kReplyTailLimitMs = 1000;
constexpr int kReadChunk = 1024;

// Consulted when the watched window is about to close; a false answer keeps it open.
class CloseGuard : public QObject {
public:
    explicit CloseGuard(std::function<bool()> mayClose) : mayClose_(std::move(mayClose)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && !mayClose_()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> mayClose_;
};

int progressValue(std::uint32_t bytes) {
    return static_cast<int>(std::min<std::uint32_t>(bytes, INT_MAX));
}

}  // namespace

FirmwareTransferFeature::FirmwareTransferFeature(TForm1& form, ConnectionFeature& connection)
    : form_(form), connection_(connection) {
    const auto& w = form_.widgets();
    QObject::connect(w.handshakeTimer, &QTimer::timeout, &context_, [this] { onHandshakeTick(); });
    QObject::connect(&connection_.events(), &ConnectionEvents::bytesArrived, &context_,
                     [this] { readReplies(); });
    QObject::connect(&connection_.events(), &ConnectionEvents::portClosed, &context_,
                     [this](PortCloseReason why) { onPortClosed(why); });
    closeGuard_ = std::make_unique<CloseGuard>([this] { return mayCloseWindow(); });
}

FirmwareTransferFeature::~FirmwareTransferFeature() {
    form_.removeEventFilter(closeGuard_.get());
    form_.widgets().handshakeTimer->stop();
    // The window goes (an upgrade still running was confirmed away): leave the shared state
    // as it was before the upgrade.
    if (phase_ != Phase::Idle) {
        form_.upgradeInProgress = false;
        deliveryOff_.reset();
    }
}

void FirmwareTransferFeature::start(std::unique_ptr<QIODevice> file, std::uint32_t fileSize,
                                    std::uint8_t hardwareType, link::UpgradeTarget target) {
    const auto& w = form_.widgets();
    file_ = std::move(file);
    fileSize_ = fileSize;
    hardwareType_ = hardwareType;
    target_ = target;

    downloadAddress_ = link::firstDownloadAddress(target);
    bytesSent_ = 0;
    lastBlockLength_ = 0;
    w.progressBar->setRange(0, progressValue(fileSize));
    w.progressBar->setValue(0);
    w.progressBar->setTextVisible(true);
    form_.upgradeInProgress = true;
    // The replies are read from the port's bytes directly (see the header).
    scanner_.reset();
    deliveryOff_ = std::make_unique<PacketDeliveryOff>(connection_.device());
    phase_ = Phase::WaitingForLoader;
    // Installed now, so that it is asked before the connection closes the port with the window.
    form_.installEventFilter(closeGuard_.get());
    form_.setStatus(kSwitchOnStatus);
    w.handshakeTimer->start();
    form_.disableAllButtons();
    w.upgradeDeviceCombo->setEnabled(false);
}

void FirmwareTransferFeature::onHandshakeTick() {
    if (phase_ != Phase::WaitingForLoader) return;
    connection_.write(link::buildLoaderHandshake(target_));
}

void FirmwareTransferFeature::readReplies() {
    if (phase_ == Phase::Idle) return;
    auto& device = connection_.device();
    std::array<std::uint8_t, kReadChunk> buffer;
    for (;;) {
        const int n = device.Read(buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) break;
        scanner_.feed(std::span(buffer).first(static_cast<std::size_t>(n)));
    }
    // A reply may show a message box, whose event loop runs this again: the scanner is the
    // one state both share, and after the box the phase decides whether to go on.
    while (phase_ == Phase::WaitingForLoader || phase_ == Phase::Transferring) {
        const auto reply = scanner_.next();
        if (!reply) return;
        onReply(*reply);
    }
    // Ending: replies are dropped.
    while (phase_ == Phase::Ending && scanner_.next()) {
    }
}

void FirmwareTransferFeature::onReply(const link::LoaderReply& reply) {
    if (reply.kind == link::LoaderReplyKind::Handshake) {
        // Once blocks flow, a handshake reply (the 500 ms repeat crossed the first answer)
        // must not send a second block while one is outstanding.
        if (phase_ == Phase::WaitingForLoader) onHandshakeReply(reply.code);
        return;
    }
    // Before the handshake no block is outstanding.
    if (phase_ == Phase::Transferring) onBlockReply(reply);
}

void FirmwareTransferFeature::onHandshakeReply(std::uint8_t hardwareType) {
    form_.widgets().handshakeTimer->stop();
    if (hardwareType != hardwareType_) {
        fail(kHardwareMismatch, false);
        return;
    }
    if (link::blockCapacity(hardwareType_) == 0) {
        // Without a block format nothing could ever be sent.
        fail(kUnknownHardwareType, true);
        return;
    }
    phase_ = Phase::Transferring;
    blockStep();
    if (phase_ == Phase::Transferring) form_.setStatus(kUpgradingStatus);
}

void FirmwareTransferFeature::onBlockReply(const link::LoaderReply& reply) {
    switch (reply.code) {
        case link::kBlockAccepted:
            if (reply.address != downloadAddress_ - lastBlockLength_) {
                fail(kWrongAddress, true);
                return;
            }
            blockStep();
            return;
        case link::kBlockTransferError:
            fail(kTransferError, true);
            return;
        case link::kBlockWriteError:
            fail(kWriteError, true);
            return;
        default:
            fail(kOtherError, true);
            return;
    }
}

void FirmwareTransferFeature::blockStep() {
    const std::size_t capacity = link::blockCapacity(hardwareType_);
    std::array<std::uint8_t, link::kBlock98DataArea> data;
    std::size_t got = 0;
    while (got < capacity) {
        const qint64 n =
            file_->read(reinterpret_cast<char*>(data.data() + got), qint64(capacity - got));
        if (n < 0) {
            fail(kFileReadError, true);
            return;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got == 0) {
        complete();
        return;
    }
    const auto n = static_cast<std::uint32_t>(link::paddedBlockLength(got));
    connection_.write(
        link::buildBlockFrame(hardwareType_, downloadAddress_, std::span(data).first(got)));
    downloadAddress_ += n;
    bytesSent_ += n;
    lastBlockLength_ = n;
    QProgressBar* bar = form_.widgets().progressBar;
    if (bytesSent_ >= fileSize_)
        bar->setValue(progressValue(fileSize_));
    else
        bar->setValue(bar->value() + static_cast<int>(n));
}

void FirmwareTransferFeature::complete() {
    phase_ = Phase::Ending;
    form_.widgets().progressBar->setValue(0);
    file_.reset();
    form_.prompter().message(kSuccessMessage);
    if (phase_ == Phase::Idle) return;  // the port closed while the message was open
    form_.setStatus(kSuccessStatus);
    leaveUpgradeMode();
    form_.enableAllButtons();
    form_.widgets().upgradeDeviceCombo->setEnabled(true);
}

void FirmwareTransferFeature::fail(const char* message, bool errorStatus) {
    phase_ = Phase::Ending;
    form_.widgets().handshakeTimer->stop();
    form_.prompter().message(message);
    if (phase_ == Phase::Idle) return;  // the port closed while the message was open
    endWithError();
    if (errorStatus) form_.setStatus(kErrorStatus);
}

void FirmwareTransferFeature::endWithError() {
    form_.enableAllButtons();
    leaveUpgradeMode();
    form_.widgets().upgradeDeviceCombo->setEnabled(true);
}

void FirmwareTransferFeature::leaveUpgradeMode() {
    form_.widgets().handshakeTimer->stop();
    file_.reset();
    form_.removeEventFilter(closeGuard_.get());
    dropReplyTail();
    form_.upgradeInProgress = false;
    deliveryOff_.reset();
    phase_ = Phase::Idle;
}

// The rest of the last reply's frame (checksum, CR LF) may still be on its way; with packet
// delivery back on it would become a packet of its own (and show as text in the monitor). It is
// dropped here, as the framer would have kept it in the reply's packet: up to its CR LF, or
// until the line has been silent for the framer's interval, and never for more than
// kReplyTailLimitMs in all.
void FirmwareTransferFeature::dropReplyTail() {
    auto& device = connection_.device();
    Clock& clock = form_.clock();
    std::array<std::uint8_t, kReadChunk> buffer;
    const std::int64_t startedAt = clock.nowMs();
    std::int64_t lastByteAt = startedAt;
    while (scanner_.inReplyTail() && device.Active() && !device.DeviceGone() &&
           clock.nowMs() - startedAt < kReplyTailLimitMs) {
        const int n = device.Read(buffer.data(), static_cast<int>(buffer.size()));
        if (n > 0) {
            scanner_.feed(std::span(buffer).first(static_cast<std::size_t>(n)));
            while (scanner_.next()) {
            }
            lastByteAt = clock.nowMs();
            continue;
        }
        if (clock.nowMs() - lastByteAt >= kReplyTailMs) break;
        clock.idleStep();
    }
    scanner_.reset();
}

// The port closed under the upgrade (lost, or closed with the window): the upgrade ends without
// a message of its own (the connection reports a lost port).
void FirmwareTransferFeature::onPortClosed(PortCloseReason) {
    if (phase_ == Phase::Idle) return;
    const auto& w = form_.widgets();
    w.handshakeTimer->stop();
    file_.reset();
    form_.removeEventFilter(closeGuard_.get());
    scanner_.reset();
    form_.upgradeInProgress = false;
    deliveryOff_.reset();
    phase_ = Phase::Idle;
    form_.enableAllButtons();
    w.upgradeDeviceCombo->setEnabled(true);
}

bool FirmwareTransferFeature::mayCloseWindow() {
    if (phase_ == Phase::Idle) return true;
    return form_.prompter().confirm(kConfirmClose);
}

}  // namespace dunel::app
