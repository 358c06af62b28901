// The static recording parameters: 'F' 'J' (interval, cut-off) and 'F' 'K' (file-name prefix,
// serial number), read with an empty request and written with a 2- or 4-byte one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "request.h"

namespace dunel::sim {

class StaticParams {
public:
    // The reply to an 'F' 'J' request, or nullopt for a length the receiver does not know.
    std::optional<ByteVector> onIntervalRequest(const ByteVector& payload);
    // The reply to an 'F' 'K' request, likewise.
    std::optional<ByteVector> onPrefixRequest(const ByteVector& payload);

    std::uint8_t interval = 5;  // seconds
    std::uint8_t cutoff = 10;   // degrees
    std::uint8_t prefix = '0';
    std::array<std::uint8_t, 3> serial{'0', '0', '1'};
};

}  // namespace dunel::sim
