// dunelctl static get|set against dunel-sim: text and JSON output, a write read back, values
// not given kept, refused values that send nothing, a receiver that does not answer, and the
// profile section "static".
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/context.h"
#include "cli/profile_section.h"
#include "cli_harness.h"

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
        {{"--prefix", "AB"}, "dunelctl: the file-name prefix is a single character\n"},
        {{"--file-sn", "1234"}, "dunelctl: the file serial number is one to three characters\n"},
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
