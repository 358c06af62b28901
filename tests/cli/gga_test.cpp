// dunelctl gga and monitor against dunel-sim: the exact console bytes, the simulator's GGA
// sentences decoded by monitor --nmea (text and JSON), and the output switched off again.
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include "cli_harness.h"
#include "link/board_packet.h"
#include "sim_log.h"

namespace {

using namespace dunel::cli::test;
using nlohmann::json;
namespace link = dunel::link;

// Joins the byte spans, in the order given, into one vector.
std::vector<std::uint8_t> concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// For com1 and com2 the board packet, log command and save-config command go out in that order;
// off sends unlogall, then the board output-off packet. Each case gets its own simulator and log.
TEST(GgaCli, ConsoleBytesAsTheWindowSendsThem) {
    struct Case {
        const char* target;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"com1",
         concat({link::kBoardGgaOnCom1, link::kLogGgaCom1.bytes(), link::kSaveConfig.bytes()})},
        {"com2",
         concat({link::kBoardGgaOnCom2, link::kLogGgaCom2.bytes(), link::kSaveConfig.bytes()})},
        {"off", concat({link::kUnlogallAll.bytes(), link::kBoardOutputOff})},
    };
    for (const Case& c : cases) {
        const dunel::sim::test::TempDir logDir;
        const std::string log = logDir.file("sim.log");
        SimReceiver sim({"--log", log});
        ASSERT_TRUE(sim.started());
        int rc = -1;
        const json doc = sim.runJson({"gga", c.target}, &rc);
        EXPECT_EQ(rc, 0) << c.target;
        EXPECT_EQ(doc["output"], c.target);
        // bytes_written must equal the expected total, and the logged bytes must match exactly, so
        // nothing extra is sent.
        EXPECT_EQ(doc["bytes_written"], c.bytes.size());
        EXPECT_EQ(bytesSentTo(log), c.bytes) << c.target;
    }
}

TEST(GgaCli, MonitorDecodesTheSimulatorsGga) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    // GGA output is switched on to com1 first, so the monitor has sentences to receive.
    ASSERT_EQ(sim.run({"gga", "com1"}).exitCode, 0);

    const RunResult text = sim.run({"monitor", "--nmea", "--duration", "2.5"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("  GPS  sats 1"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("lat 30.2520"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("lon 120.1442"), std::string::npos) << text.out;

    int rc = -1;
    const json doc = sim.runJson({"monitor", "--nmea", "--duration", "2.5"}, &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_GE(doc["fixes"].size(), 1u) << doc.dump();
    // One decoded fix per received line, and invalid_gga at 0 means no sentence failed to decode.
    EXPECT_EQ(doc["lines"].size(), doc["fixes"].size());
    EXPECT_EQ(doc["invalid_gga"], 0);
    const json& fix = doc["fixes"][0];
    EXPECT_EQ(fix["quality"], 1);
    EXPECT_EQ(fix["quality_name"], "GPS");
    EXPECT_GE(fix["satellites"].get<int>(), 10);
    EXPECT_DOUBLE_EQ(fix["hdop"].get<double>(), 0.9);
    EXPECT_NEAR(fix["latitude"].get<double>(), 30.2520577, 1e-5);
    EXPECT_NEAR(fix["longitude"].get<double>(), 120.1442390, 1e-5);
    EXPECT_NEAR(fix["height"].get<double>(), 45.12, 0.05);
    EXPECT_TRUE(fix["age_of_corrections"].is_null());
    EXPECT_EQ(fix["time"].get<std::string>().size(), 11u);

    // Without --nmea the sentences are shown as they came; after "off" nothing comes.
    const RunResult raw = sim.run({"monitor", "--duration", "1.5"});
    // rfind from position 0 finding a match at 0 means the raw output starts with the sentence
    // header.
    EXPECT_EQ(raw.out.rfind("$GPGGA,", 0), 0u) << raw.out;
    ASSERT_EQ(sim.run({"gga", "off"}).exitCode, 0);
    const json quiet = sim.runJson({"monitor", "--duration", "1.5"}, &rc);
    EXPECT_EQ(rc, 0);
    // After off the monitor receives no lines, and without --nmea the JSON has no fixes key.
    EXPECT_TRUE(quiet["lines"].empty()) << quiet.dump();
    EXPECT_FALSE(quiet.contains("fixes"));
}

TEST(GgaCli, UsageErrors) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    // An unknown target, a missing target and a negative duration each exit 2.
    EXPECT_EQ(sim.run({"gga", "com3"}).exitCode, 2);
    EXPECT_EQ(sim.run({"gga"}).exitCode, 2);
    EXPECT_EQ(sim.run({"monitor", "--duration", "-1"}).exitCode, 2);
}

}  // namespace

namespace {

// The receiver's port goes while the monitor listens: it ends with the lost port, not at the
// end of its duration.
TEST(GgaCli, MonitorEndsWhenThePortIsLost) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    // A 20 s monitor runs asynchronously; the simulator is stopped after 800 ms, and the 10 s
    // wait_for bounds the test in case the monitor does not notice.
    auto monitor = std::async(std::launch::async, [&sim] {
        int rc = -1;
        json doc = sim.runJson({"monitor", "--duration", "20"}, &rc);
        return std::make_pair(rc, doc);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    sim.process().stop(SIGTERM);
    ASSERT_EQ(monitor.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [rc, doc] = monitor.get();
    // Exit 5 with kind port-lost shows the monitor ended on the lost port, not at the end of its
    // duration.
    EXPECT_EQ(rc, 5);
    EXPECT_EQ(doc["error"]["kind"], "port-lost");
}

}  // namespace
