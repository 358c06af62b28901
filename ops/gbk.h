// GBK text (the Windows code page 936) to and from UTF-8. Text that the receiver sends is GBK
// (ASCII stays ASCII); text that goes into a frame is encoded as GBK, and the length limits of
// the input fields count bytes of that encoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dunel::ops {

// The byte that stands for a character GBK cannot hold.
inline constexpr char kGbkSubstitute = '?';

// Decodes GBK bytes into UTF-8. 0x80 is the euro sign, as in the Windows code page; the
// user-defined areas decode to the private-use characters that code page gives them. A lead
// byte at the very end, whose second byte never came, shows as U+FFFD instead of vanishing, and
// so does a byte that GBK never uses (0xFF). A lead byte followed by a byte that cannot end a
// character shows as U+FFFD and that byte as itself.
std::string gbkToUtf8(std::string_view gbk);

// Encodes UTF-8 text as GBK: ASCII as it is, a Chinese character as two bytes. A character that
// GBK cannot hold (and a byte that is not UTF-8) becomes kGbkSubstitute; the invisible
// formatting characters that the code page leaves out (soft hyphen, zero-width and
// direction marks, variation selectors, byte order mark, ...) are dropped.
std::string utf8ToGbk(std::string_view utf8);

// The GBK bytes of the longest leading part of the text that fits in maxBytes; a character that
// would not fit whole is left out instead of being split.
std::string utf8ToGbkFitting(std::string_view utf8, std::size_t maxBytes);

// The length of the text in GBK bytes (one Chinese character counts two).
std::size_t gbkLength(std::string_view utf8);

}  // namespace dunel::ops
