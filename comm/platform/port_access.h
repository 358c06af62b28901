// Why a serial device cannot be opened, asked after an open failed so the user can be told
// what to do: no permission on the device (and which group owns it), or another program
// holding it (and which, where /proc shows it). Observes only: a probe never keeps the device.
#pragma once

#include <string>
#include <vector>

namespace KestrinComm32::platform {

struct PortAccess {
    enum class Kind {
        Usable,        // the device can be opened and locked now
        Missing,       // no such device
        NoPermission,  // the user may not read and write it
        Busy,          // another open file holds it (exclusive mode or lock)
        Other,         // any other failure; `error` holds errno
    };
    Kind kind = Kind::Usable;
    std::string device;        // the device file, symlinks resolved when possible
    std::string group;         // the group owning the device; empty when unknown
    bool groupMayUse = false;  // the group's permission bits allow reading and writing
    std::string user;          // the user running this process
    // Processes that have the device open, as "name (pid N)"; only those /proc lets us see.
    std::vector<std::string> holders;
    int error = 0;
};

PortAccess probePortAccess(const std::string& devicePath);

}  // namespace KestrinComm32::platform
