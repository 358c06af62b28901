/*
 * Reads each packet the device announces, may copy it to the monitor memo, classifies it and calls
 * the branch registered for its route. Branches live in an array indexed by PacketRoute. setBranch
 * fills a slot once, removeBranch empties it, and a route with an empty slot drops its packets.
 * The constructor installs the device's package callback and the destructor clears it, so the
 * device never calls a destroyed handler.
 */
#include "app/receive_handler.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

#include "app/main_window.h"
#include "comm/RkCommDevice.h"
#include "ops/console.h"

namespace dunel::app {

ReceiveHandler::ReceiveHandler(TForm1& form, KestrinComm32::TRkCustomCommDevice& device)
    : form_(form), device_(device) {
    // The callback ignores the device pointer and the int it is given, and the handler reads the
    // packet itself.
    device_.setOnPackage([this](KestrinComm32::TRkCustomCommDevice*, int) { onReceiverPackage(); });
}

ReceiveHandler::~ReceiveHandler() {
    device_.setOnPackage({});
}

void ReceiveHandler::setBranch(link::PacketRoute route, Branch branch) {
    const auto index = static_cast<std::size_t>(route);
    // Drop is never stored, and an out-of-range index is refused, so a packet classified Drop
    // never reaches a branch.
    if (route == link::PacketRoute::Drop || index >= branches_.size() || !branch)
        throw std::invalid_argument("ReceiveHandler::setBranch: no branch can be set here");
    if (branches_[index])
        throw std::logic_error("ReceiveHandler::setBranch: the route already has a branch");
    branches_[index] = std::move(branch);
}

void ReceiveHandler::removeBranch(link::PacketRoute route) {
    const auto index = static_cast<std::size_t>(route);
    if (index < branches_.size()) branches_[index] = nullptr;
}

QString ReceiveHandler::caption(const char* source) {
    return QCoreApplication::translate("DiagnosticsFeature", source);
}

bool ReceiveHandler::displayPaused(const QPushButton* pauseButton) {
    return pauseButton->text() == caption(kContinueCaption);
}

void ReceiveHandler::onReceiverPackage() {
    std::array<std::uint8_t, link::kReceiveBufferSize> buffer{};
    // A count of zero or less ends the event without touching the memo or any branch.
    const int n = device_.ReadPackage(buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n <= 0) return;
    const auto packet = std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(n));

    const auto& w = form_.widgets();
    // The monitor copy comes before routing and happens whatever the route. showsInMonitor decides
    // from the monitor switch, the upgrade flag and the pause button's caption.
    if (link::showsInMonitor(packet, form_.monitorEnabled, form_.upgradeInProgress,
                             !displayPaused(w.pauseMonitorButton)))
        copyToMonitor(packet);

    const link::PacketClass k = link::classifyPacket(packet, form_.upgradeInProgress);
    if (k.route == link::PacketRoute::Drop) return;
    const auto index = static_cast<std::size_t>(k.route);
    if (index >= branches_.size()) return;
    // A copy: the branch may remove itself (or its feature) while it runs.
    const Branch branch = branches_[index];
    if (branch) branch(packet, k);
}

// The line is ops::monitorLine's: the text up to a NUL, decoded from GBK, without the line
// break that ends a sentence.
void ReceiveHandler::copyToMonitor(std::span<const std::uint8_t> packet) {
    // A packet for which monitorLine yields nothing adds no line.
    const auto line = ops::monitorLine(packet);
    if (!line) return;
    form_.widgets().monitorMemo->appendPlainText(QString::fromStdString(*line));
}

}  // namespace dunel::app
