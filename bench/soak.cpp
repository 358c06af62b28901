// Soak of the serial path: packets through a pseudo-terminal pair and the real TRkCommDevice,
// both ways at once, checked packet by packet. Prints name=value lines:
//
//   <mode>_packets, _lost, _corrupted, _reordered, _packets_per_second   per framing mode
//   packets, lost, corrupted, reordered, packets_per_second             both modes together
//   rss_growth_kb     resident memory at the end minus after the warm-up (the first tenth of
//                     the head/tail packets)
//
// Modes: head_tail (cptFrameHeadTail, double marks; random noise between the peer's frames,
// which the decoder must skip) and silence (cptFrameTimeout, PackageInterval 5 ms; the peer
// waits for each packet's event before it writes the next, since any byte within the interval
// belongs to the packet). Packets are 1 to 300 bytes: "$$" receiver frames, text lines ending in
// CR LF, and binary blocks (marks and control bytes included). Packet k of each direction is a
// function of k, so the receiving side knows what must come.
//
//   soak [--packets N] [--silence-packets M]     default 1000000 and 20000 each way
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_event_loop.h"
#include "bench_measure.h"
#include "bench_pty.h"
#include "comm/RkCommDevice.h"
#include "link/receiver_frame.h"

using namespace KestrinComm32;
using Clock = std::chrono::steady_clock;
using Packet = std::vector<std::uint8_t>;

namespace {

constexpr int kPortNo = 11;
constexpr std::size_t kWindow = 8;  // packets in flight each way (the packet queue holds 15)

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Packet k of a direction: a "$$" frame, a text line or a binary block, 1 to 300 bytes.
Packet packetAt(std::uint64_t direction, std::uint64_t k) {
    std::uint64_t r = mix(direction * 0x1000000007ull + k);
    auto next = [&r] { return r = mix(r); };
    const unsigned kind = static_cast<unsigned>(k % 3);
    const std::size_t size = 1 + next() % 300;
    Packet p;
    if (kind == 0) {  // a receiver frame of 9 to 300 bytes
        const std::size_t payload = size < 9 ? 0 : size - 9;
        Packet data(payload);
        for (auto& b : data) b = static_cast<std::uint8_t>(next());
        p = dunel::link::buildReceiverFrame(static_cast<char>('A' + next() % 26),
                                            static_cast<char>('A' + next() % 26), data);
    } else if (kind == 1) {  // a text line
        const std::size_t text = size < 3 ? 1 : size - 2;
        for (std::size_t i = 0; i < text; ++i)
            p.push_back(static_cast<std::uint8_t>(0x20 + next() % 0x5F));
        p.push_back('\r');
        p.push_back('\n');
    } else {
        p.resize(size);
        for (auto& b : p) b = static_cast<std::uint8_t>(next());
    }
    return p;
}

struct Counts {
    std::uint64_t packets = 0;
    std::uint64_t lost = 0;
    std::uint64_t corrupted = 0;
    std::uint64_t reordered = 0;
};

// Compares what arrives with what was sent, in order.
class Checker {
public:
    explicit Checker(std::uint64_t direction) : direction_(direction) {}

    void got(const Packet& p) {
        ++counts_.packets;
        if (p == packetAt(direction_, next_)) {
            ++next_;
            return;
        }
        for (std::uint64_t j = 1; j <= 32; ++j) {
            if (p == packetAt(direction_, next_ + j)) {
                counts_.lost += j;
                next_ += j + 1;
                return;
            }
        }
        for (std::uint64_t j = 1; j <= 32 && j <= next_; ++j) {
            if (p == packetAt(direction_, next_ - j)) {
                ++counts_.reordered;
                return;
            }
        }
        ++counts_.corrupted;
        ++next_;
    }
    // Packets never seen count as lost.
    Counts finish(std::uint64_t sent) {
        if (next_ < sent) counts_.lost += sent - next_;
        return counts_;
    }
    std::uint64_t expected() const { return next_; }

private:
    std::uint64_t direction_;
    std::uint64_t next_ = 0;
    Counts counts_;
};

// Head/tail encoding and decoding with the default marks, for the peer's side.
constexpr std::uint8_t kHead = DefaultFrameHead, kTail = DefaultFrameTail, kCtrl = DefaultFrameCtrl;

void encodeInto(Packet& out, const Packet& p) {
    out.push_back(kHead);
    out.push_back(kHead);
    for (std::uint8_t c : p) {
        if (c == kHead || c == kTail || c == kCtrl) out.push_back(kCtrl);
        out.push_back(c);
    }
    out.push_back(kTail);
    out.push_back(kTail);
}

class PeerDecoder {
public:
    template <class Sink>
    void feed(const std::uint8_t* data, std::size_t n, Sink&& sink) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t c = data[i];
            if (!escape_ && c == kHead) {
                assembly_.clear();
                inFrame_ = true;
            } else if (inFrame_) {
                if (escape_) {
                    assembly_.push_back(c);
                    escape_ = false;
                } else if (c == kCtrl) {
                    escape_ = true;
                } else if (c == kTail) {
                    if (!assembly_.empty()) sink(assembly_);  // the doubled head: empty
                    assembly_.clear();
                    inFrame_ = false;
                } else {
                    assembly_.push_back(c);
                }
            } else {
                escape_ = !escape_ && c == kCtrl;
            }
        }
    }

