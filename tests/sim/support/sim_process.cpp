/*
 * Starts the simulator and other programs as child processes through posix_spawn, with stdout and
 * stderr caught on close-on-exec pipes, and talks to the simulator over its pseudo-terminal.
 * spawnProgram builds argv and an environment and is shared by runToEnd, which drains both pipes
 * and then reaps the child, and by SimProcess, which reads only the first stdout line to learn the
 * port name and pty path and keeps the child until stop or its destructor. PtyClient appends
 * everything it reads to one buffer. Each await function polls through pumpUntil until its
 * predicate sees a whole reply, then take cuts the buffer up to that reply's end, dropping any
 * bytes before it.
 */
#include "support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "link/receiver_frame.h"

// The parent's environment, copied into each child's by spawnProgram and passed unchanged by
// runCommand.
extern char** environ;

namespace dunel::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

// A default value, pid -1 and both descriptors -1, stands for a spawn that failed.
struct Spawned {
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
};

Spawned spawnProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& env,
                     const std::vector<std::string>& wrapper = {}) {
    int out[2], err[2];
    // On failure a default Spawned is returned, so callers test pid < 0.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's stdout and stderr become the write ends. dup2 clears close-on-exec on fds 1 and
    // 2, while the original pipe descriptors close at exec.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    // A wrapper comes first, so argv[0] is the wrapper when one is given, for example setpriv ...
    // -- then the program and its arguments.
    std::vector<std::string> argStrings = wrapper;
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // The name keeps its '=', so an override "PATH=..." matches PATH but not PATHX.
        const auto name = entry.substr(0, entry.find('=') + 1);
        const bool overridden = std::any_of(
            env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; });
        if (!overridden) envStrings.push_back(entry);
    }
    // An entry ending in '=' only takes the variable out; every other entry is added after the
    // copied ones.
    for (const auto& e : env)
        if (e.back() != '=') envStrings.push_back(e);  // "NAME=" removes NAME
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    Spawned s;
    // posix_spawnp looks up argv[0] on PATH and applies the dup2 actions in the child.
    const int rc = ::posix_spawnp(&s.pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    // The parent must close its write ends, or its reads would never see EOF after the child
    // exits.
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return {};
    }
    s.outFd = out[0];
    s.errFd = err[0];
    return s;
}

