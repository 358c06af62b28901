// Text that the receiver sends is GBK (ASCII stays ASCII); text that goes into a frame is encoded
// as GBK, and the length limits of the input fields count bytes of that encoding. The rules are
// ops/gbk.h's; these carry them between QString and its UTF-8.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace dunel::app {

// Decodes GBK bytes. A lead byte at the very end, whose second byte never came, shows as
// U+FFFD instead of vanishing, and so does a byte that GBK never uses (0xFF). A lead byte
// followed by a byte that cannot end a character shows as U+FFFD and that byte as itself.
QString fromGbk(std::string_view bytes);

// Encodes text as GBK: ASCII as it is, a Chinese character as two bytes. A character that GBK
// cannot hold becomes the substitute byte.
std::string toGbk(const QString& text);

// The length of the text in GBK bytes (one Chinese character counts two).
qsizetype gbkLength(const QString& text);

}  // namespace dunel::app
