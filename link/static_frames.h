// The static recording parameters on the line: 'F' 'J' carries the recording interval and the
// elevation cut-off angle, 'F' 'K' the file-name prefix and the three-character file serial
// number. An empty request reads, a request with a payload writes; the reply's length tells a
// read-back from a write acknowledgement.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "link/receiver_frame.h"

namespace dunel::link {

inline constexpr std::size_t kIntervalPayloadSize = 2;  // interval, cut-off
inline constexpr std::size_t kPrefixPayloadSize = 4;    // prefix, three serial-number bytes

// "$$FJ", length 0 (9 bytes).
ByteVector buildIntervalReadRequest();
// "$$FK", length 0 (9 bytes).
ByteVector buildPrefixReadRequest();
// "$$FJ", length 2: interval in seconds, cut-off in degrees (11 bytes).
ByteVector buildIntervalWriteRequest(std::uint8_t interval, std::uint8_t cutoff);
// "$$FK", length 4: the prefix byte and the three serial-number bytes (13 bytes).
ByteVector buildPrefixWriteRequest(std::uint8_t prefix, const std::array<std::uint8_t, 3>& serial);

// A reply of length 0: the receiver took a write.
struct WriteAcknowledged {
    bool operator==(const WriteAcknowledged&) const = default;
};

struct IntervalValues {
    std::uint8_t interval;
    std::uint8_t cutoff;
    bool operator==(const IntervalValues&) const = default;
};

struct PrefixValues {
    std::uint8_t prefix;
    std::array<std::uint8_t, 3> serial;
    bool operator==(const PrefixValues&) const = default;
};

using IntervalReply = std::variant<WriteAcknowledged, IntervalValues>;
using PrefixReply = std::variant<WriteAcknowledged, PrefixValues>;

// An "$$FJ" packet: length 0 acknowledges, length 2 carries the values. nullopt for any other
// length, another frame, or a packet that ends before the payload the length announces.
std::optional<IntervalReply> decodeIntervalReply(std::span<const std::uint8_t> packet);
// An "$$FK" packet: length 0 acknowledges, length 4 carries the values; nullopt otherwise.
std::optional<PrefixReply> decodePrefixReply(std::span<const std::uint8_t> packet);

}  // namespace dunel::link
