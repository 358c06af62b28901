// dunel-sim's command line, port line and port registration, as other tests and people use it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "support/sim_process.h"

namespace dunel::sim::test {
namespace {

namespace fs = std::filesystem;

// Returns an empty string when the path is missing or is not a link, because the error_code
// overload does not throw. The comparison then fails with readable values.
std::string linkTarget(const std::string& path) {
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

// On a default start, stdout's line is "COM9 /dev/pts/N", and the ports folder's COM9 link points
// at that pty.
TEST(SimPort, PrintsPortNameAndPtyPathAndRegistersTheLink) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started()) << sim.error();
    EXPECT_TRUE(std::regex_match(sim.line(), std::regex("COM9 /dev/pts/[0-9]+"))) << sim.line();
    EXPECT_EQ(linkTarget(sim.portsDir() + "/COM9"), sim.ptyPath());
    // Opening through the link must reach the same pty and get an answer.
    PtyClient client(sim.portsDir() + "/COM9");  // the link opens the pty
    ASSERT_TRUE(client.isOpen());
    client.write(frame('S', 'I'));
    EXPECT_TRUE(client.awaitFrame('S', 'I'));
}

TEST(SimPort, TakesTheFirstFreeNumberFromNineUp) {
    TempDir other;
    fs::create_directories(other.path() + "/ports");
    // A live entry blocks its number; a dangling link (a killed simulator's) is taken over.
    ASSERT_EQ(::symlink("/dev/null", (other.path() + "/ports/COM9").c_str()), 0);
    // The link's target lies under a folder that does not exist, so the link dangles.
    ASSERT_EQ(::symlink("/nonexistent/pts/77", (other.path() + "/ports/COM10").c_str()), 0);
    SimProcess sim({"--ports-dir", other.path() + "/ports"}, {}, false);
    ASSERT_TRUE(sim.started()) << sim.error();
    EXPECT_EQ(sim.portName(), "COM10");
    EXPECT_EQ(linkTarget(other.path() + "/ports/COM10"), sim.ptyPath());
    // The live COM9 link is left alone. Stopping the simulator removes only its own COM10 link.
    EXPECT_EQ(linkTarget(other.path() + "/ports/COM9"), "/dev/null");
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_FALSE(fs::is_symlink(other.path() + "/ports/COM10"));
    EXPECT_TRUE(fs::is_symlink(other.path() + "/ports/COM9"));
}

TEST(SimPort, TwoSimulatorsInOneFolderGetTwoPorts) {
    SimProcess first({});
    ASSERT_TRUE(first.started()) << first.error();
    // The second simulator shares the first one's folder, so COM9 is taken and it must choose
    // COM10.
    SimProcess second({"--ports-dir", first.portsDir()}, {}, false);
    ASSERT_TRUE(second.started()) << second.error();
    EXPECT_EQ(first.portName(), "COM9");
    EXPECT_EQ(second.portName(), "COM10");
    EXPECT_NE(first.ptyPath(), second.ptyPath());
}

TEST(SimPort, ExplicitPortName) {
    SimProcess sim({"--port", "COM12"});
    ASSERT_TRUE(sim.started()) << sim.error();
    EXPECT_EQ(sim.portName(), "COM12");
    EXPECT_EQ(linkTarget(sim.portsDir() + "/COM12"), sim.ptyPath());
}

TEST(SimPort, ExplicitPortThatIsTakenFails) {
    SimProcess first({"--port", "COM12"});
    ASSERT_TRUE(first.started()) << first.error();
    // runSimToEnd waits for the process to exit. A taken name must exit with 1, name the port on
    // stderr, print nothing on stdout, and leave the first simulator's link pointing at its own
    // pty.
    const RunResult r = runSimToEnd({"--ports-dir", first.portsDir(), "--port", "COM12"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("COM12"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(linkTarget(first.portsDir() + "/COM12"), first.ptyPath());
}

class SimPortSignal : public ::testing::TestWithParam<int> {};

TEST_P(SimPortSignal, RemovesTheLinkAndExitsCleanly) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started()) << sim.error();
    const std::string link = sim.portsDir() + "/" + sim.portName();
    ASSERT_TRUE(fs::is_symlink(link));
    // A client holding the port open must not stop the link removal or the clean exit.
    PtyClient client(sim.ptyPath());  // also while a program has the port open
    EXPECT_EQ(sim.stop(GetParam()), 0);
    EXPECT_FALSE(fs::is_symlink(link));
}

// sigabbrev_np gives "TERM", "INT" and "HUP" as the case names.
INSTANTIATE_TEST_SUITE_P(Signals, SimPortSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(SimPort, DefaultFolderUnderXdgRuntimeDir) {
    TempDir runtime;
    // With XDG_RUNTIME_DIR set, the folder is <runtime>/dunel-desk/ports.
    SimProcess sim({}, {"XDG_RUNTIME_DIR=" + runtime.path()}, false);
    ASSERT_TRUE(sim.started()) << sim.error();
    EXPECT_EQ(linkTarget(runtime.path() + "/dunel-desk/ports/" + sim.portName()), sim.ptyPath());
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_FALSE(fs::is_symlink(runtime.path() + "/dunel-desk/ports/" + sim.portName()));
}

TEST(SimPort, DefaultFolderWithoutXdgRuntimeDir) {
    // With XDG_RUNTIME_DIR empty, the folder is /tmp/dunel-desk-<uid>/ports. That path is shared
    // and real, so the test uses the unusual name COM4321.
    const std::string dir = "/tmp/dunel-desk-" + std::to_string(::getuid()) + "/ports";
    const std::string base = fs::path(dir).parent_path().string();
    // Found loosened (left so by an older version, or by hand): the simulator repairs both.
    for (const std::string& folder : {base, dir}) {
        ::mkdir(folder.c_str(), 0775);
        // lstat does not follow a link, so a link at this path fails the directory check. The test
        // refuses to change a folder the user does not own.
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
        ASSERT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) << folder << " is not ours";
        // Sets 0775 explicitly, because mkdir's mode is masked by the umask and the folder may
        // already exist with another mode.
        ASSERT_EQ(::chmod(folder.c_str(), 0775), 0) << folder;
    }
    SimProcess sim({"--port", "COM4321"}, {"XDG_RUNTIME_DIR="}, false);
    ASSERT_TRUE(sim.started()) << sim.error();
    EXPECT_EQ(linkTarget(dir + "/COM4321"), sim.ptyPath());
    // Private, or the tool would not use the folder.
    for (const std::string& folder : {base, dir}) {
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
        // Masking with 07777 keeps the permission bits plus setuid, setgid and sticky; all of them
        // must be exactly 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder << " has mode " << std::oct << st.st_mode;
    }
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_FALSE(fs::is_symlink(dir + "/COM4321"));
}

// Each option listed must appear in --help's stdout, so a new option belongs in this list.
TEST(SimPort, HelpDocumentsEveryOption) {
    const RunResult r = runSimToEnd({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--port",
                               "--ports-dir",
                               "--model",
                               "--firmware",
                               "--machine",
                               "--module-type",
                               "--module-firmware",
                               "--module-hardware",
                               "--gprs",
                               "--variant",
                               "--variant-s",
                               "--files",
                               "--format-ms",
                               "--hw",
                               "--loader-after-ms",
                               "--save-image",
                               "--loader-error",
                               "--loader-error-block",
                               "--no-reply",
                               "--reply-delay-ms",
                               "--split-ms",
                               "--noise",
                               "--seed",
                               "--pace",
                               "--log",
                               "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// The cases are an unknown option, an unknown model, an unsupported hardware type, a port name not
// starting with COM, an unknown command for --no-reply, and a missing value. Each must exit with 2
// and print a "dunel-sim:" message on stderr.
TEST(SimPort, BadOptionsExitWithUsageError) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"},
                                                 {"--model", "zebra"},
                                                 {"--hw", "77"},
                                                 {"--port", "TTY1"},
                                                 {"--no-reply", "XY"},
                                                 {"--files"}}) {
        const RunResult r = runSimToEnd(args);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_NE(r.err.find("dunel-sim:"), std::string::npos) << args[0];
    }
}

// utime + stime of a process in clock ticks.
long cpuTicks(pid_t pid) {
    // The stat line's second field is the process name in parentheses, which may contain spaces or
    // ')'. Parsing therefore starts two characters after the last ')', at field 3.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    // Counting starts at field 3; fields 14 and 15 are utime and stime. If the stream runs out
    // early, the missing values stay 0.
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) stime = std::stol(f);
    }
    return utime + stime;
}