// Reads both pipes until both reach EOF or the deadline (both at once, so that neither fills).
void readBoth(int outFd, int errFd, std::string& out, std::string& err,
              Clock::time_point deadline) {
    bool outOpen = true, errOpen = true;
    char buf[4096];
    while ((outOpen || errOpen) && Clock::now() < deadline) {
        // A negative fd makes poll skip that entry, so a stream at EOF is no longer watched.
        pollfd p[2] = {{outOpen ? outFd : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        // A timeout, an error or an interrupted poll ends the reading; what has come so far stays
        // in out and err.
        if (::poll(p, 2, static_cast<int>(std::max<long>(left, 0))) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || p[i].revents == 0) continue;
            // A read of 0 (EOF) or an error marks only that stream closed; the other keeps being
            // read.
            const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
            if (n > 0)
                (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
            else
                (i == 0 ? outOpen : errOpen) = false;
        }
    }
}

int waitExit(pid_t pid, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        // Polls every 5 ms without blocking; past the deadline the child is killed and then waited
        // for.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0) return -1;
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(5000);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Follows the shell rule: a child killed by signal 9 gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    // -1 also comes when waitpid fails, for example for a pid not this process's child.
    return -1;
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp fills in the XXXXXX; when it fails path_ stays empty and the destructor removes
    // nothing.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/dunel-sim-test-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

RunResult runSimToEnd(const std::vector<std::string>& args) {
    // Uses the default empty env and 60 s read timeout.
    return runToEnd(DUNEL_SIM_PATH, args);
}

RunResult runToEnd(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, milliseconds timeout) {
    RunResult r;
    Spawned s = spawnProgram(program, args, env);
    if (s.pid < 0) return r;
    // Reads until both pipes reach EOF or the timeout; a child still running afterwards gets 10 s
    // more before SIGKILL.
    readBoth(s.outFd, s.errFd, r.out, r.err, Clock::now() + timeout);
    ::close(s.outFd);
    ::close(s.errFd);
    r.exitCode = waitExit(s.pid, milliseconds(10000));
    return r;
}

int runCommand(const std::vector<std::string>& command) {
    std::vector<std::string> strings = command;
    std::vector<char*> argv;
    for (auto& a : strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // With no file actions the command writes to this process's own stdout and stderr and gets its
    // environment unchanged.
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return waitExit(pid, milliseconds(10000));
}

std::vector<std::string> withoutSysAdmin() {
    // The first executable setpriv wins; the options drop sys_admin from the inheritable and
    // bounding sets, and "--" keeps the program's own arguments from being read as setpriv's.
    for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"})
        if (::access(path, X_OK) == 0)
            return {path, "--inh-caps=-sys_admin", "--bounding-set=-sys_admin", "--"};
    return {};
}

SimProcess::SimProcess(std::vector<std::string> args, std::vector<std::string> env,
                       bool withPortsDir, std::vector<std::string> wrapper) {
    if (withPortsDir) {
        // Inserted in reverse so the arguments start with "--ports-dir" and then the folder.
        args.insert(args.begin(), portsDir());
        args.insert(args.begin(), "--ports-dir");
    }
    Spawned s = spawnProgram(DUNEL_SIM_PATH, args, env, wrapper);
    if (s.pid < 0) {
        error_ = "cannot start " DUNEL_SIM_PATH;
        return;
    }
    pid_ = s.pid;
    outFd_ = s.outFd;
    errFd_ = s.errFd;
    // The port line, then nothing more on stdout.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Reads in 100 ms poll slices for up to 20 s until a newline arrives; a read of 0 means the
    // child closed stdout or exited.
    while (Clock::now() < deadline && line_.find('\n') == std::string::npos) {
        pollfd p{outFd_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c[256];
        const ssize_t n = ::read(outFd_, c, sizeof c);
        if (n <= 0) break;
        line_.append(c, static_cast<std::size_t>(n));
    }
    const auto nl = line_.find('\n');
    if (nl == std::string::npos) {
        error_ = "no port line from dunel-sim: '" + line_ + "'";
        return;
    }
    // Anything read after the newline is dropped. A line "COM3 /dev/pts/5" gives portName "COM3"
    // and ptyPath "/dev/pts/5".
    line_.resize(nl);
    const auto space = line_.find(' ');
    if (space == std::string::npos) {
        error_ = "bad port line '" + line_ + "'";
        return;
    }
    portName_ = line_.substr(0, space);
    ptyPath_ = line_.substr(space + 1);
}

SimProcess::~SimProcess() {
    // pid_ is -1 after stop, so a stopped child is not signalled twice; a child whose port line
    // failed is still killed here.
    if (pid_ > 0) stop(SIGKILL);
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

int SimProcess::stop(int sig) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, sig);
    const int code = waitExit(pid_, milliseconds(10000));
    // Cleared so the destructor does not signal a reaped pid.
    pid_ = -1;
    return code;
}

std::string SimProcess::stderrText() {
    if (errFd_ >= 0) {
        ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
        char buf[4096];
        ssize_t n;
        // Appends to stderr_, so each call returns everything read so far.
        while ((n = ::read(errFd_, buf, sizeof buf)) > 0)
            stderr_.append(buf, static_cast<std::size_t>(n));
    }
    return stderr_;
}

PtyClient::PtyClient(const std::string& path) {
    // Non-blocking so that writes and reads never hang the test; on failure fd_ stays -1 and
    // isOpen is false.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd_, TCSANOW, &tio);
}

PtyClient::~PtyClient() {
    close();
}

void PtyClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void PtyClient::write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // Partial writes are continued from where they stopped.
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // On EAGAIN waits up to 100 ms for room, then tries again.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            // Any other error, or a write of 0, gives up with the rest unsent.
            return;
        }
    }
}

void PtyClient::write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool PtyClient::readOnce(milliseconds wait) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // One poll and at most one read of 4096 bytes; false on timeout, error or EOF.
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    std::uint8_t buf[4096];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    buffer_.insert(buffer_.end(), buf, buf + n);
    return true;
}

void PtyClient::pump(milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    while (Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        // At least 1 ms, so poll never gets a zero timeout and the loop does not spin near the
        // deadline.
        readOnce(std::max(left, milliseconds(1)));
    }
}

