#include "ops/gbk.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "ops/code_page_936.h"

namespace dunel::ops {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kEuro = 0x20AC;
constexpr std::uint8_t kEuroByte = 0x80;

bool isLead(std::uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}

bool isTrail(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// The code page gives every two-byte code its table leaves empty a private-use character: the
// three user-defined areas in order, then the remaining codes of the symbol rows and of the last
// row, in code order.
struct Area {
    std::uint8_t firstLead, lastLead, firstTrail, lastTrail;
    char32_t first;  // the character of the area's first code
};
constexpr Area kUserAreas[] = {
    {0xAA, 0xAF, 0xA1, 0xFE, 0xE000},
    {0xF8, 0xFE, 0xA1, 0xFE, 0xE234},
    {0xA1, 0xA7, 0x40, 0xA0, 0xE4C6},
};
constexpr char32_t kSymbolGapsFirst = 0xE766;

// Runs of codes within one lead byte: lead, first and last trail byte.
struct Run {
    std::uint8_t lead, first, last;
};
constexpr Run kSymbolGaps[] = {
    {0xA2, 0xAB, 0xB0}, {0xA2, 0xE3, 0xE4}, {0xA2, 0xEF, 0xF0}, {0xA2, 0xFD, 0xFE},
    {0xA4, 0xF4, 0xFE}, {0xA5, 0xF7, 0xFE}, {0xA6, 0xB9, 0xC0}, {0xA6, 0xD9, 0xDF},
    {0xA6, 0xEC, 0xED}, {0xA6, 0xF3, 0xF3}, {0xA6, 0xF6, 0xFE}, {0xA7, 0xC2, 0xD0},
    {0xA7, 0xF2, 0xFE}, {0xA8, 0x96, 0xA0}, {0xA8, 0xBC, 0xBC}, {0xA8, 0xBF, 0xBF},
    {0xA8, 0xC1, 0xC4}, {0xA8, 0xEA, 0xFE}, {0xA9, 0x58, 0x58}, {0xA9, 0x5B, 0x5B},
    {0xA9, 0x5D, 0x5F}, {0xA9, 0x89, 0x95}, {0xA9, 0x97, 0xA3}, {0xA9, 0xF0, 0xFE},
    {0xD7, 0xFA, 0xFE}, {0xFE, 0x50, 0x7E}, {0xFE, 0x80, 0xA0},
};

// The position of a trail byte in its row: 0x7F is no trail byte.
int trailIndex(std::uint8_t trail) {
    return trail < 0x7F ? trail - 0x40 : trail - 0x41;
}

std::optional<char32_t> privateUse(std::uint8_t lead, std::uint8_t trail) {
    for (const Area& a : kUserAreas) {
        if (lead < a.firstLead || lead > a.lastLead || trail < a.firstTrail || trail > a.lastTrail)
            continue;
        const int rowSize = trailIndex(a.lastTrail) - trailIndex(a.firstTrail) + 1;
        return a.first + (lead - a.firstLead) * rowSize + trailIndex(trail) -
               trailIndex(a.firstTrail);
    }
    char32_t c = kSymbolGapsFirst;
    for (const Run& r : kSymbolGaps) {
        if (lead == r.lead && trail >= r.first && trail <= r.last)
            return c + trailIndex(trail) - trailIndex(r.first);
        c += trailIndex(r.last) - trailIndex(r.first) + 1;
    }
    return std::nullopt;
}

// The code of a private-use character the code page gives a code, else empty.
std::string privateUseCode(char32_t c) {
    auto code = [](int lead, int index) {
        const int trail = index + 0x40;
        return std::string{static_cast<char>(lead),
                           static_cast<char>(trail < 0x7F ? trail : trail + 1)};
    };
    for (const Area& a : kUserAreas) {
        const int rowSize = trailIndex(a.lastTrail) - trailIndex(a.firstTrail) + 1;
        const int count = (a.lastLead - a.firstLead + 1) * rowSize;
        if (c < a.first || c >= a.first + count) continue;
        const int offset = static_cast<int>(c - a.first);
        return code(a.firstLead + offset / rowSize, trailIndex(a.firstTrail) + offset % rowSize);
    }
    char32_t first = kSymbolGapsFirst;
    for (const Run& r : kSymbolGaps) {
        const int count = trailIndex(r.last) - trailIndex(r.first) + 1;
        if (c >= first && c < first + count)
            return code(r.lead, trailIndex(r.first) + static_cast<int>(c - first));
        first += count;
    }
    return {};
}

// Invisible formatting characters that the code page's encoder leaves out.
constexpr std::pair<char32_t, char32_t> kDropped[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool dropped(char32_t c) {
    for (const auto& [first, last] : kDropped)
        if (c >= first && c <= last) return true;
    return false;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The character at the start of the text and its length in bytes; a byte that does not start a
// well-formed UTF-8 sequence is U+FFFD of one byte.
std::pair<char32_t, std::size_t> nextChar(std::string_view s) {
    const auto b = [&s](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t first = b(0);
    if (first < 0x80) return {first, 1};
    std::size_t n = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        n = 2, c = first & 0x1F, min = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        n = 3, c = first & 0x0F, min = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        n = 4, c = first & 0x07, min = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    if (s.size() < n) return {kReplacement, 1};
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return {kReplacement, 1};
        c = c << 6 | (b(i) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kReplacement, 1};
    return {c, n};
}

std::string encodeChar(char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c == kEuro) return std::string(1, static_cast<char>(kEuroByte));
    if (dropped(c)) return {};
    std::string code = privateUseCode(c);
    if (code.empty()) code = cp936::encodeChar(c);
    return code.empty() ? std::string(1, kGbkSubstitute) : code;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size();) {
        const auto b = static_cast<std::uint8_t>(gbk[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (b == kEuroByte) {
            appendUtf8(out, kEuro);
            ++i;
            continue;
        }
        const auto trail = i + 1 < gbk.size() ? static_cast<std::uint8_t>(gbk[i + 1]) : 0;
        if (!isLead(b) || !isTrail(trail)) {
            // 0xFF, a lead byte at the end, or one whose next byte cannot end a character: that
            // next byte is read again as the start of one.
            appendUtf8(out, kReplacement);
            ++i;
            continue;
        }
        auto c = cp936::decodePair(b, trail);
        if (!c) c = privateUse(b, trail);
        appendUtf8(out, c.value_or(kReplacement));
        i += 2;
    }
    return out;
}

std::string utf8ToGbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const auto [c, n] = nextChar(utf8);
        out += encodeChar(c);
        utf8.remove_prefix(n);
    }
    return out;
}

std::string utf8ToGbkFitting(std::string_view utf8, std::size_t maxBytes) {
    std::string out;
    while (!utf8.empty()) {
        const auto [c, n] = nextChar(utf8);
        const std::string code = encodeChar(c);
        if (out.size() + code.size() > maxBytes) break;
        out += code;
        utf8.remove_prefix(n);
    }
    return out;
}

std::size_t gbkLength(std::string_view utf8) {
    return utf8ToGbk(utf8).size();
}

}  // namespace dunel::ops
