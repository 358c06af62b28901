// Pass-through to the built-in radio, NMEA GGA output after the log commands, and the GPRS
// signal test, over the pty.
#include <gtest/gtest.h>

#include <chrono>

#include "link/board_packet.h"
#include "support/sim_process.h"

namespace dunel::sim::test {
namespace {

// These radio and pass-through frames are sent byte for byte as written.
const Bytes kReadTable{0x96, 0x05, 0x80, 0x63, 0x00, 0x00, 0x70};
const Bytes kQueryRate{0x96, 0x05, 0x80, 0x72, 0x00, 0x00, 0x61};
const Bytes kRate9600{0x96, 0x0A, 0x80, 0x70, 0x00, 0x00, 0x20, 0xCC, 0xAC, 0x32, 0x55, 0x4B};
const Bytes kPassThroughModule{0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x0A, 0x1D, 0x0D, 0x0A};
const Bytes kPassThroughHost{0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x01, 0x16, 0x0D, 0x0A};
const Bytes kSignalStart{0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x03, 0x14};
const Bytes kSignalStop{0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x00, 0x17};

// Reads the big-endian 16-bit value at the given offset, so bytes 0x47 0xC1 give 0x47C1.
std::uint16_t code(const Bytes& f, std::size_t at) {
    return static_cast<std::uint16_t>((f[at] << 8) | f[at + 1]);
}

// The last byte must equal the XOR of every byte before it.
void expectRadioXor(const Bytes& f) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i + 1 < f.size(); ++i) x ^= f[i];
    EXPECT_EQ(f.back(), x);
}

struct PassThrough {
    const char* name;
    Bytes frame;
};

void PrintTo(const PassThrough& p, std::ostream* os) {
    *os << p.name;
}

class SimRadio : public ::testing::TestWithParam<PassThrough> {};

TEST_P(SimRadio, AnswersOnlyAfterPassThrough) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    client.write(kReadTable);
    client.pump(milliseconds(300));
    // Before the pass-through, a radio frame gets no reply at all within 300 ms.
    EXPECT_TRUE(client.buffer().empty()) << "the radio is not reachable yet";

    client.write(GetParam().frame);
    client.write(kReadTable);
    const auto table = client.awaitRadio('d');
    ASSERT_TRUE(table);
    // The table reply is 87 bytes: 20 transmit codes from offset 6 and 20 receive codes from
    // offset 46, two bytes each. Channel k defaults to 0x47C1 + 4 * k on both sides.
    ASSERT_EQ(table->size(), 87u);
    EXPECT_EQ((*table)[1], 0x55);
    expectRadioXor(*table);
    for (std::size_t k = 0; k < 20; ++k) {
        EXPECT_EQ(code(*table, 6 + 2 * k), 0x47C1 + 4 * k) << "tx " << k;
        EXPECT_EQ(code(*table, 46 + 2 * k), 0x47C1 + 4 * k) << "rx " << k;
    }

    // Write a table of its own (channel k: 463.125 MHz + k * 25 kHz), read it back.
    Bytes write{0x96, 0x55, 0x80, 0x61, 0x00, 0x00};
    for (int part = 0; part < 2; ++part)
        for (std::size_t k = 0; k < 20; ++k) {
            // The first pass writes codes 18525 + k and the second 18625 + k, so the two halves
            // differ and a swapped read-back would fail.
            const std::uint16_t c = static_cast<std::uint16_t>(18525 + k + 100 * part);
            write.push_back(c >> 8);
            write.push_back(c & 0xFF);
        }
    // The check byte XORs the header as well, the same rule expectRadioXor checks on replies.
    std::uint8_t x = 0;
    for (auto b : write) x ^= b;
    write.push_back(x);
    client.write(write);
    const auto ack = client.awaitRadio('b');
    ASSERT_TRUE(ack);
    EXPECT_EQ(*ack, (Bytes{0x96, 0x05, 0x80, 0x62, 0x00, 0x00, 0x71}));
    client.write(kReadTable);
    const auto back = client.awaitRadio('d');
    ASSERT_TRUE(back);
    // Compares the 40 written codes, from offset 6 up to the check byte, with the read-back from
    // offset 6.
    EXPECT_TRUE(std::equal(write.begin() + 6, write.end() - 1, back->begin() + 6));

    // Air rate: 19200 by default, 9600 after 'p'.
    client.write(kQueryRate);
    auto rate = client.awaitRadio('s');
    ASSERT_TRUE(rate);
    ASSERT_GE(rate->size(), 11u);
    // Byte 10 of the rate reply holds the rate code: 0x40 before the change and 0x55 after it.
    EXPECT_EQ((*rate)[10], 0x40);
    client.write(kRate9600);
    EXPECT_TRUE(client.awaitRadio('q'));
    client.write(kQueryRate);
    rate = client.awaitRadio('s');
    ASSERT_TRUE(rate);
    EXPECT_EQ((*rate)[10], 0x55);
    expectRadioXor(*rate);
    // Receiver frames still get their answers.
    client.write(frame('F', 'J'));
    EXPECT_TRUE(client.awaitFrame('F', 'J'));
}

