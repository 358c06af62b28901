// An IPv4 address as the C library's inet_aton reads it, on every platform: one to four parts
// separated by dots, each decimal, octal (leading 0) or hexadecimal (0x); the last part fills
// the bytes left (a.b.c: c is 16 bits; a.b: b is 24 bits; a: 32 bits). White space may end the
// text, anything else after the address makes it no address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dunel::ops {

// The address in network order (as written), or nullopt when the text is no address.
std::optional<std::array<std::uint8_t, 4>> parseIpv4(std::string_view text);

}  // namespace dunel::ops
