// GBK to and from UTF-8: the bytes that are not GBK, the code page's euro sign and private-use
// areas, characters GBK cannot hold, and cutting to a byte limit without splitting a character.
#include "ops/gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dunel::ops::gbkLength;
using dunel::ops::gbkToUtf8;
using dunel::ops::utf8ToGbk;
using dunel::ops::utf8ToGbkFitting;

// Each byte or pair that is not GBK decodes to this one replacement character.
const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

struct DecodeCase {
    const char* name;
    std::string gbk;
    std::string utf8;
};

// A lead byte with no valid trail after it gives one replacement, and the next byte is decoded on
// its own. "\x81\x30\xB2\xE2" gives the replacement, '0', then 测. The user-defined areas map to
// consecutive private-use characters from U+E000 upward.
TEST(Gbk, Decode) {
    const DecodeCase cases[] = {
        {"ASCII", "A0010001", "A0010001"},
        {"Chinese characters", "\xB2\xE2\xCA\xD4.DAT", "测试.DAT"},
        {"0xFF is no GBK byte",
         "A\xFF"
         "B",
         "A" + kBad + "B"},
        {"lead byte at the end", "AB\xB2", "AB" + kBad},
        {"lead byte before a blank", "A\xB2 B", "A" + kBad + " B"},
        {"lead byte before 0xFF",
         "A\xB2\xFF"
         "B",
         "A" + kBad + kBad + "B"},
        {"lead byte before 0x7F", "\x81\x7F", kBad + "\x7F"},
        {"lead byte before a lead byte", "\x81\x30\xB2\xE2", kBad + "0测"},
        {"0xFF at both ends", "\xFF\xB2\xE2\xFF", kBad + "测" + kBad},
        {"0x80 is the euro sign", "5\x80", "5\u20AC"},
        {"user-defined area, first code", "\xAA\xA1", "\uE000"},
        {"user-defined area of the last rows, last code", "\xFE\xFE", "\uE4C5"},
        {"user-defined area of the symbol rows", "\xA1\x40\xA7\xA0", "\uE4C6\uE765"},
        {"symbol row gaps, first and last", "\xA2\xAB\xFE\xA0", "\uE766\uE864"},
        {"a gap after 0x7F counts no 0x7F", "\xFE\x80", "\uE844"},
        {"a code the table has", "\xA1\xA4", "\u00B7"},
        {"NUL passes", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << c.name;
}

struct EncodeCase {
    const char* name;
    std::string utf8;
    std::string gbk;
};

TEST(Gbk, Encode) {
    const EncodeCase cases[] = {
        {"empty", "", ""},
        {"digit and Chinese character", "5中", "5\xD6\xD0"},
        {"euro sign", "\u20AC", "\x80"},
        {"outside GBK: substitute", "a\u0E01b", "a?b"},
        // Windows' conversion would write a look-alike ('A', 'a') unless told not to.
        {"no look-alike for a letter GBK lacks", "\u00C0\u0101\u0100", "?\xA8\xA1?"},
        {"outside the BMP: one substitute", "a\U0001F600b", "a?b"},
        {"U+FFFD has no code", kBad, "?"},
        {"a byte that is not UTF-8",
         "a\xFF"
         "b\xC3",
         "a?b?"},
        {"an encoded surrogate is not UTF-8", "\xED\xA0\x80", "???"},
        {"overlong form is not UTF-8", "\xC0\xAF", "??"},
        {"invisible formatting characters dropped", "a\u00AD\u200B\uFEFF\U000E0001b", "ab"},
        {"private use back to its code", "\uE000\uE4C5\uE4C6\uE765\uE766\uE844\uE864",
         "\xAA\xA1\xFE\xFE\xA1\x40\xA7\xA0\xA2\xAB\xFE\x80\xFE\xA0"},
        {"private use past the code page's", "\uE865", "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.name;
        // gbkLength must count exactly the bytes that utf8ToGbk writes, substitutes and dropped
        // characters included.
        EXPECT_EQ(gbkLength(c.utf8), c.gbk.size()) << c.name;
    }
}

// Every two-byte code decodes to one character that encodes back to the same code, so a text
// read from the receiver and written back unchanged keeps its bytes.
TEST(Gbk, EveryTwoByteCodeRoundTrips) {
    // The count stops the test after 11 bad codes, so one broken table row doesn't flood the
    // output.
    int failures = 0;
    // Lead bytes 0x81 to 0xFE and trail bytes 0x40 to 0xFE, without 0x7F, make 126 × 190 = 23940
    // codes.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string text = gbkToUtf8(code);
            // A code that decodes to the replacement fails here too, because the replacement
            // encodes back as "?", not as the code.
            if (text == kBad || utf8ToGbk(text) != code) {
                ADD_FAILURE() << std::hex << lead << ' ' << trail;
                if (++failures > 10) return;
            }
        }
    }
}

// The cut never splits a character. "123456789012345中" is 17 bytes, so 中 is dropped and 15 bytes
// remain. With 14 digits, 中 ends exactly at byte 16 and stays. The emoji takes its one '?'.
TEST(Gbk, FittingKeepsWholeCharacters) {
    EXPECT_EQ(utf8ToGbkFitting("12345678901234567890", 16), "1234567890123456");
    EXPECT_EQ(utf8ToGbkFitting("123456789012345中", 16), "123456789012345");
    EXPECT_EQ(utf8ToGbkFitting("12345678901234中", 16), "12345678901234\xD6\xD0");
    EXPECT_EQ(utf8ToGbkFitting("中", 1), "");
    EXPECT_EQ(utf8ToGbkFitting("a\U0001F600b", 2), "a?");
}

}  // namespace
