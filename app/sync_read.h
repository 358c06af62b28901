// The synchronous waits of the connection and the identification: poll the device's raw Read
// until the reply reader is done or its time limit has passed. Packet delivery must be off.
#pragma once

#include <cstdint>
#include <vector>

#include "link/identification.h"

class Clock;

namespace KestrinComm32 {
class TRkCustomCommDevice;
}

namespace dunel::app {

struct SyncResult {
    link::WaitStep step = link::WaitStep::TimedOut;
    std::vector<std::uint8_t> collected;  // the bytes after the reply pattern
};

// Reads up to 300 bytes at a time. When a read brings nothing, the wait gives up the processor
// for one idle step of the clock instead of spinning; a port that is no longer open ends the
// wait as a time-out, and so does a device that has gone (its report follows once the
// window's events run again).
SyncResult waitForReply(KestrinComm32::TRkCustomCommDevice& device, Clock& clock,
                        link::SyncReply kind);

}  // namespace dunel::app
