// dunelctl radio against dunel-sim: pass-through, the channel table, the air rate, the refusals
// that send nothing, and time-outs; the profile section "radio" checked, written and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/context.h"
#include "cli/exit_codes.h"
#include "cli/profile_section.h"
#include "cli/radio_json.h"
#include "cli_harness.h"

namespace dunel::cli::test {
namespace {

using nlohmann::json;

// Hint that ends the message of each refused frequency cell. A cell with a wrong character, as in
// "character failure" or "463.12a", gets it joined directly to its message. An empty or wrongly
// shaped cell, as in "0=" or "4600000", gets it after a CR LF.
const std::string kHint = "频率格式为：xxx.xxx(x只能是0~9数字）\r\n必须按格式输入！";

// Whole file as one string; here it is always the simulator's byte log.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lines of the simulator's byte log that carry bytes from the tool.
int linesFromTool(const std::string& log) {
    // Counts log lines that hold " rx ", which are the simulator's record of bytes that came from
    // dunelctl; zero means nothing was sent.
    int n = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(" rx ") != std::string::npos) ++n;
    return n;
}

// ASSERT inside a void helper only returns from the helper, so a failed connect is reported and
// the calling test goes on.
void connect(const SimReceiver& sim) {
    const RunResult r = sim.run({"radio", "connect"});
    ASSERT_EQ(r.exitCode, kExitOk) << r.err;
}

// The target and status follow the model: the default simulated model gives 0x0A, and an Ardel
// gives 0x01. The third case shows that --model on the command line overrides what the receiver
// identifies as. Each case connects twice, once for text and once for JSON.
TEST(RadioCli, ConnectChoosesTheTargetByTheIdentifiedModel) {
    struct Case {
        std::vector<std::string> simArgs;
        std::vector<std::string> extra;
        int target;
        std::string status;
    };
    const Case cases[] = {
        {{}, {}, 0x0A, "主机模块已进入数据链直通方式！"},
        {{"--model", "ardel"}, {}, 0x01, "主机已进入数据链直通方式！"},
        {{}, {"--model", "ardel"}, 0x01, "主机已进入数据链直通方式！"},
    };
    for (const auto& c : cases) {
        SimReceiver sim(c.simArgs);
        ASSERT_TRUE(sim.started());
        std::vector<std::string> args{"radio", "connect"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult text = sim.run(args);
        EXPECT_EQ(text.exitCode, kExitOk) << text.err;
        EXPECT_EQ(text.out, c.status + "\n");
        int rc = -1;
        const json doc = sim.runJson(args, &rc);
        EXPECT_EQ(rc, kExitOk);
        EXPECT_EQ(doc["target"], c.target);
        EXPECT_EQ(doc["status"], c.status);
        EXPECT_EQ(doc["ok"], true);
    }
}

// Every byte the tool sent, as " 24 24 53 49 ..." (hex, each byte after a space), so that a
// frame split over two reads is still found.
std::string sentHex(const std::string& log) {
    // Joins the part after the first ':' of every " rx " line. Each byte starts with a space, so
    // lines ending " 24 24" and starting " 53 49" join to " 24 24 53 49". A frame split across
    // reads is still found, and the leading space keeps a pattern from matching in the middle of a
    // byte.
    std::string all;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" rx ") == std::string::npos) continue;
        all += line.substr(line.find(':') + 1);
    }
    return all;
}

