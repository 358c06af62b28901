/*
 * Builds the read and write requests for the 'F' 'J' and 'F' 'K' parameters and decodes their
 * replies. Each decoder tries the length-0 acknowledgement first and then the full payload, both
 * through payloadOf, which demands the exact length field and enough bytes. Any other packet gives
 * nullopt.
 */
#include "static_frames.h"

namespace dunel::link {
namespace {

// The payload of an "$$" 'F' <second> packet whose length field is `want`, when the packet
// holds all of it.
std::optional<std::span<const std::uint8_t>> payloadOf(std::span<const std::uint8_t> packet,
                                                       char second, std::size_t want) {
    const auto header = readFrameHeader(packet);
    // The length must equal want exactly, so a 'J' reply of length 1 or 3 matches neither call in
    // decodeIntervalReply.
    if (!header || header->first != 'F' || header->second != second || header->length != want)
        return std::nullopt;
    // The checksum and CR LF after the payload are not required, but a packet cut inside the
    // payload is refused; want 2 needs at least 8 bytes.
    if (packet.size() < kFrameHeaderSize + want) return std::nullopt;
    return packet.subspan(kFrameHeaderSize, want);
}

}  // namespace

ByteVector buildIntervalReadRequest() {
    return buildReceiverFrame('F', 'J');
}

ByteVector buildPrefixReadRequest() {
    return buildReceiverFrame('F', 'K');
}

ByteVector buildIntervalWriteRequest(std::uint8_t interval, std::uint8_t cutoff) {
    // The payload order is interval then cut-off, the same order decodeIntervalReply reads back.
    const std::uint8_t payload[] = {interval, cutoff};
    return buildReceiverFrame('F', 'J', payload);
}

ByteVector buildPrefixWriteRequest(std::uint8_t prefix, const std::array<std::uint8_t, 3>& serial) {
    const std::uint8_t payload[] = {prefix, serial[0], serial[1], serial[2]};
    return buildReceiverFrame('F', 'K', payload);
}

std::optional<IntervalReply> decodeIntervalReply(std::span<const std::uint8_t> packet) {
    // With want 0 the subspan is empty, so only the presence of a result matters here.
    if (payloadOf(packet, 'J', 0)) return WriteAcknowledged{};
    if (const auto p = payloadOf(packet, 'J', kIntervalPayloadSize))
        return IntervalValues{(*p)[0], (*p)[1]};
    return std::nullopt;
}

std::optional<PrefixReply> decodePrefixReply(std::span<const std::uint8_t> packet) {
    if (payloadOf(packet, 'K', 0)) return WriteAcknowledged{};
    if (const auto p = payloadOf(packet, 'K', kPrefixPayloadSize))
        return PrefixValues{(*p)[0], {(*p)[1], (*p)[2], (*p)[3]}};
    return std::nullopt;
}

}  // namespace dunel::link
