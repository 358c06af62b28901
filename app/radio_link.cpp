#include "app/radio_link.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/clock.h"
#include "app/combo_choice.h"
#include "app/connection.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "link/radio_frames.h"
#include "link/receive_dispatch.h"

namespace dunel::app {

namespace {

constexpr int kRateItem9600 = 0;

}  // namespace

RadioLinkFeature::RadioLinkFeature(TForm1& form, ConnectionFeature& connection,
                                   ReceiveHandler& receiver)
    : form_(form), connection_(connection), receiver_(receiver) {
    const auto& w = form_.widgets();
    QObject::connect(w.passThroughButton, &QPushButton::clicked, &context_,
                     [this] { connectRadio(); });
    QObject::connect(w.setAirRateButton, &QPushButton::clicked, &context_,
                     [this] { setAirRate(); });
    QObject::connect(w.queryAirRateButton, &QPushButton::clicked, &context_,
                     [this] { queryAirRate(); });
    receiver_.setBranch(link::PacketRoute::RadioLink,
                        [this](std::span<const std::uint8_t> packet, const link::PacketClass& k) {
                            onReply(packet, k);
                        });
}

RadioLinkFeature::~RadioLinkFeature() {
    receiver_.removeBranch(link::PacketRoute::RadioLink);
}

void RadioLinkFeature::connectRadio() {
    if (!connection_.requirePortOpen()) return;
    const bool host = form_.widgets().modelLabel->text() == QString::fromUtf8(kArdelModel);
    connection_.write(
        link::buildPassThroughFrame(host ? link::kPassThroughHost : link::kPassThroughHostModule));
    form_.setStatus(host ? kHostPassThrough : kHostModulePassThrough);
}

void RadioLinkFeature::setAirRate() {
    if (!connection_.requirePortOpen()) return;
    if (!form_.prompter().askPermission()) return;
    // Only the first item, chosen and shown, selects 9600: the start-up text "19200" with no item
    // selected does not, nor does a text typed over (or cleared from) the chosen "9600".
    const bool slow = selectedItem(form_.widgets().airRateCombo) == kRateItem9600;
    connection_.write(
        link::buildSetAirRateFrame(slow ? link::kAirRateCode9600 : link::kAirRateCode19200));
    form_.clock().pauseMs(kRateQueryDelayMs);
    connection_.write(link::buildQueryAirRateFrame());
}

void RadioLinkFeature::queryAirRate() {
    if (!connection_.requirePortOpen()) return;
    connection_.write(link::buildQueryAirRateFrame());
}

void RadioLinkFeature::onReply(std::span<const std::uint8_t> packet, const link::PacketClass& k) {
    if (k.radioCommand == 'q') {
        form_.setStatus(kRateWritten);
        form_.prompter().message(kRateWritten);
    } else if (k.radioCommand == 's') {
        // A reply too short to hold the rate code is not read.
        const auto code = link::decodeAirRateReply(packet);
        if (!code) return;
        if (const auto baud = link::airRateBaud(*code))
            form_.setStatus(QString::fromUtf8(kRateInUse) + QString::number(*baud));
    }
}

}  // namespace dunel::app
