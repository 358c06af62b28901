// Classifying a received packet: which feature it goes to, chosen by its first bytes
// and by the firmware-upgrade mode, and the text a plain-text packet shows in the monitor memo.
//
// A packet is taken to hold one frame starting at its first byte. Nothing here checks a
// checksum, the CR LF or whether the packet size matches the length field. A packet shorter
// than the bytes a test examines does not match that test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace dunel::link {

// The receive handler reads at most this many bytes of one packet; the rest is lost.
inline constexpr std::size_t kReceiveBufferSize = 300;

// The feature a received packet goes to. The "$$" rows come from the command table
// (link/command_table.h): each entry whose reply arrives as a packet names its route.
enum class PacketRoute {
    Drop,            // matches no row (or, while upgrading, is not a loader reply)
    DeleteReply,     // "$$" 'F' 'D', any length: delete finished (file directory)
    StaticInterval,  // "$$" 'F' 'J', length 0 or 2 (static parameters)
    StaticPrefix,    // "$$" 'F' 'K', length 0 or 4 (static parameters)
    Directory,       // "$$" 'F' 'M', length 0, 1 to 255, 256 or more (file directory)
    Vpn,             // "$$" 'G' 'V', length 80 or 0 (VPN settings)
    Network,         // "$$" 'G' 'C', length 119, 160 or 0 (network settings)
    RadioChannels,   // 0x96, a nonzero byte, 0x80, then 'b' (0x62) or 'd' (0x64)
    RadioLink,       // 0x96, a nonzero byte, 0x80, then 'q' (0x71) or 's' (0x73)
    FirmwareLoader,  // only while upgrading: "$$" 'V' then 'S' or 'X' (firmware transfer)
};

// The number of routes, Drop included: the size of a table indexed by route.
inline constexpr std::size_t kPacketRouteCount =
    static_cast<std::size_t>(PacketRoute::FirmwareLoader) + 1;

struct PacketClass {
    PacketRoute route = PacketRoute::Drop;
    // Bytes 4 and 5, low byte first, when the packet begins "$$" and holds at least six
    // bytes. For the loader's replies these two bytes are a flag and a result code instead.
    std::optional<std::uint16_t> lengthField;
    // The fourth byte of a radio reply (0x62, 0x64, 0x71 or 0x73); 0 for other routes.
    std::uint8_t radioCommand = 0;
};

// Steps 3 and 4 of the receive handler: the route of one packet.
PacketClass classifyPacket(std::span<const std::uint8_t> packet, bool upgradeInProgress);

// True when the packet begins with the two bytes 0x24 0x24.
bool beginsWithFrameMark(std::span<const std::uint8_t> packet);

// Step 2's condition: the packet is copied to the monitor memo when the monitor switch is on,
// no upgrade runs, the packet does not begin "$$" and the pause button reads "暂停显示".
bool showsInMonitor(std::span<const std::uint8_t> packet, bool monitorEnabled,
                    bool upgradeInProgress, bool pauseButtonReadsPause);

// Step 2's text: all bytes of the packet, one character per byte, with the "$$" cut.
//
// The cut: when "$$" occurs in the text, the frame header
// that starts there is removed, i.e. the six characters "$$", two letters and two length
// bytes; when fewer than six characters are left from that "$$" to the end, only the two
// characters "$$" are removed. Only the first occurrence is cut; what follows the header (a
// frame's payload, further text) stays. A text without "$$" stays whole.
std::string monitorText(std::span<const std::uint8_t> packet);

}  // namespace dunel::link
