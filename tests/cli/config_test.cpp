// Receiver profiles with sections of the test's own making: parsing and checking with lines,
// the TOML written by save, the comparison after apply, and save/apply run in-process (the
// identity header and the port from dunel-sim; the sections' values from a fake store).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/config_command.h"
#include "cli/context.h"
#include "cli/exit_codes.h"
#include "cli/profile.h"
#include "cli_harness.h"

namespace dunel::cli {
namespace {

using nlohmann::json;

// What the fake receiver holds, and what its sections were asked to do.
struct FakeStore {
    // The values the basic and table sections read back. Writes change them in place, so later
    // reads in the same test see the written values.
    json basic{{"interval", 5}, {"cutoff", 10}, {"label", "基站"}};
    json table{
        {"rows", json::array({{{"n", 0}, {"freq", "459.225"}}, {{"n", 1}, {"freq", "460.125"}}})}};
    // Counters of the section calls, used to prove that a refused or dry-run apply touched
    // nothing.
    int writes = 0;
    int reads = 0;
    bool clampCutoff = false;         // the receiver keeps at most 30 degrees
    // Makes the table section's read fail with NoAnswer, for the save path that must name the
    // unreadable section.
    bool tableUnreadable = false;
    std::vector<std::string> events;  // "write basic", "read table", ... in the order asked
};

// Checks each key present in the basic section and returns one error per bad key; keys absent from
// the profile are not required. For example, interval = 0 or 99 gives "must be 1 to 60", cutoff
// accepts any number, and a key such as "extra" gives "unknown key".
std::vector<FieldError> checkBasic(const json& v) {
    std::vector<FieldError> e;
    for (const auto& [k, x] : v.items()) {
        if (k == "interval") {
            if (!x.is_number_integer() || x.get<int>() < 1 || x.get<int>() > 60)
                e.push_back({k, "must be 1 to 60"});
        } else if (k == "cutoff") {
            if (!x.is_number()) e.push_back({k, "must be a number"});
        } else if (k == "label") {
            if (!x.is_string()) e.push_back({k, "must be text"});
        } else {
            e.push_back({k, "unknown key"});
        }
    }
    return e;
}

// A missing "rows" key gives a single error and nothing else is checked. Otherwise each row whose
// "freq" is absent or not a string gives an error keyed rows[i].freq, with i counted from 0.
std::vector<FieldError> checkTable(const json& v) {
    std::vector<FieldError> e;
    if (!v.contains("rows")) return {{"rows", "missing"}};
    const json& rows = v["rows"];
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].contains("freq") || !rows[i]["freq"].is_string())
            e.push_back({"rows[" + std::to_string(i) + "].freq", "must be text"});
    return e;
}

// The lambdas hold a reference to the store, so the store must outlive the returned sections; each
// test keeps both in the same scope. Each read and write appends to events, which is how the order
// test sees the apply sequence.
std::vector<ProfileSection> fakeSections(FakeStore& store) {
    ProfileSection basic;
    basic.name = "basic";
    basic.read = [&store](Context&, ops::Session&) -> ops::Result<json> {
        ++store.reads;
        store.events.push_back("read basic");
        return store.basic;
    };
    basic.check = checkBasic;
    basic.write = [&store](Context&, ops::Session&, const json& v) -> ops::Result<ops::Done> {
        ++store.writes;
        store.events.push_back("write basic");
        // Only the keys the profile gives are merged; the other keys keep their stored values.
        for (const auto& [k, x] : v.items()) store.basic[k] = x;
        // With clampCutoff set, a written cutoff of 45 is stored as 30, so the read-back differs
        // from the profile.
        if (store.clampCutoff && store.basic["cutoff"].get<double>() > 30)
            store.basic["cutoff"] = 30;
        return ops::Done{};
    };
    ProfileSection table;
    table.name = "table";
    table.read = [&store](Context&, ops::Session&) -> ops::Result<json> {
        ++store.reads;
        store.events.push_back("read table");
        if (store.tableUnreadable) return ops::failure(ops::FailureKind::NoAnswer, "no reply");
        return store.table;
    };
    table.check = checkTable;
    table.write = [&store](Context&, ops::Session&, const json& v) -> ops::Result<ops::Done> {
        ++store.writes;
        store.events.push_back("write table");
        // Unlike basic, the table is replaced whole.
        store.table = v;
        return ops::Done{};
    };
    // Marks the table as a section that apply refuses to write without --yes.
    table.needsYes = true;
    return {basic, table};
}

