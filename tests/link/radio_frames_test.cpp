/*
 * Tests the frames exchanged with the radio module and the frequency texts shown for its channels.
 * Radio frames begin with 0x96, a count byte, 0x80 and a command letter, then two zero bytes, data
 * and an XOR checksum. The channel table holds transmit and receive codes high byte first. Channel
 * codes step by 0.025 in the shown frequency, are converted from seven-character cell texts and
 * back to text, and the cases pin the conversions, rejections and default band tables.
 */
#include "link/radio_frames.h"

#include <gtest/gtest.h>

#include <string>

namespace dunel::link {
namespace {

// Codes rise by 4 per channel from 0x47C1; the DefaultTables test shows these read as 459.225 to
// 460.725.
ChannelCodes codes460() {
    ChannelCodes c{};
    for (std::size_t k = 0; k < kShownChannels; ++k)
        c[k] = static_cast<std::uint16_t>(0x47C1 + 4 * k);
    return c;
}

struct GoldenFrame {
    const char* name;
    ByteVector built;
    ByteVector expected;
};

// Frames the radio and the receiver rely on, byte for byte.
TEST(RadioFrames, GoldenBytes) {
    // The count byte is 5 with no data and 0x0A with five data bytes, so it is 5 plus the data
    // length. The last byte is the XOR of all before it: for 'c', 0x96 ^ 0x05 ^ 0x80 ^ 0x63 =
    // 0x70. The pass-through frames use the receiver frame layout instead, ending in CR LF.
    const GoldenFrame frames[] = {
        {"read table 'c'", buildReadChannelsFrame(), {0x96, 0x05, 0x80, 0x63, 0x00, 0x00, 0x70}},
        {"query rate 'r'", buildQueryAirRateFrame(), {0x96, 0x05, 0x80, 0x72, 0x00, 0x00, 0x61}},
        {"rate 19200",
         buildSetAirRateFrame(kAirRateCode19200),
         {0x96, 0x0A, 0x80, 0x70, 0x00, 0x00, 0x20, 0xCC, 0xAC, 0x32, 0x40, 0x5E}},
        {"rate 9600",
         buildSetAirRateFrame(kAirRateCode9600),
         {0x96, 0x0A, 0x80, 0x70, 0x00, 0x00, 0x20, 0xCC, 0xAC, 0x32, 0x55, 0x4B}},
        {"pass-through to the host module",
         buildPassThroughFrame(kPassThroughHostModule),
         {0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x0A, 0x1D, 0x0D, 0x0A}},
        {"pass-through to the host",
         buildPassThroughFrame(kPassThroughHost),
         {0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x01, 0x16, 0x0D, 0x0A}},
        {"reply 'b' without data",
         buildRadioFrame('b'),
         {0x96, 0x05, 0x80, 0x62, 0x00, 0x00, 0x71}},
    };
    for (const auto& f : frames) EXPECT_EQ(f.built, f.expected) << f.name;
}

TEST(RadioFrames, WriteTableOfThe460Defaults) {
    // Count byte 0x55 = 85 is 5 plus 80 data bytes: 20 transmit slots at offsets 6 to 45, then 20
    // receive slots at 46 to 85, two bytes each. The 16 shown channels fill the first 16 slots,
    // slots 16 to 19 are written as zero, and the checksum is byte 86.
    const ChannelCodes c = codes460();
    const ByteVector f = buildWriteChannelsFrame(c, c);
    ASSERT_EQ(f.size(), kChannelTableFrameSize);
    const ByteVector head{0x96, 0x55, 0x80, 0x61, 0x00, 0x00, 0x47, 0xC1, 0x47, 0xC5};
    EXPECT_EQ(ByteVector(f.begin(), f.begin() + 10), head);
    // Channel 15 transmit, channels 16-19 transmit zero, channel 0 receive, channel 15 receive.
    EXPECT_EQ(f[36], 0x47);
    EXPECT_EQ(f[37], 0xFD);
    EXPECT_EQ(ByteVector(f.begin() + 38, f.begin() + 46), ByteVector(8, 0));
    EXPECT_EQ(f[46], 0x47);
    EXPECT_EQ(f[47], 0xC1);
    EXPECT_EQ(f[76], 0x47);
    EXPECT_EQ(f[77], 0xFD);
    EXPECT_EQ(ByteVector(f.begin() + 78, f.begin() + 86), ByteVector(8, 0));
    // Identical transmit and receive codes cancel in the XOR.
    EXPECT_EQ(f[86], 0x22);
    // With the codes cancelling, only the header is left: 0x96 ^ 0x55 ^ 0x80 ^ 0x61 = 0x22, which
    // empty tables give too.
    EXPECT_EQ(buildWriteChannelsFrame({}, {}).back(), 0x22);
}

TEST(RadioFrames, WriteTableHighByteFirstPerColumn) {
    ChannelCodes tx{}, rx{};
    tx[3] = 18525;  // 0x485D
    rx[5] = 0x1234;
    const ByteVector f = buildWriteChannelsFrame(tx, rx);
    // Transmit channel k lands at 6 + 2k and receive channel k at 46 + 2k, so transmit channel 3
    // is at 12 and receive channel 5 at 56.
    EXPECT_EQ(f[12], 0x48);
    EXPECT_EQ(f[13], 0x5D);
    EXPECT_EQ(f[56], 0x12);
    EXPECT_EQ(f[57], 0x34);
    std::uint8_t x = 0;
    for (std::size_t i = 0; i + 1 < f.size(); ++i) x ^= f[i];
    EXPECT_EQ(f.back(), x);
}

TEST(RadioFrames, ReplyLetter) {
    struct Case {
        ByteVector packet;
        std::optional<char> letter;
    };
    // A letter comes back only for at least four bytes that start with 0x96, have a nonzero count
    // byte and 0x80 third. The letter is the fourth byte whatever the count says.
    const Case cases[] = {
        {{0x96, 0x05, 0x80, 0x62}, 'b'},
        {{0x96, 0x4D, 0x80, 0x64, 0x00}, 'd'},
        {{0x96, 0x00, 0x80, 0x64}, std::nullopt},  // zero count byte
        {{0x96, 0x05, 0x81, 0x64}, std::nullopt},
        {{0x95, 0x05, 0x80, 0x64}, std::nullopt},
        {{0x96, 0x05, 0x80}, std::nullopt},  // too short for the letter
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(radioReplyLetter(c.packet), c.letter);
}

TEST(RadioFrames, ChannelTableReply) {
    const ChannelCodes c = codes460();
    ChannelCodes rx = c;
    // Setting one receive code apart from its transmit code shows the two columns are read
    // separately.
    rx[15] = 18400;
    ByteVector reply = buildRadioFrame('d', ByteVector(80, 0));
    for (std::size_t k = 0; k < kShownChannels; ++k) {
        reply[6 + 2 * k] = c[k] >> 8;
        reply[7 + 2 * k] = c[k] & 0xFF;
        reply[46 + 2 * k] = rx[k] >> 8;
        reply[47 + 2 * k] = rx[k] & 0xFF;
    }
    // Byte 38 is transmit slot 16; only slots 0 to 15 are decoded, so its value has no effect.
    reply[38] = 0xFF;  // channel 16 is not read
    const auto table = decodeChannelTableReply(reply);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->transmit, c);
    EXPECT_EQ(table->receive, rx);

    // 78 bytes hold channel 15's receive code; one byte less is not read at all.
    EXPECT_TRUE(decodeChannelTableReply(std::span(reply).first(78)));
    EXPECT_FALSE(decodeChannelTableReply(std::span(reply).first(77)));
    EXPECT_FALSE(decodeChannelTableReply(std::span(reply).first(7)));
    // A channel table is taken only from a reply with the letter 'd'.
    EXPECT_FALSE(decodeChannelTableReply(buildRadioFrame('b', ByteVector(80, 0))));
}

TEST(RadioFrames, AirRateReply) {
    struct Case {
        ByteVector packet;
        std::optional<std::uint8_t> code;
    };
    // The rate code is byte 10 of an 's' reply, so 11 bytes suffice; 10 bytes or another letter
    // give nothing. Only 0x55 and 0x40 map to a baud rate.
    const Case cases[] = {
        {buildRadioFrame('s', ByteVector{0x20, 0xCC, 0xAC, 0x32, 0x55}), 0x55},
        {buildRadioFrame('s', ByteVector{0x20, 0xCC, 0xAC, 0x32, 0x41}), 0x41},
        {{0x96, 0x0A, 0x80, 0x73, 0x00, 0x00, 0x20, 0xCC, 0xAC, 0x32, 0x40}, 0x40},  // 11 bytes
        {{0x96, 0x0A, 0x80, 0x73, 0x00, 0x00, 0x20, 0xCC, 0xAC, 0x32}, std::nullopt},
        {{0x96, 0x05, 0x80, 0x73, 0x00, 0x00, 0x76}, std::nullopt},
        {buildRadioFrame('q', ByteVector{0x20, 0xCC, 0xAC, 0x32, 0x55}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeAirRateReply(c.packet), c.code);
    EXPECT_EQ(airRateBaud(0x55), 9600);
    EXPECT_EQ(airRateBaud(0x40), 19200);
    EXPECT_EQ(airRateBaud(0x41), std::nullopt);
}

TEST(RadioFrames, CellTextToCode) {
    struct Case {
        std::u32string text;
        std::uint16_t code;
        std::optional<CellTextError> error;
    };
    // A text must have seven characters. Its digits are read as one number and divided by 25,
    // dropping the remainder: 463125 / 25 = 18525, 463130 / 25 = 18525.2 gives 18525, and 1638399
    // / 25 = 65535. A result above 0xFFFF is a Range error rather than a wrapped code, as with
    // 4631250 / 25 = 185250. A lone "X", or "X" reached during the scan, gives code 0 without
    // error, while other letters, spaces, commas and non-ASCII digits are Character errors.
    const Case cases[] = {
        {U"463.125", 18525, std::nullopt},
        {U"463.130", 18525, std::nullopt},  // remainder dropped
        {U"46.3125", 18525, std::nullopt},  // the point's position is not checked
        {U"460.000", 18400, std::nullopt},
        {U"463.050", 18522, std::nullopt},
        {U"459.225", 0x47C1, std::nullopt},
        {U"X", 0, std::nullopt},
        {U"000.000", 0, std::nullopt},
        {U"46X.12a", 0, std::nullopt},  // the scan ends at "X"
        {U"999.999", 39999, std::nullopt},
        {U"1638399", 0xFFFF, std::nullopt},  // the largest code
        {U"1638400", 0, CellTextError::Range},
        {U"4631250", 0, CellTextError::Range},  // 185250 would wrap to another frequency
        {U"9999999", 0, CellTextError::Range},
        {U"", 0, CellTextError::Length},
        {U"x", 0, CellTextError::Length},
        {U"XX", 0, CellTextError::Length},
        {U"463.12", 0, CellTextError::Length},
        {U"463.1250", 0, CellTextError::Length},
        {U"463.12a", 0, CellTextError::Character},
        {U" 463.12", 0, CellTextError::Character},
        {U"463,125", 0, CellTextError::Character},
        {U"四六三.125", 0, CellTextError::Character},  // seven characters
    };
    for (const auto& c : cases) {
        const CellCode got = cellTextToCode(c.text);
        EXPECT_EQ(got.error, c.error) << std::string(c.text.begin(), c.text.end());
        if (!c.error) {
            EXPECT_EQ(got.code, c.code) << std::string(c.text.begin(), c.text.end());
        }
    }
}

TEST(RadioFrames, FrequencyTextOfCode) {
    struct Case {
        std::uint16_t code;
        const char* text;
    };
    // The text is code × 25 written in thousandths with three decimals and at least three integer
    // digits. For example, 1 becomes 25 and "000.025", 18525 becomes 463125 and "463.125", and
    // 65535 becomes 1638375 and "1638.375", with four integer digits.
    const Case cases[] = {
        {0, "000.000"},      {18400, "460.000"},  {18522, "463.050"},  {18525, "463.125"},
        {0x47C1, "459.225"}, {0x47FD, "460.725"}, {0x2409, "230.625"}, {0x2445, "232.125"},
        {1, "000.025"},      {3999, "099.975"},   {39999, "999.975"},  {65535, "1638.375"},
    };
    for (const auto& c : cases) EXPECT_EQ(frequencyTextOfCode(c.code), c.text) << c.code;
}

TEST(RadioFrames, DefaultTables) {
    // Both tables step by 0.100, which is four codes. 0x47C1 = 18369 gives 18369 × 25 = 459225,
    // and 0x2409 = 9225 gives 230625.
    const std::array<std::string, kShownChannels> t460 = {
        "459.225", "459.325", "459.425", "459.525", "459.625", "459.725", "459.825", "459.925",
        "460.025", "460.125", "460.225", "460.325", "460.425", "460.525", "460.625", "460.725"};
    const std::array<std::string, kShownChannels> t230 = {
        "230.625", "230.725", "230.825", "230.925", "231.025", "231.125", "231.225", "231.325",
        "231.425", "231.525", "231.625", "231.725", "231.825", "231.925", "232.025", "232.125"};
    EXPECT_EQ(defaultChannelTexts(Band::Mhz460), t460);
    EXPECT_EQ(defaultChannelTexts(Band::Mhz230), t230);
    // Every default text converts to the code of its table and reads back as itself.
    for (std::size_t k = 0; k < kShownChannels; ++k) {
        // Each ASCII char of the expected text widens to one char32_t, matching what
        // cellTextToCode takes.
        const std::u32string text460(t460[k].begin(), t460[k].end());
        const std::u32string text230(t230[k].begin(), t230[k].end());
        EXPECT_EQ(cellTextToCode(text460).code, 0x47C1 + 4 * k);
        EXPECT_EQ(cellTextToCode(text230).code, 0x2409 + 4 * k);
        EXPECT_EQ(frequencyTextOfCode(static_cast<std::uint16_t>(0x47C1 + 4 * k)), t460[k]);
        EXPECT_EQ(frequencyTextOfCode(static_cast<std::uint16_t>(0x2409 + 4 * k)), t230[k]);
    }
}

}  // namespace
}  // namespace dunel::link
