// The replies that an operation awaits synchronously (packet delivery off, polling the raw
// Read): each kind is a row of data, its four pattern bytes, its time limit and the rule that
// says when the reply is complete. The reader runs one wait over these rows. Pure logic: times
// are passed in, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dunel::link {

enum class SyncReply {
    InstrumentInfo,  // "$$SI"; 35 bytes, or 22 after 1000 ms; 3000 ms limit
    ProductInfo,     // "$$SH"; 20 bytes; 3000 ms limit
    RestoreBaud,     // "$$SR"; done when found; 15000 ms limit
    Format,          // "$$FD"; done when found; 40000 ms limit
};

// When a wait is complete.
struct SyncCompletion {
    // False: done as soon as the pattern is found, nothing is collected.
    // True: the bytes after the pattern are collected and the counts below decide.
    bool collects = false;
    std::size_t fullBytes = 0;      // done at once with at least this many collected
    std::size_t shortBytes = 0;     // 0: no early rule; else done with at least this many
    std::int64_t shortAfterMs = 0;  //   once more than this many ms have passed
};

struct SyncReplyRule {
    SyncReply kind;
    std::array<std::uint8_t, 4> pattern;
    std::int64_t limitMs;  // the wait goes on while at most this many ms have passed
    SyncCompletion completion;
};

// Every synchronous reply, one row per kind.
std::span<const SyncReplyRule> syncReplyRules();
// The row of a kind; throws std::invalid_argument for a kind that has no row.
const SyncReplyRule& syncReplyRule(SyncReply kind);

inline constexpr std::size_t kSyncReadSize = 300;  // each raw Read asks for up to 300 bytes

enum class WaitStep { Continue, Done, TimedOut };

// One synchronous wait. Construct it with the start time noted after the request was
// written; after every raw read call afterRead with the bytes read (possibly none) and the
// current time, and stop when it returns Done or TimedOut.
//
// Matching: a byte equal to the pattern byte at the counter advances the counter; any other
// byte resets it to 0 without being re-tested against the first pattern byte ("$$$SI" does
// not match). The counter survives across reads. For a collecting rule the bytes after the
// byte that completes the pattern are collected (that byte itself is not); otherwise the
// pattern ends the wait at once.
class SyncReplyReader {
public:
    SyncReplyReader(SyncReply kind, std::int64_t startMs);

    WaitStep afterRead(std::span<const std::uint8_t> bytes, std::int64_t nowMs);

    SyncReply kind() const { return rule_.kind; }
    bool found() const { return found_; }
    const std::vector<std::uint8_t>& collected() const { return collected_; }

private:
    const SyncReplyRule& rule_;
    std::int64_t startMs_;
    std::size_t counter_ = 0;
    bool found_ = false;
    std::vector<std::uint8_t> collected_;
};

}  // namespace dunel::link