std::size_t count(const std::string& text, const std::string& part) {
    // Advances one character past each match, so overlapping matches count: "aa" occurs twice in
    // "aaa".
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Byte patterns in sentHex's form, matched by count and find; each must keep its leading space.
const std::string kSiFrame = " 24 24 53 49";
const std::string kShFrame = " 24 24 53 48";
const std::string kGqFrame = " 24 24 47 51";
const std::string kUnlogall = " 75 6E 6C 6F 67 61 6C 6C";

// Without --model: only the identity, then the pass-through frame, whatever the identity gave;
// a reply that does not come is a warning, and with neither the target is that of a bare model
// label. --timeout is the identity's limit: replies 3.5 s late still choose the Ardel's target.
TEST(RadioCli, ConnectSendsThePassThroughFrameWhateverTheIdentityGave) {
    struct Case {
        std::vector<std::string> simArgs;
        std::vector<std::string> extra;
        int target;
        std::size_t warnings;
    };
    // Case 1 times out on SH but the identity still gives 0x0A, with one warning. Case 2 keeps the
    // Ardel's 0x01 from SI alone. Case 3 has no reply to either frame, which gives two warnings
    // and the bare label's 0x0A. Case 4 delays replies by 3.5 s under a 6 s limit and gets no
    // warnings.
    const Case cases[] = {
        {{"--no-reply", "SH"}, {"--timeout", "0.5"}, 0x0A, 1},
        {{"--model", "ardel", "--no-reply", "SH"}, {"--timeout", "0.5"}, 0x01, 1},
        {{"--model", "ardel", "--no-reply", "SI,SH"}, {"--timeout", "0.5"}, 0x0A, 2},
        {{"--model", "ardel", "--reply-delay-ms", "3500"}, {"--timeout", "6"}, 0x01, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.simArgs));
        sim::test::TempDir dir;
        const std::string log = dir.file("sim.log");
        std::vector<std::string> simArgs = c.simArgs;
        // The log is needed to check the frames sent, so it is added to each case's own simulator
        // arguments.
        simArgs.insert(simArgs.end(), {"--log", log});
        SimReceiver sim(simArgs);
        ASSERT_TRUE(sim.started());
        std::vector<std::string> args = c.extra;
        args.insert(args.end(), {"radio", "connect"});
        int rc = -1;
        const json doc = sim.runJson(args, &rc);
        EXPECT_EQ(rc, kExitOk) << doc.dump();
        EXPECT_EQ(doc["target"], c.target);
        EXPECT_EQ(doc["warnings"].size(), c.warnings) << doc.dump();
        const std::string sent = sentHex(readFile(log));
        // No kUnlogall bytes and exactly one kGqFrame. The kShFrame must come first. If kShFrame
        // is missing, find returns npos, which is never less than a position, so the EXPECT_LT
        // fails too.
        EXPECT_EQ(count(sent, kUnlogall), 0u) << sent;
        ASSERT_EQ(count(sent, kGqFrame), 1u) << sent;
        EXPECT_LT(sent.find(kShFrame), sent.find(kGqFrame)) << sent;
    }
}

TEST(RadioCli, TheRadioAnswersOnlyAfterConnect) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    int rc = -1;
    // Before connect, the radio's query gets no reply, which gives the no-answer exit and kind.
    // After connect, the same command prints the table and both read-back messages.
    const json doc = sim.runJson({"--timeout", "0.5", "radio", "channels", "get"}, &rc);
    EXPECT_EQ(rc, kExitNoAnswer);
    EXPECT_EQ(doc["ok"], false);
    EXPECT_EQ(doc["error"]["kind"], "no-answer");
    connect(sim);
    const RunResult r = sim.run({"radio", "channels", "get"});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err;
    EXPECT_NE(r.out.find("      0  459.225   459.225\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("     15  460.725   460.725\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("读回各频道频率成功!\n读回频率成功，而且频率值为默认值！\n"),
              std::string::npos)
        << r.out;
}

TEST(RadioCli, SetChannelsKeepsTheOthersAndReadsBack) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    connect(sim);
    // A cell without '/' sets both frequencies, so channel 0 gets 463.130 twice. In "3=X/460.000",
    // X as transmit reads back as 000.000.
    const RunResult set = sim.run({"radio", "channels", "set", "--channel", "0=463.130",
                                   "--channel", "3=X/460.000", "--yes"});
    ASSERT_EQ(set.exitCode, kExitOk) << set.err;
    EXPECT_EQ(set.out, "写频道频率成功!\n");

    int rc = -1;
    const json doc = sim.runJson({"radio", "channels", "get"}, &rc);
    ASSERT_EQ(rc, kExitOk);
    const json& ch = doc["channels"];
    ASSERT_EQ(ch.size(), 16u);
    EXPECT_EQ(ch[0]["transmit"], "463.125");  // 463130 kHz / 25 drops the remainder
    EXPECT_EQ(ch[0]["receive"], "463.125");
    EXPECT_EQ(ch[3]["transmit"], "000.000");
    EXPECT_EQ(ch[3]["receive"], "460.000");
    EXPECT_EQ(ch[2]["transmit"], "459.425");  // not given: kept
    // Differences list the channels whose values are not the band's defaults. Channel 2 was
    // untouched, so only 0 and 3 appear, in both columns.
    EXPECT_EQ(doc["differences"]["transmit"], json({0, 3}));
    EXPECT_EQ(doc["differences"]["receive"], json({0, 3}));
    EXPECT_EQ(doc["messages"],
              json({"读回各频道频率成功!", "请注意：频道 0, 3,  发射频率非默认值！",
                    "请注意：频道 0, 3,  接收频率非默认值！"}));
}

