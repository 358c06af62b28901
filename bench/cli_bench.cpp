// dunelctl as a program: the wall time of `info` against the protocol's own pauses (the
// quietening's 100 + 100 + 100 + 500 ms), and the start-up time and peak memory of
// `dunelctl --version`. dunel-sim answers on a pty registered in a private runtime folder.
// Prints name=value lines.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The quietening's fixed pauses, 100 + 100 + 100 + 500 = 800 ms, which the info overhead is
// measured against.
constexpr double kProtocolPausesMs = 800;

// One finished run: exitCode stays -1 when the spawn fails or the child does not exit normally,
// and maxRssKb is the child's peak resident set as wait4 reports it.
struct Child {
    int exitCode = -1;
    double wallMs = 0;
    long maxRssKb = 0;
};

// Runs the program to its end with stdout and stderr on /dev/null (or stdout into `outFd`).
Child run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The given entries go ahead of the inherited environment, so a lookup from the front finds
    // them first.
    std::vector<std::string> envText(env);
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Child c;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // A failed spawn returns the Child as initialised, exit code -1 and 0 ms, so the run counts as
    // failed.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) return c;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    c.wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    c.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.maxRssKb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

// Sorts its copy and returns the middle element, so it needs a non-empty vector: for 7 runs that
// is index 3, for 21 index 10.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    char templ[] = "/tmp/dunel-cli-bench-XXXXXX";
    const std::string runtime = ::mkdtemp(templ);
    // The simulator is told this folder; the children of run() get its parent as XDG_RUNTIME_DIR.
    const std::string ports = runtime + "/dunel-desk/ports";
    std::filesystem::create_directories(ports);

    // The simulator, ready once it has printed its port line.
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return 1;
    const pid_t sim = ::fork();
    if (sim == 0) {
        ::dup2(pipeFd[1], 1);
        ::execl(DUNEL_SIM_PATH, DUNEL_SIM_PATH, "--port", "COM7", "--ports-dir", ports.c_str(),
                static_cast<char*>(nullptr));
        // Reached only when exec fails; _Exit leaves the forked copy's atexit handlers and stdio
        // buffers alone.
        std::_Exit(127);
    }
    ::close(pipeFd[1]);
    char line[256] = {};
    // Any output counts as ready; the line's content is not checked.
    if (::read(pipeFd[0], line, sizeof line - 1) <= 0) {
        std::fprintf(stderr, "dunel-sim did not start\n");
        return 1;
    }
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime, "LC_ALL=C.UTF-8"};

    std::vector<double> info;
    int failures = 0;
    // A failed run still adds its wall time to the median.
    for (int i = 0; i < 7; ++i) {
        const Child c = run({DUNELCTL_PATH, "--port", "COM7", "info"}, env);
        if (c.exitCode != 0) ++failures;
        info.push_back(c.wallMs);
    }
    std::vector<double> version;
    long rss = 0;
    for (int i = 0; i < 21; ++i) {
        const Child c = run({DUNELCTL_PATH, "--version"}, env);
        if (c.exitCode != 0) ++failures;
        version.push_back(c.wallMs);
        // Peak memory is the largest of all 21 runs, not a median.
        rss = std::max(rss, c.maxRssKb);
    }
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    std::filesystem::remove_all(runtime);

    const double infoMs = median(info);
    std::printf("info_runs=%zu\n", info.size());
    std::printf("info_wall_ms=%.1f\n", infoMs);
    std::printf("info_protocol_pauses_ms=%.0f\n", kProtocolPausesMs);
    // For example a median of 860 ms gives 60 ms, against the 100 ms target printed next.
    std::printf("info_overhead_ms=%.1f\n", infoMs - kProtocolPausesMs);
    std::printf("info_overhead_target_ms=100\n");
    std::printf("version_runs=%zu\n", version.size());
    std::printf("version_wall_ms=%.2f\n", median(version));
    std::printf("version_wall_target_ms=20\n");
    std::printf("version_peak_rss_kb=%ld\n", rss);
    std::printf("version_peak_rss_target_kb=10240\n");
    std::printf("failed_runs=%d\n", failures);
    // Any failed run makes the exit code 1, whatever the figures.
    return failures == 0 ? 0 : 1;
}
