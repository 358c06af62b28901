// GBK through the Windows code page 936 conversion.
#include <windows.h>

#include "ops/code_page_936.h"

namespace dunel::ops::cp936 {

namespace {
constexpr UINT kCodePage = 936;
}

std::optional<char32_t> decodePair(std::uint8_t lead, std::uint8_t trail) {
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    wchar_t out[4];
    // MB_ERR_INVALID_CHARS: a pair the table lacks fails instead of becoming a default char.
    const int n = ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, in, 2, out, 4);
    if (n != 1) return std::nullopt;  // code page 936 holds only characters of the BMP
    return static_cast<char32_t>(out[0]);
}

std::string encodeChar(char32_t c) {
    // Code page 936 has nothing outside the BMP, and a lone surrogate is no character.
    if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
    const wchar_t in[1] = {static_cast<wchar_t>(c)};
    char out[8];
    BOOL usedDefault = FALSE;
    // WC_NO_BEST_FIT_CHARS: a character the table lacks fails instead of becoming a look-alike
    // ("À" -> "A"), which would change what the user typed without a word.
    const int n = ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, in, 1, out, sizeof out,
                                        nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return {};
    // Some tables map best fits regardless: only a code that reads back as the character counts.
    wchar_t back[4];
    const int m = ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, out, n, back, 4);
    if (m != 1 || back[0] != in[0]) return {};
    return std::string(out, static_cast<std::size_t>(n));
}

}  // namespace dunel::ops::cp936