TEST(RadioCli, SetFromTheDefaultsOfTheOtherBand) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    connect(sim);
    // `channels defaults` needs no port; its JSON is a file `channels set --from` takes.
    const RunResult defaults =
        runDunelctl({"--json", "radio", "channels", "defaults", "--band", "230"});
    ASSERT_EQ(defaults.exitCode, kExitOk) << defaults.err;
    sim::test::TempDir dir;
    const std::string file = dir.file("230.json");
    std::ofstream(file) << defaults.out;
    const RunResult set = sim.run({"radio", "channels", "set", "--from", file, "--yes"});
    ASSERT_EQ(set.exitCode, kExitOk) << set.err;
    int rc = -1;
    const json doc = sim.runJson({"radio", "channels", "get", "--band", "230"}, &rc);
    ASSERT_EQ(rc, kExitOk);
    EXPECT_EQ(doc["channels"][15]["receive"], "232.125");
    EXPECT_EQ(doc["messages"], json({"读回各频道频率成功!", "读回频率成功，而且频率值为默认值！"}));
}

TEST(RadioCli, RefusedWritesSendNothing) {
    sim::test::TempDir dir;
    const std::string log = dir.file("sim.log");
    // One simulator and log serve every case, including the text run. The final line count
    // therefore covers all refused runs, and no connect is made that would put bytes in the log.
    SimReceiver sim({"--log", log});
    ASSERT_TRUE(sim.started());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> messages;  // empty: only the kind is checked
    };
    // "every bad cell" shows that checking goes on past the first bad cell. Its two cells yield
    // four messages, in channel order, transmit before receive.
    const Case cases[] = {
        {"character failure",
         {"radio", "channels", "set", "--channel", "5=459.725/463.12a", "--yes"},
         {"频道5接收频率输入有误！" + kHint}},
        {"every bad cell",
         {"radio", "channels", "set", "--channel", "0=", "--channel", "7=4600000", "--yes"},
         {"频道0发射频率输入有误！\r\n" + kHint, "频道0接收频率输入有误！\r\n" + kHint,
          "频道7发射频率输入有误！\r\n" + kHint, "频道7接收频率输入有误！\r\n" + kHint}},
        {"no --yes", {"radio", "channels", "set", "--channel", "0=460.000"}, {}},
        {"bad channel number",
         {"radio", "channels", "set", "--channel", "16=460.000", "--yes"},
         {}},
        {"rate without --yes", {"radio", "rate", "set", "9600"}, {}},
    };
    for (const auto& c : cases) {
        int rc = -1;
        const json doc = sim.runJson(c.args, &rc);
        EXPECT_EQ(rc, kExitUsage) << c.name;
        EXPECT_EQ(doc["error"]["kind"], "invalid") << c.name;
        if (!c.messages.empty()) {
            EXPECT_EQ(doc["error"]["messages"], json(c.messages)) << c.name;
        }
    }
    // The text form: the window's message on stderr.
    const RunResult text = sim.run(cases[0].args);
    EXPECT_EQ(text.exitCode, kExitUsage);
    EXPECT_EQ(text.err, "dunelctl: 频道5接收频率输入有误！" + kHint + "\n");
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(linesFromTool(readFile(log)), 0) << readFile(log);
}

