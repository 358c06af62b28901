#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "ops/code_page_936.h"

namespace dunel::ops::cp936 {
namespace {

// One conversion descriptor per thread and direction: a descriptor keeps state and must not be
// shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input into out (at most outSize bytes); the number of bytes written,
    // or nullopt when the input is not converted completely.
    std::optional<std::size_t> convert(const char* in, std::size_t inSize, char* out,
                                       std::size_t outSize) {
        if (!valid()) return std::nullopt;
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        char* dst = out;
        std::size_t srcLeft = inSize;
        std::size_t dstLeft = outSize;
        if (::iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
            srcLeft != 0)
            return std::nullopt;
        return outSize - dstLeft;
    }

private:
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    iconv_t cd_;
};

// UTF-32, low byte first, without a byte order mark.
constexpr const char* kUtf32 = "UTF-32LE";
constexpr const char* kCodePage = "CP936";

}  // namespace

std::optional<char32_t> decodePair(std::uint8_t lead, std::uint8_t trail) {
    thread_local Converter decoder(kUtf32, kCodePage);
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8];
    const auto n = decoder.convert(in, 2, reinterpret_cast<char*>(out), sizeof out);
    if (!n || *n != 4) return std::nullopt;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                 static_cast<std::uint32_t>(out[3]) << 24);
}

std::string encodeChar(char32_t c) {
    thread_local Converter encoder(kCodePage, kUtf32);
    const unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                                 static_cast<unsigned char>(c >> 16),
                                 static_cast<unsigned char>(c >> 24)};
    char out[8];
    const auto n = encoder.convert(reinterpret_cast<const char*>(in), 4, out, sizeof out);
    if (!n) return {};
    return std::string(out, *n);
}

}  // namespace dunel::ops::cp936
