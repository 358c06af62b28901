#include "app/firmware_transfer.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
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
#include "app/core_text.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/sync_read.h"
#include "comm/RkCommDevice.h"

namespace dunel::app {

namespace {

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

// The blocks come from the open file, read as the transfer goes.
class FileReader final : public ops::FirmwareReader {
public:
    explicit FileReader(QIODevice& file) : file_(file) {}
    long read(std::span<std::uint8_t> into) override {
        const qint64 n = file_.read(reinterpret_cast<char*>(into.data()), qint64(into.size()));
        return n < 0 ? -1 : static_cast<long>(n);
    }

private:
    QIODevice& file_;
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
    if (machine_) {
        form_.upgradeInProgress = false;
        deliveryOff_.reset();
    }
}

void FirmwareTransferFeature::start(std::unique_ptr<QIODevice> file, std::uint32_t fileSize,
                                    std::uint8_t hardwareType, link::UpgradeTarget target) {
    const auto& w = form_.widgets();
    file_ = std::move(file);
    reader_ = std::make_unique<FileReader>(*file_);
    machine_ = std::make_unique<ops::FirmwareUpgrade>(*reader_, fileSize, hardwareType, target);
    ending_ = false;

    w.progressBar->setRange(0, progressValue(fileSize));
    w.progressBar->setTextVisible(true);
    form_.upgradeInProgress = true;
    // The replies are read from the port's bytes directly (see the header).
    deliveryOff_ = std::make_unique<PacketDeliveryOff>(connection_.device());
    // Installed now, so that it is asked before the connection closes the port with the window.
    form_.installEventFilter(closeGuard_.get());
    // The progress at 0 and the status asking to switch the receiver on.
    run(machine_->start(form_.clock().nowMs()));
    w.handshakeTimer->start();
    form_.disableAllButtons();
    w.upgradeDeviceCombo->setEnabled(false);
}

void FirmwareTransferFeature::onHandshakeTick() {
    if (!machine_ || ending_) return;
    run(machine_->handshakeTimer());
}

void FirmwareTransferFeature::readReplies() {
    if (!machine_) return;
    auto& device = connection_.device();
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, kReadChunk> buffer;
    for (;;) {
        const int n = device.Read(buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    }
    if (bytes.empty()) return;
    // Once ended, the machine only watches for the end of the last reply's frame.
    run(machine_->received(bytes, form_.clock().nowMs()));
}

void FirmwareTransferFeature::run(const ops::UpgradeActions& actions) {
    if (!machine_) return;
    const bool justEnded = machine_->finished() && !ending_;
    if (justEnded) {
        ending_ = true;
        form_.widgets().handshakeTimer->stop();
        reader_.reset();
        file_.reset();
    }
    // The handshake timer runs only while the loader has not answered.
    if (machine_->phase() != ops::FirmwareUpgrade::Phase::WaitingForLoader)
        form_.widgets().handshakeTimer->stop();
    QProgressBar* bar = form_.widgets().progressBar;
    for (const ops::UpgradeAction& a : actions) {
        switch (a.kind) {
            case ops::UpgradeAction::Kind::Send:
                connection_.write(a.bytes);
                break;
            case ops::UpgradeAction::Kind::Progress:
                bar->setValue(progressValue(a.value));
                break;
            case ops::UpgradeAction::Kind::Status:
                form_.setStatus(coreText(a.text));
                break;
            case ops::UpgradeAction::Kind::Message:
                form_.prompter().message(coreText(a.text));
                if (!machine_) return;  // the port closed while the message was open
                break;
        }
    }
    if (justEnded) finish();
}

void FirmwareTransferFeature::finish() {
    const bool failed = machine_->phase() == ops::FirmwareUpgrade::Phase::Failed;
    if (failed) form_.enableAllButtons();
    leaveUpgradeMode();
    if (!failed) form_.enableAllButtons();
    form_.widgets().upgradeDeviceCombo->setEnabled(true);
}

void FirmwareTransferFeature::leaveUpgradeMode() {
    form_.widgets().handshakeTimer->stop();
    reader_.reset();
    file_.reset();
    form_.removeEventFilter(closeGuard_.get());
    dropReplyTail();
    form_.upgradeInProgress = false;
    deliveryOff_.reset();
    machine_.reset();
    ending_ = false;
}

// The rest of the last reply's frame (checksum, CR LF) may still be on its way; with packet
// delivery back on it would become a packet of its own (and show as text in the monitor). It is
// dropped here, as the framer would have kept it in the reply's packet: up to its CR LF, or
// until the line has been silent for the framer's interval, and never for more than
// ops::kReplyTailLimitMs in all.
void FirmwareTransferFeature::dropReplyTail() {
    auto& device = connection_.device();
    Clock& clock = form_.clock();
    std::array<std::uint8_t, kReadChunk> buffer;
    const std::int64_t since = clock.nowMs();
    while (machine_->replyTailPending(since, clock.nowMs()) && device.Active() &&
           !device.DeviceGone()) {
        const int n = device.Read(buffer.data(), static_cast<int>(buffer.size()));
        if (n > 0) {
            machine_->received(std::span(buffer).first(static_cast<std::size_t>(n)), clock.nowMs());
            continue;
        }
        clock.idleStep();
    }
}

// The port closed under the upgrade (lost, or closed with the window): the upgrade ends without
// a message of its own (the connection reports a lost port).
void FirmwareTransferFeature::onPortClosed(PortCloseReason) {
    if (!machine_) return;
    const auto& w = form_.widgets();
    w.handshakeTimer->stop();
    reader_.reset();
    file_.reset();
    form_.removeEventFilter(closeGuard_.get());
    form_.upgradeInProgress = false;
    deliveryOff_.reset();
    machine_.reset();
    ending_ = false;
    form_.enableAllButtons();
    w.upgradeDeviceCombo->setEnabled(true);
}

bool FirmwareTransferFeature::mayCloseWindow() {
    if (!machine_) return true;
    return form_.prompter().confirm(
        QCoreApplication::translate("FirmwareTransferFeature", kConfirmClose));
}

}  // namespace dunel::app
