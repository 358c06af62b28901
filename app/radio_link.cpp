/*
 * Turns the three radio-link buttons into frames on the open connection and turns the radio's
 * replies into status texts. The constructor ties each button to its handler and registers onReply
 * as the RadioLink route's branch of the receive handler. The destructor removes that branch, so
 * the handler no longer calls into a destroyed feature. Each click handler returns at once unless
 * connection_.requirePortOpen() holds. A rate write is followed, after a pause, by a query, so the
 * radio's 's' reply can report the rate just set.
 */
#include "app/radio_link.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "app/clock.h"
#include "app/combo_choice.h"
#include "app/connection.h"
#include "app/core_text.h"
#include "app/identification.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/receive_handler.h"
#include "link/radio_frames.h"
#include "link/receive_dispatch.h"
#include "ops/radio.h"

namespace dunel::app {

RadioLinkFeature::RadioLinkFeature(TForm1& form, ConnectionFeature& connection,
                                   ReceiveHandler& receiver)
    : form_(form), connection_(connection), receiver_(receiver) {
    const auto& w = form_.widgets();
    // The connections use context_ as their context object, so Qt ends them when this feature is
    // destroyed.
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
    // The identification feature reads the source label from the model label's text, and ops turns
    // that label into the target byte.
    const std::uint8_t target = ops::passThroughTarget(
        IdentificationFeature::sourceLabel(form_.widgets().modelLabel->text()));
    connection_.write(link::buildPassThroughFrame(target));
    form_.setStatus(coreText(ops::passThroughStatus(target)));
}

void RadioLinkFeature::setAirRate() {
    if (!connection_.requirePortOpen()) return;
    if (!form_.prompter().askPermission()) return;
    // Only the first item, chosen and shown, selects 9600: the start-up text "19200" with no item
    // selected does not, nor does a text typed over (or cleared from) the chosen "9600".
    connection_.write(link::buildSetAirRateFrame(
        ops::airRateCodeOfItem(selectedItem(form_.widgets().airRateCombo))));
    // The query goes out only kAirRateQueryDelayMs after the set frame.
    form_.clock().pauseMs(ops::kAirRateQueryDelayMs);
    connection_.write(link::buildQueryAirRateFrame());
}

void RadioLinkFeature::queryAirRate() {
    if (!connection_.requirePortOpen()) return;
    connection_.write(link::buildQueryAirRateFrame());
}

void RadioLinkFeature::onReply(std::span<const std::uint8_t> packet, const link::PacketClass& k) {
    // A 'q' reply acknowledges a rate write, and its text goes both to the status bar and to a
    // message dialog.
    if (k.radioCommand == 'q') {
        form_.setStatus(coreText(ops::kAirRateWritten));
        form_.prompter().message(coreText(ops::kAirRateWritten));
    } else if (k.radioCommand == 's') {
        // A reply too short to hold the rate code is not read.
        const auto code = link::decodeAirRateReply(packet);
        if (!code) return;
        // A code with no known baud leaves the status as it was.
        if (const auto baud = link::airRateBaud(*code))
            form_.setStatus(coreText(ops::airRateInUseText(*baud)));
    }
}

}  // namespace dunel::app
