// dunelctl files list|delete|format against dunel-sim: listings over several pages, deleting by
// name with --yes, the format's echo wait, and the ways these end short (no --yes, unknown
// names, no answer, the port lost during the format wait).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli_harness.h"

namespace {

using dunel::cli::test::RunResult;
using dunel::cli::test::SimReceiver;
using nlohmann::json;

std::vector<std::string> names(const json& doc) {
    std::vector<std::string> out;
    for (const auto& f : doc["files"]) out.push_back(f["name"]);
    return out;
}

// With 20 files the listing spans pages, so both the JSON and the text forms must collect every
// page, numbering entries from 1 in one run.
TEST(CliFiles, ListTextAndJson) {
    SimReceiver sim({"--files", "20"});
    ASSERT_TRUE(sim.started());
    int rc = -1;
    const json doc = sim.runJson({"files", "list"}, &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(doc["files"].size(), 20u);  // three pages: 8, 8, 4
    // Each JSON entry carries the raw size and creation time beside their display forms; the
    // simulator's first file has size 1000, shown as "1k".
    EXPECT_EQ(doc["files"][0], (json{{"number", 1},
                                     {"name", "A0010001.DAT"},
                                     {"size", 1000},
                                     {"size_text", "1k"},
                                     {"created", "2009-01-15 09:05"},
                                     {"created_text", "2009年1月15日9时5分"}}));
    // The last entry being number 20, named A0010020.DAT, shows no page was dropped or repeated
    // where pages join.
    EXPECT_EQ(doc["files"][19]["number"], 20);
    EXPECT_EQ(doc["files"][19]["name"], "A0010020.DAT");

    const RunResult text = sim.run({"files", "list"});
    EXPECT_EQ(text.exitCode, 0);
    // Only the first text line is compared: the number right-aligned in four columns, the name,
    // the size text and the created_text form.
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
              "   1  A0010001.DAT        1k  2009年1月15日9时5分");
    // Exactly one newline per file, so the text form prints no header or footer line.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 20);
}

// With no files, text mode prints a single message instead of an empty table, while JSON still
// succeeds with an empty array.
TEST(CliFiles, EmptyReceiver) {
    SimReceiver sim({"--files", "0"});
    ASSERT_TRUE(sim.started());
    const RunResult text = sim.run({"files", "list"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "没有记录文件！\n");
    EXPECT_EQ(sim.runJson({"files", "list"}), (json{{"files", json::array()}, {"ok", true}}));
}

// The refusals run first, and the listing is checked for 10 files before anything is really
// deleted.
TEST(CliFiles, Delete) {
    SimReceiver sim({"--files", "10"});
    ASSERT_TRUE(sim.started());
    struct Refused {
        std::vector<std::string> args;
        std::string err;
    };
    // Thirty names A0010011 to A0010040 (i = 1 gives 10 + 1 = 11, i = 30 gives 40), none of them
    // on a 10-file receiver, yet the expected error is the count message, so the count is checked
    // before any name is looked up.
    std::vector<std::string> thirty{"files", "delete", "--yes"};
    for (int i = 1; i <= 30; ++i) thirty.push_back("A00100" + std::to_string(10 + i));
    const Refused refused[] = {
        {{"files", "delete", "A0010003.DAT"},
         "dunelctl: files delete deletes the named files, which cannot be undone: give --yes to "
         "confirm\n"},
        {{"files", "delete", "A0010003.DAT", "NOSUCH.DAT", "--yes"},
         "dunelctl: no file NOSUCH.DAT on the receiver\n"},
        {thirty, "dunelctl: 一次只能删除少于30个文件！\n"},
    };
    // Every refusal must exit 2 with exactly the expected stderr text.
    for (const auto& r : refused) {
        const RunResult got = sim.run(r.args);
        EXPECT_EQ(got.exitCode, 2) << r.err;
        EXPECT_EQ(got.err, r.err);
    }
    // Still 10 files, so a refusal deletes nothing, not even A0010003.DAT, which exists but was
    // named beside NOSUCH.DAT.
    EXPECT_EQ(sim.runJson({"files", "list"})["files"].size(), 10u);

    int rc = -1;
    // Full name, base name alone, another case; a name given twice is deleted once.
    const json deleted =
        sim.runJson({"files", "delete", "A0010003.DAT", "a0010005", "A0010003", "--yes"}, &rc);
    EXPECT_EQ(rc, 0);
    // Deleted names come back in full uppercase form with extension, and the duplicate A0010003
    // appears only once.
    EXPECT_EQ(deleted, (json{{"deleted", {"A0010003.DAT", "A0010005.DAT"}}, {"ok", true}}));
    // 10 files less the 2 deleted leaves 8, and neither deleted name is among them.
    const auto left = names(sim.runJson({"files", "list"}));
    EXPECT_EQ(left.size(), 8u);
    EXPECT_EQ(std::count(left.begin(), left.end(), "A0010003.DAT"), 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "A0010005.DAT"), 0);

    // In text mode a successful delete prints one completion line and exits 0.
    const RunResult text = sim.run({"files", "delete", "A0010001.DAT", "--yes"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "删除完毕！\n");
}

// Every byte the simulator received, from the "rx" lines of its byte log.
std::string receivedBytes(const std::string& logPath) {
    std::ifstream in(logPath);
    std::string line;
    std::string bytes;
    // For each log line the text after the first colon following " rx " is read as
    // whitespace-separated hex numbers, one byte each; lines without " rx ", or without a colon
    // after it, add nothing.
    while (std::getline(in, line)) {
        const auto rx = line.find(" rx ");
        // With no " rx " the search starts at the line's end, so colon is npos too and the next
        // check skips the line.
        const auto colon = line.find(':', rx == std::string::npos ? line.size() : rx);
        if (rx == std::string::npos || colon == std::string::npos) continue;
        std::istringstream hex(line.substr(colon + 1));
        unsigned b = 0;
        while (hex >> std::hex >> b) bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

// The names go out in the listing's order (the window's grid, top to bottom), whatever the
// order on the command line.
TEST(CliFiles, DeleteInListingOrder) {
    // The simulator writes its byte log into a temporary directory, which receivedBytes then reads
    // back.
    dunel::sim::test::TempDir logDir;
    const std::string log = logDir.file("sim.log");
    SimReceiver sim({"--files", "10", "--log", log});
    ASSERT_TRUE(sim.started());
    int rc = -1;
    const json deleted =
        sim.runJson({"files", "delete", "A0010007", "A0010002.DAT", "a0010005", "--yes"}, &rc);
    EXPECT_EQ(rc, 0);
    // The reply lists the names in listing order (2, 5, 7), not in command-line order (7, 2, 5).
    EXPECT_EQ(deleted["deleted"], json({"A0010002.DAT", "A0010005.DAT", "A0010007.DAT"}));
    const std::string rx = receivedBytes(log);
    // The three base names, without extension or separator, 8 characters each: 24 bytes.
    const std::string payload = "A0010002A0010005A0010007";
    // The request header: four command characters, then the values 24 and 0, where 24 equals the
    // payload length of 3 × 8.
    const std::string header{'$', '$', 'F', 'D', 24, 0};
    // Header and payload are searched anywhere in the received bytes, so the other traffic of the
    // same run may come before or after them.
    EXPECT_NE(rx.find(header + payload), std::string::npos);
}

// Without --yes the format is refused with exit 2 and all 12 files remain; with --yes it prints
// its completion line and the listing is then empty.
TEST(CliFiles, Format) {
    SimReceiver sim({"--files", "12", "--format-ms", "200"});
    ASSERT_TRUE(sim.started());
    const RunResult unconfirmed = sim.run({"files", "format"});
    EXPECT_EQ(unconfirmed.exitCode, 2);
    EXPECT_EQ(unconfirmed.err,
              "dunelctl: files format deletes every recorded file, which cannot be undone: give "
              "--yes to confirm\n");
    EXPECT_EQ(sim.runJson({"files", "list"})["files"].size(), 12u);

    const RunResult done = sim.run({"files", "format", "--yes"});
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(done.out, "格式化完毕！\n");
    EXPECT_EQ(sim.runJson({"files", "list"})["files"].size(), 0u);
}

// No answer in time: the listing, a delete and the format's echo each end with exit 4; an
// unconfirmed format is not reported as done.
TEST(CliFiles, NoAnswer) {
    // silent is the command the simulator leaves unanswered: FM for the listing, FD for both
    // delete and format.
    struct Case {
        const char* silent;
        std::vector<std::string> args;
        std::string firstMessage;
    };
    const Case cases[] = {
        {"FM", {"files", "list"}, "接收机没有应答"},
        {"FD", {"files", "delete", "A0010001.DAT", "--yes"}, "接收机没有应答"},
        {"FD", {"files", "format", "--yes"}, "接收机尚未确认格式化！"},
    };
    for (const auto& c : cases) {
        SimReceiver sim({"--no-reply", c.silent});
        ASSERT_TRUE(sim.started());
        // --json and --timeout 1 go before the subcommand; the one-second timeout keeps each case
        // short.
        std::vector<std::string> args{"--json", "--timeout", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = sim.run(args);
        EXPECT_EQ(r.exitCode, 4) << c.args[1];
        // Parsing without exceptions means unparsable output yields a discarded value, so the
        // checks below fail instead of throwing.
        const json doc = json::parse(r.out, nullptr, false);
        EXPECT_EQ(doc["error"]["kind"], "no-answer") << c.args[1];
        EXPECT_EQ(doc["error"]["messages"][0], c.firstMessage) << c.args[1];
    }
}

// The receiver goes away while the format waits for its echo: exit 5, not a claimed format.
TEST(CliFiles, PortLostDuringFormat) {
    // A 20000 ms format wait far outlasts the 700 ms before the simulator is stopped, so the stop
    // always lands inside the echo wait.
    SimReceiver sim({"--format-ms", "20000"});
    ASSERT_TRUE(sim.started());
    RunResult r;
    // run blocks until dunelctl exits, so it runs on its own thread; r is written there and read
    // only after join.
    std::thread run([&] { r = sim.run({"files", "format", "--yes"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    sim.process().stop(SIGTERM);
    run.join();
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    // Nothing on stdout: no completion line is printed when the port goes.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("已断开"), std::string::npos) << r.err;
}

}  // namespace
