/*
 * Answers the two static-parameter requests: an empty payload gets a reply frame with the same
 * letters carrying the current values, and a payload of exactly the field length (2 for 'F' 'J', 4
 * for 'F' 'K') overwrites the fields and gets an empty frame with the same letters. Any other
 * length gets nullopt and changes nothing.
 */
#include "static_params.h"

namespace dunel::sim {

std::optional<ByteVector> StaticParams::onIntervalRequest(const ByteVector& payload) {
    if (payload.empty()) {
        const std::uint8_t data[] = {interval, cutoff};
        return link::buildReceiverFrame('F', 'J', data);
    }
    if (payload.size() == 2) {
        interval = payload[0];
        cutoff = payload[1];
        return link::buildReceiverFrame('F', 'J');
    }
    return std::nullopt;
}

std::optional<ByteVector> StaticParams::onPrefixRequest(const ByteVector& payload) {
    if (payload.empty()) {
        const std::uint8_t data[] = {prefix, serial[0], serial[1], serial[2]};
        return link::buildReceiverFrame('F', 'K', data);
    }
    if (payload.size() == 4) {
        prefix = payload[0];
        serial = {payload[1], payload[2], payload[3]};
        return link::buildReceiverFrame('F', 'K');
    }
    return std::nullopt;
}

}  // namespace dunel::sim
