// The static recording parameters without a port: the number fields' checks, what a write makes
// of the four field texts, and the frames it sends.
#include "ops/static_params.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/receiver_frame.h"

namespace {

using namespace dunel::ops;
namespace link = dunel::link;

// numberRefusal returns nullopt to accept. An empty text is accepted, the interval takes 0 to 60
// and the cutoff goes up to 89. The text is examined byte by byte, and the length test comes
// before the digit test: 5中 is three bytes, so it is refused as too large, not as not digits.
TEST(StaticNumberCheck, Table) {
    struct Case {
        const LimitedNumber& field;
        const char* text;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {kIntervalField, "", std::nullopt},
        {kIntervalField, "0", std::nullopt},
        {kIntervalField, "60", std::nullopt},
        {kIntervalField, "61", kIntervalTooLarge},
        {kIntervalField, "100", kIntervalTooLarge},  // by its length
        {kIntervalField, "5a", kNotDigits},
        {kIntervalField, " 7", kNotDigits},
        {kIntervalField, "-1", kNotDigits},
        {kIntervalField, "中", kNotDigits},          // two GBK bytes, neither a digit
        {kIntervalField, "5中", kIntervalTooLarge},  // three GBK bytes
        {kCutoffField, "89", std::nullopt},
        {kCutoffField, "90", kCutoffTooLarge},
        {kCutoffField, "度", kNotDigits},
    };
    for (const auto& c : cases) EXPECT_EQ(numberRefusal(c.field, c.text), c.refusal) << c.text;
}

TEST(StaticWrite, FieldsAndFrames) {
    struct Case {
        const char* name;
        StaticFieldTexts in;
        std::array<std::string, 4> shown;  // the four field texts afterwards
        std::string intervalFrameHex;
        StaticParams params;
    };
    // Empty fields take the defaults 5, 12, 0 and 000. The serial number is left-padded with zeros
    // to three characters; beyond three, it is cut to its first three in the params while the
    // shown text keeps all five.
    const Case cases[] = {
        {"start-up texts",
         {"5", "12", {"0"}, {"001"}},
         {"5", "12", "0", "001"},
         "2424464a0200050c070d0a",
         {5, 12, '0', {'0', '0', '1'}}},
        {"empty fields get their defaults",
         {"", "", {""}, {""}},
         {"5", "12", "0", "000"},
         "2424464a0200050c070d0a",
         {5, 12, '0', {'0', '0', '0'}}},
        {"serial number 7 padded",
         {"60", "0", {"A"}, {"7"}},
         {"60", "0", "A", "007"},
         "",
         {60, 0, 'A', {'0', '0', '7'}}},
        {"serial number 42 padded",
         {"5", "12", {"0"}, {"42"}},
         {"5", "12", "0", "042"},
         "",
         {5, 12, '0', {'0', '4', '2'}}},
        {"serial number 12345 cut to three",
         {"5", "12", {"0"}, {"12345"}},
         {"5", "12", "0", "12345"},
         "",
         {5, 12, '0', {'1', '2', '3'}}},
        {"trimmed",
         {"5", "12", {" C "}, {" 9"}},
         {"5", "12", " C ", "0 9"},
         "",
         {5, 12, 'C', {'0', ' ', '9'}}},
        {"read-back bytes go back as read, not padded",
         {"5", "12", {"\xEF\xBF\xBD", "\xB2"}, {"7", "7"}},
         {"5", "12", "\xEF\xBF\xBD", "7"},
         "",
         {5, 12, 0xB2, {'7', 0, 0}}},
        {"an emptied read-back field gets its default",
         {"5", "12", {"", ""}, {"", ""}},
         {"5", "12", "0", "000"},
         "",
         {5, 12, '0', {'0', '0', '0'}}},
    };
    // In the trimmed case, the prefix is trimmed to C for the params but shown as typed, while the
    // serial number " 9" is padded to "0 9" without trimming. When a field carries a second,
    // read-back text, the params take those bytes as read: 0xB2 for the prefix, and 7 followed by
    // two zero bytes for the serial number. Emptied read-back fields get the defaults.
    for (const auto& c : cases) {
        const StaticWritePlan plan = planStaticWrite(c.in);
        EXPECT_EQ(
            (std::array<std::string, 4>{plan.interval, plan.cutoff, plan.prefix, plan.fileSn}),
            c.shown)
            << c.name;
        EXPECT_EQ(plan.params, c.params) << c.name;
        if (!c.intervalFrameHex.empty()) {
            // Spells each frame byte as two lower-case hex digits, high nibble first, to compare
            // with the expected text.
            std::string hex;
            for (auto b : intervalWriteFrame(plan.params)) {
                static const char* digits = "0123456789abcdef";
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
            EXPECT_EQ(hex, c.intervalFrameHex) << c.name;
        }
    }
}

TEST(StaticWrite, PrefixFrame) {
    const StaticParams p{30, 45, 'B', {'0', '0', '7'}};
    // The prefix frame is a receiver frame with the command letters F and K and a body made of the
    // prefix followed by the three serial bytes. With this four-byte body, the frame is 13 bytes
    // long.
    EXPECT_EQ(prefixWriteFrame(p),
              link::buildReceiverFrame('F', 'K', link::ByteVector{'B', '0', '0', '7'}));
    EXPECT_EQ(prefixWriteFrame(p).size(), 13u);
    EXPECT_EQ(prefixText(p), "B");
    EXPECT_EQ(fileSnText(p), "007");
}

// Values given all at once are refused where the window would refuse them as typed, and where
// the window would silently cut them.
TEST(StaticParamsFromTexts, Refusals) {
    struct Case {
        StaticFieldTexts in;
        std::vector<std::string> messages;  // empty: accepted
    };
    // Unlike planStaticWrite, which cuts or pads, this refuses such texts and collects one message
    // per bad field in field order, as the 61/90 case shows with two messages. A text made only of
    // blanks is refused, while blanks around a character are trimmed.
    const Case cases[] = {
        {{"60", "89", {"B"}, {"7"}}, {}},
        {{"", "", {""}, {""}}, {}},
        {{"61", "90", {"A"}, {"1"}}, {kIntervalTooLarge, kCutoffTooLarge}},
        {{"5a", "12", {"A"}, {"1"}}, {kNotDigits}},
        // The message says what the window would send of a text it cuts.
        {{"5", "12", {"AB"}, {"1"}},
         {"the file-name prefix takes one character (the window would send \"A\")"}},
        {{"5", "12", {"中"}, {"1"}},
         {"the file-name prefix takes one character (the window would send 0xD6)"}},
        {{"5", "12", {"  "}, {"1"}},
         {"the file-name prefix takes one character, not blanks (the window would send 0x00)"}},
        {{"5", "12", {"A"}, {"12345"}},
         {"the file serial number takes at most 3 characters (the window would send \"123\")"}},
        {{"5", "12", {"A"}, {"  "}},
         {"the file serial number takes 1 to 3 characters, not blanks (the window would send "
          "0x30 0x00 0x00)"}},
        // Blanks around a whole text are trimmed away by the window too.
        {{"5", "12", {" A "}, {" 123 "}}, {}},
    };
    // A case with no messages must be accepted; otherwise the failure must be Invalid with exactly
    // those messages.
    for (const auto& c : cases) {
        const auto r = staticParamsFromTexts(c.in);
        if (c.messages.empty()) {
            EXPECT_TRUE(r.ok()) << c.in.interval << " " << c.in.prefix.text;
        } else {
            ASSERT_FALSE(r.ok()) << c.in.interval << " " << c.in.prefix.text;
            EXPECT_EQ(r.failure().kind, FailureKind::Invalid);
            EXPECT_EQ(r.failure().messages, c.messages);
        }
    }
}

// A read-back value that the field check refuses is shown, and written back, as the field's
// reset value, with the check's message.
TEST(StaticAsShown, ReadBackValuesRefusedByTheCheck) {
    struct Case {
        int interval, cutoff;
        int shownInterval, shownCutoff;
        std::vector<std::string> messages;
    };
    // A refused interval is shown as 5 and a refused cutoff as 12, the defaults planStaticWrite
    // uses for empty fields. An accepted value, 0 included, is kept as received.
    const Case cases[] = {
        {60, 89, 60, 89, {}},
        {60, 90, 60, 12, {kCutoffTooLarge}},  // 0x3C 0x5A
        {61, 255, 5, 12, {kIntervalTooLarge, kCutoffTooLarge}},
        {100, 0, 5, 0, {kIntervalTooLarge}},  // refused by its length
    };
    for (const auto& c : cases) {
        const StaticParams received{static_cast<std::uint8_t>(c.interval),
                                    static_cast<std::uint8_t>(c.cutoff),
                                    'B',
                                    {'0', '4', '2'}};
        const StaticShown shown = staticAsShown(received);
        EXPECT_EQ(shown.params, (StaticParams{static_cast<std::uint8_t>(c.shownInterval),
                                              static_cast<std::uint8_t>(c.shownCutoff),
                                              'B',
                                              {'0', '4', '2'}}))
            << c.interval << "/" << c.cutoff;
        std::vector<std::string> messages;
        // Each reset names its field by key and records the received and the shown value. The
        // messages come out in the order of the resets, interval first.
        for (const auto& r : shown.resets) {
            messages.push_back(r.message);
            EXPECT_EQ(r.received, std::string(r.key) == "interval" ? c.interval : c.cutoff);
            EXPECT_EQ(r.shown, std::string(r.key) == "interval" ? 5 : 12);
        }
        EXPECT_EQ(messages, c.messages) << c.interval << "/" << c.cutoff;
    }
}

}  // namespace
