/*
 * Runs the simulator process: checks the signal descriptor, log and image file, opens the pty and
 * its port link, then drives a single-threaded poll loop. Each turn of Loop::run expires stale
 * partial requests, hands requests whose paced arrival time has come to the receiver, lets the
 * receiver tick, writes due output to the pty master, then sleeps in ppoll. While a program has
 * the slave open, the loop waits on the master; while nobody does, it waits on an inotify watch of
 * the slave path. Requests are stamped with the pacer's arrival time of their last byte, so
 * replies are timed from when the request would have fully arrived. A close that leaves the pty in
 * exclusive use makes the loop swap in a fresh pty and retarget the port link.
 */
#include "sim_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <random>

#include "byte_log.h"
#include "input_pacer.h"
#include "output_scheduler.h"
#include "pty_port.h"
#include "receiver.h"
#include "request_parser.h"

namespace dunel::sim {
namespace {

// Added as a deadline only while not listening, so an open is still noticed within a second when
// the inotify watch could not be set (its fd is then -1 and ppoll ignores it) or misses the event.
constexpr Millis kClosedBackstop{1000};  // recheck of the slave while nobody has it open

// A parsed request held until its paced arrival time; process() takes entries only from the front
// of pending_, in the order they were queued.
struct Pending {
    Request request;
    TimePoint due;
};

// False while no program has the slave open (the master then reports POLLHUP).
bool slaveIsOpen(int master) {
    // A zero timeout makes poll only sample the current state; a poll error also counts as not
    // open.
    pollfd p{master, POLLIN, 0};
    return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
}

// Blocks SIGINT, SIGTERM and SIGHUP so they arrive only as readable data on the descriptor, which
// wakes ppoll instead of interrupting the loop. SIGPIPE is ignored so a write to a closed pty
// fails with an error instead of ending the process.
class SignalFd {
public:
    SignalFd() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
        // fd_ stays -1 on failure; runSimulator checks fd() and exits with 1.
        fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
        ::signal(SIGPIPE, SIG_IGN);
    }
    ~SignalFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Lets the loop sleep until the slave path is opened instead of polling the master while nobody
// has the port. If the watch cannot be added, fd_ is -1.
class Inotify {
public:
    explicit Inotify(const std::string& path) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Inotify() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    void drain() {
        alignas(inotify_event) char buf[4096];
        // Reads until the nonblocking descriptor has nothing left; the events are discarded,
        // because slaveIsOpen alone decides whether the port is open.
        while (fd_ >= 0 && ::read(fd_, buf, sizeof buf) > 0) {
        }
    }

private:
    int fd_ = -1;
};

class Loop {
public:
    // receiver_ is given out_, which is already built because it is declared before receiver_;
    // inotify_ reads pty_, declared first. Reordering the fields would hand the constructors
    // unbuilt members.
    Loop(const SimOptions& o, std::unique_ptr<PtyPort> pty, PortRegistration& port, ByteLog& log)
        : pty_(std::move(pty)),
          port_(port),
          log_(log),
          out_(OutputOptions{Millis(o.replyDelayMs), Millis(o.splitMs), o.noise, o.pace,
                             o.seed + 1}),
          receiver_(o, out_),
          parser_(o.hardwareType()),
          pacer_(o.pace),
          inotify_(std::make_unique<Inotify>(pty_->slavePath())) {}

    void run(int signalFd) {
        // A program may already have the slave open before the first turn, so the state is sampled
        // rather than assumed closed.
        listening_ = slaveIsOpen(pty_->master());
        for (;;) {
            const TimePoint now = Clock::now();
            // process() runs before flushOutput() so replies produced by handle() or tick() in
            // this turn are written before the loop sleeps.
            process(now);
            flushOutput(now);
            if (!wait(signalFd)) return;
        }
    }

private:
    // The due time is the pacer's arrival time for the byte at endIndex. Afterwards the pacer
    // forgets bytes before the parser's first buffered byte, since no later request can end before
    // it.
    void queue(std::vector<RequestParser::Parsed> parsed) {
        for (auto& p : parsed)
            pending_.push_back({std::move(p.request), pacer_.arrivalBefore(p.endIndex)});
        pacer_.forgetBefore(parser_.streamIndex());
    }

    void process(TimePoint now) {
        // Expiring first lets requests found behind a dropped partial join pending_ before the due
        // ones are handled. handle() gets the due time rather than now, so a late wake-up does not
        // shift the reply timing.
        queue(parser_.expire(now));
        while (!pending_.empty() && pending_.front().due <= now) {
            receiver_.handle(pending_.front().request, pending_.front().due);
            pending_.pop_front();
        }
        receiver_.tick(now);
        reportImageError(now);
    }

