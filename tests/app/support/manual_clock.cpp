/*
 * Each pause and idle step moves the manual time before its hook runs; a pause of zero or less is
 * recorded without moving it.
 */
#include "support/manual_clock.h"

void ManualClock::pauseMs(int ms) {
    pauses_.append(ms);
    if (ms > 0) now_ += ms;
    if (pauseHook_) pauseHook_(ms);
}

void ManualClock::idleStep() {
    ++idleSteps_;
    now_ += idleStepMs_;
    if (idleHook_) idleHook_();
}