// Text set prints the write message and then the rate in use. JSON set and get report air_rate,
// and get also reports the code the radio returned.
TEST(RadioCli, AirRate) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    connect(sim);
    const RunResult set = sim.run({"radio", "rate", "set", "9600", "--yes"});
    EXPECT_EQ(set.exitCode, kExitOk) << set.err;
    EXPECT_EQ(set.out, "写电台空中波特率成功!\n现用电台空中波特率：9600\n");
    const RunResult get = sim.run({"radio", "rate", "get"});
    EXPECT_EQ(get.exitCode, kExitOk) << get.err;
    EXPECT_EQ(get.out, "现用电台空中波特率：9600\n");
    int rc = -1;
    json doc = sim.runJson({"radio", "rate", "set", "19200", "--yes"}, &rc);
    EXPECT_EQ(rc, kExitOk);
    EXPECT_EQ(doc["air_rate"], 19200);
    doc = sim.runJson({"radio", "rate", "get"}, &rc);
    EXPECT_EQ(rc, kExitOk);
    EXPECT_EQ(doc["air_rate"], 19200);
    EXPECT_EQ(doc["code"], 0x40);
    // A rate the radio does not have is a usage error.
    EXPECT_EQ(sim.run({"radio", "rate", "set", "4800", "--yes"}).exitCode, kExitUsage);
}

TEST(RadioCli, TimeOutsOfRadioReplies) {
    struct Case {
        const char* silent;
        std::vector<std::string> args;
    };
    // Each letter silences one radio reply. A fresh simulator per case is connected first, so the
    // time-out comes from the radio step and not from the pass-through.
    const Case cases[] = {
        {"c", {"radio", "channels", "get"}},
        {"a", {"radio", "channels", "set", "--channel", "0=460.000", "--yes"}},
        {"p", {"radio", "rate", "set", "9600", "--yes"}},  // the query still answers
        {"r", {"radio", "rate", "get"}},
    };
    for (const auto& c : cases) {
        SimReceiver sim({"--no-reply", c.silent});
        ASSERT_TRUE(sim.started());
        connect(sim);
        std::vector<std::string> args{"--timeout", "0.5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = sim.run(args);
        EXPECT_EQ(r.exitCode, kExitNoAnswer) << c.silent << r.err;
        EXPECT_NE(r.err.find("did not answer"), std::string::npos) << r.err;
    }
}

// The receiver goes away while dunelctl waits for the radio's reply.
TEST(RadioCli, PortLostWhileWaiting) {
    SimReceiver sim({"--no-reply", "c"});
    ASSERT_TRUE(sim.started());
    connect(sim);
    // Stops the simulator 700 ms into a 10 s wait, so the port vanishes long before the time-out.
    // The lambda holds sim by reference, so join must come before any check or scope exit.
    std::thread unplug([&sim] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        sim.process().stop(SIGTERM);
    });
    int rc = -1;
    const json doc = sim.runJson({"--timeout", "10", "radio", "channels", "get"}, &rc);
    unplug.join();
    EXPECT_EQ(rc, kExitPortLost);
    EXPECT_EQ(doc["error"]["kind"], "port-lost");  // not the time-out's "no-answer"
}

TEST(RadioCli, DefaultsNeedNoPort) {
    // No SimReceiver and no port: the defaults come from dunelctl alone. rfind(…, 0) == 0 is a
    // starts-with test on the header and channel 0.
    const RunResult r = runDunelctl({"radio", "channels", "defaults", "--band", "230"});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err;
    EXPECT_EQ(
        r.out.rfind("该表默认的是 230MHZ 内置电台的频率，请注意！ \nchannel  transmit  receive\n"
                    "      0  230.625   230.625\n",
                    0),
        0u)
        << r.out;
    EXPECT_NE(r.out.find("     15  232.125   232.125\n"), std::string::npos);
}

}  // namespace
}  // namespace dunel::cli::test

