// Serial library figures on a pseudo-terminal pair; prints name=value lines.
//
//   write_latency_median_us  Write of 9 bytes until the peer has read them
//   throughput_mb_s          16 MB through TComm32 while the peer reads (checked byte for byte)
//   plain_throughput_mb_s    the same through plain termios write/read on the same pair
//   throughput_ratio         the first divided by the second
//   idle_cpu_percent         process CPU over 5 s with the port open through the device
//                            component in packet mode (framer active), in % of one core
//   packet_latency_median_ms peer's last written byte of a packet to the package event on the
//   packet_latency_max_ms    consumer thread; PackageInterval 50 ms, 200 packets
//   unplug_detect_ms         the peer closes the pty (the adapter is pulled) until the device
//   unplug_detect_median_ms  component's EV_ERR reaches the consumer thread; worst and median of
//                            10 unplugs, port open in packet mode
//   unplug_cpu_ms            CPU time of the whole process meanwhile, the reader thread's
//                            included (worst of the 10)
//   unplug_reader_stopped    1 when the reader thread had ended 100 ms after every report
//   unplug_after_cpu_percent process CPU in the second after the report, port still active
//                            (nothing may spin on the dead device), in % of one core
//
// Each figure is one function over a PtyPort; add new figures the same way.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_event_loop.h"
#include "bench_pty.h"
#include "comm/Comm32.h"
#include "comm/RkCommDevice.h"
#include "comm/platform/port_map.h"

using namespace KestrinComm32;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPortNo = 7;

std::uint8_t patternByte(std::size_t i) {
    return static_cast<std::uint8_t>(i * 131 + (i >> 11));
}

// The bench's pty pair on COM<kPortNo>, with a blocking read of the driver's output.
class PtyPort : public BenchPty {
public:
    PtyPort() : BenchPty(kPortNo, "comm-bench") {}

    // Reads exactly `count` bytes from the master (the driver's output).
    void readExactly(std::uint8_t* out, std::size_t count) const {
        std::size_t got = 0;
        while (got < count) {
            const ssize_t n = ::read(master(), out + got, count - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                throw std::runtime_error("peer read failed");
            } else {
                pollfd p{master(), POLLIN, 0};
                if (::poll(&p, 1, 5000) == 0) throw std::runtime_error("peer read timed out");
            }
        }
    }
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

// The application's configuration: packets cut by 50 ms of silence, events posted.
void openInPacketMode(TRkCommDevice& dev) {
    dev.setPortNo(kPortNo);
    dev.setPackageType(cptFrameTimeout);
    dev.setPackageInterval(50);
    dev.setUsePackage(true);
    dev.setActive(true);
}

double idleCpuPercent() {
    EventLoop loop;
    TRkCommDevice dev(loop.poster());
    openInPacketMode(dev);
    const double cpu0 = processCpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double cpu = processCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    dev.setActive(false);
    return 100.0 * cpu / wall;
}

struct PacketLatency {
    double medianMs = -1;
    double maxMs = -1;
};

// From the peer's last written byte of a packet to the package event on the consumer thread:
// reader thread, silence of PackageInterval, framer, poster, event loop. Packets are 24 bytes
// written at once, spaced by a few milliseconds after each event; -1 when one never came.
PacketLatency packetLatency(PtyPort& pty) {
    constexpr int kPackets = 200;
    EventLoop loop;
    TRkCommDevice dev(loop.poster());
    std::mutex m;
    std::condition_variable cv;
    int events = 0;
    Clock::time_point eventAt;
    dev.setOnPackage([&](TRkCustomCommDevice* sender, int) {
        char buffer[300];
        sender->ReadPackage(buffer, 300);
        const auto now = Clock::now();
        std::lock_guard lock(m);
        eventAt = now;
        ++events;
        cv.notify_one();
    });
    openInPacketMode(dev);

    const std::uint8_t packet[24] = {'$', '$', 'F', 'J', 16, 0,  1,  2,  3,  4,  5,    6,
                                     7,   8,   9,   10,  11, 12, 13, 14, 15, 16, 0x0D, 0x0A};
    std::vector<double> samples;
    for (int i = 0; i < kPackets; ++i) {
        std::unique_lock lock(m);
        const int before = events;
        lock.unlock();
        if (::write(pty.master(), packet, sizeof packet) != static_cast<ssize_t>(sizeof packet))
            break;
        const auto written = Clock::now();
        lock.lock();
        if (!cv.wait_for(lock, std::chrono::seconds(2), [&] { return events > before; })) break;
        samples.push_back(std::chrono::duration<double, std::milli>(eventAt - written).count());
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + i % 7));
    }
    dev.setActive(false);
    if (samples.size() != kPackets) return {};
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

// ---- Unplugging ---------------------------------------------------------------------------

double processCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The kernel thread id of this process's thread with the given name; 0 when there is none.
pid_t threadNamed(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::FILE* f = std::fopen((task.path() / "comm").c_str(), "r");
        if (!f) continue;
        char comm[64] = {};
        const bool read = std::fgets(comm, sizeof comm, f) != nullptr;
        std::fclose(f);
        std::string s = read ? comm : "";
        if (!s.empty() && s.back() == '\n') s.pop_back();
        if (s == name) return static_cast<pid_t>(std::stoi(task.path().filename().string()));
    }
    return 0;
}

struct UnplugFigures {
    double detectMaxMs = -1;
    double detectMedianMs = -1;
    double cpuMaxMs = -1;
    bool readerStopped = false;
    double afterCpuPercent = -1;
};

// Opens the device in packet mode on a fresh pty pair of its own, closes the master (the far
// end goes away as when a USB adapter is pulled) and times the device's report.
UnplugFigures unplugDetect() {
    constexpr int kUnplugs = 10;
    constexpr int kUnplugPort = 8;
    const platform::PortMapRoots saved = platform::PortMap::defaultRoots();
    char dir[] = "/tmp/comm-bench-unplug-XXXXXX";
    if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path root = dir;
    std::filesystem::create_directory(root / "ports");
    platform::PortMapRoots roots;
    roots.portsDir = (root / "ports").string();
    roots.sysClassTty = (root / "no-sysfs").string();
    roots.dev = (root / "no-dev").string();
    platform::PortMap::setDefaultRoots(roots);

    UnplugFigures figures;
    std::vector<double> detect;
    double cpuMax = 0;
    int stopped = 0;
    for (int trial = 0; trial < kUnplugs; ++trial) {
        int master = -1, slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) < 0) break;
        ::close(slave);  // only the device holds the slave open, as with a real adapter
        const auto link = root / "ports" / ("COM" + std::to_string(kUnplugPort));
        std::filesystem::remove(link);
        std::filesystem::create_symlink(name, link);

        EventLoop loop;
        TRkCommDevice dev(loop.poster());
        std::mutex m;
        std::condition_variable cv;
        std::optional<Clock::time_point> reportedAt;
        dev.setOnCommNotify([&](TRkCustomCommDevice*, int bits) {
            if (!(bits & EV_ERR)) return;
            const auto now = Clock::now();
            std::lock_guard lock(m);
            if (!reportedAt) reportedAt = now;
            cv.notify_one();
        });
        dev.setPortNo(kUnplugPort);
        dev.setPackageType(cptFrameTimeout);
        dev.setPackageInterval(50);
        dev.setUsePackage(true);
        dev.setActive(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // reader waiting on the line

        const double cpu0 = processCpuMs();
        const auto pulled = Clock::now();
        ::close(master);
        std::unique_lock lock(m);
        const bool seen =
            cv.wait_for(lock, std::chrono::seconds(5), [&] { return reportedAt.has_value(); });
        lock.unlock();
        const double cpu1 = processCpuMs();
        if (!seen) {
            dev.setActive(false);
            detect.clear();
            break;
        }
        detect.push_back(std::chrono::duration<double, std::milli>(*reportedAt - pulled).count());
        cpuMax = std::max(cpuMax, cpu1 - cpu0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (threadNamed("comm-reader") == 0) ++stopped;
        if (trial == kUnplugs - 1) {
            const double after0 = processCpuSeconds();
            const auto t0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            figures.afterCpuPercent = 100.0 * (processCpuSeconds() - after0) / wall;
        }
        dev.setActive(false);
    }
    platform::PortMap::setDefaultRoots(saved);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (detect.size() != kUnplugs) return figures;
    std::sort(detect.begin(), detect.end());
    figures.detectMaxMs = detect.back();
    figures.detectMedianMs = detect[detect.size() / 2];
    figures.cpuMaxMs = cpuMax;
    figures.readerStopped = stopped == kUnplugs;
    return figures;
}

void printUnplugFigures() {
    const UnplugFigures u = unplugDetect();
    std::printf("unplug_detect_ms=%.2f\n", u.detectMaxMs);
    std::printf("unplug_detect_median_ms=%.2f\n", u.detectMedianMs);
    std::printf("unplug_cpu_ms=%.3f\n", u.cpuMaxMs);
    std::printf("unplug_reader_stopped=%d\n", u.readerStopped ? 1 : 0);
    std::printf("unplug_after_cpu_percent=%.3f\n", u.afterCpuPercent);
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
        const PacketLatency latency = packetLatency(pty);
        std::printf("packet_latency_median_ms=%.2f\n", latency.medianMs);
        std::printf("packet_latency_max_ms=%.2f\n", latency.maxMs);
        printUnplugFigures();
        return comm > 0 && plain > 0 && latency.medianMs > 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "comm_bench: %s\n", e.what());
        return 1;
    }
}
