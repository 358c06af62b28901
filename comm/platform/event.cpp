// Manual-reset events on eventfd, and waits on one or two of them.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "comm/platform/posix_poll.h"
#include "comm/platform/serial_port.h"

namespace KestrinComm32::platform {

// Retries poll after a signal interruption (EINTR) with the time left to the first deadline,
// rounded up to whole milliseconds so a wait is not cut short. Example: 100 ms asked, interrupted
// after 30.2 ms, so the retry waits ceil(69.8) = 70 ms. A negative timeout means wait forever and
// is passed on unchanged each time.
int pollNoIntr(pollfd* fds, nfds_t count, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int left = timeoutMs;
    for (;;) {
        const int n = ::poll(fds, count, left);
        if (n >= 0 || errno != EINTR) return n;
        if (timeoutMs >= 0) {
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            // Once the deadline has passed, the retry uses 0, a single non-blocking check, instead
            // of a negative value that would block forever.
            left = rest.count() > 0 ? static_cast<int>(rest.count()) : 0;
        }
    }
}

std::unique_ptr<Event> Event::create() {
    // Starts at count 0, not set; non-blocking, so reset() on a clear event returns EAGAIN at once
    // instead of blocking.
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return nullptr;
    return std::unique_ptr<Event>(new Event(fd));
}

Event::~Event() {
    ::close(fd_);
}

void Event::set() {
    const std::uint64_t one = 1;
    // Adds 1 to the counter; repeated sets only raise the count, which stays readable until
    // reset(), so the event remains signalled.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Event::reset() {
    std::uint64_t value;
    // A non-semaphore eventfd hands out and clears its whole count in one read.
    while (::read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool Event::isSet() const {
    pollfd p{fd_, POLLIN, 0};
    return pollNoIntr(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

WaitResult waitAny(const Event& a, const Event& b, int timeoutMs) {
    pollfd p[2] = {{a.fd(), POLLIN, 0}, {b.fd(), POLLIN, 0}};
    const int n = pollNoIntr(p, 2, timeoutMs);
    if (n < 0) return WaitResult::Failed;
    if (n == 0) return WaitResult::Timeout;
    // When both events are signalled, the first one is reported.
    if (p[0].revents & POLLIN) return WaitResult::First;
    if (p[1].revents & POLLIN) return WaitResult::Second;
    // poll counted this descriptor but without POLLIN, e.g. an error condition on it.
    return WaitResult::Failed;
}

WaitResult waitOne(const Event& e, int timeoutMs) {
    pollfd p{e.fd(), POLLIN, 0};
    const int n = pollNoIntr(&p, 1, timeoutMs);
    if (n < 0) return WaitResult::Failed;
    if (n == 0) return WaitResult::Timeout;
    return (p.revents & POLLIN) ? WaitResult::First : WaitResult::Failed;
}

}  // namespace KestrinComm32::platform
