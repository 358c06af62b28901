// A Clock for tests: time moves only when the test or the code under test moves it.
//
// - nowMs() returns the current manual time (starting at `startMs`).
// - advance(ms) moves it forward.
// - pauseMs(ms) records the pause and advances the time at once; no real waiting.
// - idleStep() advances the time by idleStepMs() (1 ms by default), counts the step and runs the
//   idle hook, where a test can deliver data to the code that is waiting (or process events).
// So a 3 s, 15 s or 40 s synchronous wait ends after that many steps of manual time, at once.
#pragma once

#include <QList>
#include <cstdint>
#include <functional>

#include "app/clock.h"

class ManualClock : public Clock {
public:
    explicit ManualClock(std::int64_t startMs = 1000) : now_(startMs) {}

    std::int64_t nowMs() override { return now_; }
    void pauseMs(int ms) override;
    void idleStep() override;

    void advance(std::int64_t ms) { now_ += ms; }

    void setIdleStepMs(int ms) { idleStepMs_ = ms; }
    int idleStepMs() const { return idleStepMs_; }
    // Runs inside every idleStep(), after the time moved.
    void onIdle(std::function<void()> hook) { idleHook_ = std::move(hook); }
    // Runs inside every pauseMs(), after the time moved.
    void onPause(std::function<void(int)> hook) { pauseHook_ = std::move(hook); }

    // Every pause asked for, in order.
    const QList<int>& pauses() const { return pauses_; }
    int idleSteps() const { return idleSteps_; }
    void clearRecord() {
        pauses_.clear();
        idleSteps_ = 0;
    }

private:
    std::int64_t now_;
    int idleStepMs_ = 1;
    int idleSteps_ = 0;
    QList<int> pauses_;
    std::function<void()> idleHook_;
    std::function<void(int)> pauseHook_;
};