// The 200 ms wait lets start-up work finish before the first sample. Each 1.5 s window may use at
// most 10 ticks, which a busy-polling loop would exceed.
TEST(SimPort, IdleCostsNoCpuWithAndWithoutAClient) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started()) << sim.error();
    std::this_thread::sleep_for(milliseconds(200));
    long before = cpuTicks(sim.pid());
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_LE(cpuTicks(sim.pid()) - before, 10) << "no client";
    {
        PtyClient client(sim.ptyPath());
        client.write(frame('S', 'I'));
        ASSERT_TRUE(client.awaitFrame('S', 'I'));
        before = cpuTicks(sim.pid());
        std::this_thread::sleep_for(milliseconds(1500));
        EXPECT_LE(cpuTicks(sim.pid()) - before, 10) << "client connected";
    }
    // Measured again after the client's scope has closed the pty, which catches a loop spinning on
    // the hangup.
    before = cpuTicks(sim.pid());
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_LE(cpuTicks(sim.pid()) - before, 10) << "client gone";
}

// Three clients open and close one after another; each must get an answer, so a close must not end
// the serving.
TEST(SimPort, ServesAgainAfterTheClientClosesAndReopens) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started()) << sim.error();
    for (int round = 0; round < 3; ++round) {
        PtyClient client(sim.ptyPath());
        ASSERT_TRUE(client.isOpen());
        client.write(frame('F', 'J'));
        EXPECT_TRUE(client.awaitFrame('F', 'J')) << "round " << round;
    }
}