bool PtyClient::pumpUntil(const std::function<bool(const Bytes&)>& pred, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Checked before reading, so bytes already in the buffer satisfy pred without waiting.
        if (pred(buffer_)) return true;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // Reads in slices of at most 50 ms so pred is checked again often.
        readOnce(
            std::min(std::chrono::duration_cast<milliseconds>(deadline - now), milliseconds(50)));
    }
}

std::size_t find(const Bytes& haystack, std::string_view needle, std::size_t from) {
    // A start at or past the end, an empty haystack included, gives npos.
    if (from >= haystack.size()) return std::string_view::npos;
    auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                          needle.begin(), needle.end(),
                          [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    return it == haystack.end() ? std::string_view::npos
                                : static_cast<std::size_t>(it - haystack.begin());
}

// Removes everything up to the end of the reply at [at, at + total) and returns the reply.
Bytes PtyClient::take(std::size_t at, std::size_t total) {
    // The caller's predicate has already made sure that at + total is within the buffer.
    const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(at);
    const auto end = begin + static_cast<std::ptrdiff_t>(total);
    Bytes reply(begin, end);
    // Bytes before the reply are erased too, so anything that came ahead of it is lost.
    buffer_.erase(buffer_.begin(), end);
    return reply;
}

std::optional<Bytes> PtyClient::awaitFrame(char first, char second, milliseconds timeout) {
    const std::string head{'$', '$', first, second};
    std::size_t at = 0, total = 0;
    const bool ok = pumpUntil(
        [&](const Bytes& b) {
            at = find(b, head);
            // Only the first head in the buffer is considered; if it is incomplete the wait goes
            // on.
            if (at == std::string_view::npos || b.size() < at + 6) return false;
            // Length is low byte first; 9 covers the 6 header bytes, the checksum and CR LF, so
            // length bytes 0x02, 0x00 give 11.
            total = 9 + (b[at + 4] | (std::size_t{b[at + 5]} << 8));
            return b.size() >= at + total;
        },
        timeout);
    if (!ok) return std::nullopt;
    return take(at, total);
}

std::optional<Bytes> PtyClient::awaitLoaderReply(char second, milliseconds timeout) {
    const std::string head{'$', '$', 'V', second};
    // Any letter other than 'S' gets 13 bytes.
    const std::size_t total = second == 'S' ? 9 : 13;
    std::size_t at = 0;
    const bool ok = pumpUntil(
        [&](const Bytes& b) {
            at = find(b, head);
            return at != std::string_view::npos && b.size() >= at + total;
        },
        timeout);
    if (!ok) return std::nullopt;
    return take(at, total);
}

std::optional<Bytes> PtyClient::awaitRadio(std::uint8_t letter, milliseconds timeout) {
    std::size_t at = 0, total = 0;
    const bool ok = pumpUntil(
        [&](const Bytes& b) {
            // Scans each start for 0x96, 0x80 and the letter; the first match decides, complete or
            // not.
            for (at = 0; at + 4 <= b.size(); ++at) {
                if (b[at] != 0x96 || b[at + 2] != 0x80 || b[at + 3] != letter) continue;
                // Byte 1 plus 2, so a length byte 0x05 gives a 7-byte frame.
                total = std::size_t{b[at + 1]} + 2;
                return b.size() >= at + total;
            }
            return false;
        },
        timeout);
    if (!ok) return std::nullopt;
    return take(at, total);
}

std::optional<std::string> PtyClient::awaitLine(std::string_view prefix, milliseconds timeout) {
    std::size_t at = 0, end = 0;
    const bool ok = pumpUntil(
        [&](const Bytes& b) {
            at = find(b, prefix);
            if (at == std::string_view::npos) return false;
            // The line runs from the prefix through the first LF after it.
            end = find(b, "\n", at);
            return end != std::string_view::npos;
        },
        timeout);
    if (!ok) return std::nullopt;
    std::string line(buffer_.begin() + static_cast<std::ptrdiff_t>(at),
                     buffer_.begin() + static_cast<std::ptrdiff_t>(end + 1));
    // Bytes before the prefix are erased along with the line.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(end + 1));
    return line;
}

Bytes frame(char first, char second, const Bytes& payload) {
    return link::buildReceiverFrame(first, second, payload);
}

}  // namespace dunel::sim::test
