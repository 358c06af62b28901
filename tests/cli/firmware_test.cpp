// dunelctl firmware against dunel-sim's loader: whole upgrades in both block formats (the image
// the loader saved, the progress lines, text and JSON), the refusals that send nothing, the
// loader's errors, answers that do not come, and the port lost in the middle of a transfer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cli/exit_codes.h"
#include "cli_harness.h"

namespace {

using namespace dunel::cli;
using namespace dunel::cli::test;
using Bytes = std::vector<std::uint8_t>;

// Bytes that differ from block to block and never hold 0xFF, so fill shows.
Bytes image(std::size_t size) {
    // Byte i is (i × 7 + i / 256) mod 255, so values stay within 0 to 254; for example i = 1 gives
    // 7, and i = 256 gives 1793 mod 255 = 8, where the i / 256 term shifts the pattern every 256
    // bytes.
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = std::uint8_t((i * 7 + i / 256) % 255);
    return b;
}

// Writes a binary file through a temporary stream, replacing any earlier content at the path.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the whole file as bytes; a file not yet written reads as empty, which the polling loop in
// PortLostDuringTheTransfer relies on.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    // Each search restarts one character past the last match, so overlapping matches count: "aa"
    // occurs twice in "aaa".
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The success line expected on stdout in text mode and as the JSON message.
constexpr const char* kSuccess = "升级成功！重启接收机后新固件生效。";

// A simulated receiver with its loader on at once, saving what it receives.
struct Loader {
    // files is declared before saved and sim, so the temporary directory exists before their
    // initializers call files.file.
    dunel::sim::test::TempDir files;
    std::string saved = files.file("saved.bin");
    SimReceiver sim;