// A program that opened the port in exclusive use (TIOCEXCL) and closed it must not lock out
// the next one: while the pty's master stays open the flag would outlive the close, and every
// open without CAP_SYS_ADMIN would fail with EBUSY.
class SimPortExclusive : public ::testing::TestWithParam<bool> {};

TEST_P(SimPortExclusive, TheNextProgramCanOpenThePortAfterAnExclusiveOne) {
    // An empty prefix means setpriv is missing. The parameter decides whether the simulator itself
    // also runs without CAP_SYS_ADMIN.
    const auto unprivileged = withoutSysAdmin();
    if (unprivileged.empty()) GTEST_SKIP() << "setpriv is not installed";
    const bool simUnprivileged = GetParam();
    SimProcess sim({}, {}, true, simUnprivileged ? unprivileged : std::vector<std::string>{});
    ASSERT_TRUE(sim.started()) << sim.error();
    const std::string link = sim.portsDir() + "/" + sim.portName();
    {
        PtyClient first(link);
        ASSERT_TRUE(first.isOpen());
        // The first client sets exclusive use and closes the port when its scope ends.
        ASSERT_EQ(::ioctl(first.fd(), TIOCEXCL), 0);
        first.write(frame('S', 'I'));
        ASSERT_TRUE(first.awaitFrame('S', 'I'));
    }
    std::vector<std::string> open = unprivileged;
    // The shell opens the link, passed as $0, for reading and writing on descriptor 3. It exits
    // with 0 only if that open succeeds.
    open.insert(open.end(), {"/bin/sh", "-c", "exec 3<>\"$0\"", link});
    bool opened = false;
    // Up to 50 tries 100 ms apart, about 5 s, because the simulator may clear the flag some time
    // after the close.
    for (int attempt = 0; attempt < 50 && !opened; ++attempt) {
        opened = runCommand(open) == 0;
        if (!opened) std::this_thread::sleep_for(milliseconds(100));
    }
    EXPECT_TRUE(opened) << "an unprivileged open of " << link << " still fails";
    // After that, an ordinary client must be served again.
    PtyClient second(link);
    ASSERT_TRUE(second.isOpen());
    second.write(frame('F', 'J'));
    EXPECT_TRUE(second.awaitFrame('F', 'J'));
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_FALSE(fs::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(SimPrivilege, SimPortExclusive, ::testing::Bool(), [](const auto& info) {
    return info.param ? "SimWithoutSysAdmin" : "SimAsStarted";
});

}  // namespace
}  // namespace dunel::sim::test
