/*
 * Finds out why a serial device cannot be opened, going from existence (stat) to permission
 * (access) to a real open and an exclusive flock, and stopping at the first step that fails. Each
 * failure sets kind and the errno behind it. The owning group and whether its bits allow read and
 * write are filled in once the file is found. The descriptor is closed again at once, and only a
 * Busy result scans /proc for the processes holding the device.
 */
#include "port_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace KestrinComm32::platform {

namespace {

std::string groupName(gid_t gid) {
    // A 16 KiB buffer for the reentrant lookup; a missing group, or one whose record does not fit,
    // gives an empty name.
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return {};
}

std::string userName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    // An unknown uid is shown as its number, so the message can still name the user.
    return std::to_string(::getuid());
}

// Every process whose open files include the device (other than this one).
std::vector<std::string> deviceHolders(const std::string& device) {
    std::vector<std::string> holders;
    DIR* proc = ::opendir("/proc");
    if (!proc) return holders;
    const std::string self = std::to_string(::getpid());
    while (const dirent* p = ::readdir(proc)) {
        const std::string pid = p->d_name;
        // Only all-digit entries of /proc are processes; this process is left out so that its own
        // open files are not reported as holders.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (pid == self) continue;
        const std::string fdDir = "/proc/" + pid + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) continue;  // another user's process
        bool holds = false;
        while (const dirent* f = ::readdir(fds)) {
            char target[PATH_MAX];
            const std::string link = fdDir + "/" + f->d_name;
            // readlink does not end the text with a zero byte, so its length n builds the string.
            // The link target is compared with the realpath form of the device, e.g. /dev/ttyUSB0.
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && device == std::string(target, static_cast<std::size_t>(n))) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        if (!holds) continue;
        std::string name;
        // The comm file gives the short command name; when it cannot be read the entry reads like
        // "? (pid 1234)".
        std::getline(std::ifstream("/proc/" + pid + "/comm"), name);
        holders.push_back((name.empty() ? "?" : name) + " (pid " + pid + ")");
    }
    ::closedir(proc);
    return holders;
}

}  // namespace

PortAccess probePortAccess(const std::string& devicePath) {
    PortAccess a;
    a.user = userName();
    char resolved[PATH_MAX];
    // Resolves symlinks so that stat, access and the /proc comparison all see the real device; if
    // resolution fails, the given path is kept.
    a.device = ::realpath(devicePath.c_str(), resolved) ? resolved : devicePath;
    struct stat st {};
    if (::stat(a.device.c_str(), &st) != 0) {
        a.error = errno;
        a.kind = errno == ENOENT || errno == ENOTDIR ? PortAccess::Kind::Missing
                                                     : PortAccess::Kind::Other;
        return a;
    }
    a.group = groupName(st.st_gid);
    // Both group bits are needed: mode 0660 gives true, 0640 gives false.
    a.groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Permission first, without opening: opening a tty may raise its modem lines.
    if (::access(a.device.c_str(), R_OK | W_OK) != 0) {
        a.error = errno;
        a.kind = errno == EACCES || errno == EPERM || errno == EROFS
                     ? PortAccess::Kind::NoPermission
                     : PortAccess::Kind::Other;
        return a;
    }
    // O_NOCTTY keeps the tty from becoming this process's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting on the modem lines.
    const int fd = ::open(a.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        a.error = errno;
        switch (errno) {
            case EACCES:
            case EPERM:
                a.kind = PortAccess::Kind::NoPermission;
                break;
            case EBUSY:  // another holder put the tty in exclusive mode
                a.kind = PortAccess::Kind::Busy;
                break;
            case ENOENT:
            case ENXIO:
            case ENODEV:
                a.kind = PortAccess::Kind::Missing;
                break;
            default:
                a.kind = PortAccess::Kind::Other;
        }
    } else {
        // A non-blocking exclusive flock fails with EWOULDBLOCK when another open file holds a
        // lock on the device, which counts as Busy. On success the lock goes away with the close
        // below and kind stays Usable.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            a.error = errno;
            a.kind = errno == EWOULDBLOCK ? PortAccess::Kind::Busy : PortAccess::Kind::Other;
        }
        ::close(fd);
    }
    // The /proc scan runs only for Busy, since it walks every visible process's descriptor table.
    if (a.kind == PortAccess::Kind::Busy) a.holders = deviceHolders(a.device);
    return a;
}

}  // namespace KestrinComm32::platform
