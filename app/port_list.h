// The serial ports offered in the port combo box, read from the platform's port map.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dunel::app {

inline constexpr int kMaxListedPorts = 9;
inline constexpr std::size_t kPortNameSlotSize = 80;  // a name with its terminating NUL

using PortNameSlot = std::array<char, kPortNameSlotSize>;
using PortNameTable = std::array<PortNameSlot, kMaxListedPorts>;

// Fills the table (when given) with the first nine port names of the port map, in the map's
// order (ascending port number), each NUL-terminated and cut to 79 bytes. Returns the number
// of names (0 to 9), or -1 when the port map cannot be read at all.
int listSerialPorts(PortNameTable* slots);

// The same list as strings; nullopt when the port map cannot be read.
std::optional<std::vector<std::string>> serialPortNames();

// A listed port with what its tooltip shows: the device path and a USB adapter's maker and
// product.
struct ListedPort {
    std::string name;
    std::string details;
};

// The first nine ports of the port map with their details; nullopt when it cannot be read.
std::optional<std::vector<ListedPort>> listedPorts();

}  // namespace dunel::app
