/*
 * Checks the receiver's framing: buildReceiverFrame against golden byte strings, the
 * low-byte-first length field and the size limit, and the rules readFrameHeader uses to accept a
 * header. It also checks the fixed board packets, the console commands and the command table. Each
 * built frame is "$$", two letters, a two-byte length, the payload, one checksum byte and CR LF,
 * so an empty payload gives nine bytes. The expected checksums agree with an XOR of the letters,
 * length bytes and payload: for 'F' 'J' with payload 05 0C, 46^4A^02^00^05^0C = 07.
 */
#include "link/receiver_frame.h"

#include <gtest/gtest.h>

#include "link/board_packet.h"
#include "link/command_table.h"

namespace dunel::link {
namespace {

// One golden row: name becomes the test's parameter name, first and second are the command
// letters, and expected is the whole frame including checksum and CR LF.
struct FixedFrame {
    const char* name;
    char first;
    char second;
    ByteVector payload;
    ByteVector expected;
};

// Golden frames the receiver relies on, byte for byte.
const FixedFrame kFixedFrames[] = {
    {"SI", 'S', 'I', {}, {0x24, 0x24, 0x53, 0x49, 0x00, 0x00, 0x1A, 0x0D, 0x0A}},
    {"SH", 'S', 'H', {}, {0x24, 0x24, 0x53, 0x48, 0x00, 0x00, 0x1B, 0x0D, 0x0A}},
    {"FJ_read", 'F', 'J', {}, {0x24, 0x24, 0x46, 0x4A, 0x00, 0x00, 0x0C, 0x0D, 0x0A}},
    {"FK_read", 'F', 'K', {}, {0x24, 0x24, 0x46, 0x4B, 0x00, 0x00, 0x0D, 0x0D, 0x0A}},
    {"GV_read", 'G', 'V', {}, {0x24, 0x24, 0x47, 0x56, 0x00, 0x00, 0x11, 0x0D, 0x0A}},
    {"GC_read", 'G', 'C', {}, {0x24, 0x24, 0x47, 0x43, 0x00, 0x00, 0x04, 0x0D, 0x0A}},
    {"FD_format", 'F', 'D', {}, {0x24, 0x24, 0x46, 0x44, 0x00, 0x00, 0x02, 0x0D, 0x0A}},
    {"FJ_write", 'F', 'J', {0x05, 0x0C},
     {0x24, 0x24, 0x46, 0x4A, 0x02, 0x00, 0x05, 0x0C, 0x07, 0x0D, 0x0A}},
    {"FM_first_page", 'F', 'M', {0x08, 0x00, 0x00},
     {0x24, 0x24, 0x46, 0x4D, 0x03, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0D, 0x0A}},
    {"VS_host", 'V', 'S', {0x01}, {0x24, 0x24, 0x56, 0x53, 0x01, 0x00, 0x01, 0x05, 0x0D, 0x0A}},
    {"VS_module", 'V', 'S', {0x00},
     {0x24, 0x24, 0x56, 0x53, 0x01, 0x00, 0x00, 0x04, 0x0D, 0x0A}},
    {"GQ_passthrough_0A", 'G', 'Q', {0x0A},
     {0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x0A, 0x1D, 0x0D, 0x0A}},
    {"GQ_passthrough_01", 'G', 'Q', {0x01},
     {0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x01, 0x16, 0x0D, 0x0A}},
    {"GQ_signal_start", 'G', 'Q', {0x03},
     {0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x03, 0x14, 0x0D, 0x0A}},
    {"GQ_signal_stop", 'G', 'Q', {0x00},
     {0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x00, 0x17, 0x0D, 0x0A}},
    {"ab_abc", 'a', 'b', {'a', 'b', 'c'},
     {0x24, 0x24, 'a', 'b', 0x03, 0x00, 'a', 'b', 'c', 0x60, 0x0D, 0x0A}},
};

class FixedFrameTest : public ::testing::TestWithParam<FixedFrame> {};

TEST_P(FixedFrameTest, BuildsExactBytes) {
    const FixedFrame& f = GetParam();
    EXPECT_EQ(buildReceiverFrame(f.first, f.second, f.payload), f.expected);
}

// The lambda turns each row's name into the test name, so names must be unique and use only
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Golden, FixedFrameTest, ::testing::ValuesIn(kFixedFrames),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiverFrame, LengthFieldIsLowByteFirst) {
    struct Case {
        std::size_t payload;
        std::uint8_t lo, hi;
    };
    // The sizes straddle the byte boundary: 256 gives lo 0x00 and hi 0x01, and 65535 fills both
    // bytes, so the largest 16-bit length must still build.
    for (Case c : {Case{2, 0x02, 0x00}, Case{119, 0x77, 0x00}, Case{160, 0xA0, 0x00},
                   Case{256, 0x00, 0x01}, Case{65535, 0xFF, 0xFF}}) {
        ByteVector payload(c.payload, 0x5A);
        ByteVector frame = buildReceiverFrame('G', 'C', payload);
        // kFrameOverhead is the fixed part around the payload, so the indexes below rely on the
        // frame growing by exactly the payload size.
        ASSERT_EQ(frame.size(), c.payload + kFrameOverhead);
        EXPECT_EQ(frame[4], c.lo) << c.payload;
        EXPECT_EQ(frame[5], c.hi) << c.payload;
        // The checksum sits third from the end and is computed over everything before it, "$$"
        // included.
        EXPECT_EQ(frame[frame.size() - 3],
                  receiverFrameChecksum(std::span(frame).first(frame.size() - 3)));
        EXPECT_EQ(frame[frame.size() - 2], 0x0D);
        EXPECT_EQ(frame.back(), 0x0A);
    }
}

TEST(ReceiverFrame, PayloadOverLimitIsRefused) {
    // One byte past kMaxPayload must throw std::length_error.
    ByteVector payload(kMaxPayload + 1);
    EXPECT_THROW(buildReceiverFrame('G', 'C', payload), std::length_error);
}

TEST(ReceiverFrame, HeaderNeedsDollarsAndSixBytes) {
    const ByteVector reply{0x24, 0x24, 'F', 'M', 0x40, 0x01, 0x00};
    // Seven bytes are enough although the length field says 0x140 (320): readFrameHeader needs
    // only the six header bytes, not the payload.
    auto h = readFrameHeader(reply);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->first, 'F');
    EXPECT_EQ(h->second, 'M');
    EXPECT_EQ(h->length, 0x140);
    // Five bytes, or a second byte other than '$', yield no header.
    EXPECT_FALSE(readFrameHeader(std::span(reply).first(5)));
    EXPECT_FALSE(readFrameHeader(ByteVector{0x24, 0x23, 'F', 'M', 0, 0}));
}

