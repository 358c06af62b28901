// The receiver, its stream parser and its output scheduling as classes: no pty, time passed in.
#include "sim/receiver.h"

#include <gtest/gtest.h>

#include <set>

#include "link/board_packet.h"
#include "link/receiver_frame.h"
#include "sim/console.h"
#include "sim/output_scheduler.h"
#include "sim/request_parser.h"

namespace dunel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
// A fixed start time one hour past the clock's epoch; every deadline in the tests is written as an
// offset from it.
const TimePoint t0 = TimePoint{} + std::chrono::hours(1);

// Stands in for the receiver's output: it keeps each reply and each emitted sentence with the time
// it was handed over, so tests can check both content and timing.
class Recorder : public ReceiverOutput {
public:
    void reply(ByteVector bytes, TimePoint now) override { replies.push_back({bytes, now}); }
    void emit(ByteVector bytes, TimePoint now) override { emitted.push_back({bytes, now}); }
    std::vector<std::pair<Bytes, TimePoint>> replies, emitted;
};

// Parses the bytes as one stream and hands every request to the receiver at `now`.
void feed(Receiver& r, RequestParser& p, const Bytes& bytes, TimePoint now) {
    // Every request cut from this chunk is handled at the same `now`, so timers the receiver
    // starts here all count from that instant.
    for (auto& parsed : p.feed(bytes, now)) r.handle(parsed.request, now);
}

// One stream holds six requests: a frame, the SR restore, a console line, a board packet, a radio
// frame and a frame without its CR LF.
TEST(RequestParser, CutsEveryKindOfRequestFromOneStream) {
    RequestParser parser(98);
    Bytes stream = link::buildReceiverFrame('F', 'J', Bytes{1, 2});
    const Bytes sr{'$', '$', 'S', 'R', 'S', 'T'};
    stream.insert(stream.end(), sr.begin(), sr.end());
    const auto console = link::kLogGgaCom2.bytes();
    stream.insert(stream.end(), console.begin(), console.end());
    stream.insert(stream.end(), link::kBoardGgaOnCom1.begin(), link::kBoardGgaOnCom1.end());
    // Seven bytes long, which matches the length byte 5 plus 2 as PtyClient::awaitRadio counts a
    // radio frame.
    const Bytes radio{0x96, 0x05, 0x80, 0x63, 0x00, 0x00, 0x70};
    stream.insert(stream.end(), radio.begin(), radio.end());
    // Length bytes 0x01, 0x00 read low byte first give a one-byte payload 0x00, followed by one
    // checksum byte.
    const Bytes signalStop{0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x00, 0x17};  // no CR LF
    stream.insert(stream.end(), signalStop.begin(), signalStop.end());

    // Byte by byte, the same requests come out as in one piece.
    std::vector<RequestParser::Parsed> parsed;
    // Feeding one byte per call makes the parser carry every partial request over between calls;
    // any byte lost at a call boundary would change the count below.
    for (std::uint8_t b : stream) {
        auto more = parser.feed(Bytes{b}, t0);
        for (auto& m : more) parsed.push_back(std::move(m));
    }
    ASSERT_EQ(parsed.size(), 6u);
    const auto& fj = std::get<FrameRequest>(parsed[0].request);
    EXPECT_EQ(fj.first, 'F');
    EXPECT_EQ(fj.payload, (Bytes{1, 2}));
    // The FJ frame is two $ bytes, two letters, two length bytes and two payload bytes before the
    // checksum at index 8, so the index one past it is 9; with CR LF the frame is 11 bytes.
    EXPECT_EQ(parsed[0].endIndex, 9u);  // through the checksum; CR LF are skipped
    EXPECT_TRUE(std::holds_alternative<RestoreBaudRequest>(parsed[1].request));
    EXPECT_EQ(std::get<ConsoleRequest>(parsed[2].request).text, "log com2 gpgga ontime 1");
    EXPECT_EQ(std::get<BoardPacketRequest>(parsed[3].request).bytes.size(), 19u);
    EXPECT_EQ(std::get<RadioRequest>(parsed[4].request).letter, 'c');
    EXPECT_EQ(std::get<FrameRequest>(parsed[5].request).payload, (Bytes{0x00}));
    // Nothing is left over, so the last frame without CR LF counts as complete after its checksum.
    EXPECT_EQ(parser.buffered(), 0u);
}

