/*
 * Turns the settings pages' field texts into what the checks and frames use. It trims blanks and
 * control bytes from both ends of a field, picks the bytes a field goes out with, and converts a
 * number field the way the receiver's settings expect, with the message for a text that does not
 * convert.
 */
#include "ops/field_text.h"

#include <limits>

#include "ops/gbk.h"

namespace dunel::ops {

std::string_view trimBlanks(std::string_view text) {
    // Bytes up to 0x20 are never part of a longer UTF-8 sequence.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return text;
}

std::string fieldBytes(const TextField& field) {
    return field.readBytes ? *field.readBytes : utf8ToGbk(trimBlanks(field.text));
}

std::optional<int> parseInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // The limit is INT_MAX + 1 so that "-2147483648" still parses; the positive case of that
        // value is refused below, after the sign is applied.
        if (value > std::numeric_limits<int>::max() + 1LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

std::string invalidIntegerMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

}  // namespace dunel::ops
