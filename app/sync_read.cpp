/*
 * Polls the device until its link::SyncReplyReader, given each read and the clock's time, stops
 * returning Continue; that step comes back with the bytes the reader collected.
 */
#include "app/sync_read.h"

#include <array>
#include <span>

#include "app/clock.h"
#include "comm/RkCommDevice.h"

namespace dunel::app {

SyncResult waitForReply(KestrinComm32::TRkCustomCommDevice& device, Clock& clock,
                        link::SyncReply kind) {
    link::SyncReplyReader reader(kind, clock.nowMs());
    std::array<std::uint8_t, link::kSyncReadSize> buffer{};
    link::WaitStep step = link::WaitStep::Continue;
    while (step == link::WaitStep::Continue) {
        // A closed or vanished device ends the wait as TimedOut without another read.
        if (!device.Active() || device.DeviceGone()) {
            step = link::WaitStep::TimedOut;
            break;
        }
        const int n = device.Read(buffer.data(), static_cast<int>(buffer.size()));
        const auto got = std::span(buffer).first(n > 0 ? static_cast<std::size_t>(n) : 0);
        step = reader.afterRead(got, clock.nowMs());
        // Idles only after an empty read, so data that keeps arriving is read at once.
        if (step == link::WaitStep::Continue && got.empty()) clock.idleStep();
    }
    return {step, reader.collected()};
}

}  // namespace dunel::app
