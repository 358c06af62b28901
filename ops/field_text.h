// The text fields of the settings pages as the checks see them: texts are UTF-8, trimmed like
// the receiver's settings expect, and go into frames as GBK bytes. A field filled by a read-back
// and not edited since goes back with exactly the bytes it was read with: a receiver may hold
// bytes that are not valid GBK, or that decode to text which encodes back differently.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ops/text.h"

namespace dunel::ops {

// The message of a number field that was given a character other than a decimal digit.
inline constexpr const char* kNotDigits = DUNEL_TR_NOOP("ops", "不能输入非数字字符！");

struct TextField {
    std::string text;                                     // UTF-8, as shown
    std::optional<std::string> readBytes = std::nullopt;  // what a read-back showed, unedited
};

// The text without leading and trailing blanks and control characters (code points up to
// U+0020).
std::string_view trimBlanks(std::string_view text);

// The read-back bytes, else the trimmed text as GBK.
std::string fieldBytes(const TextField& field);

// A decimal integer the way the settings' number fields are converted: optional leading blanks,
// an optional sign, decimal digits, nothing after them, within the 32-bit signed range.
std::optional<int> parseInteger(std::string_view text);
// The message shown when a number field does not convert.
std::string invalidIntegerMessage(std::string_view text);

}  // namespace dunel::ops
