// Speed of `dunelctl firmware`: the program itself upgrading a 256 KiB type-98 host image to
// dunel-sim's loader, paced at 115200 baud (10 bits a byte both ways) and switched on at once.
//
// Prints:
//   upgrade_seconds        from starting dunelctl to its exit (start-up, port opening and the
//                          first 500 ms handshake tick included)
//   wire_seconds           every byte of the upgrade both ways at 10 bits a byte: handshakes and
//                          their reply, block frames and their replies
//   transfer_seconds       the upgrade alone, as dunelctl reports it (its "seconds")
//   blocks, handshakes     as dunelctl reports them
//   overhead_per_block_ms  (upgrade - wire) * 1000 / blocks
//   upgrade_to_wire_ratio  upgrade / wire
//   image_matches          1 when the loader's saved image is the file
//   exit_code              dunelctl's
// Target: upgrade_to_wire_ratio <= 1.05.
//
// dunel-sim and dunelctl are found beside this program's folder (build/<preset>/sim/dunel-sim,
// build/<preset>/cli/dunelctl), or at $DUNEL_SIM and $DUNELCTL.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kBaud = 115200;
constexpr std::size_t kImageSize = 256 * 1024;
constexpr double kBitsPerByte = 10.0;
constexpr std::size_t kHandshakeBytes = 10;
constexpr std::size_t kHandshakeReplyBytes = 9;
constexpr std::size_t kBlockFrameBytes = 267;
constexpr std::size_t kBlockReplyBytes = 13;

int fail(const std::string& what) {
    std::fprintf(stderr, "cli_firmware_bench: %s\n", what.c_str());
    return 1;
}

std::string beside(const char* env, const char* relative) {
    if (const char* v = std::getenv(env); v && *v) return v;
    return (fs::read_symlink("/proc/self/exe").parent_path() / relative).string();
}

// Starts a program with its stdout on a pipe; returns the pid (-1 on failure) and the pipe.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            int& outFd) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    outFd = fds[0];
    return pid;
}

std::string readLine(int fd) {
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    return out;
}

// The number after "\"name\": " in a JSON document; -1 when it is not there.
double jsonNumber(const std::string& doc, const std::string& name) {
    const auto at = doc.find("\"" + name + "\": ");
    return at == std::string::npos ? -1 : std::atof(doc.c_str() + at + name.size() + 4);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/cli-firmware-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return fail("no temporary folder");
    const fs::path root = pattern;
    const fs::path ports = root / "dunel-desk" / "ports";
    fs::create_directories(ports);
    const std::string saved = (root / "saved.bin").string();

    int simOut = -1;
    const pid_t sim =
        spawn({beside("DUNEL_SIM", "../sim/dunel-sim"), "--port", "COM7", "--ports-dir",
               ports.string(), "--hw", "98", "--pace", std::to_string(kBaud), "--loader-after-ms",
               "0", "--save-image", saved},
              {}, simOut);
    if (sim < 0 || readLine(simOut).rfind("COM7 ", 0) != 0)
        return fail("dunel-sim did not start (set DUNEL_SIM)");

    std::vector<char> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = char((i * 7 + i / 256) % 255);
    const std::string firmware = (root / "bench.098.kxb").string();
    std::ofstream(firmware, std::ios::binary).write(image.data(), long(image.size()));

    int ctlOut = -1;
    const auto started = std::chrono::steady_clock::now();
    const pid_t ctl = spawn({beside("DUNELCTL", "../cli/dunelctl"), "--port", "COM7", "--json",
                             "firmware", firmware, "--target", "host", "--yes"},
                            {"XDG_RUNTIME_DIR=" + root.string()}, ctlOut);
    if (ctl < 0) return fail("dunelctl did not start (set DUNELCTL)");
    const std::string doc = readAll(ctlOut);
    int status = 0;
    ::waitpid(ctl, &status, 0);
    const double upgradeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);

    const long blocks = long(jsonNumber(doc, "blocks"));
    const long handshakes = long(jsonNumber(doc, "handshakes"));
    const std::size_t wireBytes =
        std::size_t(std::max(handshakes, 0L)) * kHandshakeBytes + kHandshakeReplyBytes +
        std::size_t(std::max(blocks, 0L)) * (kBlockFrameBytes + kBlockReplyBytes);
    const double wireSeconds = double(wireBytes) * kBitsPerByte / kBaud;
    std::ifstream in(saved, std::ios::binary);
    const std::vector<char> savedImage((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());

    std::printf("upgrade_seconds=%.3f\n", upgradeSeconds);
    std::printf("wire_seconds=%.3f\n", wireSeconds);
    std::printf("transfer_seconds=%.3f\n", jsonNumber(doc, "seconds"));
    std::printf("blocks=%ld\n", blocks);
    std::printf("handshakes=%ld\n", handshakes);
    if (blocks > 0)
        std::printf("overhead_per_block_ms=%.3f\n",
                    (upgradeSeconds - wireSeconds) * 1000.0 / double(blocks));
    std::printf("upgrade_to_wire_ratio=%.3f\n", upgradeSeconds / wireSeconds);
    std::printf("image_matches=%d\n", savedImage == image ? 1 : 0);
    std::printf("exit_code=%d\n", exitCode);
    fs::remove_all(root);
    if (exitCode != 0) std::fprintf(stderr, "cli_firmware_bench: dunelctl said: %s\n", doc.c_str());
    return exitCode == 0 ? 0 : 1;
}