    // The image could not be saved (disk full, file removed): say so once per error.
    void reportImageError(TimePoint now) {
        const std::string& error = receiver_.loader().imageError();
        // Only a new, non-empty error text is reported. reportedImageError_ is never cleared, so
        // the same text coming back later is not reported again.
        if (error.empty() || error == reportedImageError_) return;
        reportedImageError_ = error;
        log_.note("cannot save the image: " + error, now);
        std::fprintf(stderr, "dunel-sim: cannot save the image %s\n", error.c_str());
    }

    void flushOutput(TimePoint now) {
        // Cleared on every flush; set again only on EAGAIN, which makes wait() ask for POLLOUT and
        // drop the output deadline until the master has room.
        writeBlocked_ = false;
        for (;;) {
            const auto due = out_.due(now);
            if (due.empty()) return;
            if (!listening_) {  // nobody on the line: the bytes are lost, as on a cable
                log_.bytes("lost", due, now);
                // The bytes are still marked written so the scheduler advances and the loop
                // reaches an empty due().
                out_.written(due.size(), now);
                continue;
            }
            const ssize_t n = ::write(pty_->master(), due.data(), due.size());
            if (n > 0) {
                // A short write logs and consumes only the n bytes taken; the next due() call
                // returns the remainder.
                log_.bytes("tx", due.first(static_cast<std::size_t>(n)), now);
                out_.written(static_cast<std::size_t>(n), now);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno == EAGAIN) {
                writeBlocked_ = true;
                return;
            } else {
                // A write of 0 or any other error marks the port closed; the next turn of the loop
                // then sends the rest down the lost path.
                setListening(false, now);
            }
        }
    }

    void readInput(TimePoint now) {
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(pty_->master(), buf, sizeof buf);
            if (n > 0) {
                const std::span<const std::uint8_t> data(buf, static_cast<std::size_t>(n));
                log_.bytes("rx", data, now);
                // The pacer learns of the bytes before the parser sees them, so queue() can
                // already ask for the arrival of any endIndex the feed returns.
                pacer_.received(data.size(), now);
                queue(parser_.feed(data, now));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            // A read of 0 or any other error lands here as well.
            setListening(false, now);  // EIO: the last program closed the port
            return;
        }
    }

    void setListening(bool on, TimePoint now) {
        // Only real changes are logged. On a close, renewPty runs only when releaseExclusive()
        // reports failure.
        if (on == listening_) return;
        listening_ = on;
        log_.note(on ? "port opened" : "port closed", now);
        if (!on && !pty_->releaseExclusive()) renewPty(now);
    }

    // The last program left the pty in exclusive use and we may not clear that: a new pty takes
    // over, and the port link is pointed at it (the printed pty path is then out of date).
    void renewPty(TimePoint now) {
        auto fresh = std::make_unique<PtyPort>();
        std::string error;
        // The old pty is kept until both the new pty and the link change succeed; on either
        // failure the error is logged and printed and nothing is swapped.
        if (!fresh->open(error) || !port_.retarget(fresh->slavePath(), error)) {
            log_.note("pty left in exclusive use; " + error, now);
            std::fprintf(stderr, "dunel-sim: %s\n", error.c_str());
            return;
        }
        log_.note("pty left in exclusive use; " + port_.name() + " now " + fresh->slavePath(), now);
        pty_ = std::move(fresh);
        // The watch must follow the new slave path, because listening_ is still false and wait()
        // sleeps on inotify_.
        inotify_ = std::make_unique<Inotify>(pty_->slavePath());
    }

