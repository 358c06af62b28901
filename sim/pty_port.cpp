#include "pty_port.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "comm/platform/port_map.h"

namespace dunel::sim {
namespace {

constexpr int kFirstAutoPort = 9;
constexpr int kLastAutoPort = 9999;

// True when path is a symlink whose target does not exist.
bool isDanglingLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
           ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// The fallback folder under /tmp lives where anyone could have made it first. Its parent is
// made or repaired (0700) and checked through its handle before "ports" inside it is, so nobody
// else can swap either level between the check and the repair; both must then pass the check
// every reader of the ports folder applies.
bool prepareFolder(const std::string& dir, std::string& error) {
    namespace platform = KestrinComm32::platform;
    if (dir == platform::sharedPortsDir()) {
        const auto folder = platform::SharedPortsFolder::open("/tmp", true);
        if (folder.state() != platform::SharedPortsFolder::State::Open) {
            error = "cannot use the ports folder " + dir + ": " + folder.problem() +
                    "; remove it or use --ports-dir";
            return false;
        }
        return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create the ports folder " + dir + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

std::string defaultPortsDir() {
    return KestrinComm32::platform::PortMap::defaultPortsDir();
}

PtyPort::~PtyPort() {
    if (master_ >= 0) ::close(master_);
}

bool PtyPort::open(std::string& error) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B19200);
        ::cfsetospeed(&tio, B19200);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    // The tool opens the slave by its path; a slave fd kept here would let bytes pile up in
    // the pty while nobody listens.
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    master_ = master;
    slavePath_ = name;
    return true;
}

bool PtyPort::releaseExclusive() const {
    const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno != EBUSY;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return true;
}

PortRegistration::~PortRegistration() {
    remove();
}

bool PortRegistration::create(const std::string& dir, const std::string& name,
                              const std::string& target, std::string& error) {
    if (!prepareFolder(dir, error)) return false;
    // 0 when the link was made, else the errno of symlink().
    auto tryName = [&](const std::string& candidate) -> int {
        const std::string path = dir + "/" + candidate;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (::symlink(target.c_str(), path.c_str()) == 0) {
                name_ = candidate;
                linkPath_ = path;
                target_ = target;
                return 0;
            }
            const int err = errno;
            if (err != EEXIST || !isDanglingLink(path)) return err;
            ::unlink(path.c_str());  // left behind by a simulator that was killed
        }
        return EEXIST;
    };
    if (!name.empty()) {
        const int err = tryName(name);
        if (err == 0) return true;
        error = err == EEXIST ? "port " + name + " is already registered in " + dir
                              : "cannot create " + dir + "/" + name + ": " + std::strerror(err);
        return false;
    }
    for (int n = kFirstAutoPort; n <= kLastAutoPort; ++n) {
        const int err = tryName("COM" + std::to_string(n));
        if (err == 0) return true;
        if (err != EEXIST) {
            error = "cannot create a port link in " + dir + ": " + std::strerror(err);
            return false;
        }
    }
    error = "no free port number in " + dir;
    return false;
}

bool PortRegistration::retarget(const std::string& target, std::string& error) {
    const std::string temp = linkPath_ + ".new." + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0 ||
        ::rename(temp.c_str(), linkPath_.c_str()) != 0) {
        error = "cannot re-point " + linkPath_ + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    target_ = target;
    return true;
}

void PortRegistration::remove() {
    if (linkPath_.empty()) return;
    char buf[512];
    const ssize_t n = ::readlink(linkPath_.c_str(), buf, sizeof buf - 1);
    if (n >= 0 && std::string(buf, static_cast<std::size_t>(n)) == target_)
        ::unlink(linkPath_.c_str());
    linkPath_.clear();
}

}  // namespace dunel::sim
