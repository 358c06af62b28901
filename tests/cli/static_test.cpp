// dunelctl static get|set against dunel-sim: text and JSON output, a write read back, values
// not given kept, refused values that send nothing, a receiver that does not answer, and the
// profile section "static".
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/context.h"
#include "cli/profile_section.h"
#include "cli_harness.h"
#include "ops/session.h"
#include "ops/static_params.h"

namespace {

using dunel::cli::test::SimReceiver;
using nlohmann::json;

json params(int interval, int cutoff, const char* prefix, const char* fileSn) {
    return {{"interval", interval},
            {"cutoff", cutoff},
            {"prefix", prefix},
            {"file_sn", fileSn},
            {"ok", true}};
}

TEST(CliStatic, GetSetAndReadBack) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    const auto text = sim.run({"static", "get"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "interval: 5 s\ncutoff: 10 deg\nprefix: 0\nfile_sn: 001\n");

    int rc = -1;
    // The serial number is padded with zeros as the window pads it.
    EXPECT_EQ(sim.runJson({"static", "set", "--interval", "30", "--cutoff", "45", "--prefix", "B",
                           "--file-sn", "7"},
                          &rc),
              params(30, 45, "B", "007"));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sim.runJson({"static", "get"}, &rc), params(30, 45, "B", "007"));

