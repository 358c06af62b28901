/*
 * Tests how classifyPacket sorts an incoming packet into a PacketRoute, and how showsInMonitor and
 * monitorText decide whether and how a packet appears as text. Receiver frames are matched on two
 * 0x24 bytes and two letters, and radio packets on their first four bytes. The upgrade flag swaps
 * the accepted set wholesale. The routes are also checked against commandTable, so the dispatcher
 * and the table must agree.
 */
#include "link/receive_dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "link/command_table.h"
#include "link/receiver_frame.h"

namespace dunel::link {
namespace {

using namespace std::literals;

ByteVector bytesOf(std::string_view s) {
    return ByteVector(s.begin(), s.end());
}

// Every payload byte is 0x11; the route cases expect the length field to equal the payload size.
ByteVector frame(char a, char b, std::size_t payload) {
    return buildReceiverFrame(a, b, ByteVector(payload, 0x11));
}

struct RouteCase {
    const char* name;
    ByteVector packet;
    bool upgrading;
    PacketRoute route;
    // The length stays empty for packets too short to hold it or not framed by two 0x24 bytes, and
    // radioCommand stays 0 for anything not routed as radio.
    std::optional<std::uint16_t> length = std::nullopt;
    std::uint8_t radioCommand = 0;
};

// The length field is bytes 4 and 5, low byte first (0xA0, 0x01 gives 0x01A0), and is reported
// whenever six bytes of a 0x24 0x24 frame are present, even when the route is Drop. Radio packets
// need 0x96, a nonzero second byte, 0x80 and a fourth byte of 0x62 or 0x64 for channels, or 0x71
// or 0x73 for the link; they carry no length field. SI, SH and VS frames are dropped outside the
// upgrade.
const RouteCase kRouteCases[] = {
    // Normal mode: every row of the dispatch table.
    {"FD_any_length", frame('F', 'D', 3), false, PacketRoute::DeleteReply, 3},
    {"FD_empty", frame('F', 'D', 0), false, PacketRoute::DeleteReply, 0},
    {"FJ_2", frame('F', 'J', 2), false, PacketRoute::StaticInterval, 2},
    {"FJ_0", frame('F', 'J', 0), false, PacketRoute::StaticInterval, 0},
    {"FK_4", frame('F', 'K', 4), false, PacketRoute::StaticPrefix, 4},
    {"FM_64", frame('F', 'M', 64), false, PacketRoute::Directory, 64},
    {"FM_256_low_byte_first", frame('F', 'M', 256), false, PacketRoute::Directory, 256},
    {"GV_80", frame('G', 'V', 80), false, PacketRoute::Vpn, 80},
    {"GC_119", frame('G', 'C', 119), false, PacketRoute::Network, 119},
    {"GC_160", frame('G', 'C', 160), false, PacketRoute::Network, 160},
    {"length_read_low_byte_first",
     {0x24, 0x24, 'G', 'C', 0xA0, 0x01},
     false,
     PacketRoute::Network,
     0x01A0},
    {"radio_62",
     {0x96, 0x01, 0x80, 0x62, 0x00},
     false,
     PacketRoute::RadioChannels,
     std::nullopt,
     0x62},
    {"radio_64", {0x96, 0xFF, 0x80, 0x64}, false, PacketRoute::RadioChannels, std::nullopt, 0x64},
    {"radio_71", {0x96, 0x05, 0x80, 0x71, 1, 2}, false, PacketRoute::RadioLink, std::nullopt, 0x71},
    {"radio_73", {0x96, 0x05, 0x80, 0x73}, false, PacketRoute::RadioLink, std::nullopt, 0x73},
    // Dropped in normal mode.
    {"radio_second_byte_zero", {0x96, 0x00, 0x80, 0x62}, false, PacketRoute::Drop},
    {"radio_third_byte_not_80", {0x96, 0x01, 0x81, 0x62}, false, PacketRoute::Drop},
    {"radio_other_command", {0x96, 0x01, 0x80, 0x63}, false, PacketRoute::Drop},
    {"radio_three_bytes", {0x96, 0x01, 0x80}, false, PacketRoute::Drop},
    {"SI_after_timeout", frame('S', 'I', 33), false, PacketRoute::Drop, 33},
    {"SH_after_timeout", frame('S', 'H', 18), false, PacketRoute::Drop, 18},
    {"VS_outside_upgrade", frame('V', 'S', 1), false, PacketRoute::Drop, 1},
    {"GQ_unknown_reply", frame('G', 'Q', 1), false, PacketRoute::Drop, 1},
    {"GGA_text", bytesOf("$GPGGA,120000.00,3000.0,N,12000.0,E,1,08,1.0,10.0,M,0.0,M,,*5A\r\n"sv),
     false, PacketRoute::Drop},
    {"three_bytes_of_FJ", {0x24, 0x24, 'F'}, false, PacketRoute::Drop},
    {"empty", {}, false, PacketRoute::Drop},
    {"single_dollar", {0x24, 'F', 'J', 0x02, 0x00}, false, PacketRoute::Drop},
    // Only four bytes: the row matches, the length field is absent.
    {"FJ_four_bytes", {0x24, 0x24, 'F', 'J'}, false, PacketRoute::StaticInterval, std::nullopt},
    {"FJ_five_bytes",
     {0x24, 0x24, 'F', 'J', 0x02},
     false,
     PacketRoute::StaticInterval,
     std::nullopt},
    // Upgrade mode: the loader alone.
    {"upgrade_VS",
     {0x24, 0x24, 'V', 'S', 0x01, 0x00, 0x00},
     true,
     PacketRoute::FirmwareLoader,
     0x0001},
    {"upgrade_VX", {0x24, 0x24, 'V', 'X', 0x00, 0x02}, true, PacketRoute::FirmwareLoader, 0x0200},
    {"upgrade_VX_four_bytes",
     {0x24, 0x24, 'V', 'X'},
     true,
     PacketRoute::FirmwareLoader,
     std::nullopt},
    {"upgrade_V_only", {0x24, 0x24, 'V'}, true, PacketRoute::Drop},
    {"upgrade_VY", {0x24, 0x24, 'V', 'Y', 0, 0}, true, PacketRoute::Drop, 0},
    {"upgrade_FJ_dropped", frame('F', 'J', 2), true, PacketRoute::Drop, 2},
    {"upgrade_radio_dropped", {0x96, 0x01, 0x80, 0x62}, true, PacketRoute::Drop},
    {"upgrade_text_dropped", bytesOf("hello\r\n"sv), true, PacketRoute::Drop},
};

class RouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTest, ClassifiesByFirstBytes) {
    const RouteCase& c = GetParam();
    const PacketClass k = classifyPacket(c.packet, c.upgrading);
    EXPECT_EQ(k.route, c.route);
    EXPECT_EQ(k.lengthField, c.length);
    EXPECT_EQ(k.radioCommand, c.radioCommand);
}

INSTANTIATE_TEST_SUITE_P(Table, RouteTest, ::testing::ValuesIn(kRouteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The dispatcher follows the command table: every entry whose reply arrives as a packet
// routes a frame with its letters to the entry's route, in its own mode only, and a letter
// pair the table awaits synchronously or not at all is dropped.
TEST(RouteTable, FramesFollowTheCommandTable) {
    // Each entry is tried with a two-byte payload in both modes; Synchronous and None entries must
    // themselves name Drop as their route.
    for (const CommandEntry& e : commandTable()) {
        const ByteVector packet = frame(e.first, e.second, 2);
        const std::string pair{e.first, e.second};
        const PacketRoute normal = classifyPacket(packet, false).route;
        const PacketRoute upgrading = classifyPacket(packet, true).route;
        switch (e.mode) {
            case ReplyMode::Handler:
                EXPECT_NE(e.route, PacketRoute::Drop) << pair;
                EXPECT_EQ(normal, e.route) << pair;
                EXPECT_EQ(upgrading, PacketRoute::Drop) << pair;
                break;
            case ReplyMode::Upgrade:
                EXPECT_EQ(upgrading, e.route) << pair;
                EXPECT_EQ(normal, PacketRoute::Drop) << pair;
                break;
            case ReplyMode::Synchronous:
            case ReplyMode::None:
                EXPECT_EQ(e.route, PacketRoute::Drop) << pair;
                break;
        }
    }
}

TEST(RouteTable, RouteCountCoversEveryRoute) {
    // FirmwareLoader must be the last enumerator for the count to cover every route, and RadioLink
    // must fall inside that count.
    EXPECT_EQ(kPacketRouteCount, static_cast<std::size_t>(PacketRoute::FirmwareLoader) + 1);
    EXPECT_LT(static_cast<std::size_t>(PacketRoute::RadioLink), kPacketRouteCount);
}

struct MonitorCase {
    const char* name;
    ByteVector packet;
    bool monitorEnabled;
    bool upgrading;
    bool buttonReadsPause;
    bool shown;
    std::string text;  // when shown
};

// Text appears only when the monitor is enabled, no upgrade runs and the third flag is true. A
// packet opening with two 0x24 bytes is never shown, whatever follows, and neither is an empty
// one. monitorText removes six characters from the first "$$" if six remain from there, otherwise
// only the two marks. So "abc$$FJ", with five characters from the marks, becomes "abcFJ", and in
// "a$$bcdefg$$hijklm" only "$$bcde" goes, leaving "afg$$hijklm".
const MonitorCase kMonitorCases[] = {
    {"GGA_shown_whole", bytesOf("$GPGGA,1,2,3*00\r\n"sv), true, false, true, true,
     "$GPGGA,1,2,3*00\r\n"},
    {"paused_by_button", bytesOf("$GPGGA,1,2,3*00\r\n"sv), true, false, false, false, ""},
    {"monitor_switched_off", bytesOf("$GPGGA\r\n"sv), false, false, true, false, ""},
    {"upgrade_drops_text", bytesOf("loader text\r\n"sv), true, true, true, false, ""},
    {"frame_never_shown", frame('F', 'J', 2), true, false, true, false, ""},
    {"unknown_frame_never_shown", frame('Z', 'Z', 0), true, false, true, false, ""},
    {"two_dollars_only_never_shown", {0x24, 0x24}, true, false, true, false, ""},
    {"empty_not_shown", {}, true, false, true, false, ""},
    // The cut: the six header characters at the first "$$" ...
    {"header_cut", bytesOf("OK\r\n$$FJ\x02\x00\x05\x0c\x07\r\n"sv), true, false, true, true,
     "OK\r\n\x05\x0c\x07\r\n"},
    // ... or only the "$$" when fewer than six characters follow from there on.
    {"short_tail_cut_to_dollars", bytesOf("abc$$FJ"sv), true, false, true, true, "abcFJ"},
    {"exactly_six_from_dollars", bytesOf("abc$$FJ\x01\x02"sv), true, false, true, true, "abc"},
    {"dollars_at_end", bytesOf("abc$$"sv), true, false, true, true, "abc"},
    {"only_first_occurrence", bytesOf("a$$bcdefg$$hijklm"sv), true, false, true, true,
     "afg$$hijklm"},
    {"single_dollar_kept", bytesOf("$GPRMC,1*00"sv), true, false, true, true, "$GPRMC,1*00"},
    {"three_dollars_at_start_is_a_frame_mark", bytesOf("$$$SR"sv), true, false, true, false, ""},
};

class MonitorTest : public ::testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorTest, GateAndCut) {
    const MonitorCase& c = GetParam();
    // The gate is checked for every case, and the cut only where the packet is shown.
    EXPECT_EQ(showsInMonitor(c.packet, c.monitorEnabled, c.upgrading, c.buttonReadsPause), c.shown);
    if (c.shown) {
        EXPECT_EQ(monitorText(c.packet), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MonitorTest, ::testing::ValuesIn(kMonitorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorText, OneCharacterPerByteIncludingHighBytes) {
    // Bytes above 0x7F and a zero byte inside the packet each stay one char, so the text's size
    // equals the packet's.
    const ByteVector packet{0xD6, 0xD0, 0x00, 0x41, '\r', '\n'};
    const std::string text = monitorText(packet);
    ASSERT_EQ(text.size(), packet.size());
    EXPECT_EQ(text, std::string("\xD6\xD0\0A\r\n", 6));
}

}  // namespace
}  // namespace dunel::link
