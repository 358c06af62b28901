// Cuts requests out of the byte stream from the tool. Requests may arrive split across reads or
// several in one read; bytes that begin no request the receiver knows are skipped one at a time,
// as a receiver's UART parser resynchronises. A partial request whose rest does not come within
// kStaleAfter is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "clock.h"
#include "request.h"

namespace dunel::sim {

class RequestParser {
public:
    static constexpr Millis kStaleAfter{1000};

    // loaderFormat: 98 or 88, the block format of 'V' 'X' frames.
    explicit RequestParser(int loaderFormat);

    struct Parsed {
        Request request;
        std::uint64_t endIndex;  // stream index one past the request's last byte
    };

    // Appends bytes received at `now`; returns the requests they complete, in order.
    std::vector<Parsed> feed(std::span<const std::uint8_t> bytes, TimePoint now);

    // Drops a partial request older than kStaleAfter; returns requests found behind it.
    std::vector<Parsed> expire(TimePoint now);

    // When expire() next has work, if a partial request is waiting.
    std::optional<TimePoint> staleDeadline() const;

    std::size_t buffered() const { return buffer_.size() - head_; }
    // Stream index of the first byte still buffered: every later request ends after it.
    std::uint64_t streamIndex() const { return streamIndex_; }
    std::uint64_t skippedBytes() const { return skipped_; }

private:
    enum class Step { Complete, NeedMore, Skip };

    Step tryParse(std::span<const std::uint8_t> buf, Request& out, std::size_t& used) const;
    Step tryFrame(std::span<const std::uint8_t> buf, Request& out, std::size_t& used) const;
    Step tryLoaderBlock(std::span<const std::uint8_t> buf, Request& out, std::size_t& used) const;
    void parseAll(std::vector<Parsed>& out);
    void drop(std::size_t n);

    int loaderFormat_;
    std::vector<std::uint8_t> buffer_;
    std::size_t head_ = 0;
    std::uint64_t streamIndex_ = 0;  // stream index of buffer_[head_]
    std::uint64_t skipped_ = 0;
    TimePoint lastFeed_{};
};

// The most payload bytes a request with these letters may carry; nullopt for letters the
// receiver does not know (the "$$" is then skipped).
std::optional<std::size_t> maxRequestPayload(char first, char second);

}  // namespace dunel::sim
