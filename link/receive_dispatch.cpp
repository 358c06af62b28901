/*
 * Routes one received packet by its leading bytes and prepares the text of packets that are not
 * "$$" frames. classifyPacket first reads the length field of a "$$" header. While an upgrade
 * runs, only the command table's Upgrade entries can match. Otherwise the Handler entries are
 * tried first, and the radio-module rows, keyed by the fourth byte, are the fallback.
 * showsInMonitor and monitorText decide whether a packet reaches the monitor and what text it
 * shows there; nothing is kept between calls.
 */
#include "receive_dispatch.h"

#include <string_view>

#include "bytes.h"
#include "command_table.h"
#include "receiver_frame.h"

namespace dunel::link {
namespace {

constexpr std::uint8_t kDollar = 0x24;
constexpr std::uint8_t kRadioHead = 0x96;
constexpr std::uint8_t kRadioReplyMark = 0x80;

// "$$" followed by the two letters; needs four bytes.
bool isFrame(Bytes p, char first, char second) {
    // Checking the size first keeps p[3] in range, and the letters are compared as bytes after the
    // cast, so a char above 0x7F matches its byte value.
    return p.size() >= 4 && p[0] == kDollar && p[1] == kDollar &&
           p[2] == static_cast<std::uint8_t>(first) && p[3] == static_cast<std::uint8_t>(second);
}

struct RadioRow {
    std::uint8_t command;
    PacketRoute route;
};

// Radio module replies by their fourth byte.
constexpr RadioRow kRadioRows[] = {
    {0x62, PacketRoute::RadioChannels},
    {0x64, PacketRoute::RadioChannels},
    {0x71, PacketRoute::RadioLink},
    {0x73, PacketRoute::RadioLink},
};

// The route of a "$$" frame by the command table: the entries of the given reply mode.
PacketRoute frameRoute(Bytes p, ReplyMode mode) {
    // The first match in table order wins; entries whose route is Drop are skipped, so such an
    // entry can never claim a packet even when its letters fit.
    for (const CommandEntry& e : commandTable()) {
        if (e.mode == mode && e.route != PacketRoute::Drop && isFrame(p, e.first, e.second))
            return e.route;
    }
    return PacketRoute::Drop;
}

}  // namespace

bool beginsWithFrameMark(std::span<const std::uint8_t> packet) {
    return packet.size() >= 2 && packet[0] == kDollar && packet[1] == kDollar;
}

PacketClass classifyPacket(std::span<const std::uint8_t> packet, bool upgradeInProgress) {
    PacketClass result;
    // The field is read only when all six header bytes exist; bytes 0x02 0x00 give 2, bytes 0x00
    // 0x01 give 256.
    if (packet.size() >= kFrameHeaderSize && beginsWithFrameMark(packet))
        result.lengthField = le16(packet, 4);

    // While upgrading, neither Handler frames nor radio replies are considered: anything that is
    // not an Upgrade entry drops.
    if (upgradeInProgress) {
        result.route = frameRoute(packet, ReplyMode::Upgrade);
        return result;
    }
    result.route = frameRoute(packet, ReplyMode::Handler);
    if (result.route != PacketRoute::Drop) return result;
    // The radio test runs only after no Handler frame matched. Example: 96 05 80 71 gives
    // RadioLink with radioCommand 0x71, while 96 05 80 65 stays Drop with radioCommand 0.
    if (packet.size() >= 4 && packet[0] == kRadioHead && packet[1] != 0 &&
        packet[2] == kRadioReplyMark) {
        for (const RadioRow& row : kRadioRows) {
            if (packet[3] == row.command) {
                result.route = row.route;
                result.radioCommand = row.command;
                break;
            }
        }
    }
    return result;
}

bool showsInMonitor(std::span<const std::uint8_t> packet, bool monitorEnabled,
                    bool upgradeInProgress, bool pauseButtonReadsPause) {
    // Every condition must hold, so an empty packet never shows even with the monitor on.
    return !packet.empty() && monitorEnabled && !upgradeInProgress &&
           !beginsWithFrameMark(packet) && pauseButtonReadsPause;
}

std::string monitorText(std::span<const std::uint8_t> packet) {
    std::string text(packet.begin(), packet.end());
    const auto p = text.find("$$");
    if (p == std::string::npos) return text;
    // Example: "ab$$FJ" plus two length bytes plus "xy" leaves 8 characters from the "$$", so six
    // are cut and "abxy" remains; "ab$$F" leaves 3, so only "$$" goes, giving "abF".
    const std::size_t cut = text.size() - p >= kFrameHeaderSize ? kFrameHeaderSize : 2;
    text.erase(p, cut);
    return text;
}

}  // namespace dunel::link
