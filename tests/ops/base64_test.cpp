// Base64: the standard encoding, and the lenient decoding of the receiver's credentials field.
#include "ops/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dunel::ops::base64DecodeLenient;
using dunel::ops::base64Encode;

TEST(Base64, EncodeVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"123:587", "MTIzOjU4Nw=="},
        {"\xB2\xE2\xC1\xBF:x", "suLBvzp4"},
        {"\xFB\xFF", "+/8="},
    };
    // The cases cover every padding length and both non-alphanumeric alphabet characters, + and /.
    for (const auto& [bytes, text] : cases) EXPECT_EQ(base64Encode(bytes), text) << text;
}

TEST(Base64, LenientDecode) {
    struct Case {
        const char* name;
        std::string text;
        std::string bytes;
    };
    // The lenient decoder skips '=' wherever it appears, stops at the first character outside the
    // alphabet while keeping what it has decoded so far, and drops a final lone character that
    // cannot form a byte.
    const Case cases[] = {
        {"padded", "MTIzOjU4Nw==", "123:587"},
        {"without padding", "MTIzOjU4Nw", "123:587"},
        {"= inside is skipped", "YWJj=OnA", "abc:p"},
        {"stops at a character outside the alphabet", "YWJjOnh5*MTIz", "abc:xy"},
        {"stops at a blank", "YWJj OnA", "abc"},
        {"stops at a non-ASCII byte", "YWJj\xFFOnA", "abc"},
        {"a last lone character makes no byte", "YWJjY", "abc"},
        {"two characters make one byte", "YQ", "a"},
        {"nothing decodable", "*YWJj", ""},
        {"empty", "", ""},
        {"+ and /", "+/8=", "\xFB\xFF"},
    };
    for (const auto& c : cases) EXPECT_EQ(base64DecodeLenient(c.text), c.bytes) << c.name;
}

TEST(Base64, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // Dropping 0 to 3 leading bytes leaves 256, 255, 254 and 253 bytes, so the input length hits
    // every remainder mod 3.
    for (std::size_t n = 0; n <= 3; ++n) {
        const std::string bytes = all.substr(n);
        EXPECT_EQ(base64DecodeLenient(base64Encode(bytes)), bytes) << n;
    }
}

}  // namespace