// Collects the line of each parse error, in the order the parser reports them.
std::vector<int> linesOf(const ParsedProfile& p) {
    std::vector<int> lines;
    for (const auto& e : p.errors) lines.push_back(e.line);
    return lines;
}

TEST(ProfileParse, ReportsEveryErrorWithItsLine) {
    FakeStore store;
    const auto known = fakeSections(store);
    struct Case {
        const char* name;
        const char* text;
        std::vector<int> lines;
        const char* firstMessagePart;
    };
    const Case cases[] = {
        {"syntax", "[basic]\ninterval = 5\ncutoff = = 3\n", {3}, ""},
        {"unknown section and outside value",
         "stray = 1\n[basic]\ninterval = 5\n[radioo]\nx = 1\n",
         {1, 4},
         "outside"},
        {"each field error at its key",
         "# header\n[basic]\ninterval = 0\nlabel = 7\ncutoff = 5\nextra = true\n",
         {3, 4, 6},
         "must be 1 to 60"},
        {"element of an array of tables",
         "[[table.rows]]\nn = 0\nfreq = \"459.225\"\n[[table.rows]]\nn = 1\nfreq = 460.1\n",
         {6},
         "must be text"},
        {"missing key at its table", "\n[table]\nother = 1\n", {2}, "missing"},
        {"dates have no meaning", "[basic]\ninterval = 5\nwhen = 2024-01-02\n", {3}, "dates"},
        {"no section at all", "# only a comment\n", {0}, "no section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedProfile p = parseProfile(c.text, known);
        EXPECT_EQ(linesOf(p), c.lines);
        // Asserted before front() so that an empty error list stops the case instead of reading a
        // missing element.
        ASSERT_FALSE(p.errors.empty());
        // Only the first message is searched for its part; the empty part of the syntax case
        // matches any message.
        EXPECT_NE(p.errors.front().message.find(c.firstMessagePart), std::string::npos)
            << p.errors.front().message;
    }
}

// The file gives the table first, yet the sections come back in the order of the known list:
// basic, then table.
TEST(ProfileParse, ValidProfileGivesSectionsInTheirKnownOrder) {
    FakeStore store;
    const auto known = fakeSections(store);
    const ParsedProfile p = parseProfile(
        "[[table.rows]]\nn = 0\nfreq = \"459.225\"\n[basic]\ninterval = 15\ncutoff = 12.5\n",
        known);
    ASSERT_TRUE(p.errors.empty()) << p.errors.front().message;
    ASSERT_EQ(p.sections.size(), 2u);
    EXPECT_EQ(p.sections[0].section->name, "basic");
    // Values keep their parsed types: 15 as an integer and 12.5 as a floating-point number.
    EXPECT_EQ(p.sections[0].values, (json{{"interval", 15}, {"cutoff", 12.5}}));
    EXPECT_EQ(p.sections[1].values["rows"][0]["freq"], "459.225");
}

// The label holds a quote and a backslash, so the round trip proves that profileText escapes them.
TEST(ProfileText, SavedProfileParsesBackToTheSameValues) {
    FakeStore store;
    const auto known = fakeSections(store);
    store.basic["label"] = "基站 \"north\"\\1";
    const std::string text = profileText({"saved by a test", "model: Dunel"},
                                         {{"basic", store.basic}, {"table", store.table}});
    // Each header line becomes a "# " comment line at the very start of the text.
    EXPECT_EQ(text.rfind("# saved by a test\n# model: Dunel\n", 0), 0u) << text;
    EXPECT_NE(text.find("[[table.rows]]"), std::string::npos) << text;
    const ParsedProfile p = parseProfile(text, known);
    ASSERT_TRUE(p.errors.empty()) << p.errors.front().message;
    ASSERT_EQ(p.sections.size(), 2u);
    EXPECT_EQ(p.sections[0].values, store.basic);
    EXPECT_EQ(p.sections[1].values, store.table);
}

// Only keys of the expected object are compared. "more" in actual is ignored, and 10.0 against 10
// counts as equal. "gone" is reported with a null actual. Arrays are compared element by element,
// so only rows[1].freq differs, while "list" matches.
TEST(ProfileDifferences, ComparesOnlyWhatTheProfileGives) {
    const json expected{{"interval", 5},
                        {"cutoff", 10.0},
                        {"label", "a"},
                        {"gone", 1},
                        {"rows", json::array({{{"freq", "1"}}, {{"freq", "2"}}})},
                        {"list", json::array({1, 2})}};
    const json actual{{"interval", 5},
                      {"cutoff", 10},
                      {"label", "b"},
                      {"more", 3},
                      {"rows", json::array({{{"freq", "1"}}, {{"freq", "3"}}})},
                      {"list", json::array({1, 2})}};
    const auto d = differences("basic", expected, actual);
    std::vector<std::string> keys;
    for (const auto& x : d) keys.push_back(x.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"gone", "label", "rows[1].freq"}));
    EXPECT_TRUE(d[0].actual.is_null());
    EXPECT_EQ(d[2].expected, "2");
    EXPECT_EQ(d[2].actual, "3");
}

