/*
 * Checks the static-parameter requests and reply decoders for the 'F' 'J' interval pair and the
 * 'F' 'K' prefix pair. Read requests carry an empty payload. Write requests carry either two
 * interval bytes or a prefix character plus three serial characters, framed like any receiver
 * frame. The decoders take a raw packet and return an acknowledgement when the length field is 0.
 * They return decoded values when the length is exactly 2 (interval) or 4 (prefix) and those bytes
 * are present, and std::nullopt otherwise, including for the other letter pair or a bad header.
 */
#include "link/static_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunel::link {
namespace {

using V = std::vector<std::uint8_t>;

// Checksum example for the prefix write: payload 30 30 30 31 with length 04 gives
// 46^4B^04^00^30^30^30^31 = 08.
TEST(StaticFrames, RequestBytes) {
    const struct {
        const char* name;
        ByteVector frame;
        V expected;
    } cases[] = {
        {"interval read",
         buildIntervalReadRequest(),
         {0x24, 0x24, 0x46, 0x4A, 0x00, 0x00, 0x0C, 0x0D, 0x0A}},
        {"prefix read",
         buildPrefixReadRequest(),
         {0x24, 0x24, 0x46, 0x4B, 0x00, 0x00, 0x0D, 0x0D, 0x0A}},
        {"interval 5, cut-off 12",
         buildIntervalWriteRequest(5, 12),
         {0x24, 0x24, 0x46, 0x4A, 0x02, 0x00, 0x05, 0x0C, 0x07, 0x0D, 0x0A}},
        {"prefix '0', serial 001",
         buildPrefixWriteRequest('0', {'0', '0', '1'}),
         {0x24, 0x24, 0x46, 0x4B, 0x04, 0x00, 0x30, 0x30, 0x30, 0x31, 0x08, 0x0D, 0x0A}},
        {"prefix 'Z', serial 123",
         buildPrefixWriteRequest('Z', {'1', '2', '3'}),
         {0x24, 0x24, 0x46, 0x4B, 0x04, 0x00, 0x5A, 0x31, 0x32, 0x33, 0x63, 0x0D, 0x0A}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected) << c.name;
}

// A packet: "$$", the letters, a length field and whatever bytes follow (no checksum needed:
// the decoders never look at it).
V packet(char second, std::uint16_t length, V rest) {
    // The length is written low byte first, as in a receiver frame header.
    V p{0x24,
        0x24,
        'F',
        static_cast<std::uint8_t>(second),
        static_cast<std::uint8_t>(length),
        static_cast<std::uint8_t>(length >> 8)};
    for (std::uint8_t b : rest) p.push_back(b);  // (insert trips a -Warray-bounds false positive)
    return p;
}

// Bytes past the declared length are ignored, so a trailing 00 0D 0A and a missing tail decode
// alike; length 0x200 fails because its high byte counts toward the length.
TEST(StaticFrames, IntervalReplies) {
    const struct {
        const char* name;
        V packet;
        std::optional<IntervalReply> expected;
    } cases[] = {
        {"acknowledgement", packet('J', 0, {0x0C, 0x0D, 0x0A}), WriteAcknowledged{}},
        {"acknowledgement without its tail", packet('J', 0, {}), WriteAcknowledged{}},
        {"values 60, 90", packet('J', 2, {0x3C, 0x5A, 0x00, 0x0D, 0x0A}), IntervalValues{60, 90}},
        {"values 255, 0", packet('J', 2, {0xFF, 0x00}), IntervalValues{255, 0}},
        {"length 2, packet ends after one byte", packet('J', 2, {0x3C}), std::nullopt},
        {"length 1", packet('J', 1, {0x3C, 0x5A}), std::nullopt},
        {"length 3", packet('J', 3, {1, 2, 3}), std::nullopt},
        {"length 0x0200 (high byte)", packet('J', 0x200, {1, 2}), std::nullopt},
        {"an 'F' 'K' packet", packet('K', 2, {1, 2}), std::nullopt},
        {"header cut short", V{0x24, 0x24, 'F', 'J', 0x00}, std::nullopt},
        {"empty", V{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeIntervalReply(c.packet), c.expected) << c.name;
}

// Prefix values are one character followed by three serial characters; the length must be exactly
// 4, and a packet not starting with "$$" is refused.
TEST(StaticFrames, PrefixReplies) {
    const struct {
        const char* name;
        V packet;
        std::optional<PrefixReply> expected;
    } cases[] = {
        {"acknowledgement", packet('K', 0, {0x0D, 0x0D, 0x0A}), WriteAcknowledged{}},
        {"values A 123", packet('K', 4, {'A', '1', '2', '3', 0, 0x0D, 0x0A}),
         PrefixValues{'A', {'1', '2', '3'}}},
        {"length 4, packet ends after three bytes", packet('K', 4, {'A', '1', '2'}), std::nullopt},
        {"length 2", packet('K', 2, {'A', '1', '2', '3'}), std::nullopt},
        {"an 'F' 'J' packet", packet('J', 4, {'A', '1', '2', '3'}), std::nullopt},
        {"not a frame", V{'F', 'K', 0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decodePrefixReply(c.packet), c.expected) << c.name;
}

}  // namespace
}  // namespace dunel::link
