// The line events a change of the modem lines gives, for both platform layers.
#pragma once

#include <cstdint>

#include "comm/Comm32.h"

namespace KestrinComm32::platform {

// EV_CTS/EV_DSR/EV_RLSD for the lines (MS_* bits) that differ between two readings.
inline int modemChangeEventBits(std::uint32_t before, std::uint32_t now) {
    const std::uint32_t changed = before ^ now;
    int events = 0;
    if (changed & MS_CTS_ON) events |= EV_CTS;
    if (changed & MS_DSR_ON) events |= EV_DSR;
    if (changed & MS_RLSD_ON) events |= EV_RLSD;
    return events;
}

}  // namespace KestrinComm32::platform
