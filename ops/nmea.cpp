/*
 * Decodes one GGA sentence in stages: strip the line end, check the "$ttGGA," prefix, then the
 * length cap, the optional "*hh" checksum, the printable-character rule, and finally split on
 * commas and parse each field with the small helpers below. The status starts as NotGga and
 * becomes Malformed once the prefix matches, so every early return after that point reports a
 * broken GGA. Ok is set only after the last field passes. fixQualityName maps quality codes to
 * labels on its own.
 */
#include "ops/nmea.h"

#include <charconv>
#include <vector>

namespace dunel::ops {
namespace {

// A sentence is at most 82 characters by the standard; receivers with more decimals go a little
// beyond. Anything much longer is no sentence.
constexpr std::size_t kMaxSentence = 160;
// Fields 0 (address) to 12 (geoid unit) must be there; age and station may be left out.
constexpr std::size_t kMinFields = 13;
// Fields 0 to 14: field 13 is the age and field 14 the station; both may be missing entirely.
constexpr std::size_t kMaxFields = 15;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// Takes either letter case; -1 for any other character makes the checksum test reject the
// sentence.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Empty fields are kept, so positions never shift: "a,,b" gives three fields, and a trailing comma
// gives a last empty one. There is always at least one field.
std::vector<std::string_view> splitFields(std::string_view body) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(body.substr(start));
            return fields;
        }
        fields.push_back(body.substr(start, comma - start));
        start = comma + 1;
    }
}

// A decimal number: an optional "-", digits, an optional "." with digits. No exponent, no
// blanks, nothing else.
std::optional<double> decimal(std::string_view text) {
    // This scan runs before from_chars because from_chars would also take exponents, "inf" and
    // "nan". Here only one leading "-" and one dot are let through.
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t digits = 0;
    bool dot = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            ++digits;
        } else if (text[i] == '.' && !dot) {
            dot = true;
        } else {
            return std::nullopt;
        }
    }
    // "-", "." or "-." have no digits and fail here.
    if (digits == 0) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Digits only, at most maxDigits of them.
std::optional<int> whole(std::string_view text, std::size_t maxDigits) {
    // The digit cap keeps the int from overflowing; the callers allow at most 4 digits. Example:
    // "07" gives 7.
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// hhmmss or hhmmss.s...
std::optional<GgaFix::Time> timeOf(std::string_view text) {
    // Example: "123519.00" gives 12 h, 35 min, 19.0 s. Seconds below 61 leave room for a leap
    // second of 60.
    if (text.size() < 6) return std::nullopt;
    const auto h = whole(text.substr(0, 2), 2);
    const auto m = whole(text.substr(2, 2), 2);
    // Positions 4 and 5 must be digits so the seconds cannot start with "-" or ".".
    if (!h || !m || !isDigit(text[4]) || !isDigit(text[5])) return std::nullopt;
    const auto s = decimal(text.substr(4));
    if (!s || *h > 23 || *m > 59 || *s >= 61.0) return std::nullopt;
    // The seconds need two digits before any fraction.
    if (text.size() > 6 && text[6] != '.') return std::nullopt;
    return GgaFix::Time{*h, *m, *s};
}

// (d)ddmm.mmm with `degreeDigits` digits of degrees, and its hemisphere letter.
enum class Angle { Ok, Empty, Bad };
// Empty is returned only when both the value and the letter are empty, the receiver's "no
// position" case, and `out` is then left as nullopt. Example: "4807.038" with "N" and 2 degree
// digits gives 48 + 7.038/60 = 48.1173.
Angle angleOf(std::string_view text, std::string_view hemisphere, std::size_t degreeDigits,
              char positive, char negative, int maxDegrees, std::optional<double>& out) {
    if (text.empty() && hemisphere.empty()) return Angle::Empty;
    // At least two minute digits must follow the degrees, which makes the indexing of
    // minutesText[0] and [1] below sound.
    if (text.size() < degreeDigits + 2 || hemisphere.size() != 1) return Angle::Bad;
    const auto degrees = whole(text.substr(0, degreeDigits), degreeDigits);
    const std::string_view minutesText = text.substr(degreeDigits);
    if (!degrees || !isDigit(minutesText[0]) || !isDigit(minutesText[1])) return Angle::Bad;
    if (minutesText.size() > 2 && minutesText[2] != '.') return Angle::Bad;
    const auto minutes = decimal(minutesText);
    if (!minutes || *minutes >= 60.0) return Angle::Bad;
    const double value = *degrees + *minutes / 60.0;
    // "9030.0" gives 90.5 and is refused for latitude; "9000.0" (exactly 90) passes.
    if (value > maxDegrees) return Angle::Bad;
    // The hemisphere letter is case-sensitive; "n" is Bad.
    if (hemisphere[0] == positive) {
        out = value;
    } else if (hemisphere[0] == negative) {
        out = -value;
    } else {
        return Angle::Bad;
    }
    return Angle::Ok;
}

// An optional field: empty gives nullopt, else it must parse.
template <class T, class Parse>
bool optionalField(std::string_view text, std::optional<T>& out, Parse parse) {
    // An empty field leaves `out` unchanged (nullopt in a fresh GgaFix) and still counts as
    // success.
    if (text.empty()) return true;
    const auto value = parse(text);
    if (!value) return false;
    out = static_cast<T>(*value);
    return true;
}

bool unitMetres(std::string_view text) {
    // The unit may be left empty; any other text than "M" breaks the sentence.
    return text.empty() || text == "M";
}

}  // namespace

