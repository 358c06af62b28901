// Each fault option of dunel-sim, observed over the pty: no reply, late replies, replies in two
// pieces, line noise, paced output and input, and the byte log.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "support/sim_process.h"

namespace dunel::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST(SimFaults, NoReplySilencesOnlyTheNamedCommands) {
    // --no-reply may be repeated and also takes a comma-separated list, so SI, FJ and SR are all
    // silenced here.
    SimProcess sim({"--no-reply", "SI", "--no-reply", "FJ,SR"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    client.write(frame('S', 'I'));
    client.write(frame('F', 'J', {9, 9}));
    client.write(Bytes{0x24, 0x24, 0x53, 0x52, 0x53, 0x54});
    client.write(frame('S', 'H'));
    // "SH" goes last, so its reply shows that the requests before it have been handled.
    ASSERT_TRUE(client.awaitFrame('S', 'H'));
    // Gives any late reply from a silenced command time to arrive before checking for its absence.
    client.pump(milliseconds(300));
    EXPECT_EQ(find(client.buffer(), "$$SI"), std::string::npos);
    EXPECT_EQ(find(client.buffer(), "$$FJ"), std::string::npos);
    EXPECT_EQ(find(client.buffer(), "$$SR"), std::string::npos);
    // The silent write still took effect.
    client.write(frame('F', 'K'));
    ASSERT_TRUE(client.awaitFrame('F', 'K'));
}

TEST(SimFaults, ReplyDelayHoldsEveryReply) {
    SimProcess sim({"--reply-delay-ms", "400"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    for (char second : {'I', 'H'}) {
        const auto sent = Clock::now();
        client.write(frame('S', second));
        ASSERT_TRUE(client.awaitFrame('S', second, milliseconds(5000)));
        // 390 rather than 400 ms leaves room for clock and scheduling granularity.
        EXPECT_GE(Clock::now() - sent, milliseconds(390)) << second;
    }
}

TEST(SimFaults, SplitSendsEachReplyInTwoPiecesWithAPause) {
    SimProcess sim({"--split-ms", "300"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    client.write(frame('G', 'V'));
    ASSERT_TRUE(client.pumpUntil([](const Bytes& b) { return !b.empty(); }, milliseconds(3000)));
    const auto firstPiece = Clock::now();
    // Collects the rest of the first piece, which can arrive over more than one read.
    client.pump(milliseconds(50));
    const std::size_t firstSize = client.buffer().size();
    // Integer halving of the 89-byte reply: the first piece is 44 bytes.
    EXPECT_EQ(firstSize, 89u / 2);
    ASSERT_TRUE(
        client.pumpUntil([&](const Bytes& b) { return b.size() > firstSize; }, milliseconds(3000)));
    // The pause is set to 300 ms; the check allows 50 ms of slack.
    EXPECT_GE(Clock::now() - firstPiece, milliseconds(250));
    const auto whole = client.awaitFrame('G', 'V');
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 89u);
}

TEST(SimFaults, NoiseComesBetweenRepliesAndNeverHoldsADollar) {
    SimProcess sim({"--noise", "--seed", "42"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    std::size_t noiseBytes = 0;
    for (int i = 0; i < 5; ++i) {
        client.write(frame('F', 'J'));
        ASSERT_TRUE(client.awaitFrame('F', 'J')) << i;  // the reply itself is intact
        // Collects the noise burst that follows the reply.
        client.pump(milliseconds(250));                 // the noise burst follows it
        ASSERT_FALSE(client.buffer().empty()) << "no noise after reply " << i;
        // Noise never holds '$', so it can never be taken for the start of a frame.
        EXPECT_EQ(std::count(client.buffer().begin(), client.buffer().end(), '$'), 0);
        noiseBytes += client.buffer().size();
        // Emptied so that each round counts only its own noise and awaits its own reply.
        client.clear();
    }
    EXPECT_GE(noiseBytes, 5u);
}

TEST(SimFaults, PaceSpreadsOutputOverTheLineTime) {
    // 265 bytes of an 'F' 'M' page at 4800 bit/s take 552 ms on a cable.
    SimProcess sim({"--pace", "4800"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    const auto sent = Clock::now();
    client.write(frame('F', 'M', {8, 0, 0}));
    ASSERT_TRUE(client.pumpUntil([](const Bytes& b) { return !b.empty(); }, milliseconds(3000)));
    const auto firstByte = Clock::now();
    const auto reply = client.awaitFrame('F', 'M', milliseconds(5000));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 265u);
    EXPECT_GE(Clock::now() - firstByte, milliseconds(500));
    // 277 / 480 bytes/s is about 577 ms, checked with some slack.
    EXPECT_GE(Clock::now() - sent, milliseconds(570));  // 12 request bytes + 265 reply bytes
}

TEST(SimFaults, PaceActsOnARequestOnlyWhenItWouldHaveArrived) {
    // A 169-byte network write takes 352 ms at 4800 bit/s before the receiver can act on it.
    SimProcess sim({"--pace", "4800"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    const auto sent = Clock::now();
    client.write(frame('G', 'C', Bytes(160, 0x31)));
    ASSERT_TRUE(client.awaitFrame('G', 'C', milliseconds(5000)));
    // The 9 acknowledgement bytes add about 19 ms at 480 bytes/s, so 365 ms is still below the
    // full time.
    EXPECT_GE(Clock::now() - sent, milliseconds(350 + 15));  // then 9 acknowledgement bytes
}

TEST(SimFaults, LogHoldsEveryByteInBothDirections) {
    TempDir dir;
    const std::string path = dir.file("sim.log");
    {
        SimProcess sim({"--log", path});
        ASSERT_TRUE(sim.started()) << sim.error();
        PtyClient client(sim.ptyPath());
        client.write(frame('F', 'J'));
        ASSERT_TRUE(client.awaitFrame('F', 'J'));
        // The simulator must exit with status 0 on SIGTERM.
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    // The nine-byte "FJ" read request as received, and below it the eleven-byte reply carrying the
    // defaults 5 and 10.
    EXPECT_NE(log.find("rx      9: 24 24 46 4A 00 00 0C 0D 0A\n"), std::string::npos) << log;
    EXPECT_NE(log.find("tx     11: 24 24 46 4A 02 00 05 0A 01 0D 0A\n"), std::string::npos) << log;
    // Every byte line starts with the seconds since the start.
    std::istringstream lines(log);
    std::string line;
    int byteLines = 0;
    while (std::getline(lines, line)) {
        if (line.find(" rx ") == std::string::npos && line.find(" tx ") == std::string::npos)
            continue;
        ++byteLines;
        // The seconds column is fixed-width: four characters before the decimal point, six after
        // it, then a space at index 11.
        EXPECT_TRUE(line.size() > 12 && line[4] == '.' && line[11] == ' ') << line;
    }
    // Exactly one received line and one sent line for this single exchange.
    EXPECT_EQ(byteLines, 2);
}

}  // namespace
}  // namespace dunel::sim::test
