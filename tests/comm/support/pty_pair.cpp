/*
 * POSIX side of the test helpers. PtyPair opens a pseudo-terminal pair, leaves the slave raw for
 * the driver under test, and gives the test retrying writes and timed reads on a non-blocking
 * master. VirtualPorts points the process-wide port map at a fresh temporary folder of COM<n>
 * symlinks and restores the roots it saw at construction, so nested instances must be destroyed in
 * reverse order. threadCpuMs reads a thread's CPU clock, and both Wine queries answer false here.
 */
#include "support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace commtest {

namespace {
[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}
}  // namespace

// The slave's name lands in a zeroed 256-byte buffer; an openpty failure throws std::system_error
// carrying errno.
PtyPair::PtyPair() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) < 0) fail("openpty");
    slavePath_ = name;
    // cfmakeraw turns off the slave's line processing. The master is made non-blocking, which
    // write() and read() rely on, and both descriptors close on exec.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

// Each closer sets its descriptor to -1, so a side the test already closed is not closed again
// here.
PtyPair::~PtyPair() {
    closeMaster();
    closeSlave();
}

void PtyPair::closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void PtyPair::closeSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

// Runs until every byte is accepted. EINTR retries at once, EAGAIN from the full master waits up
// to 100 ms for POLLOUT and retries, and any other error throws.
void PtyPair::write(const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::write(master_, p, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) fail("write to pty master");
            pollfd pfd{master_, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
            continue;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Each poll waits timeoutMs afresh, so the limit applies to a gap with no data, not to the whole
// call. Each read is capped at the bytes still wanted, so at most count bytes come back. A
// timeout, error or end of file returns what arrived so far: for count 10 with 4 bytes and then
// silence, the call returns those 4 after one more timeoutMs.
std::vector<std::uint8_t> PtyPair::read(std::size_t count, int timeoutMs) {
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[4096];
    while (out.size() < count) {
        pollfd pfd{master_, POLLIN, 0};
        const int n = ::poll(&pfd, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const ssize_t got = ::read(master_, buffer, std::min(sizeof buffer, count - out.size()));
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}

// Unlike read(), this always runs to the full deadline. Each poll waits only the milliseconds
// left, and each read takes up to 4096 bytes.
std::vector<std::uint8_t> PtyPair::readFor(int timeoutMs) {
    std::vector<std::uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd pfd{master_, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0) out.insert(out.end(), buffer, buffer + got);
    }
    return out;
}

// The sysfs and dev roots name paths under the temporary folder that are never created here.
VirtualPorts::VirtualPorts() : saved_(KestrinComm32::platform::PortMap::defaultRoots()) {
    char pattern[] = "/tmp/comm-test-XXXXXX";
    if (!::mkdtemp(pattern)) fail("mkdtemp");
    root_ = pattern;
    dir_ = root_ / "ports";
    std::filesystem::create_directory(dir_);
    KestrinComm32::platform::PortMapRoots roots;
    roots.portsDir = dir_.string();
    roots.sysClassTty = (root_ / "no-sysfs").string();
    roots.dev = (root_ / "no-dev").string();
    KestrinComm32::platform::PortMap::setDefaultRoots(roots);
}

VirtualPorts::~VirtualPorts() {
    KestrinComm32::platform::PortMap::setDefaultRoots(saved_);
    // The error_code form of remove_all does not throw, so a failed cleanup cannot escape the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

// create_symlink throws if COM<number> already exists in the folder.
void VirtualPorts::add(int number, const std::string& target) {
    std::filesystem::create_symlink(target, dir_ / ("COM" + std::to_string(number)));
}

double threadCpuMs(int tid) {
    // The kernel's per-thread CPU clock id for a thread of this process, as
    // pthread_getcpuclockid() builds it (scheduler clock, per-thread flag).
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 2 | 4);
    // Returns -1 if clock_gettime fails. Otherwise seconds and nanoseconds combine into
    // milliseconds, so 1 s plus 500000 ns gives 1000.5.
    timespec ts{};
    if (::clock_gettime(clock, &ts) < 0) return -1;
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool wineRefusesRate(std::uint32_t) {
    return false;
}

bool wineChecksEveryParity() {
    return false;
}

}  // namespace commtest