TEST(RequestParser, AStalePartialRequestIsDroppedAndWhatFollowsSurvives) {
    RequestParser parser(98);
    Bytes partial{0x24, 0x24, 'G', 'C', 0xA0, 0x00, 1, 2, 3};  // 160 bytes announced
    EXPECT_TRUE(parser.feed(partial, t0).empty());
    ASSERT_TRUE(parser.staleDeadline());
    EXPECT_EQ(*parser.staleDeadline(), t0 + RequestParser::kStaleAfter);
    // Before the stale deadline the partial frame still holds the buffer, so nothing is released.
    EXPECT_TRUE(parser.expire(t0 + Millis(999)).empty());
    // The rest never came; a whole request was swallowed behind the partial one.
    const Bytes fk = link::buildReceiverFrame('F', 'K');
    EXPECT_TRUE(parser.feed(fk, t0 + Millis(10)).empty());
    // Once the partial request has gone stale it is dropped and the bytes after it are scanned
    // again, which is how the FK frame fed at 10 ms comes out only now.
    const auto found = parser.expire(t0 + Millis(1010));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(std::get<FrameRequest>(found[0].request).second, 'K');
    EXPECT_EQ(parser.buffered(), 0u);
}

// With the parser built with 88, a VX block has no checksum or CR LF: the length byte 8, four
// address bytes, then exactly eight area bytes, 17 bytes in all.
TEST(RequestParser, Type88BlocksCarryTheirOwnLength) {
    RequestParser parser(88);
    Bytes block{0x24, 0x24, 'V', 'X', 8, 0x40, 0x00, 0x80, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
    const auto parsed = parser.feed(block, t0);
    ASSERT_EQ(parsed.size(), 1u);
    const auto& b = std::get<LoaderBlockRequest>(parsed[0].request);
    EXPECT_EQ(b.lengthField, 8u);
    // The address bytes 0x40, 0x00, 0x80, 0x00 read high byte first give 0x40008000, unlike the
    // low-byte-first length fields of frames.
    EXPECT_EQ(b.address, 0x40008000u);
    EXPECT_EQ(b.area, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Receiver, FormatWipesAtOnceAndEchoesAfterTheFormatTime) {
    SimOptions o;
    o.files = 12;
    o.formatMs = 3000;
    Recorder out;
    Receiver r(o, out);
    RequestParser p(98);
    feed(r, p, link::buildReceiverFrame('F', 'D'), t0);
    // The files are gone at once, while the echo waits for the format time.
    EXPECT_TRUE(r.files().files().empty());
    EXPECT_TRUE(out.replies.empty());
    ASSERT_TRUE(r.nextDeadline());
    EXPECT_EQ(*r.nextDeadline(), t0 + Millis(3000));
    // One millisecond early nothing is sent; at exactly t0 + 3000 the reply is the request frame
    // unchanged, and no deadline is left.
    r.tick(t0 + Millis(2999));
    EXPECT_TRUE(out.replies.empty());
    r.tick(t0 + Millis(3000));
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(out.replies[0].first, link::buildReceiverFrame('F', 'D'));
    EXPECT_FALSE(r.nextDeadline());
}

TEST(Receiver, GgaOnWholeSecondsUntilUnlogall) {
    SimOptions o;
    Recorder out;
    // UTC 12:34:56.250 when the log command comes.
    const auto utc =
        std::chrono::system_clock::time_point{} + std::chrono::seconds(45296) + Millis(250);
    TimePoint now = t0;
    // The UTC clock moves with the steady time the test hands in: `now` minus t0 added to
    // 12:34:56.250.
    Receiver r(o, out, [&] { return utc + (now - t0); });
    RequestParser p(98);
    feed(r, p, Bytes(link::kLogGgaCom1.bytes().begin(), link::kLogGgaCom1.bytes().end()), now);
    ASSERT_TRUE(r.ggaOn());
    // 56.250 s plus 750 ms reaches 57 s, the next whole second, so the first sentence carries
    // 123457.00.
    EXPECT_EQ(*r.nextDeadline(), t0 + Millis(750));  // the next whole second
    for (int i = 0; i < 3; ++i) {
        // Each tick is run at exactly the deadline the receiver asked for, which makes the gap
        // between later sentences 1000 ms.
        now = *r.nextDeadline();
        r.tick(now);
    }
    ASSERT_EQ(out.emitted.size(), 3u);
    const std::string first(out.emitted[0].first.begin(), out.emitted[0].first.end());
    EXPECT_EQ(first.rfind("$GPGGA,123457.00,", 0), 0u) << first;
    EXPECT_EQ(out.emitted[2].second - out.emitted[1].second, Millis(1000));
    const std::string stop = "Unlogall\r\n";
    feed(r, p, Bytes(stop.begin(), stop.end()), now);
    EXPECT_FALSE(r.ggaOn());
    EXPECT_FALSE(r.nextDeadline());
}

TEST(Receiver, LoaderPowersOnCountedFromTheFirstHandshake) {
    SimOptions o;
    o.loaderAfterMs = 1500;
    Recorder out;
    Receiver r(o, out);
    RequestParser p(98);
    const Bytes hs = link::buildReceiverFrame('V', 'S', Bytes{0x01});
    // Handshakes at 0, 500 and 1000 ms fall before the 1500 ms counted from the first one and get
    // no reply.
    for (int ms = 0; ms < 1500; ms += 500) feed(r, p, hs, t0 + Millis(ms));
    EXPECT_TRUE(out.replies.empty());
    feed(r, p, hs, t0 + Millis(1500));
    ASSERT_EQ(out.replies.size(), 1u);
    EXPECT_EQ(out.replies[0].first,
              (Bytes{0x24, 0x24, 'V', 'S', 0x01, 98, 'V' ^ 'S' ^ 1 ^ 98, 0x0D, 0x0A}));
    // Long silence: the receiver booted; the next upgrade needs a new power-on.
    feed(r, p, hs, t0 + Millis(1500) + FirmwareLoader::kIdleAfter + Millis(1));
    EXPECT_EQ(out.replies.size(), 1u);
}

TEST(FileDirectory, EntryFieldsAtTheirOffsetsLowByteFirst) {
    RecordedFile f;  // 2009-07-15 09:05:00
    f.baseName = "A0010001";
    f.extension = "DAT";
    f.size = 1000;
    const auto e = encodeDirEntry(f);
    EXPECT_EQ(std::string(e.begin(), e.begin() + 11), "A0010001DAT");
    // Bytes 16 and 17 give 0x3AEF: bits 15-9 are 29, so 2009; bits 8-5 are 7; bits 4-0 are 15.
    EXPECT_EQ((Bytes{e[14], e[15], e[16], e[17]}), (Bytes{0xA0, 0x48, 0xEF, 0x3A}));
    // 1000 is 0x3E8, stored low byte first as E8 03 00 00.
    EXPECT_EQ((Bytes{e[28], e[29], e[30], e[31]}), (Bytes{0xE8, 0x03, 0x00, 0x00}));
}

TEST(FileDirectory, EveryFileOfTheLargestDirectoryHasItsOwnNameAndItsDate) {
    // 65535 files: each base name must be new, checked through the set, and each date must come
    // back out of its 16 bits.
    const FileDirectory dir(65535);
    std::set<std::string> names;
    for (const auto& f : dir.files()) {
        const auto e = encodeDirEntry(f);
        const std::string name(e.begin(), e.begin() + 8);
        ASSERT_TRUE(names.insert(name).second) << "two files named " << name;
        // Date bits 15-9 are years since 1980: a year they cannot hold would wrap to 1980.
        const unsigned date = e[16] | (e[17] << 8);
        ASSERT_EQ((date >> 9) + 1980, unsigned(f.year)) << name;
        ASSERT_EQ((date >> 5) & 0x0F, unsigned(f.month)) << name;
        ASSERT_EQ(date & 0x1F, unsigned(f.day)) << name;
    }
    EXPECT_EQ(dir.files().front().baseName, "A0010001");
    EXPECT_EQ(dir.files()[9998].baseName, "A0019999");
}

TEST(Receiver, NoReplyKeepsTheEffectOfAWrite) {
    SimOptions o;
    // FJ is listed as a request to leave unanswered.
    o.noReply = {"FJ"};
    Recorder out;
    Receiver r(o, out);
    RequestParser p(98);
    feed(r, p, link::buildReceiverFrame('F', 'J', Bytes{30, 45}), t0);
    EXPECT_TRUE(out.replies.empty());
    // The two payload bytes 30 and 45 still land in interval and cutoff, though no reply was sent.
    EXPECT_EQ(r.staticParams().interval, 30);
    EXPECT_EQ(r.staticParams().cutoff, 45);
}

TEST(ConsoleLine, CommandsAndTheirVariants) {
    struct Case {
        const char* line;
        ConsoleAction action;
        int periodMs;
    } cases[] = {
        {"log gpgga ontime 1", ConsoleAction::LogGga, 1000},
        {"LOG COM2 GPGGA ONTIME 0.5", ConsoleAction::LogGga, 500},
        {"log gpgga ontime", ConsoleAction::None, 1000},
        {"log gpgga ontime x", ConsoleAction::None, 1000},
        {"log gpgsv ontime 1", ConsoleAction::None, 1000},
        {"unlogall com1", ConsoleAction::StopLogs, 1000},
        {"Unlogall", ConsoleAction::StopLogs, 1000},
        {"unlog gpgga", ConsoleAction::StopLogs, 1000},
        {"saveconfig", ConsoleAction::SaveConfig, 1000},
        {"unlogall everything", ConsoleAction::None, 1000},
    };
    // The period is checked only for LogGga lines; the 1000 in the other rows is not compared.
    // Words match in any case, "0.5" is read as 500 ms, and a missing or non-numeric period,
    // another sentence or an unknown word after unlogall gives None.
    for (const auto& c : cases) {
        const auto cmd = parseConsoleLine(c.line);
        EXPECT_EQ(cmd.action, c.action) << c.line;
        if (c.action == ConsoleAction::LogGga) {
            EXPECT_EQ(cmd.period.count(), c.periodMs) << c.line;
        }
    }
    // A sentence from a GPS receiver manual.
    EXPECT_EQ(nmeaChecksum("GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,"),
              0x76);
}

TEST(OutputScheduler, SplitDelayAndPaceTimeline) {
    // As the times below show, the reply waits 100 ms, each byte takes 1 ms, and pieces are split
    // by an 80 ms pause.
    OutputScheduler s(OutputOptions{Millis(100), Millis(80), false, 10000, 1});  // 1 ms a byte
    s.reply(Bytes(10, 0xAA), t0);
    EXPECT_TRUE(s.due(t0 + Millis(100)).empty());   // delayed, and the first byte takes 1 ms
    // Bytes end at 101, 102 and 103 ms, so three are due at 103.
    EXPECT_EQ(s.due(t0 + Millis(103)).size(), 3u);  // bytes completed by then
    s.written(3, t0 + Millis(103));
    EXPECT_EQ(s.due(t0 + Millis(105)).size(), 2u);  // the first piece ends at 5 bytes
    s.written(2, t0 + Millis(105));
    ASSERT_TRUE(s.nextDeadline());
    // The first piece ended at 105 ms; 80 ms of pause plus 1 ms for the first byte of the next
    // piece gives 186.
    EXPECT_EQ(*s.nextDeadline(), t0 + Millis(105 + 80 + 1));  // pause, then one byte time
    EXPECT_TRUE(s.due(t0 + Millis(185)).empty());
    // The remaining five bytes end from 186 to 190 ms, so all five are due at 200.
    EXPECT_EQ(s.due(t0 + Millis(200)).size(), 5u);
    s.written(5, t0 + Millis(200));
    EXPECT_TRUE(s.empty());
}

TEST(OutputScheduler, OwnOutputAndRepliesAreKeptApartByAPacketPause) {
    OutputScheduler s(OutputOptions{});
    const Millis gap = OutputScheduler::kSourceGap;
    // A reply right after a GGA sentence would reach the tool in the sentence's packet.
    s.emit(Bytes(80, 'G'), t0);
    s.written(80, t0);
    s.reply(Bytes(11, 0x24), t0 + Millis(10));
    // The pause counts from the sentence written at t0, not from the reply arriving at t0 + 10 ms.
    EXPECT_TRUE(s.due(t0 + gap - Millis(1)).empty());
    ASSERT_EQ(s.due(t0 + gap).size(), 11u);
    s.written(11, t0 + gap);
    // A sentence due right after a reply waits the same pause.
    s.emit(Bytes(80, 'G'), t0 + gap);
    EXPECT_TRUE(s.due(t0 + 2 * gap - Millis(1)).empty());
    ASSERT_EQ(s.due(t0 + 2 * gap).size(), 80u);
    s.written(80, t0 + 2 * gap);
    // Output of one kind keeps its pace: replies back to back, a GGA line with a signal report.
    s.emit(Bytes(14, '+'), t0 + 2 * gap);
    EXPECT_EQ(s.due(t0 + 2 * gap).size(), 14u);
    s.written(14, t0 + 2 * gap);
    const TimePoint later = t0 + Millis(1000);
    for (int i = 0; i < 2; ++i) {
        s.reply(Bytes(9, 0x24), later);
        ASSERT_EQ(s.due(later).size(), 9u);
        s.written(9, later);
    }
}

TEST(OutputScheduler, NoiseFollowsEachReplyApartFromIt) {
    OutputScheduler s(OutputOptions{Millis(0), Millis(0), true, 0, 7});
    s.reply(Bytes(5, 0x24), t0);
    auto first = s.due(t0);
    ASSERT_EQ(first.size(), 5u);
    s.written(5, t0);
    // Noise does not come right after the reply; it is due only at kNoiseAfter and has no 0x24
    // bytes in it.
    EXPECT_TRUE(s.due(t0 + Millis(99)).empty());
    const auto noise = s.due(t0 + OutputScheduler::kNoiseAfter);
    ASSERT_FALSE(noise.empty());
    EXPECT_EQ(std::count(noise.begin(), noise.end(), 0x24), 0);
}

}  // namespace
}  // namespace dunel::sim
