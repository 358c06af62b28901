// The serial device on POSIX: termios in raw mode, poll(2) for line events, an eventfd to
// release a waiting reader, TIOCM* ioctls for the modem lines.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "comm/Comm32.h"
#include "comm/platform/modem_events.h"
#include "comm/platform/posix_poll.h"
#include "comm/platform/posix_termios.h"
#include "comm/platform/serial_port.h"
#include "comm/platform/termios2_rate.h"

namespace KestrinComm32::platform {

namespace {

constexpr int kModemPollMs = 50;  // modem-line poll while the lines can only be polled
constexpr int kMaxDrainWaitMs = 100;

template <class Fn>
auto retryIntr(Fn fn) {
    decltype(fn()) rc;
    do {
        rc = fn();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

bool isGoneErrno(int e) {
    return e == EIO || e == ENXIO || e == ENODEV;
}

// Unix98 pty slaves (majors 136-143), BSD-style pty slaves (major 3), or a pty master.
bool isPseudoTerminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) < 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    if ((m >= 136 && m <= 143) || m == 3) return true;
    int number = 0;
    return ::ioctl(fd, TIOCGPTN, &number) == 0;
}

speed_t standardSpeed(std::uint32_t rate) {
    struct Entry {
        std::uint32_t rate;
        speed_t code;
    };
    static constexpr Entry table[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const Entry& e : table)
        if (e.rate == rate) return e.code;
    return B0;
}

}  // namespace

bool makeRawTermios(termios& t, const LineSettings& s, bool& exactRate) {
    if (s.dataBits < 5 || s.dataBits > 8 || (s.stopBits != 1 && s.stopBits != 2) || s.baudRate == 0)
        return false;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CREAD | CLOCAL;
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[s.dataBits - 5];
    switch (s.parity) {
        case Parity::None:
            break;
        case Parity::Odd:
            t.c_cflag |= PARENB | PARODD;
            break;
        case Parity::Even:
            t.c_cflag |= PARENB;
            break;
        case Parity::Mark:
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case Parity::Space:
            t.c_cflag |= PARENB | CMSPAR;
            break;
    }
    if (s.parity != Parity::None && s.checkParity) t.c_iflag |= INPCK;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    if (s.rtsCts) t.c_cflag |= CRTSCTS;
    if (s.xonXoffOut) t.c_iflag |= IXON;
    if (s.xonXoffIn) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(s.xonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(s.xoffChar);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    const speed_t speed = standardSpeed(s.baudRate);
    // A rate without a B constant is set exactly afterwards; B38400 is only a placeholder.
    exactRate = speed == B0;
    const speed_t code = exactRate ? B38400 : speed;
    return ::cfsetispeed(&t, code) == 0 && ::cfsetospeed(&t, code) == 0;
}

namespace {

std::optional<std::uint32_t> deviceModemStatus(int fd) {
    int bits = 0;
    if (retryIntr([&] { return ::ioctl(fd, TIOCMGET, &bits); }) < 0) return std::nullopt;
    std::uint32_t status = 0;
    if (bits & TIOCM_CTS) status |= MS_CTS_ON;
    if (bits & TIOCM_DSR) status |= MS_DSR_ON;
    if (bits & TIOCM_RNG) status |= MS_RING_ON;
    if (bits & TIOCM_CAR) status |= MS_RLSD_ON;
    return status;
}

class PosixSerialPort final : public SerialPort {
public:
    PosixSerialPort(int fd, std::unique_ptr<Event> kick, std::shared_ptr<ModemStatusSource> modem)
        : fd_(fd), kick_(std::move(kick)), modem_(std::move(modem)) {
        lastModem_ = modemStatus();
        // A pseudo-terminal has no modem lines: then there is nothing to watch.
        modemWatchable_ = modem_ != nullptr || lastModem_.has_value();
    }

    ~PosixSerialPort() override {
        retryIntr([&] { return ::ioctl(fd_, TIOCNXCL); });
        ::close(fd_);  // also releases the flock
    }

    int handle() const override { return fd_; }

    bool setBufferSizes(std::uint32_t, std::uint32_t) override {
        return true;  // the kernel sizes its tty buffers itself
    }

    bool applySettings(const LineSettings& s) override;

    bool setEventMask(int mask) override {
        mask_.store(mask);
        maskGeneration_.fetch_add(1);
        kick_->set();
        return true;
    }

    LineEvent waitEvent(const Event& stop) override;

    int bytesAvailable() override {
        int n = 0;
        if (retryIntr([&] { return ::ioctl(fd_, FIONREAD, &n); }) < 0) return -1;
        return n;
    }

    IoResult read(void* buffer, std::size_t length) override {
        const ssize_t n = retryIntr([&] { return ::read(fd_, buffer, length); });
        if (n > 0) return {IoStatus::Ok, static_cast<std::size_t>(n)};
        if (n == 0) return {IoStatus::Gone, 0};  // end of file on a tty: hang-up
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::WouldBlock, 0};
        return {isGoneErrno(errno) ? IoStatus::Gone : IoStatus::Failed, 0};
    }

    IoResult write(const void* buffer, std::size_t length) override {
        const ssize_t n = retryIntr([&] { return ::write(fd_, buffer, length); });
        const int err = errno;
        IoResult result;
        if (n >= 0) {
            result = {IoStatus::Ok, static_cast<std::size_t>(n)};
        } else if (err == EAGAIN || err == EWOULDBLOCK) {
            result = {IoStatus::WouldBlock, 0};
        } else {
            return {isGoneErrno(err) ? IoStatus::Gone : IoStatus::Failed, 0};
        }
        // Transmitter-empty is due once the bytes are out; when the device took fewer than
        // offered it must first have room again.
        if (result.count < length) txBlocked_.store(true);
        txArmed_.store(true);
        kick_->set();
        return result;
    }

    bool waitWritable(const Event& stop) override {
        pollfd p[2] = {{fd_, POLLOUT, 0}, {stop.fd(), POLLIN, 0}};
        if (pollNoIntr(p, 2, -1) < 0) return false;
        return !(p[1].revents & POLLIN);
    }

    std::optional<std::uint32_t> modemStatus() override {
        return modem_ ? modem_->read() : deviceModemStatus(fd_);
    }

    bool setDtr(bool on) override { return setModemBit(TIOCM_DTR, on); }
    bool setRts(bool on) override { return setModemBit(TIOCM_RTS, on); }

    bool suspendOutput(bool suspend) override {
        return retryIntr([&] { return ::tcflow(fd_, suspend ? TCOOFF : TCOON); }) == 0;
    }

    bool setBreak(bool on) override {
        return retryIntr([&] { return ::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK); }) == 0;
    }

    bool purge(bool input, bool output) override {
        if (!input && !output) return true;
        const int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
        return retryIntr([&] { return ::tcflush(fd_, which); }) == 0;
    }

    int outputPending() override {
        int n = 0;
        if (retryIntr([&] { return ::ioctl(fd_, TIOCOUTQ, &n); }) < 0) return -1;
        return n;
    }

private:
    bool setModemBit(int bit, bool on) {
        return retryIntr([&] { return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit); }) == 0;
    }

