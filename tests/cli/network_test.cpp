// dunelctl network get|set and vpn get|set against dunel-sim: text and JSON, a set that changes
// only the fields given, refusals with the window's messages before anything is sent, and the
// time-out of a receiver that does not answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cli/context.h"
#include "cli/profile_section.h"
#include "cli_harness.h"
#include "sim_log.h"

namespace {

using namespace dunel::cli::test;
using nlohmann::json;

TEST(NetworkCli, GetInTextAndJson) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    const RunResult text = sim.run({"network", "get"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("user group: 0020001\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("server port: 9000\n"), std::string::npos);

    int rc = -1;
    const json doc = sim.runJson({"network", "get"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(doc["ok"], true);
    EXPECT_EQ(doc["form"], "long");
    EXPECT_EQ(doc["network_mode"], "QVX");
    EXPECT_EQ(doc["comm_mode"], "GPRS");
    EXPECT_EQ(doc["small_group"], "001");
    EXPECT_EQ(doc["server_port"], 9000);
    EXPECT_EQ(doc["vrs_user"], "123");
    EXPECT_EQ(doc["vrs_password"], "587");
    EXPECT_EQ(doc["use_domain"], false);
    EXPECT_TRUE(doc.contains("domain"));

    const json vpn = sim.runJson({"vpn", "get"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(vpn["user"], "surveyor");
    EXPECT_EQ(vpn["password"], "lynx");
}

// Host firmware below 13: the short record, without the domain fields.
TEST(NetworkCli, ShortRecordOfOldFirmware) {
    SimReceiver sim({"--firmware", "12"});
    ASSERT_TRUE(sim.started());
    int rc = -1;
    EXPECT_EQ(sim.runJson({"network", "set", "--apn", "OLDNET"}, &rc)["ok"], true);
    EXPECT_EQ(rc, 0);
    const json doc = sim.runJson({"network", "get"}, &rc);
    EXPECT_EQ(doc["form"], "short");
    EXPECT_EQ(doc["apn"], "OLDNET");
    EXPECT_FALSE(doc.contains("domain"));
}

// The write keeps the form of the record read just before it; the identity is not asked (a
// receiver that does not answer it is still written).
TEST(NetworkCli, SetWritesTheFormOfTheRecordRead) {
    for (const auto& [firmware, form] : {std::pair{"12", "short"}, std::pair{"13", "long"}}) {
        SCOPED_TRACE(firmware);
        SimReceiver sim({"--firmware", firmware, "--no-reply", "SI,SH"});
        ASSERT_TRUE(sim.started());
        const RunResult set = sim.run({"network", "set", "--apn", "FORMNET"});
        EXPECT_EQ(set.exitCode, 0) << set.err;
        int rc = -1;
        const json doc = sim.runJson({"network", "get"}, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(doc["form"], form);
        EXPECT_EQ(doc["apn"], "FORMNET");
    }
}

TEST(NetworkCli, SetChangesOnlyTheFieldsGiven) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    const json before = sim.runJson({"network", "get"});
    const RunResult set =
        sim.run({"network", "set", "--network-mode", "VRS", "--apn", "TESTNET", "--vrs-user",
                 "测量员", "--vrs-password", "pw", "--server-port", "2101"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "参数设置成功！\n");

    json after = sim.runJson({"network", "get"});
    EXPECT_EQ(after["network_mode"], "VRS");
    EXPECT_EQ(after["apn"], "TESTNET");
    EXPECT_EQ(after["vrs_user"], "测量员");
    EXPECT_EQ(after["vrs_password"], "pw");
    EXPECT_EQ(after["server_port"], 2101);
    for (const char* key : {"user_group", "server_ip", "phone", "source_table", "domain"})
        EXPECT_EQ(after[key], before[key]) << key;

    int rc = -1;
    EXPECT_EQ(sim.runJson({"vpn", "set", "--password", "secret"}, &rc)["ok"], true);
    EXPECT_EQ(rc, 0);
    const json vpn = sim.runJson({"vpn", "get"});
    EXPECT_EQ(vpn["user"], "surveyor");
    EXPECT_EQ(vpn["password"], "secret");
}

// Values the window refuses: exit 2 with its message, and not one byte reaches the receiver.
TEST(NetworkCli, InvalidValuesRefusedBeforeAnythingIsSent) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"network", "set", "--server-port", "90a"}, "不能输入非数字字符！"},
        {{"network", "set", "--user-group", "00200011"}, "用户组号超过长度！"},
        {{"network", "set", "--small-group", ""}, "小组号为空！"},
        {{"network", "set", "--apn", std::string(31, 'A')}, "网络运营商简称超过长度(最多30字节)！"},
        {{"network", "set", "--vrs-user", "abcdefghij", "--vrs-password", "klmnopqrstuv"},
         "用户名密码总长度超过限制！请使用短一点的用户名密码。"},
        {{"network", "set", "--comm-mode", "LTE"}, "GPRS, GSM or CDMA"},
        {{"network", "set"}, "nothing to set"},
        {{"vpn", "set", "--password", std::string(17, 'p')}, "VPN密码超过长度(最多16字节)！"},
    };
    for (const Case& c : cases) {
        const dunel::sim::test::TempDir logDir;
        const std::string log = logDir.file("sim.log");
        SimReceiver sim({"--log", log});
        ASSERT_TRUE(sim.started());
        const RunResult r = sim.run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        int rc = -1;
        auto args = c.args;
        const json doc = sim.runJson(args, &rc);
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(doc["error"]["kind"], "invalid");
        EXPECT_TRUE(bytesSentTo(log).empty()) << c.message;
    }
}

// The write's own checks run after the record was read: a port beyond 16 bits stops the write
// (no 'G' 'C' record is sent); an address inet_addr does not take goes out as all ones only when
// the domain name is used, with the window's warning.
TEST(NetworkCli, WriteChecksAfterTheRead) {
    const dunel::sim::test::TempDir logDir;
    const std::string log = logDir.file("sim.log");
    SimReceiver sim({"--log", log});
    ASSERT_TRUE(sim.started());
    const RunResult range = sim.run({"network", "set", "--server-port", "70000"});
    EXPECT_EQ(range.exitCode, 2);
    EXPECT_NE(range.err.find("服务器端口超出范围(0-65535)！"), std::string::npos) << range.err;
    const auto sent = bytesSentTo(log);
    const std::vector<std::uint8_t> writeHead{0x24, 0x24, 0x47, 0x43, 0xA0, 0x00};
    EXPECT_EQ(std::search(sent.begin(), sent.end(), writeHead.begin(), writeHead.end()),
              sent.end());

    const RunResult noDomain = sim.run({"network", "set", "--server-ip", "256.1.1.1"});
    EXPECT_EQ(noDomain.exitCode, 2);
    EXPECT_NE(noDomain.err.find("IP输入有误！"), std::string::npos);

    const RunResult withDomain =
        sim.run({"network", "set", "--server-ip", "256.1.1.1", "--use-domain", "true"});
    EXPECT_EQ(withDomain.exitCode, 0) << withDomain.err;
    EXPECT_NE(withDomain.err.find("IP输入有误！"), std::string::npos);
    const json doc = sim.runJson({"network", "get"});
    EXPECT_EQ(doc["server_ip"], "255.255.255.255");
    EXPECT_EQ(doc["use_domain"], true);
}

TEST(NetworkCli, NoAnswerTimesOut) {
    SimReceiver sim({"--no-reply", "GC"});
    ASSERT_TRUE(sim.started());
    int rc = -1;
    const json doc = sim.runJson({"--timeout", "0.5", "network", "get"}, &rc);
    EXPECT_EQ(rc, 4);
    EXPECT_EQ(doc["error"]["kind"], "no-answer");
    const RunResult set = sim.run({"--timeout", "0.5", "network", "set", "--apn", "X"});
    EXPECT_EQ(set.exitCode, 4);

    SimReceiver quietVpn({"--no-reply", "GV"}, "COM8");
    ASSERT_TRUE(quietVpn.started());
    EXPECT_EQ(quietVpn.run({"--timeout", "0.5", "vpn", "get"}).exitCode, 4);
}

}  // namespace

namespace {

using namespace dunel::cli;

// The profile sections: the checks name the key of each refused value; read and write go
// through a session, and a write changes only the keys given.
TEST(NetworkProfile, SectionsCheckReadAndWrite) {
    const ProfileSection net = networkProfileSection();
    const ProfileSection vpn = vpnProfileSection();
    ASSERT_EQ(net.name, "network");
    ASSERT_EQ(vpn.name, "vpn");
    const auto errors = net.check(json{{"server_port", 70000},
                                       {"comm_mode", "LTE"},
                                       {"gsm_master", "yes"},
                                       {"colour", "red"},
                                       {"small_group", "1234"}});
    std::map<std::string, std::string> byKey;
    for (const FieldError& e : errors) byKey[e.key] += e.message;
    EXPECT_EQ(byKey.size(), 5u);
    EXPECT_EQ(byKey["server_port"], "服务器端口超出范围(0-65535)！");
    EXPECT_EQ(byKey["small_group"], "小组号超过长度！");
    EXPECT_EQ(byKey["colour"], "unknown key");
    EXPECT_EQ(vpn.check(json{{"user", std::string(65, 'u')}}).at(0).message,
              "VPN用户名超过长度(最多64字节)！");

    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    Context ctx;
    ctx.globals.device = sim.process().ptyPath();
    auto session = ctx.session();
    ASSERT_TRUE(session) << session.failure().messages.at(0);
    const auto before = net.read(ctx, *session.value());
    ASSERT_TRUE(before);
    // What a profile saved holds passes its own checks.
    EXPECT_TRUE(net.check(before.value()).empty());
    ASSERT_TRUE(net.write(ctx, *session.value(), json{{"apn", "PROFILE"}}));
    json expected = before.value();
    expected["apn"] = "PROFILE";
    EXPECT_EQ(net.read(ctx, *session.value()).value(), expected);

    ASSERT_TRUE(vpn.write(ctx, *session.value(), json{{"user", "fleet"}, {"password", "pw"}}));
    EXPECT_EQ(vpn.read(ctx, *session.value()).value(),
              (json{{"user", "fleet"}, {"password", "pw"}}));
}

}  // namespace