private:
    bool inFrame_ = false;
    bool escape_ = false;
    Packet assembly_;
};

struct ModeResult {
    Counts counts;
    double seconds = 0;
};

Counts add(Counts a, const Counts& b) {
    a.packets += b.packets;
    a.lost += b.lost;
    a.corrupted += b.corrupted;
    a.reordered += b.reordered;
    return a;
}

// N packets each way in one framing mode. `warmedUp` is called once after a tenth of them.
ModeResult soak(TCommPackageType type, std::uint64_t n, const std::function<void()>& warmedUp) {
    constexpr std::uint64_t kToDevice = 1, kToPeer = 2;
    const bool silence = type == cptFrameTimeout;
    BenchPty pty(kPortNo, "dunel-soak");
    EventLoop loop;
    TRkCommDevice dev(loop.poster());

    std::mutex m;
    std::condition_variable cv;
    Checker deviceSide(kToDevice);  // consumer thread only
    Checker peerSide(kToPeer);      // peer reader thread only
    std::atomic<std::uint64_t> deviceGot{0}, peerGot{0};
    std::uint64_t deviceSent = 0;  // consumer thread only
    std::atomic<bool> stalled{false};

    // Device side, on the consumer thread: take every packet, then send while the window allows.
    std::function<void()> pump = [&] {
        while (deviceSent < n && deviceSent - peerGot.load() < kWindow) {
            const Packet p = packetAt(kToPeer, deviceSent);
            if (dev.WritePackage(p.data(), static_cast<unsigned>(p.size())) == 0) return;
            ++deviceSent;
        }
    };
    dev.setOnPackage([&](TRkCustomCommDevice* sender, int bits) {
        if (bits & EV_RXCHAR) {
            Packet buffer(4096);
            for (;;) {
                const int got = sender->ReadPackage(buffer.data(), 4096);
                if (got <= 0) break;
                deviceSide.got(Packet(buffer.begin(), buffer.begin() + got));
                deviceGot.store(deviceSide.expected());
            }
            std::lock_guard lock(m);
            cv.notify_all();
        }
        pump();
    });
    dev.setPortNo(kPortNo);
    dev.setBaud(br115200);
    dev.setPackageType(type);
    dev.setPackageInterval(silence ? 5 : 50);
    dev.setUsePackage(true);
    dev.setActive(true);

    const auto t0 = Clock::now();
    // Peer reader: the device's packets.
    std::thread reader([&] {
        PeerDecoder decoder;
        Packet stream;
        std::uint8_t buffer[4096];
        std::uint64_t posted = 0;
        while (peerGot.load() < n && !stalled.load()) {
            pollfd p{pty.master(), POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            const ssize_t got = ::read(pty.master(), buffer, sizeof buffer);
            if (got <= 0) continue;
            if (silence) {  // no marks: the stream is the packets back to back
                stream.insert(stream.end(), buffer, buffer + got);
                for (;;) {
                    const Packet want = packetAt(kToPeer, peerSide.expected());
                    if (stream.size() < want.size()) break;
                    peerSide.got(Packet(stream.begin(), stream.begin() + want.size()));
                    stream.erase(stream.begin(), stream.begin() + want.size());
                }
            } else {
                decoder.feed(buffer, static_cast<std::size_t>(got),
                             [&](const Packet& pk) { peerSide.got(pk); });
            }
            peerGot.store(peerSide.expected());
            if (peerGot.load() != posted) {
                posted = peerGot.load();
                loop.post(pump);
            }
        }
    });
    loop.post(pump);

    // Peer writer: packets to the device, noise between head/tail frames.
    std::uint64_t noiseSeed = 7;
    Packet out;
    bool warm = false;
    for (std::uint64_t k = 0; k < n; ++k) {
        {
            std::unique_lock lock(m);
            const std::uint64_t ahead = silence ? 1 : kWindow;
            if (!cv.wait_for(lock, std::chrono::seconds(5),
                             [&] { return k < deviceGot.load() + ahead; })) {
                std::fprintf(stderr, "soak: the device stopped at packet %llu\n",
                             static_cast<unsigned long long>(deviceGot.load()));
                stalled = true;
                break;
            }
        }
        if (!warm && k >= n / 10) {
            warm = true;
            if (warmedUp) warmedUp();
        }
        out.clear();
        const Packet p = packetAt(kToDevice, k);
        if (silence) {
            out = p;
        } else {
            const std::size_t noise = (noiseSeed = mix(noiseSeed)) % 9;
            for (std::size_t i = 0; i < noise; ++i) {
                std::uint8_t b = static_cast<std::uint8_t>(noiseSeed = mix(noiseSeed));
                if (b == kHead || b == kCtrl) b = 0x55;  // outside a frame these change the next
                out.push_back(b);
            }
            encodeInto(out, p);
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t w = ::write(pty.master(), out.data() + done, out.size() - done);
            if (w > 0) {
                done += static_cast<std::size_t>(w);
            } else {
                pollfd pf{pty.master(), POLLOUT, 0};
                ::poll(&pf, 1, 100);
            }
        }
    }
    // Wait for the last packets both ways.
    {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return deviceGot.load() >= n; });
    }
    // The other way may be behind: wait while it makes progress.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    for (std::uint64_t seen = peerGot.load(); seen < n && Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (peerGot.load() != seen) {
            seen = peerGot.load();
            deadline = Clock::now() + std::chrono::seconds(5);
        }
    }
    if (peerGot.load() < n || deviceGot.load() < n) {
        std::promise<std::uint64_t> sent;
        loop.post([&] { sent.set_value(deviceSent); });
        std::fprintf(stderr, "soak: out packets %u, out bytes %d, in bytes %d\n",
                     dev.Package()->OutPackageCount(), dev.fGetOutQueue()->Count(),
                     dev.fGetInQueue()->Count());
        std::fprintf(
            stderr, "soak: stalled: device got %llu, device sent %llu, peer got %llu of %llu\n",
            static_cast<unsigned long long>(deviceGot.load()),
            static_cast<unsigned long long>(sent.get_future().get()),
            static_cast<unsigned long long>(peerGot.load()), static_cast<unsigned long long>(n));
    }
    stalled = true;
    reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    dev.setActive(false);

    ModeResult r;
    // The consumer thread is idle now (the port is closed): its checker may be read.
    std::promise<Counts> done;
    loop.post([&] { done.set_value(deviceSide.finish(n)); });
    r.counts = add(done.get_future().get(), peerSide.finish(n));
    r.seconds = seconds;
    return r;
}

