#include "receive_dispatch.h"

#include <string_view>

#include "bytes.h"
#include "receiver_frame.h"

namespace dunel::link {
namespace {

constexpr std::uint8_t kDollar = 0x24;
constexpr std::uint8_t kRadioHead = 0x96;
constexpr std::uint8_t kRadioReplyMark = 0x80;

// "$$" followed by the two letters; needs four bytes.
bool isFrame(Bytes p, char first, char second) {
    return p.size() >= 4 && p[0] == kDollar && p[1] == kDollar &&
           p[2] == static_cast<std::uint8_t>(first) && p[3] == static_cast<std::uint8_t>(second);
}

bool isRadioReply(Bytes p) {
    if (p.size() < 4 || p[0] != kRadioHead || p[1] == 0 || p[2] != kRadioReplyMark) return false;
    switch (p[3]) {
        case 0x62:
        case 0x64:
        case 0x71:
        case 0x73:
            return true;
        default:
            return false;
    }
}

struct FrameRow {
    char first;
    char second;
    PacketRoute route;
};

// Normal mode, tested in this order (the rows exclude each other).
constexpr FrameRow kFrameRows[] = {
    {'F', 'D', PacketRoute::DeleteReply},  {'F', 'J', PacketRoute::StaticInterval},
    {'F', 'K', PacketRoute::StaticPrefix}, {'F', 'M', PacketRoute::Directory},
    {'G', 'V', PacketRoute::Vpn},          {'G', 'C', PacketRoute::Network},
};

}  // namespace

bool beginsWithFrameMark(std::span<const std::uint8_t> packet) {
    return packet.size() >= 2 && packet[0] == kDollar && packet[1] == kDollar;
}

PacketClass classifyPacket(std::span<const std::uint8_t> packet, bool upgradeInProgress) {
    PacketClass result;
    if (packet.size() >= kFrameHeaderSize && beginsWithFrameMark(packet))
        result.lengthField = le16(packet, 4);

    if (upgradeInProgress) {
        if (isFrame(packet, 'V', 'S') || isFrame(packet, 'V', 'X'))
            result.route = PacketRoute::FirmwareLoader;
        return result;
    }
    for (const FrameRow& row : kFrameRows) {
        if (isFrame(packet, row.first, row.second)) {
            result.route = row.route;
            return result;
        }
    }
    if (isRadioReply(packet)) {
        result.route = PacketRoute::Radio;
        result.radioCommand = packet[3];
    }
    return result;
}

bool showsInMonitor(std::span<const std::uint8_t> packet, bool monitorEnabled,
                    bool upgradeInProgress, bool pauseButtonReadsPause) {
    return !packet.empty() && monitorEnabled && !upgradeInProgress &&
           !beginsWithFrameMark(packet) && pauseButtonReadsPause;
}

std::string monitorText(std::span<const std::uint8_t> packet) {
    std::string text(packet.begin(), packet.end());
    const auto p = text.find("$$");
    if (p == std::string::npos) return text;
    const std::size_t cut = text.size() - p >= kFrameHeaderSize ? kFrameHeaderSize : 2;
    text.erase(p, cut);
    return text;
}

}  // namespace dunel::link