// Runs a command body in-process and keeps what it printed on stdout.
struct Captured {
    int code = -1;
    std::string out;
};

// Swaps std::cout's buffer for a string buffer while the body runs, and puts the old one back
// before reading the text. Only stdout is captured, not stderr.
template <class F>
Captured capture(F&& body) {
    std::ostringstream buffer;
    auto* old = std::cout.rdbuf(buffer.rdbuf());
    Captured c;
    c.code = body();
    std::cout.rdbuf(old);
    c.out = buffer.str();
    return c;
}

// Always writes profile.toml in the folder, so each call replaces the previous profile; each test
// applies a file before writing the next.
std::string writeFile(const sim::test::TempDir& dir, const std::string& text) {
    const std::string path = dir.file("profile.toml");
    std::ofstream(path) << text;
    return path;
}

// In these braces the second value asks for a dry run and the third gives --yes, as the results
// below bear out. The store counters at the end prove that none of the four applies read or wrote
// a section.
TEST(ConfigApply, CheckFailuresAndDryRunSendNothing) {
    FakeStore store;
    const auto known = fakeSections(store);
    sim::test::TempDir dir;
    Context ctx;  // no port: opening one would fail, so these must not try
    ctx.globals.json = true;

    const std::string bad = writeFile(dir, "[basic]\ninterval = 99\n[nope]\n");
    Captured c = capture([&] { return applyProfile(ctx, known, {bad, false, true}); });
    EXPECT_EQ(c.code, kExitUsage);
    json doc = json::parse(c.out);
    ASSERT_EQ(doc["error"]["errors"].size(), 2u) << c.out;
    EXPECT_EQ(doc["error"]["errors"][0]["line"], 2);
    EXPECT_EQ(doc["error"]["errors"][0]["key"], "interval");
    EXPECT_EQ(doc["error"]["errors"][1]["line"], 3);
    EXPECT_NE(doc["error"]["messages"][0].get<std::string>().find(bad + ":2: [basic] interval"),
              std::string::npos);

    // A guarded section without --yes is refused before the port is opened.
    const std::string guarded =
        writeFile(dir, "[basic]\ninterval = 9\n[[table.rows]]\nfreq = \"1\"\n");
    c = capture([&] { return applyProfile(ctx, known, {guarded, false, false}); });
    EXPECT_EQ(c.code, kExitUsage);
    EXPECT_NE(c.out.find("--yes"), std::string::npos) << c.out;

    // A dry run with the guarded section passes without opening any port. It reports the sections
    // it would write and sets dry_run.
    c = capture([&] { return applyProfile(ctx, known, {guarded, true, false}); });
    EXPECT_EQ(c.code, kExitOk) << c.out;
    doc = json::parse(c.out);
    EXPECT_EQ(doc["sections"], (json{"basic", "table"}));
    EXPECT_EQ(doc["dry_run"], true);

    // A file that does not exist is also a usage error.
    c = capture([&] { return applyProfile(ctx, known, {dir.file("missing.toml"), false, true}); });
    EXPECT_EQ(c.code, kExitUsage);
    EXPECT_EQ(store.writes + store.reads, 0);
}

