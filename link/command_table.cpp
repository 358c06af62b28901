/*
 * Holds the constant table of letter-pair commands and answers lookups against it. A pair that
 * both reads and writes has two entries, told apart only by their request shape. isKnownCommand
 * compares letters alone, so any entry of a pair matches. The receive dispatcher takes routes from
 * the entries' route fields.
 */
#include "command_table.h"

#include <algorithm>
#include <array>

namespace dunel::link {
namespace {

// The request and reply strings describe lengths and payloads for display; they are not the bytes
// sent. Entries that give no route, the Synchronous and None ones, keep the Drop default. The two
// 'F' 'D' entries differ by payload: base names to delete, or none for the format of the whole
// storage.
constexpr std::array kTable{
    CommandEntry{'S', 'I', "0", "S I", ReplyMode::Synchronous, "read instrument information"},
    CommandEntry{'S', 'H', "0", "S H", ReplyMode::Synchronous, "read product information"},
    CommandEntry{'S', 'R', "raw $$SRST, 6 bytes", "first bytes $$SR", ReplyMode::Synchronous,
                 "restore the receiver's internal port baud rate"},
    CommandEntry{'F', 'J', "0", "F J, 2", ReplyMode::Handler,
                 "read recording interval and cut-off angle", PacketRoute::StaticInterval},
    CommandEntry{'F', 'J', "2: interval, cut-off", "F J, 0", ReplyMode::Handler,
                 "write recording interval and cut-off angle", PacketRoute::StaticInterval},
    CommandEntry{'F', 'K', "0", "F K, 4", ReplyMode::Handler,
                 "read file-name prefix and file serial number", PacketRoute::StaticPrefix},
    CommandEntry{'F', 'K', "4: prefix, three serial-number characters", "F K, 0",
                 ReplyMode::Handler, "write file-name prefix and file serial number",
                 PacketRoute::StaticPrefix},
    CommandEntry{'F', 'M', "3: entries wanted, first entry index (2 bytes)",
                 "F M, 32 per entry (0 = none)", ReplyMode::Handler,
                 "read a page of the recorded-file directory", PacketRoute::Directory},
    CommandEntry{'F', 'D', "8 per selected file: base name", "F D, any length", ReplyMode::Handler,
                 "delete the selected files", PacketRoute::DeleteReply},
    CommandEntry{'F', 'D', "0", "F D", ReplyMode::Synchronous,
                 "format the receiver's storage (delete all)"},
    CommandEntry{'V', 'S', "1: device code", "V S", ReplyMode::Upgrade,
                 "firmware-upgrade handshake", PacketRoute::FirmwareLoader},
    CommandEntry{'V', 'X', "own layout", "V X", ReplyMode::Upgrade, "firmware data block",
                 PacketRoute::FirmwareLoader},
    CommandEntry{'G', 'C', "0", "G C, 119 or 160", ReplyMode::Handler, "read network settings",
                 PacketRoute::Network},
    CommandEntry{'G', 'C', "119 or 160: settings record", "G C, 0", ReplyMode::Handler,
                 "write network settings", PacketRoute::Network},
    CommandEntry{'G', 'V', "0", "G V, 80", ReplyMode::Handler, "read VPN settings",
                 PacketRoute::Vpn},
    CommandEntry{'G', 'V', "80: VPN record", "G V, 0", ReplyMode::Handler, "write VPN settings",
                 PacketRoute::Vpn},
    CommandEntry{'G', 'Q', "1: 0x0A or 0x01 by model", "none", ReplyMode::None,
                 "pass the data link through to the built-in radio"},
    CommandEntry{'G', 'Q', "1: 0x03 start or 0x00 stop", "none (text in the monitor)",
                 ReplyMode::None, "GPRS signal-strength test"},
};

}  // namespace

// The array converts to a span over every entry, in the order declared above, and it stays valid
// for the whole program.
std::span<const CommandEntry> commandTable() {
    return kTable;
}

// A linear scan over the whole table: with duplicate pairs any matching entry gives true, while a
// pair absent from every entry, such as 'F' 'Z', gives false.
bool isKnownCommand(char first, char second) {
    return std::any_of(kTable.begin(), kTable.end(), [&](const CommandEntry& e) {
        return e.first == first && e.second == second;
    });
}

}  // namespace dunel::link
