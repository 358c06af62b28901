/*
 * Polls the device's raw Read in a loop, handing each chunk and the clock's time to a
 * SyncReplyReader until it reports the reply complete or timed out, or until the port goes. A
 * caller's limit takes over the timing, while completion is still decided by the reader.
 * PacketDeliveryOff switches the device's packet delivery off when constructed and back on when
 * destroyed, so one held around the request and the wait covers every way out.
 */
#include "ops/sync_wait.h"

#include <array>
#include <span>

#include "comm/RkCommDevice.h"
#include "ops/clock.h"

namespace dunel::ops {

SyncResult waitForReply(KestrinComm32::TRkCustomCommDevice& device, Clock& clock,
                        link::SyncReply kind, std::optional<std::int64_t> limitMs) {
    const std::int64_t startMs = clock.nowMs();
    link::SyncReplyReader reader(kind, startMs);
    std::array<std::uint8_t, link::kSyncReadSize> buffer{};
    for (;;) {
        // Checked before every read, so a port lost mid-reply ends the wait with no collected
        // bytes.
        if (!device.Active() || device.DeviceGone()) return {WaitOutcome::PortLost, {}};
        const int n = device.Read(buffer.data(), static_cast<int>(buffer.size()));
        // A zero or negative Read result becomes an empty span, never a negative length.
        const auto got = std::span(buffer).first(n > 0 ? static_cast<std::size_t>(n) : 0);
        const std::int64_t now = clock.nowMs();
        link::WaitStep step = reader.afterRead(got, now);
        // With a limit of the caller's, the reader's own limit no longer ends the wait.
        if (limitMs && step != link::WaitStep::Done)
            step = now - startMs > *limitMs ? link::WaitStep::TimedOut : link::WaitStep::Continue;
        switch (step) {
            case link::WaitStep::Done:
                return {WaitOutcome::Done, reader.collected()};
            case link::WaitStep::TimedOut:
                return {WaitOutcome::TimedOut, reader.collected()};
            case link::WaitStep::Continue:
                break;
        }
        // The loop only idles after an empty read, so a reply arriving in several chunks is
        // drained back to back.
        if (got.empty()) clock.idleStep();
    }
}

PacketDeliveryOff::PacketDeliveryOff(KestrinComm32::TRkCustomCommDevice& device) : device_(device) {
    device_.setUsePackage(false);
}

PacketDeliveryOff::~PacketDeliveryOff() {
    device_.setUsePackage(true);
}

}  // namespace dunel::ops