    // Waits for input, room to write, a signal or the next deadline. False on a signal.
    bool wait(int signalFd) {
        const TimePoint now = Clock::now();
        std::optional<TimePoint> deadline;
        auto consider = [&](std::optional<TimePoint> t) {
            if (t && (!deadline || *t < *deadline)) deadline = t;
        };
        // The earliest of all deadlines wins; with none at all, ppoll blocks until a descriptor is
        // ready.
        if (!pending_.empty()) consider(pending_.front().due);
        consider(receiver_.nextDeadline());
        consider(parser_.staleDeadline());
        // While the write is blocked, POLLOUT wakes the loop instead, so a due time already past
        // would only make ppoll return at once in a busy loop.
        if (!writeBlocked_) consider(out_.nextDeadline());
        if (!listening_) consider(now + kClosedBackstop);

        // The second slot is the master while listening and the inotify descriptor otherwise; a -1
        // fd is skipped by ppoll.
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {-1, 0, 0}};
        if (listening_) {
            fds[1] = {pty_->master(), static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0)),
                      0};
        } else {
            fds[1] = {inotify_->fd(), POLLIN, 0};
        }
        timespec ts{};
        timespec* timeout = nullptr;
        if (deadline) {
            // A deadline already past is clamped to 0, so ppoll returns at once. A deadline 1.5 s
            // ahead gives 1500000000 ns, split into tv_sec 1 and tv_nsec 500000000.
            const auto ns = std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - now).count());
            ts.tv_sec = ns / 1'000'000'000;
            ts.tv_nsec = ns % 1'000'000'000;
            timeout = &ts;
        }
        const int r = ::ppoll(fds, 2, timeout, nullptr);
        // EINTR counts as an ordinary wake-up; any other ppoll error ends run(), and runSimulator
        // still returns 0.
        if (r < 0 && errno != EINTR) return false;
        const TimePoint after = Clock::now();
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            // A failed read means no signal was actually pending, so the loop goes on.
            if (::read(signalFd, &info, sizeof info) > 0) {
                log_.note("signal " + std::to_string(info.ssi_signo) + ", exiting", after);
                return false;
            }
        }
        if (listening_) {
            // POLLHUP and POLLERR also lead to a read, so data sent just before the close is taken
            // in and an EIO can be seen.
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) readInput(after);
            // The hang-up may be stale: a program can open the port again between the poll and
            // the read, and its request would get no reply.
            const bool hungUp = fds[1].revents & (POLLHUP | POLLERR);
            if (hungUp && !slaveIsOpen(pty_->master())) setListening(false, after);
        } else {
            // Reached on an inotify event, a timeout or an interruption alike; the master's state
            // decides, not the event.
            inotify_->drain();
            if (slaveIsOpen(pty_->master())) setListening(true, after);
        }
        return true;
    }

    std::unique_ptr<PtyPort> pty_;
    PortRegistration& port_;
    ByteLog& log_;
    OutputScheduler out_;
    Receiver receiver_;
    RequestParser parser_;
    InputPacer pacer_;
    std::unique_ptr<Inotify> inotify_;
    std::deque<Pending> pending_;
    bool listening_ = false;
    bool writeBlocked_ = false;
    std::string reportedImageError_;
};

// The image file is written only once an upgrade runs; a path that cannot be written is found
// at start-up, not after a whole transfer.
bool imageFileWritable(const std::string& path) {
    if (path.empty()) return true;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

int runSimulator(SimOptions options) {
    // OR-ing in the low bit keeps the drawn seed from being 0.
    if (options.seed == 0) options.seed = std::random_device{}() | 1u;
    // Built before anything else, so from here on the three signals are held for the loop instead
    // of ending the process during setup.
    SignalFd signals;
    if (signals.fd() < 0) {
        std::fprintf(stderr, "dunel-sim: signalfd: %s\n", std::strerror(errno));
        return 1;
    }
    ByteLog log;
    const TimePoint start = Clock::now();
    if (!options.logFile.empty() && !log.open(options.logFile, start)) {
        std::fprintf(stderr, "dunel-sim: cannot open the log %s: %s\n", options.logFile.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!imageFileWritable(options.saveImage)) {
        std::fprintf(stderr, "dunel-sim: cannot open the image file %s: %s\n",
                     options.saveImage.c_str(), std::strerror(errno));
        return 1;
    }
    std::string error;
    auto pty = std::make_unique<PtyPort>();
    if (!pty->open(error)) {
        std::fprintf(stderr, "dunel-sim: %s\n", error.c_str());
        return 1;
    }
    PortRegistration port;
    const std::string dir = options.portsDir.empty() ? defaultPortsDir() : options.portsDir;
    if (!port.create(dir, options.port, pty->slavePath(), error)) {
        std::fprintf(stderr, "dunel-sim: %s\n", error.c_str());
        return 1;
    }
    log.note(port.name() + " " + pty->slavePath() + " -> " + port.linkPath(), start);

    // Built before the pty is moved into the Loop, since pty is empty after the move.
    const std::string portLine = port.name() + " " + pty->slavePath() + "\n";
    Loop loop(options, std::move(pty), port, log);
    // Printed and flushed only once the Loop exists, so the inotify watch is in place before a
    // reader of stdout learns the path.
    std::fputs(portLine.c_str(), stdout);
    std::fflush(stdout);
    loop.run(signals.fd());
    return 0;
}

}  // namespace dunel::sim
