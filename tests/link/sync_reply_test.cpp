/*
 * Checks the per-kind rules for waiting on a synchronous receiver reply, and the SyncReplyReader
 * that applies them. A reader is built with a kind and a start time, then fed each chunk through
 * afterRead along with the current time; it returns Continue, Done or TimedOut. The reader looks
 * for "$$" plus the two letters, even when they are split across reads, and collects the bytes
 * that follow. Limits are compared strictly: with a 3000 ms limit a read at 3000 still continues
 * and one at 3001 times out. An unknown kind makes both syncReplyRule and the constructor throw
 * std::invalid_argument.
 */
#include "link/sync_reply.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>
#include <vector>

#include "link/receiver_frame.h"

namespace dunel::link {
namespace {

// Four kinds give four rows, and each row is found by its own kind.
TEST(SyncReplyRules, OneRowPerKind) {
    const SyncReply kinds[] = {SyncReply::InstrumentInfo, SyncReply::ProductInfo,
                               SyncReply::RestoreBaud, SyncReply::Format};
    EXPECT_EQ(syncReplyRules().size(), std::size(kinds));
    for (SyncReply k : kinds) EXPECT_EQ(syncReplyRule(k).kind, k);
    EXPECT_EQ(syncReplyRule(SyncReply::Format).limitMs, 40000);
    EXPECT_EQ(syncReplyRule(SyncReply::RestoreBaud).limitMs, 15000);
}

TEST(SyncReplyRules, AKindWithoutARowIsRefused) {
    // 99 is none of the four kinds.
    const auto unknown = static_cast<SyncReply>(99);
    EXPECT_THROW(syncReplyRule(unknown), std::invalid_argument);
    EXPECT_THROW(SyncReplyReader(unknown, 0), std::invalid_argument);
}

struct Read {
    std::int64_t atMs;  // time after the read, from the start
    ByteVector bytes;
};

// One script: reads are applied in order until a step other than Continue comes back.
struct ReaderCase {
    const char* name;
    SyncReply kind;
    std::vector<Read> reads;
    WaitStep last;           // the step after the last read
    std::size_t stepsTaken;  // reads until the reader stopped (== reads.size() when it went on)
    // Bytes the reader kept after the matched four-byte pattern.
    std::size_t collected;
};

// Concatenation, so a script can write a pattern followed by filler.
ByteVector operator+(ByteVector a, const ByteVector& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

ByteVector text(std::string_view s) {
    return ByteVector(s.begin(), s.end());
}
// Filler of 'A' bytes, none of which can start the "$$" pattern.
ByteVector fill(std::size_t n) {
    return ByteVector(n, 0x41);
}

// Timing is strict: 999 and 1000 ms continue while 1001 finishes. "$$$SI" never matches, so its
// filler is not collected. 'S' 'R' and 'F' 'D' finish as soon as the pattern is seen and collect
// nothing, even with bytes after it. A "$$SR" at 15001 ms under the 'F' 'D' rule is neither the
// pattern nor past 40000 ms, so the wait goes on.
const ReaderCase kReaderCases[] = {
    // 'S' 'I': 35 at once, 22..34 only after 1000 ms, 3000 ms limit.
    {"SI_35_at_once",
     SyncReply::InstrumentInfo,
     {{5, text("$$SI") + fill(35)}},
     WaitStep::Done,
     1,
     35},
    {"SI_34_waits_for_1000",
     SyncReply::InstrumentInfo,
     {{5, text("$$SI") + fill(34)}, {1000, {}}, {1001, {}}},
     WaitStep::Done,
     3,
     34},
    {"SI_22_waits_for_1000",
     SyncReply::InstrumentInfo,
     {{5, text("$$SI") + fill(22)}, {999, {}}, {1000, {}}, {1001, {}}},
     WaitStep::Done,
     4,
     22},
    {"SI_22_then_35_before_1000",
     SyncReply::InstrumentInfo,
     {{5, text("$$SI") + fill(22)}, {600, fill(13)}},
     WaitStep::Done,
     2,
     35},
    {"SI_21_times_out",
     SyncReply::InstrumentInfo,
     {{5, text("$$SI") + fill(21)}, {3000, {}}, {3001, {}}},
     WaitStep::TimedOut,
     3,
     21},
    {"SI_nothing_until_3000",
     SyncReply::InstrumentInfo,
     {{1, {}}, {3000, {}}},
     WaitStep::Continue,
     2,
     0},
    {"SI_nothing_times_out",
     SyncReply::InstrumentInfo,
     {{1, {}}, {3001, {}}},
     WaitStep::TimedOut,
     2,
     0},
    {"SI_pattern_split_across_reads",
     SyncReply::InstrumentInfo,
     {{5, text("xx$$")}, {6, text("SI") + fill(35)}},
     WaitStep::Done,
     2,
     35},
    {"SI_pattern_split_one_by_one",
     SyncReply::InstrumentInfo,
     {{1, text("$")}, {2, text("$")}, {3, text("S")}, {4, text("I")}, {5, fill(35)}},
     WaitStep::Done,
     5,
     35},
    {"SI_after_noise",
     SyncReply::InstrumentInfo,
     {{5, text("GGA,1,2\r\n$$SI") + fill(40)}},
     WaitStep::Done,
     1,
     40},
    {"SI_three_dollars_do_not_match",
     SyncReply::InstrumentInfo,
     {{5, text("$$$SI") + fill(40)}, {3001, {}}},
     WaitStep::TimedOut,
     2,
     0},
    {"SI_reply_to_SH_does_not_count",
     SyncReply::InstrumentInfo,
     {{5, text("$$SH") + fill(40)}, {3001, {}}},
     WaitStep::TimedOut,
     2,
     0},
    // 'S' 'H': 20 bytes, 3000 ms limit.
    {"SH_20", SyncReply::ProductInfo, {{5, text("$$SH") + fill(20)}}, WaitStep::Done, 1, 20},
    {"SH_19_then_1",
     SyncReply::ProductInfo,
     {{5, text("$$SH") + fill(19)}, {2000, fill(1)}},
     WaitStep::Done,
     2,
     20},
    {"SH_19_times_out",
     SyncReply::ProductInfo,
     {{5, text("$$SH") + fill(19)}, {3000, {}}, {3001, {}}},
     WaitStep::TimedOut,
     3,
     19},
    // "$$SR": found at once, 15000 ms limit; "$$$SR" does not end the wait.
    {"SR_found", SyncReply::RestoreBaud, {{5, text("$$SR")}}, WaitStep::Done, 1, 0},
    {"SR_in_stream", SyncReply::RestoreBaud, {{5, text("abc$$SRST\r\n")}}, WaitStep::Done, 1, 0},
    {"SR_split", SyncReply::RestoreBaud, {{5, text("$$S")}, {7, text("R")}}, WaitStep::Done, 2, 0},
    {"SR_three_dollars",
     SyncReply::RestoreBaud,
     {{5, text("$$$SR")}, {15000, {}}},
     WaitStep::Continue,
     2,
     0},
    {"SR_three_dollars_times_out",
     SyncReply::RestoreBaud,
     {{5, text("$$$SR")}, {15000, {}}, {15001, {}}},
     WaitStep::TimedOut,
     3,
     0},
    {"SR_after_three_dollars_later",
     SyncReply::RestoreBaud,
     {{5, text("$$$SR")}, {6000, text("$$SR")}},
     WaitStep::Done,
     2,
     0},
    // "$$FD": found at once, 40000 ms limit.
    {"FD_found", SyncReply::Format, {{5, text("$$FD") + fill(3)}}, WaitStep::Done, 1, 0},
    {"FD_split", SyncReply::Format, {{5, text("x$$F")}, {9000, text("D")}}, WaitStep::Done, 2, 0},
    {"FD_three_dollars",
     SyncReply::Format,
     {{5, text("$$$FD")}, {40000, {}}},
     WaitStep::Continue,
     2,
     0},
    {"FD_times_out_after_40000",
     SyncReply::Format,
     {{5, text("$$FM")}, {40000, {}}, {40001, {}}},
     WaitStep::TimedOut,
     3,
     0},
    {"FD_reply_to_SR_does_not_count",
     SyncReply::Format,
     {{5, text("$$SR")}, {15001, {}}},
     WaitStep::Continue,
     2,
     0},
};

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, Script) {
    const ReaderCase& c = GetParam();
    // A non-zero start shows that the limits are measured from the time given to the constructor.
    const std::int64_t start = 100000;
    SyncReplyReader reader(c.kind, start);
    WaitStep step = WaitStep::Continue;
    std::size_t taken = 0;
    for (const Read& r : c.reads) {
        step = reader.afterRead(r.bytes, start + r.atMs);
        ++taken;
        // The loop stops at the first Done or TimedOut, and taken counts that read too.
        if (step != WaitStep::Continue) break;
    }
    EXPECT_EQ(step, c.last);
    EXPECT_EQ(taken, c.stepsTaken);
    EXPECT_EQ(reader.collected().size(), c.collected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReaderTest, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, CollectsAfterTheCompletingByte) {
    SyncReplyReader reader(SyncReply::ProductInfo, 0);
    // A 16-byte payload gives a 25-byte frame; after "$$SH", 21 bytes remain (two length bytes, 16
    // payload bytes, checksum, CR, LF), which meets the 20 needed.
    ByteVector frame = buildReceiverFrame('S', 'H', ByteVector(16, 0x07));
    EXPECT_EQ(reader.afterRead(frame, 1), WaitStep::Done);
    EXPECT_TRUE(reader.found());
    // Collection keeps every byte after the pattern, not just the 20 required.
    ASSERT_EQ(reader.collected().size(), frame.size() - 4);
    EXPECT_EQ(reader.collected()[0], 16);  // length, low byte
    EXPECT_EQ(reader.collected()[1], 0);
}

}  // namespace
}  // namespace dunel::link
