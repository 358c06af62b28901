// Every letter pair the tool sends or understands, with its request and reply shape.
#pragma once

#include <span>
#include <string_view>

namespace dunel::link {

enum class ReplyMode {
    Handler,     // the reply arrives as a packet and goes to the receive dispatcher
    Synchronous, // the sending operation polls for the reply itself
    Upgrade,     // answered only by the firmware loader while an upgrade runs
    None,        // nothing is awaited
};

struct CommandEntry {
    char first;
    char second;
    std::string_view request;  // request length and payload
    std::string_view reply;    // reply letters and length
    ReplyMode mode;
    std::string_view purpose;
};

std::span<const CommandEntry> commandTable();

// True when the letter pair appears in the command table.
bool isKnownCommand(char first, char second);

}  // namespace dunel::link
