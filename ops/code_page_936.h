// The code page's own table, one character at a time: the one part of GBK conversion that asks
// the platform (iconv on POSIX; code page 936 on Windows). The rules around it (bytes that are
// not GBK, the user-defined areas, the substitute byte) are in gbk.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dunel::ops::cp936 {

// The character of a two-byte code, or nullopt when the table has none.
std::optional<char32_t> decodePair(std::uint8_t lead, std::uint8_t trail);
// The code of a character outside ASCII: one or two bytes, empty when the table has none.
std::string encodeChar(char32_t c);

}  // namespace dunel::ops::cp936