    int modemChangeEvents();
    int drainWaitMs(int pending) const {
        const long long us = static_cast<long long>(pending) * charMicros_.load();
        return static_cast<int>(std::clamp<long long>(us / 1000 + 1, 1, kMaxDrainWaitMs));
    }

    // Output held back by flow control does not drain at the line rate: while the count of
    // pending bytes stands still, the wait doubles (up to kMaxDrainWaitMs) instead of
    // waking the reader every millisecond. Reader thread only.
    int drainWaitForPending(int pending) {
        if (pending == lastPending_) {
            stalledWaitMs_ = std::min(stalledWaitMs_ * 2, kMaxDrainWaitMs);
        } else {
            lastPending_ = pending;
            stalledWaitMs_ = 1;
        }
        return std::max(drainWaitMs(pending), stalledWaitMs_);
    }

    const int fd_;
    const std::unique_ptr<Event> kick_;  // makes a waiting reader look at the state again
    const std::shared_ptr<ModemStatusSource> modem_;
    std::atomic<int> mask_{0};
    std::atomic<unsigned> maskGeneration_{0};
    std::atomic<bool> txArmed_{false};    // bytes were handed over since the last EV_TXEMPTY
    std::atomic<bool> txBlocked_{false};  // the device refused bytes: wait for room first
    std::atomic<int> charMicros_{87};     // time of one character on the line
    // Reader thread only.
    std::optional<std::uint32_t> lastModem_;
    bool modemWatchable_ = false;
    int lastPending_ = -1;
    int stalledWaitMs_ = 1;
};

