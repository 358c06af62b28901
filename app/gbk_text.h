// Text that the receiver sends is GBK (ASCII stays ASCII).
#pragma once

#include <QString>
#include <string_view>

namespace dunel::app {

// Decodes GBK bytes. A lead byte at the very end, whose second byte never came, shows as
// U+FFFD instead of vanishing; bytes that are not GBK show as the decoder maps them.
QString fromGbk(std::string_view bytes);

}  // namespace dunel::app
