/*
 * Pins down the firmware loader's bytes: the handshake and first download address for host and
 * module, type 88 and type 98 block frames with their padding and XOR, the data sizes each type
 * refuses, and the reply scanner. Small blocks are compared byte for byte, full ones by shape:
 * header, data, fill and checksum. replyFrame builds replies in the layout the scanner reads.
 * scanAll feeds bytes and drains every finished reply, so each stream can be checked whole and
 * byte by byte.
 */
#include "link/firmware_loader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace dunel::link {
namespace {

// File bytes 0, 1, 2, ... (mod 256), `count` of them, starting at `first`.
ByteVector fileBytes(std::size_t count, std::uint8_t first = 0) {
    ByteVector v(count);
    // iota on bytes wraps, so 300 bytes from 0x11 run up to 0xFF and start again at 0x00.
    std::iota(v.begin(), v.end(), first);
    return v;
}

ByteVector concat(ByteVector a, const ByteVector& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LoaderHandshake, FramesForHostAndModule) {
    // The host and module handshakes differ only in bytes 6 and 7.
    EXPECT_EQ(buildLoaderHandshake(UpgradeTarget::Host),
              (ByteVector{0x24, 0x24, 0x56, 0x53, 0x01, 0x00, 0x01, 0x05, 0x0D, 0x0A}));
    EXPECT_EQ(buildLoaderHandshake(UpgradeTarget::Module),
              (ByteVector{0x24, 0x24, 0x56, 0x53, 0x01, 0x00, 0x00, 0x04, 0x0D, 0x0A}));
    EXPECT_EQ(firstDownloadAddress(UpgradeTarget::Host), 0x40008000u);
    EXPECT_EQ(firstDownloadAddress(UpgradeTarget::Module), 0u);
}

// Whole frames, byte for byte, for the small cases.
struct SmallBlock {
    const char* name;
    std::uint8_t type;
    std::uint32_t address;
    ByteVector data;
    ByteVector expected;
};

// Type 88: after "VX" come one length byte and the address big-endian, then the data padded with
// 0xFF to a multiple of 4, and the frame ends there. One byte of data becomes four, so the length
// byte is 04.
const SmallBlock kSmallBlocks[] = {
    {"type88_one_byte_raised_to_4",
     88,
     0x00000380,
     {0xAA},
     {0x24, 0x24, 0x56, 0x58, 0x04, 0x00, 0x00, 0x03, 0x80, 0xAA, 0xFF, 0xFF, 0xFF}},
    {"type88_multiple_of_4_not_padded",
     88,
     0x40008000,
     {0x01, 0x02, 0x03, 0x04},
     {0x24, 0x24, 0x56, 0x58, 0x04, 0x40, 0x00, 0x80, 0x00, 0x01, 0x02, 0x03, 0x04}},
    {"type88_six_bytes_raised_to_8",
     88,
     0x12345678,
     {1, 2, 3, 4, 5, 6},
     {0x24, 0x24, 0x56, 0x58, 0x08, 0x12, 0x34, 0x56, 0x78, 1, 2, 3, 4, 5, 6, 0xFF, 0xFF}},
};

class SmallBlockTest : public ::testing::TestWithParam<SmallBlock> {};

TEST_P(SmallBlockTest, BuildsExactBytes) {
    const SmallBlock& c = GetParam();
    EXPECT_EQ(buildBlockFrame(c.type, c.address, c.data), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Golden, SmallBlockTest, ::testing::ValuesIn(kSmallBlocks),
                         [](const auto& info) { return std::string(info.param.name); });

// Larger frames: the header bytes, the size, where the file bytes end and the fill, the XOR.
struct BlockShape {
    const char* name;
    std::uint8_t type;
    std::uint32_t address;
    std::size_t fileBytes;
    ByteVector header;  // the bytes before the data
    std::size_t frameSize;
};

// Type 88 frames are 9 header bytes plus the padded data: 105 bytes pad to 108 (0x6C), 117 in all.
// Type 98 frames are always 267 bytes, whatever the data size: a two-byte big-endian length such
// as 00 E8 for 232, a 256-byte area and one XOR byte.
const BlockShape kBlockShapes[] = {
    {"type88_full_block_at_host_base",
     88,
     0x40008000,
     128,
     {0x24, 0x24, 0x56, 0x58, 0x80, 0x40, 0x00, 0x80, 0x00},
     137},
    {"type88_full_block_at_module_base",
     88,
     0x00000000,
     128,
     {0x24, 0x24, 0x56, 0x58, 0x80, 0x00, 0x00, 0x00, 0x00},
     137},
    {"type88_last_of_1001_bytes_105_to_108",
     88,
     0x00000380,
     105,
     {0x24, 0x24, 0x56, 0x58, 0x6C, 0x00, 0x00, 0x03, 0x80},
     117},
    {"type98_full_block_length_01_00",
     98,
     0x40008000,
     256,
     {0x24, 0x24, 0x56, 0x58, 0x01, 0x00, 0x40, 0x00, 0x80, 0x00},
     267},
    {"type98_last_of_1000_bytes_232",
     98,
     0x40008300,
     232,
     {0x24, 0x24, 0x56, 0x58, 0x00, 0xE8, 0x40, 0x00, 0x83, 0x00},
     267},
    {"type98_one_byte_raised_to_4",
     98,
     0x00000000,
     1,
     {0x24, 0x24, 0x56, 0x58, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00},
     267},
    {"type98_255_bytes_raised_to_256",
     98,
     0x40008100,
     255,
     {0x24, 0x24, 0x56, 0x58, 0x01, 0x00, 0x40, 0x00, 0x81, 0x00},
     267},
};

class BlockShapeTest : public ::testing::TestWithParam<BlockShape> {};

TEST_P(BlockShapeTest, HeaderDataFillAndChecksum) {
    const BlockShape& c = GetParam();
    const ByteVector data = fileBytes(c.fileBytes, 0x11);
    const ByteVector frame = buildBlockFrame(c.type, c.address, data);
    ASSERT_EQ(frame.size(), c.frameSize);
    EXPECT_EQ(ByteVector(frame.begin(), frame.begin() + c.header.size()), c.header);
    const std::size_t dataAt = c.header.size();
    EXPECT_EQ(ByteVector(frame.begin() + dataAt, frame.begin() + dataAt + data.size()), data);
    // For type 98 the fill stops at the end of the 256-byte area, so the final XOR byte is not
    // checked as fill.
    const std::size_t fillEnd = c.type == 98 ? dataAt + kBlock98DataArea : frame.size();
    for (std::size_t i = dataAt + data.size(); i < fillEnd; ++i)
        EXPECT_EQ(frame[i], 0xFF) << "fill byte at offset " << i;
    if (c.type == 98) {
        std::uint8_t sum = 0;
        // The XOR covers offsets 10 to 265, the data area only, and not the header.
        for (std::size_t i = 10; i < 266; ++i) sum ^= frame[i];
        EXPECT_EQ(frame[266], sum);
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, BlockShapeTest, ::testing::ValuesIn(kBlockShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoaderBlock, Type98ChecksumOfAKnownArea) {
    // 0xAA then 255 bytes of fill: 0xAA ^ 0xFF (an odd number of 0xFF) = 0x55.
    const ByteVector frame = buildBlockFrame(98, 0, ByteVector{0xAA});
    ASSERT_EQ(frame.size(), 267u);
    EXPECT_EQ(frame[266], 0x55);
}

TEST(LoaderBlock, NothingForAnUnknownTypeOrADataSizeOutOfRange) {
    // Unknown types, empty data and more than blockCapacity bytes (128 for type 88, 256 for type
    // 98) all give an empty frame.
    EXPECT_TRUE(buildBlockFrame(0, 0, fileBytes(4)).empty());
    EXPECT_TRUE(buildBlockFrame(97, 0, fileBytes(4)).empty());
    EXPECT_TRUE(buildBlockFrame(88, 0, {}).empty());
    EXPECT_TRUE(buildBlockFrame(98, 0, {}).empty());
    EXPECT_TRUE(buildBlockFrame(88, 0, fileBytes(129)).empty());
    EXPECT_TRUE(buildBlockFrame(98, 0, fileBytes(257)).empty());
    EXPECT_EQ(blockCapacity(88), 128u);
    EXPECT_EQ(blockCapacity(98), 256u);
    EXPECT_EQ(blockCapacity(0), 0u);
}

// ---- Replies --------------------------------------------------------------------------------

// The simulator's reply layout: "$$" 'V' letter 01 code [address], XOR, CR LF.
ByteVector replyFrame(char letter, std::uint8_t flag, std::uint8_t code,
                      std::optional<std::uint32_t> address = std::nullopt) {
    // The optional address goes in big-endian after the code, and receiverFrameChecksum covers
    // every byte built so far.
    ByteVector f{0x24, 0x24, 'V', static_cast<std::uint8_t>(letter), flag, code};
    if (address) {
        for (int shift = 24; shift >= 0; shift -= 8)
            f.push_back(static_cast<std::uint8_t>(*address >> shift));
    }
    f.push_back(receiverFrameChecksum(f));
    f.push_back(0x0D);
    f.push_back(0x0A);
    return f;
}

// Feeds once, then calls next until it yields nothing, so every reply those bytes finish is
// collected.
std::vector<LoaderReply> scanAll(LoaderReplyScanner& s, const ByteVector& bytes) {
    s.feed(bytes);
    std::vector<LoaderReply> out;
    while (auto r = s.next()) out.push_back(*r);
    return out;
}

using Kind = LoaderReplyKind;

struct StreamCase {
    const char* name;
    ByteVector stream;
    std::vector<LoaderReply> expected;
};

const std::vector<StreamCase>& streamCases() {
    // Only replies with flag 1 are reported, and a block keeps its address only with code 0: code
    // 2 with an address still yields address 0. Noise, static frames and plain text produce
    // nothing, and an address whose bytes look like a frame start does not restart the scan.
    static const std::vector<StreamCase> cases = {
        {"handshake", replyFrame('S', 1, 98), {{Kind::Handshake, 98, 0}}},
        {"block_accepted", replyFrame('X', 1, 0, 0x40008100), {{Kind::Block, 0, 0x40008100}}},
        {"block_error_1_without_address", replyFrame('X', 1, 1), {{Kind::Block, 1, 0}}},
        {"block_error_2_with_address", replyFrame('X', 1, 2, 0x40008000), {{Kind::Block, 2, 0}}},
        {"block_other_error", replyFrame('X', 1, 7), {{Kind::Block, 7, 0}}},
        {"handshake_flag_02_void", replyFrame('S', 2, 98), {}},
        {"block_flag_00_void", replyFrame('X', 0, 0, 0x40008000), {}},
        {"void_then_valid",
         concat(replyFrame('S', 2, 98), replyFrame('S', 1, 88)),
         {{Kind::Handshake, 88, 0}}},
        {"noise_before",
         concat({'x', '$', '$', 'V', 'Q', '$', 0x01}, replyFrame('S', 1, 98)),
         {{Kind::Handshake, 98, 0}}},
        {"static_reply_dropped", buildReceiverFrame('F', 'J', ByteVector{5, 12}), {}},
        {"plain_text_dropped", ByteVector{'$', 'G', 'P', 'G', 'G', 'A', '\r', '\n'}, {}},
        {"two_back_to_back",
         concat(replyFrame('S', 1, 98), replyFrame('X', 1, 0, 0x40008000)),
         {{Kind::Handshake, 98, 0}, {Kind::Block, 0, 0x40008000}}},
        {"address_holding_dollars",
         replyFrame('X', 1, 0, 0x24245624),
         {{Kind::Block, 0, 0x24245624}}},
    };
    return cases;
}

class ReplyStreamTest : public ::testing::TestWithParam<StreamCase> {};

// Fed whole and fed one byte per call, the same stream must give the same replies, so the scanner
// must carry partial frames across feeds.
TEST_P(ReplyStreamTest, WholeAndByteByByte) {
    const StreamCase& c = GetParam();
    LoaderReplyScanner whole;
    EXPECT_EQ(scanAll(whole, c.stream), c.expected);

    LoaderReplyScanner split;
    std::vector<LoaderReply> got;
    for (std::uint8_t b : c.stream) {
        const auto r = scanAll(split, ByteVector{b});
        got.insert(got.end(), r.begin(), r.end());
    }
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, ReplyStreamTest, ::testing::ValuesIn(streamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply is there as soon as the bytes of its fields are: offsets 0-5, and 6-9 for a block
// taken; the checksum and CR LF are not waited for.
TEST(LoaderReplyScanner, ReplyCompleteWithItsLastFieldByte) {
    struct Case {
        ByteVector frame;
        std::size_t fieldBytes;
    };
    const Case cases[] = {
        {replyFrame('S', 1, 98), 6},
        {replyFrame('X', 1, 0, 0x40008000), 10},
        {replyFrame('X', 1, 2, 0x40008000), 6},
    };
    for (const Case& c : cases) {
        LoaderReplyScanner s;
        // All field bytes but the last give nothing, and the last alone completes the reply; a
        // refused block (code 2) is done at 6 bytes even though its address bytes follow.
        const ByteVector head(c.frame.begin(), c.frame.begin() + c.fieldBytes - 1);
        EXPECT_TRUE(scanAll(s, head).empty());
        EXPECT_EQ(scanAll(s, ByteVector{c.frame[c.fieldBytes - 1]}).size(), 1u);
    }
}

TEST(LoaderReplyScanner, TailLastsUntilTheCrLfOfTheReply) {
    LoaderReplyScanner s;
    EXPECT_FALSE(s.inReplyTail());
    ByteVector frame = replyFrame('X', 1, 0, 0x40008000);
    const ByteVector fields(frame.begin(), frame.begin() + 10);
    ASSERT_EQ(scanAll(s, fields).size(), 1u);
    // After the fields the scanner stays in the tail; a CR alone does not end it, only the LF
    // does.
    EXPECT_TRUE(s.inReplyTail());
    EXPECT_TRUE(scanAll(s, ByteVector{frame[10], 0x0D}).empty());
    EXPECT_TRUE(s.inReplyTail());
    EXPECT_TRUE(scanAll(s, ByteVector{0x0A}).empty());
    EXPECT_FALSE(s.inReplyTail());

    // A checksum that is itself 0x0D does not end the tail early.
    LoaderReplyScanner t;
    ASSERT_EQ(scanAll(t, fields).size(), 1u);
    // Here the checksum byte is 0x0D and the next byte is the CR, so the tail still waits for the
    // LF.
    EXPECT_TRUE(scanAll(t, ByteVector{0x0D, 0x0D}).empty());
    EXPECT_TRUE(t.inReplyTail());
    EXPECT_TRUE(scanAll(t, ByteVector{0x0A}).empty());
    EXPECT_FALSE(t.inReplyTail());

    // reset clears the tail state and, further down, the three header bytes fed before the second
    // reset, so the next full frame yields exactly one reply.
    t.reset();
    EXPECT_FALSE(t.inReplyTail());
    EXPECT_TRUE(scanAll(t, ByteVector{0x24, 0x24, 0x56}).empty());
    t.reset();
    EXPECT_EQ(scanAll(t, replyFrame('S', 1, 88)).size(), 1u);  // nothing left over from before
}

}  // namespace
}  // namespace dunel::link