void print(const char* prefix, const Counts& c, double seconds) {
    std::printf("%spackets=%llu\n", prefix, static_cast<unsigned long long>(c.packets));
    std::printf("%slost=%llu\n", prefix, static_cast<unsigned long long>(c.lost));
    std::printf("%scorrupted=%llu\n", prefix, static_cast<unsigned long long>(c.corrupted));
    std::printf("%sreordered=%llu\n", prefix, static_cast<unsigned long long>(c.reordered));
    std::printf("%spackets_per_second=%.0f\n", prefix,
                seconds > 0 ? static_cast<double>(c.packets) / seconds : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t headTail = 1000000, silence = 20000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--packets") == 0)
            headTail = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--silence-packets") == 0)
            silence = std::strtoull(argv[i + 1], nullptr, 10);
    }
    try {
        long rssWarm = -1;
        const ModeResult h = soak(cptFrameHeadTail, headTail, [&] { rssWarm = rssKb(); });
        print("head_tail_", h.counts, h.seconds);
        const ModeResult s = soak(cptFrameTimeout, silence, nullptr);
        print("silence_", s.counts, s.seconds);
        const Counts all = add(h.counts, s.counts);
        print("", all, h.seconds + s.seconds);
        std::printf("rss_growth_kb=%ld\n", rssKb() - rssWarm);
        return all.lost == 0 && all.corrupted == 0 && all.reordered == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak: %s\n", e.what());
        return 1;
    }
}
