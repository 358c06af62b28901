// Small readers for multi-byte numbers in received packets. Every caller checks the length
// of the span before it reads a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dunel::link {

using Bytes = std::span<const std::uint8_t>;

inline std::uint16_t le16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint16_t be16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

inline std::uint32_t be32(Bytes b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

}  // namespace dunel::link