INSTANTIATE_TEST_SUITE_P(Targets, SimRadio,
                         ::testing::Values(PassThrough{"Module", kPassThroughModule},
                                           PassThrough{"Host", kPassThroughHost}),
                         [](const auto& info) { return std::string(info.param.name); });

// A valid line starts with '$', has '*', two hex digits and CR LF, and its checksum is the XOR of
// every character between '$' and '*'.
bool validNmea(const std::string& line) {
    if (line.size() < 6 || line[0] != '$') return false;
    const auto star = line.find('*');
    if (star == std::string::npos || line.compare(star + 3, 2, "\r\n") != 0) return false;
    std::uint8_t x = 0;
    for (std::size_t i = 1; i < star; ++i) x ^= static_cast<std::uint8_t>(line[i]);
    return std::stoi(line.substr(star + 1, 2), nullptr, 16) == x;
}

// One way to start GGA output: a board packet, a log command, and the stop command expected to end
// it.
struct GgaStart {
    const char* name;
    link::BoardPacket packet;
    link::ConsoleCommand log;
    link::ConsoleCommand stop;
};

void PrintTo(const GgaStart& s, std::ostream* os) {
    *os << s.name;
}

class SimGga : public ::testing::TestWithParam<GgaStart> {};

TEST_P(SimGga, SentencesOnceASecondUntilUnlogall) {
    const GgaStart s = GetParam();
    SimProcess sim({});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    // The order is board packet, log command, then saving the configuration, and only then
    // waiting.
    client.write(s.packet);
    client.write(s.log.bytes());
    client.write(link::kSaveConfig.bytes());
    std::vector<std::string> sentences;
    // Each of three sentences must come within 3 s.
    for (int i = 0; i < 3; ++i) {
        const auto line = client.awaitLine("$GPGGA,", milliseconds(3000));
        ASSERT_TRUE(line) << "sentence " << i;
        EXPECT_TRUE(validNmea(*line)) << *line;
        sentences.push_back(*line);
    }
    // Fields: time, lat, N, lon, E, quality, satellites, HDOP, height, M, geoid, M, age, station.
    const std::string& g = sentences[0];
    // 14 commas mean 15 fields: the sentence name plus the 14 listed above.
    EXPECT_EQ(std::count(g.begin(), g.end(), ','), 14) << g;
    EXPECT_NE(g.find(",N,"), std::string::npos);
    EXPECT_NE(g.find(",E,1,"), std::string::npos);
    // The 9 characters after "$GPGGA," must differ between the first two sentences.
    EXPECT_NE(sentences[0].substr(7, 9), sentences[1].substr(7, 9)) << "time must advance";

    client.write(s.stop.bytes());
    client.pump(milliseconds(300));  // a sentence may have been under way
    client.clear();
    // 1.6 s is more than one full period, so output still running would show at least one
    // sentence.
    client.pump(milliseconds(1600));
    EXPECT_EQ(find(client.buffer(), "$GPGGA"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ports, SimGga,
                         ::testing::Values(GgaStart{"Com1", link::kBoardGgaOnCom1,
                                                    link::kLogGgaCom1, link::kUnlogallAll},
                                           GgaStart{"Com2", link::kBoardGgaOnCom2,
                                                    link::kLogGgaCom2, link::kUnlogallCom1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The output-off board packet alone must end GGA output that a log command started.
TEST(SimGgaStop, OutputOffBoardPacketStopsIt) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    client.write(link::kLogGgaCom1.bytes());
    ASSERT_TRUE(client.awaitLine("$GPGGA,", milliseconds(3000)));
    client.write(link::kBoardOutputOff);
    client.pump(milliseconds(300));
    client.clear();
    client.pump(milliseconds(1600));
    EXPECT_EQ(find(client.buffer(), "$GPGGA"), std::string::npos);
}

TEST(SimSignalTest, ReportsOnceASecondBetweenStartAndStop) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    client.write(kSignalStart);  // 8 bytes, no CR LF
    for (int i = 0; i < 2; ++i) {
        const auto line = client.awaitLine("+CSQ: ", milliseconds(3000));
        ASSERT_TRUE(line) << "report " << i;
        // Every report line ends with ",99" and CR LF.
        EXPECT_EQ(line->substr(line->size() - 5), ",99\r\n");
    }
    // The signal test must not produce "$$" frames.
    EXPECT_EQ(find(client.buffer(), "$$"), std::string::npos);
    client.write(kSignalStop);
    client.pump(milliseconds(300));
    client.clear();
    client.pump(milliseconds(1600));
    // After the stop and 300 ms to settle, 1.6 s must pass in complete silence.
    EXPECT_TRUE(client.buffer().empty());
}

}  // namespace
}  // namespace dunel::sim::test
