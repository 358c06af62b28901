// Text handling shared by the network and VPN pages: fields go into frames as GBK bytes, field
// texts are trimmed like the receiver's settings expect, and length limits count GBK bytes.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "app/gbk_text.h"  // toGbk, gbkLength

namespace dunel::app {

// The text without leading and trailing blanks and control characters (code points up to
// U+0020).
QString trimBlanks(const QString& text);

// The GBK bytes of the longest leading part of the text that fits in maxBytes; a two-byte
// character that would not fit whole is left out instead of being split.
std::string toGbkFitting(const QString& text, std::size_t maxBytes);

// A decimal integer the way the settings' number fields are converted: optional leading blanks,
// an optional sign, decimal digits, nothing after them, within the 32-bit signed range.
std::optional<int> parseInteger(const QString& text);
// The message shown when a number field does not convert.
QString invalidIntegerMessage(const QString& text);

}  // namespace dunel::app
