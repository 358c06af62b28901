// Output scheduling: when each byte the receiver sends may go on the line. Replies get the reply
// faults (delay, split into two pieces with a pause, a noise burst after them); everything is
// paced at the line rate when --pace is set. The caller asks for the bytes that are due, writes
// what it can and reports how many went out.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>

#include "clock.h"
#include "receiver.h"

namespace dunel::sim {

struct OutputOptions {
    Millis replyDelay{0};
    Millis split{0};
    bool noise = false;
    int pace = 0;  // bit/s, 10 bits a byte; 0: no pacing
    std::uint32_t seed = 1;
};

class OutputScheduler : public ReceiverOutput {
public:
    static constexpr Millis kNoiseAfter{100};  // a noise burst's distance from the reply before
    static constexpr Millis kNoiseGap{60};     // with noise: every reply's distance from it
    // Silence between a reply and the receiver's own output (GGA, signal reports) in either
    // order: longer than the pause at which the tool cuts packets, so that neither arrives
    // inside the other's packet.
    static constexpr Millis kSourceGap{60};

    explicit OutputScheduler(const OutputOptions& options);

    void reply(ByteVector bytes, TimePoint now) override;
    void emit(ByteVector bytes, TimePoint now) override;

    // The bytes that may be written at `now` (empty when none are due).
    std::span<const std::uint8_t> due(TimePoint now) const;
    // Reports that the first n bytes of due(now) were written at `now`.
    void written(std::size_t n, TimePoint now);
    // When due() next returns bytes; nullopt when nothing is queued.
    std::optional<TimePoint> nextDeadline() const;

    bool empty() const { return queue_.empty(); }
    std::size_t queuedBytes() const;

private:
    enum class Source { Reply, Own, Noise };

    struct Chunk {
        ByteVector bytes;
        std::size_t sent = 0;
        TimePoint notBefore{};
        Duration gap{};  // distance from the end of the chunk before
    };

    TimePoint startOf(const Chunk& c) const;
    void push(ByteVector bytes, TimePoint notBefore, Duration gap, Source source);

    OutputOptions options_;
    Duration byteTime_{};
    std::deque<Chunk> queue_;
    TimePoint lastChunkEnd_{};
    TimePoint lineFree_{};               // pacing: when the line has sent every byte handed to it
    Source lastSource_ = Source::Reply;  // of the chunk queued last
    std::mt19937 rng_;
};

}  // namespace dunel::sim
