/*
 * Text helpers for the network and VPN pages: blank trimming by code point, GBK conversion cut at
 * a byte budget one whole character at a time, and a strict decimal integer parser with its error
 * message. Each function stands alone and keeps no state.
 */
#include "app/network_text.h"

#include <QByteArray>
#include <QStringEncoder>
#include <limits>

namespace dunel::app {

QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20) --end;
    return text.mid(begin, end - begin);
}

std::string toGbkFitting(const QString& text, std::size_t maxBytes) {
    std::string out;
    // Whole characters only: a surrogate pair is one character.
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate with a unit after it is taken together with that unit, so a character
        // outside the BMP is converted and counted as one; a lone high surrogate at the end is
        // taken alone.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const std::string bytes = toGbk(text.mid(i, n));
        // Stops at the first character that would overflow: with maxBytes 3 and "a中b" (1, 2 and 1
        // bytes) the result is the 3 bytes of "a中".
        if (out.size() + bytes.size() > maxBytes) break;
        out += bytes;
        i += n;
    }
    return out;
}

std::optional<int> parseInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Only spaces are skipped, not tabs. A text of only spaces, or only a sign, has no digits and
    // does not convert.
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
        // The magnitude may reach INT_MAX + 1 so that "-2147483648" parses. Checking after each
        // digit keeps the long long from overflowing on long inputs.
        if (value > std::numeric_limits<int>::max() + 1LL) return std::nullopt;
    }
    if (negative) value = -value;
    // "2147483648" passes the loop and is rejected here, once the sign is known.
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

QString invalidIntegerMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

}  // namespace dunel::app
