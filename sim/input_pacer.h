// --pace on the input side: when each received byte would have arrived over a cable at the line
// rate (10 bits a byte). A pty hands over a whole write at once; with pacing the receiver acts on
// a request only when its last byte would have come in. Without pacing a byte arrives when read.
#pragma once

#include <cstdint>
#include <deque>

#include "clock.h"

namespace dunel::sim {

class InputPacer {
public:
    explicit InputPacer(int baud);

    // n bytes (the next in the stream) were read at `now`.
    void received(std::size_t n, TimePoint now);
    // When the byte before stream index `endIndex` arrived; earlier indexes are forgotten.
    TimePoint arrivalBefore(std::uint64_t endIndex);
    // No request will end at or before stream index `index` (the parser has taken or skipped
    // every byte before it): the reads that lie wholly before it are forgotten. Without this a
    // stream that completes no request (noise, text) would be remembered read by read.
    void forgetBefore(std::uint64_t index);
    // Reads remembered.
    std::size_t remembered() const { return spans_.size(); }

private:
    struct Span {
        std::uint64_t first;
        std::uint64_t end;
        TimePoint start;  // pacing: when the line began to carry the span's first byte
    };

    Duration byteTime_{};
    std::deque<Span> spans_;
    std::uint64_t total_ = 0;
    TimePoint lineFree_{};
};

}  // namespace dunel::sim