namespace dunel::cli::test {
namespace {

using nlohmann::json;

// Builds the radio profile section's JSON: the channel table in channelsJson's form plus the air
// rate.
json sectionOf(const ops::ChannelTexts& texts, int airRate) {
    return {{"channels", channelsJson(texts)}, {"air_rate", airRate}};
}

TEST(RadioProfileSection, ChecksEveryKey) {
    const ProfileSection section = radioProfileSection();
    ASSERT_EQ(section.name, "radio");
    EXPECT_TRUE(
        section.check(sectionOf(ops::defaultChannelTable(ops::Band::Mhz460), 19200)).empty());
    // A section with only air_rate passes, so channels may be left out.
    EXPECT_TRUE(section.check(json{{"air_rate", 9600}}).empty());

    json badCells = sectionOf(ops::defaultChannelTable(ops::Band::Mhz460), 19200);
    badCells["channels"][3]["transmit"] = "463.12a";
    badCells["channels"][9]["receive"] = "";
    json short15 = sectionOf(ops::defaultChannelTable(ops::Band::Mhz460), 19200);
    // erase(15) drops the sixteenth entry. The short table is reported under "channels" as a
    // whole, while a repeated channel number is reported at the later entry, channels[1].
    short15["channels"].erase(15);
    json twice = sectionOf(ops::defaultChannelTable(ops::Band::Mhz460), 19200);
    twice["channels"][1]["channel"] = 0;
    json typed = sectionOf(ops::defaultChannelTable(ops::Band::Mhz460), 4800);
    typed["channels"][2]["transmit"] = 459.425;
    typed["colour"] = "blue";
    struct Case {
        const char* name;
        json section;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"bad cells", badCells, {"channels[3].transmit", "channels[9].receive"}},
        {"15 channels", short15, {"channels"}},
        {"a channel twice", twice, {"channels[1].channel"}},
        {"types, rate and unknown key", typed, {"air_rate", "channels[2].transmit", "colour"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> keys;
        for (const auto& e : section.check(c.section)) keys.push_back(e.key);
        // Keys are sorted because the loop does not assert the order of errors. The badCells check
        // below does rely on errors coming in table order.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys) << c.name;
    }
    const auto errors = section.check(badCells);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].message, "频道3发射频率输入有误！" + kHint);
    EXPECT_EQ(errors[1].message, "频道9接收频率输入有误！\r\n" + kHint);
}

// Written to one simulated receiver (an Ardel: pass-through to the host) and read back. The
// identity and the pass-through are sent once for both, and nothing quietens the port.
TEST(RadioProfileSection, WriteThenReadBack) {
    sim::test::TempDir dir;
    const std::string log = dir.file("sim.log");
    SimReceiver sim({"--model", "ardel", "--log", log});
    ASSERT_TRUE(sim.started());
    // setenv changes this whole test process, with overwrite on, and the change stays for later
    // tests. It is set here because Context runs in-process and is given the port by name.
    ASSERT_EQ(setenv("XDG_RUNTIME_DIR", sim.runtimeDir().c_str(), 1), 0);
    Context ctx;
    ctx.globals.port = sim.port();
    auto session = ctx.session();
    ASSERT_TRUE(session) << session.failure().messages.front();
    ops::ChannelTexts texts = ops::defaultChannelTable(ops::Band::Mhz230);
    // One non-default cell, so the read-back must carry the written table and not just the band's
    // defaults.
    texts.transmit[4] = "000.000";
    const json profile = sectionOf(texts, 9600);
    const ProfileSection section = radioProfileSection();
    ASSERT_TRUE(section.check(profile).empty());
    const auto written = section.write(ctx, *session.value(), profile);
    ASSERT_TRUE(written) << written.failure().messages.front();
    const auto read = section.read(ctx, *session.value());
    ASSERT_TRUE(read) << read.failure().messages.front();
    // The read equals the written section exactly, air rate included.
    EXPECT_EQ(read.value(), profile);
    const std::string sent = sentHex(readFile(log));
    // Write and read share one session, so the identity, SH and the pass-through frame each go out
    // once for both.
    EXPECT_EQ(count(sent, kSiFrame), 1u) << sent;
    EXPECT_EQ(count(sent, kShFrame), 1u) << sent;
    EXPECT_EQ(count(sent, kGqFrame), 1u) << sent;
}

}  // namespace
}  // namespace dunel::cli::test
