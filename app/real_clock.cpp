/*
 * Implements the Clock over a QElapsedTimer started at construction. Pauses sleep, and the wait
 * step flushes repaint requests at most every kRepaintEveryMs.
 */
#include "app/real_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <chrono>
#include <thread>

namespace {
constexpr std::int64_t kRepaintEveryMs = 20;
}

RealClock::RealClock() {
    timer_.start();
}

std::int64_t RealClock::nowMs() {
    return timer_.elapsed();
}

void RealClock::pauseMs(int ms) {
    // A zero or negative pause returns at once.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RealClock::idleStep() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::int64_t now = nowMs();
    if (now - lastRepaintMs_ >= kRepaintEveryMs) {
        lastRepaintMs_ = now;
        // Without an application object, no events can be delivered, so the step only sleeps.
        if (QCoreApplication::instance())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
}
