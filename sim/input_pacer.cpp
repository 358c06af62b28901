/*
 * Records each read as a span of stream indexes together with the time the line began carrying it.
 * This lets a byte's arrival time be computed as the span start plus byteTime_ per byte. received
 * appends spans, arrivalBefore answers queries, and forgetBefore trims spans.
 */
#include "input_pacer.h"

#include <algorithm>

namespace dunel::sim {

InputPacer::InputPacer(int baud) {
    // Rounds 10 bits a byte up to whole nanoseconds; 9600 baud gives 1041667 ns. A non-positive
    // baud leaves byteTime_ zero, so every byte arrives when it is read.
    if (baud > 0)
        byteTime_ = std::chrono::duration_cast<Duration>(
            std::chrono::nanoseconds((10'000'000'000LL + baud - 1) / baud));
}

void InputPacer::received(std::size_t n, TimePoint now) {
    if (n == 0) return;
    const TimePoint start = std::max(now, lineFree_);
    spans_.push_back(Span{total_, total_ + n, start});
    total_ += n;
    lineFree_ = start + byteTime_ * static_cast<long>(n);
}

TimePoint InputPacer::arrivalBefore(std::uint64_t endIndex) {
    while (!spans_.empty() && spans_.front().end < endIndex) spans_.pop_front();
    if (spans_.empty()) return lineFree_;
    const Span& s = spans_.front();
    const std::uint64_t inSpan = endIndex > s.first ? endIndex - s.first : 1;
    return s.start + byteTime_ * static_cast<long>(inSpan);
}

void InputPacer::forgetBefore(std::uint64_t index) {
    while (!spans_.empty() && spans_.front().end <= index) spans_.pop_front();
}

}  // namespace dunel::sim