// The [network] check runs the write's own refusals, so a profile the write would stop at is
// refused before anything is sent, each value at its line.
TEST(ConfigApply, NetworkWriteRefusalsAreFoundBeforeSending) {
    // Uses the real network section, whose check applies the write's own refusals.
    const std::vector<ProfileSection> known{networkProfileSection()};
    const std::string text =
        "[network]\n"
        "user_group = \"0020256\"\n"    // tail above 255
        "small_group = \"256\"\n"       // above 255
        "server_ip = \"10.1.2.300\"\n"  // no address, and no domain name instead
        "server_port = \"70000\"\n";    // as the window's text field holds it
    const ParsedProfile p = parseProfile(text, known);
    std::vector<std::string> found;
    // Each error is rendered as its line and message, so the four refusals can be compared as one
    // list.
    for (const auto& e : p.errors) found.push_back(std::to_string(e.line) + " " + e.message);
    EXPECT_EQ(found, (std::vector<std::string>{"2 用户组尾号超出范围(0-255)！",
                                               "3 小组号超出范围(0-255)！", "4 IP输入有误！",
                                               "5 服务器端口超出范围(0-65535)！"}));

    struct Case {
        const char* values;
        const char* message;  // "": passes; nullptr: one error, whatever its text
    };
    const Case cases[] = {
        {"user_group = \"001\"", nullptr},  // a head of nothing does not convert
        {"user_group = \"0020001\"\nsmall_group = \"001\"", ""},
        {"server_ip = \"\"\nuse_domain = false", "服务器IP为空！"},
        // With the domain name sent, the window warns about the address and still writes.
        {"server_ip = \"10.1.2.300\"\nuse_domain = true\ndomain = \"rtk.example\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        const ParsedProfile one = parseProfile(std::string("[network]\n") + c.values, known);
        // An empty message marks a case that must parse without errors.
        if (c.message && !*c.message) {
            EXPECT_TRUE(one.errors.empty()) << one.errors.front().message;
            continue;
        }
        ASSERT_EQ(one.errors.size(), 1u);
        EXPECT_EQ(one.errors[0].line, 2);
        if (c.message) {
            EXPECT_EQ(one.errors[0].message, c.message);
        }
    }
}

// The real port of a simulated receiver, reached through XDG_RUNTIME_DIR like dunelctl does.
class ConfigOnReceiver : public ::testing::Test {
protected:
    // The variable is set for the whole test process, so the in-process port lookup resolves the
    // port name under the simulator's runtime folder.
    void SetUp() override {
        ASSERT_TRUE(receiver.started());
        setenv("XDG_RUNTIME_DIR", receiver.runtimeDir().c_str(), 1);
        ctx.globals.port = receiver.port();
        ctx.globals.json = true;
    }
    // The simulated receiver reports model Ardel and machine number A77, which the save tests find
    // in the profile header.
    test::SimReceiver receiver{{"--model", "ardel", "--machine", "A77"}};
    FakeStore store;
    Context ctx;
    sim::test::TempDir dir;
};

// Save takes the model and machine number from the receiver's identity reply and the section
// values from the fake store. Parsing the saved file must give back exactly the store's values.
TEST_F(ConfigOnReceiver, SaveWritesTheIdentityHeaderAndEverySection) {
    const auto known = fakeSections(store);
    const std::string file = dir.file("saved.toml");
    const Captured c = capture([&] { return saveProfile(ctx, known, file); });
    ASSERT_EQ(c.code, kExitOk) << c.out;
    const json doc = json::parse(c.out);
    EXPECT_EQ(doc["model"], "Ardel");
    EXPECT_EQ(doc["machine_number"], "A77");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("#   model: Ardel\n#   machine number: A77\n"), std::string::npos)
        << text.str();
    const ParsedProfile back = parseProfile(text.str(), known);
    ASSERT_TRUE(back.errors.empty());
    EXPECT_EQ(back.sections[0].values, store.basic);
    EXPECT_EQ(back.sections[1].values, store.table);
}

// The profile holds passwords: only its owner may read it, and no temporary file is left.
TEST_F(ConfigOnReceiver, SavedFileIsPrivateAndReplacesTheOldOneWhole) {
    const auto known = fakeSections(store);
    const std::string file = dir.file("saved.toml");
    // The old file exists with mode 0644 and other contents, so the checks below show that the
    // save replaced it and narrowed its mode.
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0644);
    const Captured c = capture([&] { return saveProfile(ctx, known, file); });
    ASSERT_EQ(c.code, kExitOk) << c.out;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only owner read and write remain.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // The folder holds nothing but the saved file, so no temporary file is left beside it.
    EXPECT_EQ(names, std::vector<std::string>{"saved.toml"});
}

