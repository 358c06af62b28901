// Pauses and the millisecond clock go through this interface, so tests control time and no
// test waits real seconds.
#pragma once

#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds from an arbitrary fixed point; never goes backwards.
    virtual std::int64_t nowMs() = 0;
    // A blocking pause of the user-interface thread (the protocol's 100-500 ms pauses).
    virtual void pauseMs(int ms) = 0;
    // One step of a synchronous wait: give up the processor for about a millisecond (or until
    // more data may have arrived) without handling user input, keeping the window painted.
    virtual void idleStep() = 0;
};