// Pins the output-off packet byte for byte, then spot-checks the two GGA packets, which differ by
// one at byte 14 and by one at byte 17.
TEST(BoardPacket, FixedPacketsAndChecksums) {
    const BoardPacket off{0x02, 0x00, 0x64, 0x0D, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01,
                          0x00, 0x07, 0x04, 0xFF, 0x00, 0x00, 0x00, 0x7F, 0x03};
    EXPECT_EQ(kBoardOutputOff, off);
    EXPECT_EQ(kBoardGgaOnCom1[17], 0x89);
    EXPECT_EQ(kBoardGgaOnCom2[17], 0x8A);
    EXPECT_EQ(kBoardGgaOnCom1[13], 0x06);
    EXPECT_EQ(kBoardGgaOnCom1[15], 0x03);
    EXPECT_EQ(kBoardGgaOnCom2[14], 0x01);
}

TEST(ConsoleCommand, ByteCountsAndNul) {
    struct Case {
        ConsoleCommand cmd;
        std::size_t count;
        bool endsInNul;
    };
    // kUnlogallCom1NoNul is one byte shorter than kUnlogallCom1 and does not end in 0; in every
    // row the text's last character is a newline.
    for (Case c : {Case{kUnlogallCom1, 16, true}, Case{kUnlogallCom1NoNul, 15, false},
                   Case{kLogGgaCom1, 21, true}, Case{kLogGgaCom2, 26, true},
                   Case{kSaveConfig, 13, true}, Case{kUnlogallAll, 11, true}}) {
        auto bytes = c.cmd.bytes();
        ASSERT_EQ(bytes.size(), c.count) << c.cmd.text;
        EXPECT_EQ(bytes.back() == 0x00, c.endsInNul) << c.cmd.text;
        EXPECT_EQ(bytes[c.cmd.text.size() - 1], '\n');
    }
    // Unlike built frames, this request is six bare bytes with no length, checksum or CR LF.
    EXPECT_EQ(kRestoreBaudRequest, (std::array<std::uint8_t, 6>{'$', '$', 'S', 'R', 'S', 'T'}));
}

TEST(CommandTable, KnowsEveryLetterPairAndNoOther) {
    for (auto [a, b] : {std::pair{'S', 'I'}, {'S', 'H'}, {'F', 'J'}, {'F', 'K'}, {'F', 'M'},
                        {'F', 'D'}, {'V', 'S'}, {'V', 'X'}, {'G', 'C'}, {'G', 'V'}, {'G', 'Q'}})
        EXPECT_TRUE(isKnownCommand(a, b)) << a << b;
    EXPECT_FALSE(isKnownCommand('G', 'X'));
    // The table's row count is pinned on its own, apart from the eleven pairs listed above.
    EXPECT_EQ(commandTable().size(), 18u);
}

}  // namespace
}  // namespace dunel::link
