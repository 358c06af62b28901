// Serial library figures on a pseudo-terminal pair; prints name=value lines.
//
//   write_latency_median_us  Write of 9 bytes until the peer has read them
//   throughput_mb_s          16 MB through TComm32 while the peer reads (checked byte for byte)
//   plain_throughput_mb_s    the same through plain termios write/read on the same pair
//   throughput_ratio         the first divided by the second
//   idle_cpu_percent         process CPU over 5 s with the port open, in % of one core
//
// Each figure is one function over a PtyPort; add new figures the same way.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "comm/Comm32.h"
#include "comm/platform/port_map.h"

using namespace KestrinComm32;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPortNo = 7;

std::uint8_t patternByte(std::size_t i) {
    return static_cast<std::uint8_t>(i * 131 + (i >> 11));
}

// A pty pair registered as COM<kPortNo> in a temporary ports folder; the bench plays the far
// end on the master.
class PtyPort {
public:
    PtyPort() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) < 0)
            throw std::runtime_error("openpty failed");
        slavePath_ = name;
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

        char dir[] = "/tmp/comm-bench-XXXXXX";
        if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
        root_ = dir;
        std::filesystem::create_directory(root_ / "ports");
        std::filesystem::create_symlink(slavePath_,
                                        root_ / "ports" / ("COM" + std::to_string(kPortNo)));
        platform::PortMapRoots roots;
        roots.portsDir = (root_ / "ports").string();
        roots.sysClassTty = (root_ / "no-sysfs").string();
        roots.dev = (root_ / "no-dev").string();
        platform::PortMap::setDefaultRoots(roots);
    }
    ~PtyPort() {
        ::close(master_);
        ::close(slave_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // Reads exactly `count` bytes from the master (the driver's output).
    void readExactly(std::uint8_t* out, std::size_t count) const {
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::read(master_, out + got, count - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                throw std::runtime_error("peer read failed");
            } else {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 5000) == 0) throw std::runtime_error("peer read timed out");
            }
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::filesystem::path root_;
};

// Reads `total` bytes from the master on its own thread and checks them against the pattern.
class PatternReader {
public:
    PatternReader(const PtyPort& pty, std::size_t total)
        : thread_([this, &pty, total] { run(pty, total); }) {}
    // Waits for the last byte; true when every byte came, once, in order.
    bool finish() {
        thread_.join();
        return ok_;
    }

private:
    void run(const PtyPort& pty, std::size_t total) {
        std::vector<std::uint8_t> buffer(65536);
        std::size_t seen = 0;
        try {
            while (seen < total) {
                const std::size_t n = std::min(buffer.size(), total - seen);
                pty.readExactly(buffer.data(), n);
                for (std::size_t i = 0; i < n; ++i)
                    if (buffer[i] != patternByte(seen + i)) return;
                seen += n;
            }
            ok_ = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "comm_bench: %s after %zu bytes\n", e.what(), seen);
        }
    }

    bool ok_ = false;
    std::thread thread_;
};

std::vector<std::uint8_t> patternBlock(std::size_t offset, std::size_t length) {
    std::vector<std::uint8_t> v(length);
    for (std::size_t i = 0; i < length; ++i) v[i] = patternByte(offset + i);
    return v;
}

double writeLatencyMedianUs(PtyPort& pty) {
    TComm32 comm;
    comm.fSetPortNo(kPortNo);
    comm.Open();
    const std::uint8_t frame[9] = {'$', '$', 'F', 'J', 0, 0, 0x0B, '\r', '\n'};
    std::uint8_t echo[9];
    std::vector<double> samples;
    for (int i = 0; i < 300; ++i) {
        const auto t0 = Clock::now();
        comm.Write(frame, sizeof frame);
        pty.readExactly(echo, sizeof echo);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    comm.Close();
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

constexpr std::size_t kStreamBytes = 16u << 20;

// MB/s through the driver; -1 when bytes were lost or reordered.
double commThroughputMbS(PtyPort& pty) {
    std::mutex m;
    std::condition_variable cv;
    bool drained = false;
    TComm32 comm;
    comm.fSetPortNo(kPortNo);
    // Transmitter-empty reaches the callback once the output queue has run dry.
    comm.fSetOnCommNotify([&](TComm32*, int bits) {
        if (!(bits & EV_TXEMPTY)) return;
        std::lock_guard lock(m);
        drained = true;
        cv.notify_one();
    });
    comm.Open();
    const std::vector<std::uint8_t> data = patternBlock(0, kStreamBytes);

    const auto t0 = Clock::now();
    PatternReader reader(pty, kStreamBytes);
    std::size_t queued = 0;
    while (queued < kStreamBytes) {
        const int n =
            comm.Write(data.data() + queued,
                       static_cast<int>(std::min<std::size_t>(65536, kStreamBytes - queued)));
        queued += static_cast<std::size_t>(n);
        if (n == 0) {
            std::unique_lock lock(m);
            cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return drained; });
            drained = false;
        }
    }
    const bool ok = reader.finish();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    comm.fSetOnCommNotify(nullptr);
    comm.Close();
    return ok ? kStreamBytes / seconds / 1e6 : -1;
}

// MB/s of a plain non-blocking write loop on the same pty pair (the driver is closed).
double plainThroughputMbS(PtyPort& pty) {
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    const std::vector<std::uint8_t> data = patternBlock(0, kStreamBytes);
    const auto t0 = Clock::now();
    PatternReader reader(pty, kStreamBytes);
    std::size_t sent = 0;
    while (sent < kStreamBytes) {
        const ssize_t n = ::write(fd, data.data() + sent, kStreamBytes - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
    const bool ok = reader.finish();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(fd);
    return ok ? kStreamBytes / seconds / 1e6 : -1;
}

double processCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double idleCpuPercent() {
    TComm32 comm;
    comm.fSetPortNo(kPortNo);
    comm.Open();
    const double cpu0 = processCpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double cpu = processCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    comm.Close();
    return 100.0 * cpu / wall;
}

}  // namespace

int main() {
    try {
        PtyPort pty;
        std::printf("write_latency_median_us=%.1f\n", writeLatencyMedianUs(pty));
        const double comm = commThroughputMbS(pty);
        const double plain = plainThroughputMbS(pty);
        std::printf("throughput_mb_s=%.2f\n", comm);
        std::printf("plain_throughput_mb_s=%.2f\n", plain);
        std::printf("throughput_ratio=%.3f\n", comm > 0 && plain > 0 ? comm / plain : 0.0);
        std::printf("idle_cpu_percent=%.3f\n", idleCpuPercent());
        return comm > 0 && plain > 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "comm_bench: %s\n", e.what());
        return 1;
    }
}
