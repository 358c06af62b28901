// The synchronous waits of the connection, the identification and the format: poll the
// device's raw Read until the reply is complete, its time limit has passed or the port is
// lost. Packet delivery must be off meanwhile: hold a PacketDeliveryOff for the whole
// exchange (request written inside it), so delivery is back on at every way out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "link/sync_reply.h"
#include "ops/clock.h"

namespace KestrinComm32 {
class TRkCustomCommDevice;
}

namespace dunel::ops {

enum class WaitOutcome {
    Done,      // the reply is complete
    TimedOut,  // the time limit passed first
    PortLost,  // the port closed or its device went during the wait
};

struct SyncResult {
    WaitOutcome outcome = WaitOutcome::TimedOut;
    std::vector<std::uint8_t> collected;  // the bytes after the reply pattern
};

// Reads up to 300 bytes at a time. When a read brings nothing, the wait gives up the processor
// for one idle step of the clock instead of spinning. A port that is no longer open, or whose
// device has gone, ends the wait as PortLost: the caller reports nothing, the connection
// reports the loss once when the window's events run again. `limitMs`, when given, replaces the
// reply's own time limit (a caller's --timeout); the rules that say when a reply is complete
// stay as they are.
SyncResult waitForReply(KestrinComm32::TRkCustomCommDevice& device, Clock& clock,
                        link::SyncReply kind, std::optional<std::int64_t> limitMs = {});

// Switches the device's packet delivery off for its lifetime and back on when it goes, on
// every way out of the scope (an exception included).
class PacketDeliveryOff {
public:
    explicit PacketDeliveryOff(KestrinComm32::TRkCustomCommDevice& device);
    ~PacketDeliveryOff();

    PacketDeliveryOff(const PacketDeliveryOff&) = delete;
    PacketDeliveryOff& operator=(const PacketDeliveryOff&) = delete;

private:
    KestrinComm32::TRkCustomCommDevice& device_;
};

}  // namespace dunel::ops
