// dunelctl restore-baud, gprs-signal start|stop and the text of gga off against dunel-sim: the
// exact bytes the window sends, its texts, and the 15 s wait of the baud restore cut by
// --timeout when the receiver stays silent.
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "link/board_packet.h"
#include "link/network_records.h"
#include "sim_log.h"

namespace {

using namespace dunel::cli::test;
using nlohmann::json;
namespace link = dunel::link;

TEST(ReceiverCli, RestoreBaudSendsTheRequestAndShowsTheWindowsMessage) {
    const dunel::sim::test::TempDir logDir;
    const std::string log = logDir.file("sim.log");
    SimReceiver sim({"--log", log});
    ASSERT_TRUE(sim.started());
    const RunResult r = sim.run({"restore-baud"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("已恢复仪器内部串口波特率为默认设置！"), std::string::npos) << r.out;
    const auto sent = bytesSentTo(log);
    EXPECT_EQ(std::vector<std::uint8_t>(sent.end() - 6, sent.end()),
              std::vector<std::uint8_t>(link::kRestoreBaudRequest.begin(),
                                        link::kRestoreBaudRequest.end()));
    int rc = -1;
    EXPECT_EQ(sim.runJson({"restore-baud"}, &rc)["answered"], true);

    // No reply: the same message, as in the window; the JSON says it was not answered.
    SimReceiver silent({"--no-reply", "SR"}, "COM8");
    ASSERT_TRUE(silent.started());
    const json doc = silent.runJson({"--timeout", "0.5", "restore-baud"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["answered"], false);
    EXPECT_EQ(doc["message"], "已恢复仪器内部串口波特率为默认设置！");
}

TEST(ReceiverCli, SignalTestFramesAndTexts) {
    const dunel::sim::test::TempDir logDir;
    const std::string log = logDir.file("sim.log");
    SimReceiver sim({"--log", log});
    ASSERT_TRUE(sim.started());
    const RunResult start = sim.run({"gprs-signal", "start"});
    EXPECT_EQ(start.exitCode, 0) << start.err;
    EXPECT_NE(start.out.find("已发GPRS查信号强度命令！"), std::string::npos) << start.out;
    const RunResult stop = sim.run({"gprs-signal", "stop"});
    EXPECT_EQ(stop.exitCode, 0) << stop.err;
    EXPECT_NE(stop.out.find("已停止GPRS查信号强度！"), std::string::npos) << stop.out;
    EXPECT_EQ(bytesSentTo(log),
              (std::vector<std::uint8_t>{0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x03, 0x14, 0x24, 0x24,
                                         0x47, 0x51, 0x01, 0x00, 0x00, 0x17}));
    EXPECT_NE(sim.run({"gprs-signal"}).exitCode, 0);
}

// "关闭GPRS输出" sends Unlogall and the board's output-off packet: the text says just that.
TEST(ReceiverCli, GgaOffSaysWhatItSends) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    const RunResult r = sim.run({"gga", "off"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("GGA and GPRS"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Unlogall"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("output-off packet"), std::string::npos) << r.out;
}

}  // namespace
