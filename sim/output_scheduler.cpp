/*
 * Holds the receiver's outgoing bytes as a queue of chunks, each with an earliest start time and a
 * minimum silence after the chunk before it. reply() and emit() both enqueue through push(), which
 * lengthens that silence when the output switches between reply and own output. The caller reads
 * due(), writes some prefix of it and reports the count to written(), which advances the front
 * chunk and pops it when done. nextDeadline() tells the caller how long it may sleep. With pacing,
 * lineFree_ stands in for the serial line, so bytes come out no faster than the configured bit
 * rate.
 */
#include "output_scheduler.h"

#include <algorithm>

namespace dunel::sim {

OutputScheduler::OutputScheduler(const OutputOptions& options)
    : options_(options), rng_(options.seed) {
    // A byte takes 10 bit times, rounded up to whole nanoseconds: at 9600 bit/s, (10e9 + 9599) /
    // 9600 = 1,041,667 ns per byte.
    if (options_.pace > 0)
        byteTime_ = std::chrono::duration_cast<Duration>(
            std::chrono::nanoseconds((10'000'000'000LL + options_.pace - 1) / options_.pace));
}

void OutputScheduler::push(ByteVector bytes, TimePoint notBefore, Duration gap, Source source) {
    if (bytes.empty()) return;
    // Noise keeps its own distances; a reply and the receiver's own output never touch.
    if (source != Source::Noise && lastSource_ != Source::Noise && source != lastSource_)
        gap = std::max(gap, Duration(kSourceGap));
    // A noise chunk also becomes lastSource_, so the chunk after a noise burst gets no source gap.
    lastSource_ = source;
    queue_.push_back(Chunk{std::move(bytes), 0, notBefore, gap});
}

void OutputScheduler::reply(ByteVector bytes, TimePoint now) {
    const TimePoint at = now + options_.replyDelay;
    const Duration gap = options_.noise ? Duration(kNoiseGap) : Duration::zero();
    // The reply is cut in the middle: 7 bytes give 3 then 4. The second piece starts only after a
    // silence of options_.split following the end of the first.
    if (options_.split.count() > 0 && bytes.size() >= 2) {
        const auto half = static_cast<std::ptrdiff_t>(bytes.size() / 2);
        push(ByteVector(bytes.begin(), bytes.begin() + half), at, gap, Source::Reply);
        push(ByteVector(bytes.begin() + half, bytes.end()), at, options_.split, Source::Reply);
    } else {
        push(std::move(bytes), at, gap, Source::Reply);
    }
    if (options_.noise) {
        // The burst is 1 to 16 random bytes. '$' and 0x96 are excluded because the request parser
        // treats them as the start of a receiver frame and of a radio frame.
        ByteVector noise(1 + rng_() % 16);
        for (auto& b : noise) {
            do b = static_cast<std::uint8_t>(rng_());
            while (b == '$' || b == 0x96);
        }
        push(std::move(noise), at, kNoiseAfter, Source::Noise);
    }
}

void OutputScheduler::emit(ByteVector bytes, TimePoint now) {
    push(std::move(bytes), now, options_.noise ? Duration(kNoiseGap) : Duration::zero(),
         Source::Own);
}

TimePoint OutputScheduler::startOf(const Chunk& c) const {
    // Once sending has begun, written() has fixed notBefore to the real start, so later changes to
    // lastChunkEnd_ cannot move the rest of the chunk.
    if (c.sent > 0) return c.notBefore;
    return std::max(c.notBefore, lastChunkEnd_ + c.gap);
}

std::span<const std::uint8_t> OutputScheduler::due(TimePoint now) const {
    if (queue_.empty()) return {};
    const Chunk& c = queue_.front();
    const TimePoint start = startOf(c);
    if (now < start) return {};
    std::span<const std::uint8_t> rest(c.bytes.data() + c.sent, c.bytes.size() - c.sent);
    if (options_.pace <= 0) return rest;
    // A byte is handed over when the line would have finished sending it.
    const TimePoint lineStart = std::max(lineFree_, start);
    if (now < lineStart + byteTime_) return {};
    // Whole byte times elapsed: with 1.04 ms per byte and 5 ms since lineStart, n is 4.
    const auto n = static_cast<std::size_t>((now - lineStart) / byteTime_);
    return rest.first(std::min(n, rest.size()));
}

void OutputScheduler::written(std::size_t n, TimePoint now) {
    if (queue_.empty() || n == 0) return;
    Chunk& c = queue_.front();
    if (options_.pace > 0) {
        // The line is busy for n more byte times, counted from the later of its free time and the
        // chunk start. This keeps due() in step with what was actually written.
        lineFree_ = std::max(lineFree_, startOf(c)) + byteTime_ * static_cast<long>(n);
    }
    if (c.sent == 0) c.notBefore = startOf(c);
    c.sent += n;
    if (c.sent >= c.bytes.size()) {
        // Without pacing, the chunk ends when its last byte was written. With pacing, it ends when
        // the line would have sent that byte.
        lastChunkEnd_ = options_.pace > 0 ? lineFree_ : now;
        queue_.pop_front();
    }
}

std::optional<TimePoint> OutputScheduler::nextDeadline() const {
    if (queue_.empty()) return std::nullopt;
    const TimePoint start = startOf(queue_.front());
    if (options_.pace <= 0) return start;
    // With pacing, the first byte becomes due one byte time after the line can start it, which
    // matches the check in due().
    return std::max(lineFree_, start) + byteTime_;
}

std::size_t OutputScheduler::queuedBytes() const {
    std::size_t n = 0;
    for (const auto& c : queue_) n += c.bytes.size() - c.sent;
    return n;
}

}  // namespace dunel::sim