    // Only the cut-off given: the other three are read first and written back unchanged.
    const auto set = sim.run({"static", "set", "--cutoff", "0", "--yes"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out.substr(0, set.out.find('\n')), "已设置截止角和采集间隔参数！");
    EXPECT_EQ(sim.runJson({"static", "get"}, &rc), params(30, 0, "B", "007"));
}

// Values the window refuses are refused before the port is opened: exit 2, the window's
// message, and the receiver keeps its values.
TEST(CliStatic, RefusedValuesSendNothing) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--interval", "61"}, "dunelctl: 采集间隔不能大于60秒！\n"},
        {{"--interval", "100"}, "dunelctl: 采集间隔不能大于60秒！\n"},
        {{"--cutoff", "90"}, "dunelctl: 截止角不能大于89度！\n"},
        {{"--interval", "5a", "--cutoff", "-1"},
         "dunelctl: 不能输入非数字字符！\ndunelctl: 不能输入非数字字符！\n"},
        // The window would cut these; the message says what it would send.
        {{"--prefix", "AB"},
         "dunelctl: --prefix takes one character (the window would send \"A\")\n"},
        {{"--file-sn", "12345"},
         "dunelctl: --file-sn takes at most 3 characters (the window would send \"123\")\n"},
        {{}, "dunelctl: nothing to set: give --interval, --cutoff, --prefix or --file-sn\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"static", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = sim.run(args);
        EXPECT_EQ(r.exitCode, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    int rc = -1;
    const json refused = sim.runJson({"static", "set", "--cutoff", "90"}, &rc);
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(refused["error"]["kind"], "invalid");
    EXPECT_EQ(refused["error"]["messages"], json::array({"截止角不能大于89度！"}));
    EXPECT_EQ(sim.runJson({"static", "get"}, &rc), params(5, 10, "0", "001"));
}

// A reply that never comes ends the command with exit 4 after the time limit.
TEST(CliStatic, NoAnswer) {
    struct Case {
        const char* silent;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"FK", {"static", "get"}},
        {"FJ",
         {"static", "set", "--interval", "1", "--cutoff", "2", "--prefix", "A", "--file-sn", "3"}},
    };
    for (const auto& c : cases) {
        SimReceiver sim({"--no-reply", c.silent});
        ASSERT_TRUE(sim.started());
        std::vector<std::string> args{"--json", "--timeout", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = sim.run(args);
        EXPECT_EQ(r.exitCode, 4) << c.silent;
        const json doc = json::parse(r.out, nullptr, false);
        EXPECT_EQ(doc["ok"], false) << c.silent;
        EXPECT_EQ(doc["error"]["kind"], "no-answer") << c.silent;
    }
}

// Puts values into the simulated receiver that dunelctl would refuse to write.
void putRaw(const SimReceiver& sim, const dunel::ops::StaticParams& p) {
    ::setenv("XDG_RUNTIME_DIR", sim.runtimeDir().c_str(), 1);
    dunel::cli::Context ctx;
    ctx.globals.port = sim.port();
    auto session = ctx.session();
    ASSERT_TRUE(session.ok()) << session.failure().messages.front();
    ASSERT_TRUE(dunel::ops::writeStaticParams(*session.value(), p).ok());
}

// A receiver holding an interval above 60 or a cut-off above 89: shown as the window's fields
// show it (the reset values 5 and 12) with the receiver's value and the check's message as a
// warning, and written back as those reset values when not given.
TEST(CliStatic, ReceiverValuesTheWindowRefuses) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    putRaw(sim, {70, 95, 'B', {'0', '4', '2'}});

    const auto text = sim.run({"static", "get"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out,
              "interval: 5 s (receiver holds 70)\ncutoff: 12 deg (receiver holds 95)\n"
              "prefix: B\nfile_sn: 042\n");
    EXPECT_EQ(
        text.err,
        "dunelctl: warning: 采集间隔不能大于60秒！ (the receiver holds interval 70; 5 shown)\n"
        "dunelctl: warning: 截止角不能大于89度！ (the receiver holds cutoff 95; 12 shown)\n");
    int rc = -1;
    json expected = params(5, 12, "B", "042");
    expected["warnings"] = {
        {{"key", "interval"},
         {"receiver", 70},
         {"value", 5},
         {"message", "采集间隔不能大于60秒！"}},
        {{"key", "cutoff"}, {"receiver", 95}, {"value", 12}, {"message", "截止角不能大于89度！"}}};
    EXPECT_EQ(sim.runJson({"static", "get"}, &rc), expected);
    EXPECT_EQ(rc, 0);

    // The interval given, the cut-off kept: 12 goes out, not 95.
    const auto set = sim.run({"static", "set", "--interval", "30"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(
        set.err,
        "dunelctl: warning: 截止角不能大于89度！ (the receiver holds cutoff 95; 12 written)\n");
    EXPECT_EQ(sim.runJson({"static", "get"}, &rc), params(30, 12, "B", "042"));

    // The same through the profile section: keys left out keep what the window would send.
    putRaw(sim, {70, 95, 'B', {'0', '4', '2'}});
    json written = sim.runJson({"static", "set", "--prefix", "C"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(written["warnings"].size(), 2u);
    EXPECT_EQ(sim.runJson({"static", "get"}, &rc), params(5, 12, "C", "042"));
    putRaw(sim, {70, 95, 'B', {'0', '4', '2'}});
    {
        dunel::cli::Context ctx;
        ctx.globals.port = sim.port();
        ctx.globals.json = true;
        auto session = ctx.session();
        ASSERT_TRUE(session.ok());
        const auto section = dunel::cli::staticProfileSection();
        auto saved = section.read(ctx, *session.value());
        ASSERT_TRUE(saved.ok());
        EXPECT_EQ(saved.value(),
                  (json{{"interval", 5}, {"cutoff", 12}, {"prefix", "B"}, {"file_sn", "042"}}));
        ASSERT_TRUE(section.write(ctx, *session.value(), {{"file_sn", "007"}}).ok());
    }
    EXPECT_EQ(sim.runJson({"static", "get"}, &rc), params(5, 12, "B", "007"));
}

}  // namespace

namespace {

using dunel::cli::FieldError;

// The profile's [static] table: every key checked on its own, with the window's messages.
TEST(CliStaticProfile, Check) {
    const auto section = dunel::cli::staticProfileSection();
    ASSERT_EQ(section.name, "static");
    struct Case {
        json values;
        std::vector<std::pair<std::string, std::string>> errors;
    };
    const Case cases[] = {
        {{{"interval", 60}, {"cutoff", 89}, {"prefix", "B"}, {"file_sn", "007"}}, {}},
        {{{"cutoff", 0}}, {}},
        {{{"interval", 61}, {"cutoff", 90}},
         {{"cutoff", "截止角不能大于89度！"}, {"interval", "采集间隔不能大于60秒！"}}},
        {{{"interval", -1}}, {{"interval", "不能输入非数字字符！"}}},
        {{{"interval", "5"}, {"prefix", 1}},
         {{"interval", "must be an integer"}, {"prefix", "must be a string"}}},
        {{{"file_sn", "7"}},
         {{"file_sn", "the file serial number is three characters, e.g. \"007\""}}},
        {{{"file_sn", "12345"}},
         {{"file_sn", "the file serial number is three characters, e.g. \"007\""}}},
        {{{"prefix", ""}}, {{"prefix", "the file-name prefix is a single character"}}},
        {{{"intervall", 5}}, {{"intervall", "unknown key"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const FieldError& e : section.check(c.values)) got.emplace_back(e.key, e.message);
        EXPECT_EQ(got, c.errors) << c.values.dump();
    }
}

// Read and write through the section as `config save` and `config apply` use it: the keys
// written change, the others keep the receiver's values.
TEST(CliStaticProfile, ReadAndWrite) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    ::setenv("XDG_RUNTIME_DIR", sim.runtimeDir().c_str(), 1);
    dunel::cli::Context ctx;
    ctx.globals.port = sim.port();
    auto session = ctx.session();
    ASSERT_TRUE(session.ok()) << session.failure().messages.front();
    const auto section = dunel::cli::staticProfileSection();
    auto before = section.read(ctx, *session.value());
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(before.value(),
              (json{{"interval", 5}, {"cutoff", 10}, {"prefix", "0"}, {"file_sn", "001"}}));
    ASSERT_TRUE(section.write(ctx, *session.value(), {{"interval", 20}, {"file_sn", "042"}}).ok());
    auto after = section.read(ctx, *session.value());
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value(),
              (json{{"interval", 20}, {"cutoff", 10}, {"prefix", "0"}, {"file_sn", "042"}}));
}

}  // namespace
