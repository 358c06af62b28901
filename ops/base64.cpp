/*
 * Encodes bytes three at a time into four characters of the standard alphabet. Decoding is
 * lenient: six bits per character are shifted into an accumulator, and a byte is emitted whenever
 * eight bits are pending.
 */
#include "ops/base64.h"

#include <cstdint>

namespace dunel::ops {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits of a character of the alphabet, else -1.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The last group may hold one or two bytes; the missing bytes are zero and show as '='.
        // For example, "M" alone encodes as "TQ==".
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = group << 8 | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kAlphabet[group >> (18 - 6 * k) & 0x3F] : '=';
    }
    return out;
}

std::string base64DecodeLenient(std::string_view text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') continue;
        const int value = sextet(c);
        // An invalid character ends decoding. Because '=' is skipped rather than ending it,
        // characters after padding still decode as if the '=' were absent.
        if (value < 0) break;
        // The mask keeps the accumulator to 24 bits; only the low count bits are pending, at most
        // 13 before a byte is taken.
        bits = (bits << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xFF);
        }
    }
    return out;
}

}  // namespace dunel::ops
