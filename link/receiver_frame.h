// The "$$" receiver frame: "$$", two command letters, 16-bit little-endian payload length,
// payload, XOR checksum of every byte before it, CR LF. A frame is payload length + 9 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dunel::link {

using ByteVector = std::vector<std::uint8_t>;

inline constexpr std::size_t kFrameOverhead = 9;    // "$$", letters, length, checksum, CR LF
inline constexpr std::size_t kFrameHeaderSize = 6;  // "$$", letters, length
inline constexpr std::size_t kMaxPayload = 65535;

// XOR of the frame bytes from offset 0 up to the end of the payload.
std::uint8_t receiverFrameChecksum(std::span<const std::uint8_t> headerAndPayload);

// Builds a whole frame. The payload must not exceed kMaxPayload bytes.
ByteVector buildReceiverFrame(char first, char second, std::span<const std::uint8_t> payload = {});

// The header of a received packet that begins with "$$": letters and length field.
struct FrameHeader {
    char first;
    char second;
    std::uint16_t length;
};

// Reads the header when the packet starts with "$$" and holds at least six bytes.
std::optional<FrameHeader> readFrameHeader(std::span<const std::uint8_t> packet);

}  // namespace dunel::link