GgaDecode decodeGga(std::string_view s) {
    GgaDecode out;
    // Either "\r\n" or a single CR or LF is removed, not more.
    if (s.size() >= 2 && s.substr(s.size() - 2) == "\r\n")
        s.remove_suffix(2);
    else if (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    // "$", two talker letters and "GGA," come first.
    if (s.size() < 7 || s[0] != '$' || !isUpper(s[1]) || !isUpper(s[2]) || s.substr(3, 4) != "GGA,")
        return out;
    out.status = GgaStatus::Malformed;
    // The cap is checked after the prefix, so an overlong "$GPGGA," line counts as Malformed
    // rather than NotGga.
    if (s.size() > kMaxSentence) return out;

    std::string_view body = s.substr(1);
    const std::size_t star = body.find('*');
    if (star != std::string_view::npos) {
        // Exactly two characters must follow the first "*" and end the sentence; a second "*" or
        // trailing text fails here.
        if (body.size() - star != 3) return out;
        const int hi = hexValue(body[star + 1]);
        const int lo = hexValue(body[star + 2]);
        if (hi < 0 || lo < 0) return out;
        body = body.substr(0, star);
        unsigned x = 0;
        // XOR of every character between "$" and "*", both excluded. A mismatch is the only path
        // that reports BadChecksum.
        for (const char c : body) x ^= static_cast<unsigned char>(c);
        if (x != static_cast<unsigned>(hi * 16 + lo)) {
            out.status = GgaStatus::BadChecksum;
            return out;
        }
        out.fix.checksumChecked = true;
    }
    // Runs on the body only (the checksum has already been cut off), so a "$" inside the sentence
    // is caught here.
    for (const char c : body)
        if (c < 0x20 || c > 0x7E || c == '$' || c == '*') return out;

    const auto f = splitFields(body);
    // Example: "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,," splits into 15
    // fields, with field 0 being "GPGGA" and fields 13 and 14 empty.
    if (f.size() < kMinFields || f.size() > kMaxFields) return out;
    GgaFix& fix = out.fix;
    fix.talker = std::string(f[0].substr(0, 2));
    if (!optionalField(f[1], fix.time, timeOf)) return out;
    if (angleOf(f[2], f[3], 2, 'N', 'S', 90, fix.latitude) == Angle::Bad) return out;
    if (angleOf(f[4], f[5], 3, 'E', 'W', 180, fix.longitude) == Angle::Bad) return out;
    // The quality is required and is a single digit, so 0 to 9.
    const auto quality = whole(f[6], 1);
    if (!quality) return out;
    fix.quality = *quality;
    if (!optionalField(f[7], fix.satellites, [](std::string_view t) { return whole(t, 2); }))
        return out;
    // HDOP and the age of corrections may not be negative; the height and geoid separation may be.
    const auto unsignedDecimal = [](std::string_view t) -> std::optional<double> {
        const auto v = decimal(t);
        if (!v || *v < 0) return std::nullopt;
        return v;
    };
    if (!optionalField(f[8], fix.hdop, unsignedDecimal)) return out;
    if (!optionalField(f[9], fix.height, decimal) || !unitMetres(f[10])) return out;
    if (!optionalField(f[11], fix.geoidSeparation, decimal) || !unitMetres(f[12])) return out;
    if (f.size() > 13 && !optionalField(f[13], fix.ageOfCorrections, unsignedDecimal)) return out;
    if (f.size() > 14) {
        if (!optionalField(f[14], fix.station, [](std::string_view t) { return whole(t, 4); }))
            return out;
        // The station takes at most 4 digits, then is capped at 1023.
        if (fix.station && *fix.station > 1023) return out;
    }
    out.status = GgaStatus::Ok;
    return out;
}

std::string fixQualityName(int quality) {
    static constexpr const char* kNames[] = {"no fix",    "GPS",       "DGPS",
                                             "PPS",       "RTK fixed", "RTK float",
                                             "estimated", "manual",    "simulation"};
    // Codes 0 to 8 index the table; 9 or -1 give "quality 9" or "quality -1".
    if (quality >= 0 && quality < 9) return kNames[quality];
    return "quality " + std::to_string(quality);
}

}  // namespace dunel::ops
