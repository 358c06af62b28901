/*
 * Reads the platform's port map and keeps at most kMaxListedPorts entries, either as fixed
 * NUL-terminated slots, as strings, or with tooltip details.
 */
#include "port_list.h"

#include <algorithm>
#include <cstring>

#include "comm/platform/port_map.h"

namespace dunel::app {

int listSerialPorts(PortNameTable* slots) {
    const auto ports = KestrinComm32::platform::PortMap{}.list();
    // A failed read gives -1, which the caller can tell apart from 0 for an empty map.
    if (!ports) return -1;
    int count = 0;
    for (const auto& entry : *ports) {
        if (count == kMaxListedPorts) break;
        if (slots) {
            PortNameSlot& slot = (*slots)[count];
            // Clearing the whole slot first leaves the name NUL-terminated after copying at most
            // 79 bytes. With a null table, only the count is taken.
            slot.fill('\0');
            const std::size_t n = std::min(entry.name.size(), kPortNameSlotSize - 1);
            std::memcpy(slot.data(), entry.name.data(), n);
        }
        ++count;
    }
    return count;
}

std::optional<std::vector<std::string>> serialPortNames() {
    PortNameTable table{};
    const int count = listSerialPorts(&table);
    if (count < 0) return std::nullopt;
    std::vector<std::string> names;
    // data() is read up to the first NUL, so a name holding a NUL byte is cut there.
    for (int i = 0; i < count; ++i) names.emplace_back(table[i].data());
    return names;
}

std::optional<std::vector<ListedPort>> listedPorts() {
    const auto ports = KestrinComm32::platform::PortMap{}.list();
    if (!ports) return std::nullopt;
    std::vector<ListedPort> listed;
    for (const auto& entry : *ports) {
        if (static_cast<int>(listed.size()) == kMaxListedPorts) break;
        // Names are cut to 79 bytes, as in the slot table, so both lists show the same names.
        listed.push_back({entry.name.substr(0, kPortNameSlotSize - 1),
                          KestrinComm32::platform::portDetails(entry)});
    }
    return listed;
}

}  // namespace dunel::app