bool PosixSerialPort::applySettings(const LineSettings& s) {
    termios t{};
    if (retryIntr([&] { return ::tcgetattr(fd_, &t); }) < 0) return false;
    bool exactRate = false;
    if (!makeRawTermios(t, s, exactRate)) return false;
    if (retryIntr([&] { return ::tcsetattr(fd_, TCSANOW, &t); }) < 0) {
        // A pseudo-terminal always carries 8-bit characters without parity; the kernel drops
        // the rest and the C library reports EINVAL. Take what a pty can hold instead; any
        // other device keeps its error.
        if (errno != EINVAL || !isPseudoTerminal(fd_)) return false;
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB)) | CS8;
        t.c_iflag &= ~INPCK;
        if (retryIntr([&] { return ::tcsetattr(fd_, TCSANOW, &t); }) < 0) return false;
    }
    if (exactRate && !setExactBaudRate(fd_, s.baudRate)) return false;

    const int bits = 1 + s.dataBits + (s.parity != Parity::None ? 1 : 0) + s.stopBits;
    charMicros_.store(static_cast<int>(std::max<std::uint64_t>(
        1, std::uint64_t{1000000} * static_cast<std::uint64_t>(bits) / s.baudRate)));
    return true;
}

// EV_CTS/EV_DSR/EV_RLSD for the lines that changed since the last look.
int PosixSerialPort::modemChangeEvents() {
    const std::optional<std::uint32_t> now = modemStatus();
    if (!now) return 0;
    const std::optional<std::uint32_t> before = lastModem_;
    lastModem_ = now;
    return before ? modemChangeEventBits(*before, *now) : 0;
}

LineEvent PosixSerialPort::waitEvent(const Event& stop) {
    const unsigned generation = maskGeneration_.load();
    for (;;) {
        if (maskGeneration_.load() != generation) return {LineEvent::Kind::Released, 0};
        const int mask = mask_.load();
        int events = 0;
        int timeout = -1;

        const int changeFd = modem_ ? modem_->changeFd() : -1;
        if (modemWatchable_ && (mask & (EV_CTS | EV_DSR | EV_RLSD))) {
            events |= modemChangeEvents();
            if (changeFd < 0) timeout = kModemPollMs;
        }

        bool wantRoom = false;
        if ((mask & EV_TXEMPTY) && txArmed_.load()) {
            if (txBlocked_.load()) {
                wantRoom = true;
            } else {
                const int pending = outputPending();
                if (pending <= 0) {
                    lastPending_ = -1;
                    txArmed_.store(false);
                    events |= EV_TXEMPTY;
                } else {
                    const int wait = drainWaitForPending(pending);
                    timeout = timeout < 0 ? wait : std::min(timeout, wait);
                }
            }
        }
        if (events & mask) return {LineEvent::Kind::Events, events & mask};

        pollfd p[4] = {
            {fd_, static_cast<short>(((mask & EV_RXCHAR) ? POLLIN : 0) | (wantRoom ? POLLOUT : 0)),
             0},
            {kick_->fd(), POLLIN, 0},
            {stop.fd(), POLLIN, 0},
            {changeFd, POLLIN, 0},
        };
        const nfds_t count = changeFd >= 0 ? 4 : 3;
        if (pollNoIntr(p, count, timeout) < 0) return {LineEvent::Kind::Failed, 0};

        if (p[2].revents & POLLIN) return {LineEvent::Kind::Stopped, 0};
        if (p[1].revents & POLLIN) kick_->reset();
        if (count == 4 && (p[3].revents & POLLIN)) modem_->acknowledge();
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Hand over what is still buffered before reporting the loss.
            if ((mask & EV_RXCHAR) && bytesAvailable() > 0)
                return {LineEvent::Kind::Events, EV_RXCHAR};
            return {LineEvent::Kind::Gone, 0};
        }
        if (p[0].revents & POLLOUT) txBlocked_.store(false);
        if (p[0].revents & POLLIN) return {LineEvent::Kind::Events, EV_RXCHAR};
    }
}

}  // namespace

OpenResult openSerialPort(const std::string& devicePath,
                          std::shared_ptr<ModemStatusSource> modemSource) {
    const int fd = retryIntr(
        [&] { return ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0) return {nullptr, errno};
    auto fail = [fd](int err) {
        ::close(fd);
        return OpenResult{nullptr, err};
    };
    // Another holder of the device (or of its lock) makes the open fail, as on Windows.
    if (retryIntr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) < 0) return fail(errno);
    if (!::isatty(fd)) return fail(ENOTTY);
    if (retryIntr([&] { return ::ioctl(fd, TIOCEXCL); }) < 0) return fail(errno);
    auto kick = Event::create();
    if (!kick) return fail(errno);
    return {std::make_unique<PosixSerialPort>(fd, std::move(kick), std::move(modemSource)), 0};
}

}  // namespace KestrinComm32::platform
