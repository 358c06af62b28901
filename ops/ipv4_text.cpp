/*
 * Parses dotted IPv4 text part by part with readPart, then packs the last part into the bytes the
 * earlier parts leave.
 */
#include "ops/ipv4_text.h"

namespace dunel::ops {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 exceeds every base, so a non-digit stops the read loop.
    return 99;
}

// One part, as strtoul with base 0 reads it from a digit: nullopt when it exceeds 32 bits.
std::optional<std::uint32_t> readPart(std::string_view text, std::size_t& pos) {
    int base = 10;
    if (text[pos] == '0') {
        base = 8;
        // '0x' counts as hexadecimal only with a hex digit after it; "0x" alone reads as octal 0
        // and leaves pos at the 'x', which the caller refuses.
        if (pos + 2 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
            digitValue(text[pos + 2]) < 16) {
            base = 16;
            pos += 2;
        }
    }
    std::uint64_t value = 0;
    while (pos < text.size() && digitValue(text[pos]) < base) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digitValue(text[pos]));
        // Checked after each digit, so the 64-bit sum never overflows before the check.
        if (value > 0xFFFFFFFFull) return std::nullopt;
        ++pos;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> parseIpv4(std::string_view text) {
    static constexpr std::uint32_t kLastPartMax[4] = {0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
    std::array<std::uint8_t, 4> bytes{};
    std::size_t parts = 0;  // parts before the last one
    std::size_t pos = 0;
    std::uint32_t last = 0;
    for (;;) {
        // Empty text, or a dot not followed by a digit, is no address.
        if (pos >= text.size() || !isDigit(text[pos])) return std::nullopt;
        const auto value = readPart(text, pos);
        if (!value) return std::nullopt;
        last = *value;
        if (pos < text.size() && text[pos] == '.') {
            // A fourth dot would start a fifth part, so it fails.
            if (parts > 2 || last > 0xFF) return std::nullopt;
            bytes[parts++] = static_cast<std::uint8_t>(last);
            ++pos;
            continue;
        }
        break;
    }
    // Only white space may follow (the C library stops there); a NUL ends the text too.
    if (pos < text.size() && text[pos] != '\0' && !isSpace(text[pos])) return std::nullopt;
    if (last > kLastPartMax[parts]) return std::nullopt;
    // Writes from the last byte down to index parts: "10.258" has parts 1, so the bytes become 10,
    // 0, 1, 2.
    for (std::size_t i = 4; i-- > parts;) {
        bytes[i] = static_cast<std::uint8_t>(last);
        last >>= 8;
    }
    return bytes;
}

}  // namespace dunel::ops
