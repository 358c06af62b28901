// The production Clock: a steady millisecond clock, blocking pauses, and a wait step that sleeps
// about a millisecond and keeps the windows painted without handling user input.
#pragma once

#include <QElapsedTimer>

#include "app/clock.h"

class RealClock : public Clock {
public:
    RealClock();

    std::int64_t nowMs() override;
    // Blocks the calling (user-interface) thread for `ms` milliseconds; no events are handled,
    // as the protocol's pauses require.
    void pauseMs(int ms) override;
    // Sleeps about 1 ms, then, at most every 20 ms, delivers pending repaint requests only
    // (QEvent::UpdateRequest): no user input, timers, queued calls or packet events run inside
    // a synchronous wait.
    void idleStep() override;

private:
    QElapsedTimer timer_;
    std::int64_t lastRepaintMs_ = 0;
};
