/*
 * Holds one rule row per synchronous reply and a reader that scans raw reads for the row's four
 * pattern bytes. The reader keeps its match counter, found flag and collected bytes between calls,
 * so one wait's reads must all go through afterRead in order. Each call decides Done, TimedOut or
 * Continue from the bytes so far and the time since the start.
 */
#include "sync_reply.h"

#include <algorithm>
#include <stdexcept>

namespace dunel::link {
namespace {

// The array size 5 counts the terminating NUL, so only string literals of exactly four characters
// fit.
constexpr std::array<std::uint8_t, 4> pattern(const char (&p)[5]) {
    return {static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]),
            static_cast<std::uint8_t>(p[2]), static_cast<std::uint8_t>(p[3])};
}

constexpr SyncReplyRule kRules[] = {
    {SyncReply::InstrumentInfo,
     pattern("$$SI"),
     3000,
     {.collects = true, .fullBytes = 35, .shortBytes = 22, .shortAfterMs = 1000}},
    {SyncReply::ProductInfo, pattern("$$SH"), 3000, {.collects = true, .fullBytes = 20}},
    {SyncReply::RestoreBaud, pattern("$$SR"), 15000, {}},
    {SyncReply::Format, pattern("$$FD"), 40000, {}},
};

}  // namespace

std::span<const SyncReplyRule> syncReplyRules() {
    return kRules;
}

const SyncReplyRule& syncReplyRule(SyncReply kind) {
    const auto* row = std::find_if(std::begin(kRules), std::end(kRules),
                                   [kind](const SyncReplyRule& r) { return r.kind == kind; });
    // A kind without a row throws here, which surfaces when a reader is constructed for it.
    if (row == std::end(kRules))
        throw std::invalid_argument("no synchronous reply rule for this kind");
    return *row;
}

SyncReplyReader::SyncReplyReader(SyncReply kind, std::int64_t startMs)
    : rule_(syncReplyRule(kind)), startMs_(startMs) {}

WaitStep SyncReplyReader::afterRead(std::span<const std::uint8_t> bytes, std::int64_t nowMs) {
    const SyncCompletion& done = rule_.completion;
    for (std::uint8_t b : bytes) {
        if (found_) {
            // A non-collecting rule ignores everything after the pattern, including a second
            // occurrence in the same read.
            if (!done.collects) break;  // the reply has come; stop scanning
            collected_.push_back(b);
        } else if (b == rule_.pattern[counter_]) {
            // The counter reaches 4 at most once, because once found_ is set the matching branch
            // is never taken again.
            if (++counter_ == rule_.pattern.size()) found_ = true;
        } else {
            counter_ = 0;
        }
    }
    const std::int64_t elapsed = nowMs - startMs_;
    if (done.collects) {
        const std::size_t n = collected_.size();
        // Example for InstrumentInfo: 22 bytes collected at 900 ms continue, the same 22 at 1001
        // ms are done, and 35 are done at any time.
        if (n >= done.fullBytes ||
            (done.shortBytes > 0 && n >= done.shortBytes && elapsed > done.shortAfterMs))
            return WaitStep::Done;
    } else if (found_) {
        return WaitStep::Done;
    }
    // Completion is checked before the limit, so a reply completed in a read past the limit still
    // counts; elapsed equal to limitMs continues.
    return elapsed > rule_.limitMs ? WaitStep::TimedOut : WaitStep::Continue;
}

}  // namespace dunel::link
