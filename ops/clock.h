// Pauses and the millisecond clock go through this interface, so tests control time and no
// test waits real seconds. The window passes one that keeps itself painted; callers without
// an event loop pass a SteadyClock.
#pragma once

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds from an arbitrary fixed point; never goes backwards.
    virtual std::int64_t nowMs() = 0;
    // A blocking pause (the protocol's 100-500 ms pauses).
    virtual void pauseMs(int ms) = 0;
    // One step of a synchronous wait: give up the processor for about a millisecond (or until
    // more data may have arrived) without handling user input.
    virtual void idleStep() = 0;
};

namespace dunel::ops {

// Real time for callers without a window: std::chrono::steady_clock and plain sleeps.
class SteadyClock final : public ::Clock {
public:
    std::int64_t nowMs() override;
    void pauseMs(int ms) override;
    void idleStep() override;
};

}  // namespace dunel::ops