    // The caller's simulator arguments come first, and withDefaults appends the loader options and
    // the save path after them.
    explicit Loader(std::vector<std::string> args = {})
        : sim(withDefaults(std::move(args), files.file("saved.bin"))) {}
    static std::vector<std::string> withDefaults(std::vector<std::string> args,
                                                 const std::string& saved) {
        args.insert(args.end(), {"--loader-after-ms", "0", "--save-image", saved});
        return args;
    }
    // Writes content under name in the temporary directory and returns the full path to pass to
    // dunelctl.
    std::string file(const std::string& name, const Bytes& content) const {
        const std::string path = files.file(name);
        writeFile(path, content);
        return path;
    }
};

TEST(FirmwareCommand, WholeUpgradeText) {
    struct Case {
        const char* hw;
        const char* name;
        const char* target;
        std::size_t size;
        std::size_t blocks;
    };
    // The hardware type given to the simulator matches the number in each file name; the 088 file
    // carries the XW2 marker and goes to the module target.
    const Case cases[] = {{"98", "main.098.kxb", "host", 5000, 20},
                          {"88", "XW2.088.kxb", "module", 1001, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loader loader({"--hw", c.hw});
        ASSERT_TRUE(loader.sim.started());
        const Bytes content = image(c.size);
        const auto path = loader.file(c.name, content);
        const RunResult r = loader.sim.run({"firmware", path, "--target", c.target, "--yes"});
        EXPECT_EQ(r.exitCode, kExitOk) << r.err;
        // The loader holds the file, its last block rounded up to a multiple of 4 with fill.
        Bytes expected = content;
        // 5000 is already a multiple of 4 and stays as it is; 1001 rounds to (1001 + 3) / 4 × 4 =
        // 1004, adding three 0xFF bytes.
        expected.resize((c.size + 3) / 4 * 4, 0xFF);
        EXPECT_EQ(readFile(loader.saved), expected);
        EXPECT_NE(r.out.find("请打开接收机电源！\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string(kSuccess) + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::to_string(c.blocks) + " blocks"), std::string::npos) << r.out;
        // Piped: plain progress lines, at most one per 10 %, the last at 100 %.
        const std::size_t lines = countOf(r.out, "progress ");
        // A line at most per 10 % allows up to 10 lines; at least 5 are expected from these
        // transfers.
        EXPECT_GE(lines, 5u) << r.out;
        EXPECT_LE(lines, 10u) << r.out;
        // The last progress line reports the full file size as sent.
        EXPECT_NE(r.out.find("progress 100% (" + std::to_string(c.size) + " of"),
                  std::string::npos);
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

// 1000 bytes is a multiple of 4, so the saved image equals the file with no fill, and bytes_sent
// equals size.
TEST(FirmwareCommand, WholeUpgradeJson) {
    Loader loader;
    ASSERT_TRUE(loader.sim.started());
    const Bytes content = image(1000);
    const auto path = loader.file("main.098.kxb", content);
    int rc = -1;
    const auto doc = loader.sim.runJson({"firmware", path, "--target", "host", "--yes"}, &rc);
    EXPECT_EQ(rc, kExitOk);
    ASSERT_TRUE(doc.is_object()) << doc;
    EXPECT_EQ(doc["ok"], true);
    EXPECT_EQ(doc["target"], "host");
    EXPECT_EQ(doc["hardware_type"], 98);
    EXPECT_EQ(doc["size"], 1000);
    EXPECT_EQ(doc["bytes_sent"], 1000);
    EXPECT_EQ(doc["blocks"], 4);
    EXPECT_EQ(doc["message"], kSuccess);
    EXPECT_TRUE(doc["seconds"].is_number());
    EXPECT_EQ(readFile(loader.saved), content);
}

// Every refusal before the transfer: its message, exit 2, and no handshake on the line.
TEST(FirmwareCommand, RefusalsSendNothing) {
    // All cases share one simulator and one log, so the final rx check covers every refused run.
    dunel::sim::test::TempDir logDir;
    const std::string log = logDir.file("sim.log");
    Loader loader({"--log", log});
    ASSERT_TRUE(loader.sim.started());
    const auto host = loader.file("main.098.kxb", image(100));
    const auto module = loader.file("XW2.088.kxb", image(100));
    // Same name as host but with an uppercase extension, which the expected message shows is
    // refused.
    const auto upper = loader.file("main.098.KXB", image(100));
    const auto empty = loader.file("empty.098.kxb", {});
    // A name without a hardware number, which leads to the no-block-format message.
    const auto noFormat = loader.file("main.kxb", image(100));
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{host, "--target", "module", "--yes"}, "请注意!当前文件不是模块固件!"},
        {{module, "--target", "host", "--yes"}, "请注意!当前文件不是主机固件!"},
        {{upper, "--target", "host", "--yes"}, "文件路径有误或者升级文件不是kxb文件！"},
        {{loader.files.file("missing.098.kxb"), "--target", "host", "--yes"}, "未能打开升级文件！"},
        {{empty, "--target", "host", "--yes"}, "固件文件为空！"},
        {{noFormat, "--target", "host", "--yes"},
         "升级文件的硬件类型没有对应的数据块格式，无法升级！"},
        {{host, "--target", "host"}, "请确认接收机电源已经关闭！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case runs twice: in text mode, where the message goes to stderr with the command
        // prefix, then with --json, where it is the first error message.
        std::vector<std::string> args{"firmware"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = loader.sim.run(args);
        EXPECT_EQ(r.exitCode, kExitUsage);
        EXPECT_NE(r.err.find("dunelctl: " + c.message + "\n"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;

        args.insert(args.begin(), "--json");
        const RunResult j = loader.sim.run(args);
        const auto doc = nlohmann::json::parse(j.out, nullptr, false);
        EXPECT_EQ(j.exitCode, kExitUsage);
        EXPECT_EQ(doc["error"]["kind"], "invalid");
        EXPECT_EQ(doc["error"]["messages"][0], c.message);
    }
    // A target that is neither: the command line is refused.
    EXPECT_EQ(loader.sim.run({"firmware", host, "--target", "both", "--yes"}).exitCode, kExitUsage);
    // Not a byte reached the receiver ("rx" lines of the simulator's log).
    std::ifstream in(log);
    const std::string logText((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // No " rx " line anywhere means none of the refused runs, including the bad target, reached
    // the receiver.
    EXPECT_EQ(logText.find(" rx "), std::string::npos) << logText;
}

// The module marker is looked for in the full path, as the window's file dialog gives it: a
// relative name counts the folders above it.
TEST(FirmwareCommand, MarkerCheckedInTheAbsolutePath) {
    // The file is named like host firmware but sits in a folder called XW2; run by its relative
    // name from inside that folder, it is still refused as not host firmware.
    Loader loader;
    ASSERT_TRUE(loader.sim.started());
    const std::string folder = loader.files.file("XW2");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    writeFile(folder + "/main.088.kxb", image(100));
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const RunResult r = loader.sim.run({"firmware", "main.088.kxb", "--target", "host", "--yes"});
    // The working directory is process-wide, so it is restored before the checks for the tests
    // that follow.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(r.exitCode, kExitUsage);
    EXPECT_NE(r.err.find("请注意!当前文件不是主机固件!"), std::string::npos) << r.err;
}

// Each case starts its own simulator: hardware type 88 against a 098 file gives the mismatch, the
// others have the loader fail at block 2; all end with kExitRefused and no success line.
TEST(FirmwareCommand, LoaderErrors) {
    struct Case {
        std::vector<std::string> simArgs;
        std::string message;
    };
    const Case cases[] = {
        {{"--hw", "88"}, "接收机硬件版本不匹配，无法升级！"},
        {{"--loader-error", "1", "--loader-error-block", "2"}, "发生错误1!\r\n数据传输出错!"},
        {{"--loader-error", "2", "--loader-error-block", "2"}, "发生错误2!\r\n写数据出错!"},
        {{"--loader-error", "3", "--loader-error-block", "2"}, "发生其它错误!"},
        {{"--loader-error", "addr", "--loader-error-block", "2"}, "下载地址错误！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Loader loader(c.simArgs);
        ASSERT_TRUE(loader.sim.started());
        const auto path = loader.file("main.098.kxb", image(1000));
        const RunResult r = loader.sim.run({"firmware", path, "--target", "host", "--yes"});
        EXPECT_EQ(r.exitCode, kExitRefused);
        EXPECT_NE(r.err.find("dunelctl: " + c.message + "\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(kSuccess), std::string::npos) << r.out;
    }
    // JSON: the kind and the window's message.
    Loader loader({"--loader-error", "2", "--loader-error-block", "3"});
    const auto path = loader.file("main.098.kxb", image(1000));
    int rc = -1;
    const auto doc = loader.sim.runJson({"firmware", path, "--target", "host", "--yes"}, &rc);
    EXPECT_EQ(rc, kExitRefused);
    EXPECT_EQ(doc["ok"], false);
    EXPECT_EQ(doc["error"]["kind"], "refused");
    EXPECT_EQ(doc["error"]["messages"], nlohmann::json::array({"发生错误2!\r\n写数据出错!"}));
}

// The simulator leaves VS, then VX, unanswered; with --timeout 1.5 each run must end with
// kExitNoAnswer well within 10 seconds.
TEST(FirmwareCommand, NoAnswerInTime) {
    for (const char* silent : {"VS", "VX"}) {
        SCOPED_TRACE(silent);
        Loader loader({"--no-reply", silent});
        ASSERT_TRUE(loader.sim.started());
        const auto path = loader.file("main.098.kxb", image(1000));
        const auto started = std::chrono::steady_clock::now();
        const RunResult r =
            loader.sim.run({"--timeout", "1.5", "firmware", path, "--target", "host", "--yes"});
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(r.exitCode, kExitNoAnswer) << r.err;
        EXPECT_NE(r.err.find("接收机没有应答，升级中止！"), std::string::npos) << r.err;
        EXPECT_LT(took, std::chrono::seconds(10));
    }
}

// The simulator goes away in the middle of a slow transfer.
TEST(FirmwareCommand, PortLostDuringTheTransfer) {
    // Paced at 9600, a 64 KiB image is still transferring when the simulator is stopped.
    Loader loader({"--pace", "9600"});
    ASSERT_TRUE(loader.sim.started());
    const auto path = loader.file("main.098.kxb", image(64 * 1024));  // about 70 s at 9600
    auto run = std::async(std::launch::async, [&] {
        return loader.sim.run({"firmware", path, "--target", "host", "--yes"});
    });
    // Until blocks have arrived.
    for (int i = 0; i < 100 && readFile(loader.saved).size() < 1024; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Polls for up to 100 × 100 ms = 10 s until 1024 bytes are saved, so the stop lands after
    // blocks have arrived.
    ASSERT_GE(readFile(loader.saved).size(), 1024u);
    loader.sim.process().stop(SIGTERM);
    // get waits for dunelctl to exit after the port goes.
    const RunResult r = run.get();
    EXPECT_EQ(r.exitCode, kExitPortLost) << r.err;
    EXPECT_NE(r.err.find("已断开"), std::string::npos) << r.err;
}

}  // namespace
