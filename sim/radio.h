// The built-in UHF radio behind pass-through: a 20-channel table of transmit and receive codes
// (25 kHz units, 460 MHz defaults) and an air rate, spoken to in 0x96 radio frames:
// 'c' read table -> 'd', 'a' write table -> 'b', 'p' set air rate -> 'q', 'r' query -> 's'.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "request.h"

namespace dunel::sim {

inline constexpr std::size_t kRadioChannels = 20;
inline constexpr std::uint8_t kAirRate9600 = 0x55;
inline constexpr std::uint8_t kAirRate19200 = 0x40;

// 0x96, count of the bytes after it, 0x80, letter, 00 00, data, XOR of all before it.
ByteVector buildRadioFrame(std::uint8_t letter, std::span<const std::uint8_t> data = {});

// Channel k of the 460 MHz default table: 459.225 MHz + k * 0.1 MHz, in 25 kHz units.
constexpr std::uint16_t defaultChannelCode(std::size_t k) {
    return static_cast<std::uint16_t>(0x47C1 + 4 * k);
}

class BuiltInRadio {
public:
    BuiltInRadio();

    // The reply to a radio request, or nullopt when the radio does not answer it.
    std::optional<ByteVector> handle(const RadioRequest& request);

    std::array<std::uint16_t, kRadioChannels> transmit{};
    std::array<std::uint16_t, kRadioChannels> receive{};
    std::uint8_t airRate = kAirRate19200;
};

}  // namespace dunel::sim
