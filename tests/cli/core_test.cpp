// dunelctl's common ground against dunel-sim: the command line and its exit codes, ports, info
// on both models, and each way an exchange ends short (no answer, a held port, a lost port, a
// missing port).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli/exit_codes.h"
#include "cli_harness.h"

namespace dunel::cli::test {
namespace {

using nlohmann::json;

// Substring test used to check parts of messages and outputs.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The runtime folder is empty, with no simulator behind it. Each case must exit kExitUsage with an
// error text containing the given part, and stdout must not report success.
TEST(CoreCommandLine, UsageErrorsExitTwoAndNothingIsOpened) {
    sim::test::TempDir runtime;
    struct Case {
        std::vector<std::string> args;
        const char* errPart;
    };
    const Case cases[] = {
        {{}, "subcommand"},
        {{"frobnicate"}, "subcommand"},
        {{"--port", "COM7", "--device", "/dev/null", "info"}, "excludes"},
        {{"--baud", "1234", "--port", "COM7", "info"}, "115200"},
        {{"--baud", "fast", "--port", "COM7", "info"}, "not a line rate"},
        {{"--timeout", "-1", "--port", "COM7", "info"}, "not a time limit"},
        {{"--timeout", "0", "--port", "COM7", "info"}, "not a time limit"},
        {{"info"}, "no port chosen"},
        {{"--port", "LPT1", "info"}, "not a port name"},
        {{"--port", "COM0", "info"}, "not a port name"},
        {{"config"}, "subcommand"},
        {{"config", "apply"}, "FILE"},
    };
    for (const Case& c : cases) {
        const RunResult r = runDunelctl(c.args, runtime.path());
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(r.exitCode, kExitUsage) << r.err;
        EXPECT_TRUE(contains(r.err, c.errPart)) << r.err;
        EXPECT_TRUE(r.out.empty() || !contains(r.out, "ok")) << r.out;
    }
    // With --json, the usage error of a missing port is a JSON document on stdout whose error kind
    // is "invalid".
    const RunResult json = runDunelctl({"--json", "info"}, runtime.path());
    EXPECT_EQ(json.exitCode, kExitUsage);
    const auto doc = json::parse(json.out, nullptr, false);
    EXPECT_EQ(doc["error"]["kind"], "invalid") << json.out;
}

// Neither run is given a runtime folder or a port. The version line starts with the program name,
// and the help text names each command.
TEST(CoreCommandLine, VersionAndHelp) {
    RunResult r = runDunelctl({"--version"});
    EXPECT_EQ(r.exitCode, kExitOk);
    EXPECT_EQ(r.out.rfind("dunelctl ", 0), 0u) << r.out;
    r = runDunelctl({"--help"});
    EXPECT_EQ(r.exitCode, kExitOk);
    for (const char* command : {"ports", "info", "config"})
        EXPECT_TRUE(contains(r.out, command)) << r.out;
}

// The text listing is the port name, a tab and the device path under the simulator's ports folder.
// The JSON listing marks the same port as virtual.
TEST(CorePorts, ListsTheSimulatorsPortInTextAndJson) {
    SimReceiver receiver;
    ASSERT_TRUE(receiver.started());
    const RunResult text = runDunelctl({"ports"}, receiver.runtimeDir());
    EXPECT_EQ(text.exitCode, kExitOk) << text.err;
    EXPECT_TRUE(contains(text.out, "COM7\t" + receiver.runtimeDir() + "/dunel-desk/ports/COM7\n"))
        << text.out;

    const RunResult r = runDunelctl({"--json", "ports"}, receiver.runtimeDir());
    ASSERT_EQ(r.exitCode, kExitOk) << r.err;
    const auto doc = json::parse(r.out);
    EXPECT_EQ(doc["ok"], true);
    bool found = false;
    for (const auto& p : doc["ports"])
        if (p["name"] == "COM7") {
            found = true;
            EXPECT_EQ(p["virtual"], true);
            EXPECT_TRUE(p["device"].get<std::string>().ends_with("/ports/COM7"));
        }
    EXPECT_TRUE(found) << r.out;
}

// Each model's text output must equal the window's labels line by line; the Ardel gives an empty
// module type and "？" for the module versions. In JSON the host firmware is "1.3" with code 13,
// without the variant letter "C" that the text line carries.
TEST(CoreInfo, ShowsTheWindowsLabelsForBothModels) {
    struct Case {
        const char* model;
        int modelCode;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"dunel",
         4,
         {"仪器型号：Dunel", "固件版本：1.3      C", "机号：D0042", "模块类型：UHF",
          "固件版本：2.0", "硬件版本：1.0", "GPRS模块：GR64"}},
        {"ardel",
         1,
         {"仪器型号：Ardel", "固件版本：1.3      C", "机号：D0042", "模块类型：", "固件版本：？",
          "硬件版本：？", "GPRS模块：GR64"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        SimReceiver receiver({"--model", c.model, "--machine", "D0042", "--variant", "C"});
        ASSERT_TRUE(receiver.started());
        const RunResult text = receiver.run({"info"});
        EXPECT_EQ(text.exitCode, kExitOk) << text.err;
        std::string expected;
        for (const auto& l : c.lines) expected += l + "\n";
        EXPECT_EQ(text.out, expected);

        int rc = -1;
        const json doc = receiver.runJson({"info"}, &rc);
        ASSERT_EQ(rc, kExitOk);
        EXPECT_EQ(doc["ok"], true);
        EXPECT_EQ(doc["model_code"], c.modelCode);
        EXPECT_EQ(doc["machine_number"], "D0042");
        EXPECT_EQ(doc["host_firmware"], "1.3");
        EXPECT_EQ(doc["host_firmware_code"], 13);
        EXPECT_EQ(doc["labels"]["model"], c.lines[0]);
    }
}

// Each case silences the named requests in the simulator, and the exit is kExitNoAnswer. In text
// mode the first missing reply's message goes to stderr after "dunelctl: ", while stdout keeps the
// labels of the reply that did come. The JSON lists every such message.
TEST(CoreInfo, NoAnswerInTimeExitsFourWithTheWindowsText) {
    const std::string si = "读取仪器信息超时！\r\n请检查接收机是否连接正确！";
    const std::string sh = "读取产品信息超时！\r\n请检查接收机是否连接正确！";
    struct Case {
        const char* silent;
        std::vector<std::string> extra;
        std::vector<std::string> messages;
        std::string out;  // the labels the reply that came still fills
        std::vector<std::string> presentKeys, absentKeys;
    };
    // The second request runs even when the first got no reply, as in the window: each reply
    // that does not come is reported, and the other one's labels are shown.
    const Case cases[] = {
        {"SI",
         {},
         {si},
         "仪器型号：Dunel\n固件版本：1.3\n机号：5300731\nGPRS模块：GR64\n",
         {"model_code", "gprs_module_code", "host_firmware"},
         {"module_type_code"}},
        {"SH",
         {"--timeout", "0.5"},
         {sh},
         "仪器型号：Dunel\n固件版本：1.3\n机号：5300731\n模块类型：UHF\n固件版本：2.0\n"
         "硬件版本：1.0\n",
         {"module_type_code", "host_firmware"},
         {"model_code", "gprs_module_code"}},
        {"SI,SH", {"--timeout", "0.5"}, {si, sh}, "", {}, {"host_firmware", "model_code"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silent);
        // The "SI,SH" case silences both requests, and both messages are expected in that order.
        SimReceiver receiver({"--no-reply", c.silent});
        ASSERT_TRUE(receiver.started());
        std::vector<std::string> args = c.extra;
        args.push_back("info");
        const RunResult r = receiver.run(args);
        EXPECT_EQ(r.exitCode, kExitNoAnswer);
        EXPECT_TRUE(contains(r.err, "dunelctl: " + c.messages[0])) << r.err;
        EXPECT_EQ(r.out, c.out);

        args.insert(args.begin(), "--json");
        const RunResult j = receiver.run(args);
        EXPECT_EQ(j.exitCode, kExitNoAnswer);
        const json doc = json::parse(j.out, nullptr, false);
        EXPECT_EQ(doc["ok"], false) << j.out;
        EXPECT_EQ(doc["error"]["kind"], "no-answer") << j.out;
        EXPECT_EQ(doc["error"]["messages"], json(c.messages)) << j.out;
        for (const auto& k : c.presentKeys) EXPECT_TRUE(doc.contains(k)) << k << j.out;
        for (const auto& k : c.absentKeys) EXPECT_FALSE(doc.contains(k)) << k << j.out;
        // The machine number comes in either reply, so it is present whenever one reply came. With
        // both silent the text output is empty and this check is skipped.
        if (!c.out.empty()) {
            EXPECT_EQ(doc["machine_number"], "5300731") << j.out;
        }
    }
}

// A machine number in GBK (not ASCII) is shown decoded, in text and in JSON, also when only one
// reply carries it.
TEST(CoreInfo, MachineNumberInGbkIsDecoded) {
    // The empty name silences nothing; "SH" leaves the machine number to the other reply alone.
    for (const char* silent : {"", "SH"}) {
        SCOPED_TRACE(silent);
        std::vector<std::string> simArgs{"--machine",
                                         "A\xB0\xA1"
                                         "B"};
        if (*silent) simArgs.insert(simArgs.end(), {"--no-reply", silent});
        SimReceiver receiver(simArgs);
        ASSERT_TRUE(receiver.started());
        std::vector<std::string> args{"--timeout", "0.5", "info"};
        const RunResult text = receiver.run(args);
        EXPECT_TRUE(contains(text.out, "机号：A啊B\n")) << text.out;
        int rc = -1;
        const json doc = receiver.runJson(args, &rc);
        // With SH silent the exit is kExitNoAnswer, yet the number is still decoded.
        EXPECT_EQ(rc, *silent ? kExitNoAnswer : kExitOk);
        EXPECT_EQ(doc["machine_number"], "A啊B");
        EXPECT_EQ(doc["labels"]["machine_number"], "机号：A啊B");
    }
}

// --timeout replaces the reply's own 3 s limit: a reply 3.5 s late is still taken.
TEST(CoreInfo, TimeoutLongerThanTheProtocolsWaitsForALateReply) {
    SimReceiver receiver({"--reply-delay-ms", "3500"});
    ASSERT_TRUE(receiver.started());
    // The 6 s limit is longer than the 3.5 s delay.
    const RunResult r = receiver.run({"--timeout", "6", "info"});
    EXPECT_EQ(r.exitCode, kExitOk) << r.err;
    EXPECT_TRUE(contains(r.out, "仪器型号：Dunel")) << r.out;
}

// The test holds an exclusive, non-blocking flock on the simulator's pty, so dunelctl's open fails
// with the held-port texts. After the lock is released the same run succeeds, which shows that the
// lock alone caused the failure.
TEST(CoreOpen, PortHeldByAnotherProgramExitsThreeWithTheHolder) {
    SimReceiver receiver;
    ASSERT_TRUE(receiver.started());
    const std::string pty = receiver.process().ptyPath();
    const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const RunResult r = receiver.run({"info"});
    EXPECT_EQ(r.exitCode, kExitOpenFailed);
    EXPECT_TRUE(contains(r.err, "打开串口时发生错误： ")) << r.err;
    EXPECT_TRUE(contains(r.err, "可能该串口不存在或正在使用中!")) << r.err;
    EXPECT_TRUE(contains(r.err, "正被其他程序占用")) << r.err;
    EXPECT_TRUE(contains(r.err, "请先关闭该程序，再打开串口。")) << r.err;

    // In JSON the same failure has the kind open-failed.
    const json doc = receiver.runJson({"info"});
    EXPECT_EQ(doc["error"]["kind"], "open-failed");
    ::flock(fd, LOCK_UN);
    ::close(fd);
    EXPECT_EQ(receiver.run({"info"}).exitCode, kExitOk);
}

// COM200 has no entry in the simulator's ports folder, and the --device path does not exist, so
// both runs fail at opening.
TEST(CoreOpen, MissingPortExitsThree) {
    SimReceiver receiver;
    ASSERT_TRUE(receiver.started());
    RunResult r = runDunelctl({"--port", "COM200", "info"}, receiver.runtimeDir());
    EXPECT_EQ(r.exitCode, kExitOpenFailed) << r.err;
    EXPECT_TRUE(contains(r.err, "打开串口时发生错误： ")) << r.err;
    r = runDunelctl({"--device", "/nonexistent/tty", "info"});
    EXPECT_EQ(r.exitCode, kExitOpenFailed) << r.err;
}

// By the comment below, the request goes out about 0.8 s in and its reply is due about 3.3 s in.
// Stopping the simulator at 1.8 s therefore lands inside that wait.
TEST(CoreLost, SimulatorGoneWhileAReplyIsAwaitedExitsFive) {
    SimReceiver receiver({"--reply-delay-ms", "2500"});
    ASSERT_TRUE(receiver.started());
    // The quietening takes 800 ms; the 'S' 'I' reply is due 2.5 s after its request.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1800));
        receiver.process().stop(SIGTERM);
    });
    const RunResult r = receiver.run({"--json", "info"});
    // Joined before the checks, so the thread is finished with the receiver it refers to.
    stopper.join();
    EXPECT_EQ(r.exitCode, kExitPortLost) << r.out << r.err;
    const json doc = json::parse(r.out, nullptr, false);
    EXPECT_EQ(doc["error"]["kind"], "port-lost") << r.out;
    // Two messages: the loss of the port named COM7, then the window's disconnect text.
    EXPECT_EQ(doc["error"]["messages"],
              (json{"串口COM7已断开!",
                    "串口已断开！\r\n串口设备已被移除或不再响应，请检查连接后重新打开串口。"}))
        << r.out;
}

}  // namespace
}  // namespace dunel::cli::test