// A section that cannot be read names itself and --only; with --only the rest is saved.
TEST_F(ConfigOnReceiver, OnlyLeavesOutASectionThatCannotBeRead) {
    store.tableUnreadable = true;
    const auto known = fakeSections(store);
    const std::string file = dir.file("saved.toml");
    Captured c = capture([&] { return saveProfile(ctx, known, file); });
    // Without --only the whole save fails. The message names both the unreadable section and the
    // --only option that leaves it out.
    EXPECT_NE(c.code, kExitOk);
    EXPECT_NE(c.out.find("section [table] cannot be read"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("--only basic"), std::string::npos) << c.out;
    // A failed save leaves no file at all, not a partial one.
    EXPECT_FALSE(std::filesystem::exists(file));

    // onlySections keeps just basic, so the table is never read and the save succeeds.
    c = capture([&] { return saveProfile(ctx, onlySections(known, {"basic"}), file); });
    ASSERT_EQ(c.code, kExitOk) << c.out;
    EXPECT_EQ(json::parse(c.out)["sections"], json{"basic"});
}

// apply --only: the other sections of the file are neither checked nor written.
TEST(ConfigApply, OnlyTakesTheNamedSectionsOfTheFile) {
    FakeStore store;
    const auto known = fakeSections(store);
    sim::test::TempDir dir;
    Context ctx;
    ctx.globals.json = true;
    const std::string file =
        writeFile(dir, "[basic]\ninterval = 99\n[[table.rows]]\nfreq = \"1\"\n");
    // This is a dry run without --yes. The guarded table passes, and basic's interval of 99 is not
    // checked because basic is not named.
    ApplyOptions options{file, true, false};
    options.only = {"table"};
    Captured c = capture([&] { return applyProfile(ctx, known, options); });
    EXPECT_EQ(c.code, kExitOk) << c.out;
    EXPECT_EQ(json::parse(c.out)["sections"], json{"table"});
    options.only = {"basic"};
    // Naming basic instead checks it and finds the one bad interval.
    c = capture([&] { return applyProfile(ctx, known, options); });
    EXPECT_EQ(c.code, kExitUsage) << c.out;
    EXPECT_EQ(json::parse(c.out)["error"]["errors"].size(), 1u) << c.out;
}

TEST_F(ConfigOnReceiver, ApplyWritesReadsBackAndReportsDifferences) {
    const auto known = fakeSections(store);
    // The store keeps cutoff at 30 at most, so writing 45 reads back as 30. That is reported as
    // the one difference, with exit kExitDifferences.
    store.clampCutoff = true;
    const std::string file = writeFile(dir, "[basic]\ninterval = 30\ncutoff = 45\n");
    Captured c = capture([&] { return applyProfile(ctx, known, {file, false, false}); });
    EXPECT_EQ(c.code, kExitDifferences) << c.out;
    const json doc = json::parse(c.out);
    EXPECT_EQ(doc["ok"], false);
    ASSERT_EQ(doc["differences"].size(), 1u) << c.out;
    EXPECT_EQ(doc["differences"][0],
              (json{{"section", "basic"}, {"key", "cutoff"}, {"expected", 45}, {"actual", 30}}));
    // The write still happened: interval 30 was stored before the read-back.
    EXPECT_EQ(store.basic["interval"], 30);
    EXPECT_EQ(store.writes, 1);  // only the section present

    // The interval stored above is not in this profile, so it is not compared. Cutoff 20 is under
    // the clamp and reads back unchanged.
    const std::string fine = writeFile(dir, "[basic]\ncutoff = 20\n");
    ctx.globals.json = false;
    c = capture([&] { return applyProfile(ctx, known, {fine, false, false}); });
    EXPECT_EQ(c.code, kExitOk);
    EXPECT_NE(c.out.find("reads back as written"), std::string::npos) << c.out;
}

// Each section is read back before the next is written, in the known order whatever the file's:
// the last section (the radio in dunelctl, whose pass-through stays on) is followed by nothing.
TEST_F(ConfigOnReceiver, ApplyReadsEachSectionBackBeforeTheNext) {
    const auto known = fakeSections(store);
    const std::string file =
        writeFile(dir, "[[table.rows]]\nn = 0\nfreq = \"459.225\"\n[basic]\ninterval = 7\n");
    // The third value gives --yes, which the guarded table section needs.
    const Captured c = capture([&] { return applyProfile(ctx, known, {file, false, true}); });
    EXPECT_EQ(c.code, kExitOk) << c.out;
    EXPECT_EQ(store.events,
              (std::vector<std::string>{"write basic", "read basic", "write table", "read table"}));
}

}  // namespace
}  // namespace dunel::cli
