#include "port_map.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

namespace KestrinComm32::platform {

namespace {

std::mutex& rootsMutex() {
    static std::mutex m;
    return m;
}

PortMapRoots& processRoots() {
    static PortMapRoots roots;
    return roots;
}

// The hardware rule: COM1-32 ttyS0-31, COM33-64 ttyUSB0-31, COM65-96 ttyACM0-31.
struct HardwareFamily {
    std::string_view prefix;
    int firstNumber;
};
constexpr HardwareFamily kFamilies[] = {{"ttyS", 1}, {"ttyUSB", 33}, {"ttyACM", 65}};
constexpr int kPortsPerFamily = 32;

bool pathExistsNoFollow(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// First line of a small sysfs attribute, without trailing white space; nullopt when unreadable.
std::optional<std::string> readAttribute(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    if (in.bad()) return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                             line.back() == '\t'))
        line.pop_back();
    return line;
}

// A USB adapter's product and maker: the "product" and "manufacturer" attributes of the USB
// device above the tty's device node (ttyUSB: device -> .../1-1:1.0/ttyUSB0, product in
// .../1-1; ttyACM: device -> .../1-1:1.0, product in .../1-1). Empty when there are none.
struct UsbIdentity {
    std::string product;
    std::string manufacturer;
};

UsbIdentity usbIdentity(const std::string& deviceLink) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::canonical(deviceLink, ec);
    if (ec) return {};
    for (int level = 0; level < 4 && p.has_relative_path(); ++level) {
        if (auto product = readAttribute((p / "product").string()); product && !product->empty())
            return {*product, readAttribute((p / "manufacturer").string()).value_or("")};
        p = p.parent_path();
    }
    return {};
}

// "COM<n>" exactly: upper-case COM, decimal digits without a leading zero, n >= 1, fits an int.
// Returns 0 for everything else ("COM0", "COM03", "COM3x", "com3", "LPT1", "COM").
int canonicalComNumber(std::string_view name) {
    if (!name.starts_with("COM")) return 0;
    std::string_view digits = name.substr(3);
    if (digits.empty() || digits.size() > 9 || digits.front() == '0') return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Says on stderr why something is not used as a port, once per text: the map is read again
// on every refresh of a port list.
void reportOnce(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (said.insert(text).second)
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

// Empty when a folder with this status may hold ports under /tmp: a folder (not a symlink) of
// this user that group and others cannot write to; else what is wrong with it.
std::string folderProblem(const struct stat& st, const std::string& path) {
    if (S_ISLNK(st.st_mode)) return path + " is a symlink";
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
    if (st.st_uid != ::geteuid()) return path + " belongs to another user";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return path + " is writable by group or others";
    return {};
}

using State = SharedPortsFolder::State;

// Opens `name` in the folder `parent` without following a symlink and checks the folder by its
// handle, so what was checked is what is read. With makePrivate the folder is first made (0700)
// when missing, and made 0700 through the handle when it is this user's folder.
SharedPortsFolder openPrivateLevel(int parent, const char* name, const std::string& path,
                                   bool makePrivate) {
    if (makePrivate && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return {State::Refused, path + " cannot be created: " + std::strerror(errno)};
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return {State::Missing, path + " does not exist"};
        // Only for the message: whatever it is now, it was not opened as a private folder.
        struct stat st {};
        if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            if (std::string problem = folderProblem(st, path); !problem.empty())
                return {State::Refused, std::move(problem)};
        return {State::Unreadable, path + " cannot be opened: " + std::strerror(err)};
    }
    SharedPortsFolder folder(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {State::Refused, path + " cannot be inspected"};
    if (makePrivate && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700 &&
        ::fchmod(fd, 0700) == 0)
        st.st_mode = (st.st_mode & ~07777) | 0700;
    if (std::string problem = folderProblem(st, path); !problem.empty())
        return {State::Refused, std::move(problem)};
    return folder;
}

// In the shared folder only entries this user made are ports: another user may have written
// there before the folder was made private, and an entry of theirs could stand for a real port.
bool ownEntry(int dirFd, const char* name, const std::string& path) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (st.st_uid == ::geteuid()) return true;
    reportOnce("virtual port " + path + " ignored: it belongs to another user");
    return false;
}

enum class ReadResult { Ok, Missing, Unreadable };

// Virtual ports: COM<n> entries of the open ports folder `fd` (shown as `dir`; the fd is taken
// over) whose target exists and is not a directory.
ReadResult readVirtual(int fd, const std::string& dir, bool ownEntriesOnly,
                       std::map<int, PortEntry>& out) {
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return ReadResult::Unreadable;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        const int n = canonicalComNumber(name);
        if (n <= 0) continue;
        const std::string path = dir + "/" + std::string(name);
        if (ownEntriesOnly && !ownEntry(::dirfd(d), e->d_name, path)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;  // dangling: not a port
        if (S_ISDIR(st.st_mode)) continue;
        PortEntry entry;
        entry.number = n;
        entry.name = std::string(name);
        entry.device = path;
        entry.isVirtual = true;
        out[n] = std::move(entry);  // wins over a hardware port with the same number
    }
    ::closedir(d);
    return ReadResult::Ok;
}

// The ports folder the caller chose (or $XDG_RUNTIME_DIR's), symlinks followed.
ReadResult readChosenFolder(const std::string& dir, std::map<int, PortEntry>& out) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    return readVirtual(fd, dir, false, out);
}

// The shared folder under /tmp, through checked handles; a folder that fails the check has no
// ports, and stderr says why.
ReadResult readSharedFolder(const std::string& tmp, std::map<int, PortEntry>& out) {
    SharedPortsFolder folder = SharedPortsFolder::open(tmp, false);
    switch (folder.state()) {
        case State::Open:
            return readVirtual(folder.release(), sharedPortsDir(tmp), true, out);
        case State::Missing:
            return ReadResult::Missing;
        case State::Unreadable:
            return ReadResult::Unreadable;
        case State::Refused:
            break;
    }
    reportOnce("virtual ports in " + sharedPortsDir(tmp) + " ignored: " + folder.problem());
    return ReadResult::Missing;
}

ReadResult readHardware(const PortMapRoots& roots, std::map<int, PortEntry>& out) {
    DIR* d = ::opendir(roots.sysClassTty.c_str());
    if (!d) return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    ::closedir(d);
    for (const auto& family : kFamilies) {
        for (int i = 0; i < kPortsPerFamily; ++i) {
            const std::string tty = std::string(family.prefix) + std::to_string(i);
            const std::string sys = roots.sysClassTty + "/" + tty;
            if (!pathExistsNoFollow(sys + "/device")) continue;
            if (family.prefix == "ttyS") {
                // type 0 is PORT_UNKNOWN: a legacy ttyS slot with no UART behind it.
                if (auto type = readAttribute(sys + "/type"); type && *type == "0") continue;
            }
            PortEntry entry;
            entry.number = family.firstNumber + i;
            entry.name = "COM" + std::to_string(entry.number);
            entry.device = roots.dev + "/" + tty;
            if (family.prefix != "ttyS") {
                UsbIdentity usb = usbIdentity(sys + "/device");
                entry.description = std::move(usb.product);
                entry.manufacturer = std::move(usb.manufacturer);
            }
            out[entry.number] = std::move(entry);
        }
    }
    return ReadResult::Ok;
}

}  // namespace

