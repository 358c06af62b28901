/*
 * Builds and reads the "$$" frame. buildReceiverFrame lays out header, payload, checksum and CR
 * LF, taking receiverFrameChecksum over the bytes it has already written. readFrameHeader recovers
 * the letters and length field of a received packet without checking the rest.
 */
#include "receiver_frame.h"

#include <stdexcept>

#include "bytes.h"

namespace dunel::link {

std::uint8_t receiverFrameChecksum(std::span<const std::uint8_t> headerAndPayload) {
    std::uint8_t sum = 0;
    // XOR of every byte; an empty span gives 0.
    for (std::uint8_t b : headerAndPayload) sum ^= b;
    return sum;
}

ByteVector buildReceiverFrame(char first, char second, std::span<const std::uint8_t> payload) {
    // Rejecting longer payloads keeps the 16-bit length field exact, so the cast below cannot
    // wrap.
    if (payload.size() > kMaxPayload) throw std::length_error("receiver frame payload too long");
    ByteVector frame;
    frame.reserve(payload.size() + kFrameOverhead);
    const auto len = static_cast<std::uint16_t>(payload.size());
    frame.insert(frame.end(), {0x24, 0x24, static_cast<std::uint8_t>(first),
                               static_cast<std::uint8_t>(second),
                               static_cast<std::uint8_t>(len & 0xFF),
                               static_cast<std::uint8_t>(len >> 8)});
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The checksum covers the frame built so far, header and payload, before CR LF. The two "$$"
    // bytes cancel, so an empty 'F' 'J' frame has checksum 0x46 ^ 0x4A = 0x0C.
    frame.push_back(receiverFrameChecksum(frame));
    frame.push_back(0x0D);
    frame.push_back(0x0A);
    return frame;
}

std::optional<FrameHeader> readFrameHeader(std::span<const std::uint8_t> packet) {
    if (packet.size() < kFrameHeaderSize || packet[0] != 0x24 || packet[1] != 0x24)
        return std::nullopt;
    return FrameHeader{static_cast<char>(packet[2]), static_cast<char>(packet[3]),
                       le16(packet, 4)};
}

}  // namespace dunel::link
