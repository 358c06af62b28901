// Every letter pair the tool sends or understands, with its request and reply shape. The
// receive dispatcher classifies "$$" packets by this table: an entry whose reply arrives as a
// packet (Handler, or Upgrade while a firmware upgrade runs) names the route of that reply.
#pragma once

#include <span>
#include <string_view>

#include "receive_dispatch.h"

namespace dunel::link {

enum class ReplyMode {
    Handler,      // the reply arrives as a packet and goes to the receive dispatcher
    Synchronous,  // the sending operation polls for the reply itself
    Upgrade,      // answered only by the firmware loader while an upgrade runs
    None,         // nothing is awaited
};

struct CommandEntry {
    char first;
    char second;
    std::string_view request;  // request length and payload
    std::string_view reply;    // reply letters and length
    ReplyMode mode;
    std::string_view purpose;
    // Where the reply goes when it arrives as a packet: set for the Handler and Upgrade modes,
    // Drop for the others (a synchronous reply is awaited with packet delivery off; one that
    // comes late is dropped).
    PacketRoute route = PacketRoute::Drop;
};

std::span<const CommandEntry> commandTable();

// True when the letter pair appears in the command table.
bool isKnownCommand(char first, char second);

}  // namespace dunel::link