std::string portDetails(const PortEntry& entry) {
    std::string text = entry.device;
    if (entry.isVirtual) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.device, ec);
        if (!ec) text += " -> " + target.string();
    }
    std::string usb = entry.manufacturer;
    if (!entry.description.empty()) usb += (usb.empty() ? "" : " ") + entry.description;
    if (!usb.empty()) text += "\n" + usb;
    return text;
}

PortMap::PortMap(PortMapRoots roots) : roots_(std::move(roots)) {}

std::optional<std::vector<PortEntry>> PortMap::list() const {
    std::map<int, PortEntry> ports;
    const ReadResult hardware = readHardware(roots_, ports);
    const std::string dir = portsDir();
    const ReadResult virt = dir == sharedPortsDir(roots_.tmp) ? readSharedFolder(roots_.tmp, ports)
                                                              : readChosenFolder(dir, ports);
    if (hardware != ReadResult::Ok && virt == ReadResult::Unreadable) return std::nullopt;
    std::vector<PortEntry> result;
    result.reserve(ports.size());
    for (auto& [number, entry] : ports) result.push_back(std::move(entry));
    return result;
}

std::optional<std::string> PortMap::devicePath(int number) const {
    if (number <= 0) return std::nullopt;
    auto ports = list();
    if (!ports) return std::nullopt;
    for (const auto& entry : *ports)
        if (entry.number == number) return entry.device;
    return std::nullopt;
}

std::string sharedPortsDir(const std::string& tmp) {
    return tmp + "/dunel-desk-" + std::to_string(::getuid()) + "/ports";
}

SharedPortsFolder::SharedPortsFolder(SharedPortsFolder&& other) noexcept
    : state_(other.state_), problem_(std::move(other.problem_)), fd_(other.release()) {}

SharedPortsFolder& SharedPortsFolder::operator=(SharedPortsFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        state_ = other.state_;
        problem_ = std::move(other.problem_);
        fd_ = other.release();
    }
    return *this;
}

SharedPortsFolder::~SharedPortsFolder() {
    if (fd_ >= 0) ::close(fd_);
}

int SharedPortsFolder::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

SharedPortsFolder SharedPortsFolder::open(const std::string& tmp, bool makePrivate) {
    const std::string dir = sharedPortsDir(tmp);
    const std::string base = std::filesystem::path(dir).parent_path().string();
    SharedPortsFolder parent = openPrivateLevel(AT_FDCWD, base.c_str(), base, makePrivate);
    if (parent.state_ == State::Unreadable) parent.state_ = State::Refused;  // nothing to read
    if (parent.state_ != State::Open) return parent;
    return openPrivateLevel(parent.fd_, "ports", dir, makePrivate);
}

std::string PortMap::defaultPortsDir(const std::string& tmp) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/dunel-desk/ports";
    return sharedPortsDir(tmp);
}

std::string PortMap::portsDir() const {
    return roots_.portsDir.empty() ? defaultPortsDir(roots_.tmp) : roots_.portsDir;
}

PortMapRoots PortMap::defaultRoots() {
    std::lock_guard lock(rootsMutex());
    return processRoots();
}

void PortMap::setDefaultRoots(PortMapRoots roots) {
    std::lock_guard lock(rootsMutex());
    processRoots() = std::move(roots);
}

}  // namespace KestrinComm32::platform
