// Time base of the simulator: a monotonic clock for every delay and period. Wall-clock time is
// used only for the UTC time inside NMEA sentences.
#pragma once

#include <chrono>

namespace dunel::sim {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = Clock::duration;
using Millis = std::chrono::milliseconds;

}  // namespace dunel::sim
