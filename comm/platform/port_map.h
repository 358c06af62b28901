// The port map: which "COM<n>" names exist on this machine and which device each opens.
//
// Virtual ports are entries named COM<n> (usually symlinks to a pseudo-terminal) in the ports
// folder ($XDG_RUNTIME_DIR/dunel-desk/ports, or /tmp/dunel-desk-<uid>/ports without it).
// Hardware ports follow a fixed rule so a number never moves: COM1-32 are ttyS0-31,
// COM33-64 ttyUSB0-31, COM65-96 ttyACM0-31; only devices present in sysfs are listed, and
// ttyS entries whose sysfs "type" is 0 (no UART behind them) are skipped. A virtual entry wins
// over a hardware port with the same number.
//
// Without XDG_RUNTIME_DIR the ports folder lies under /tmp, where any local user could have
// made it first and planted a COM1 that would win over the real port. That folder is used only
// when it and its parent are real folders (not symlinks) of this user that nobody else may
// write to, and only the entries in it that this user owns are ports; otherwise no virtual
// port is listed and stderr says why, once.
//
// What counts as a virtual port: a folder entry named exactly "COM<n>" (upper case, decimal,
// no leading zero, n >= 1) whose target exists and is not a directory. A dangling symlink,
// "COM0", "COM03", "COM3x", "com3" or "LPT1" is not a port. The virtual device path is the
// entry's own path (the symlink), so the driver opens whatever it points to at open time.
// A USB or ACM adapter's sysfs "product" (found a few levels above <tty>/device) becomes the
// description and its "manufacturer" beside it the maker; virtual and ttyS ports have none.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace KestrinComm32::platform {

struct PortEntry {
    int number = 0;            // n of COM<n>
    std::string name;          // "COM<n>"
    std::string device;        // path that is opened, e.g. /dev/ttyUSB0 or the symlink
    std::string description;   // e.g. a USB adapter's product name; may be empty
    std::string manufacturer;  // a USB adapter's maker as sysfs gives it; may be empty
    bool isVirtual = false;
};

#ifdef _WIN32
struct PortMapRoots {
    // "HKLM\..." or "HKCU\..." (tests use a key of their own under HKCU).
    std::string serialComm = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
};
#else
struct PortMapRoots {
    std::string portsDir;  // empty: the default ports folder, evaluated per call
    std::string sysClassTty = "/sys/class/tty";
    std::string dev = "/dev";
    std::string tmp = "/tmp";  // holds the fallback ports folder (tests move it)
};
#endif

#ifndef _WIN32
// The fallback ports folder, <tmp>/dunel-desk-<uid>/ports, used without XDG_RUNTIME_DIR.
std::string sharedPortsDir(const std::string& tmp = "/tmp");

// The fallback ports folder opened for reading through handles checked on the way down, so
// that the folder read is the folder checked: <tmp>/dunel-desk-<uid> is opened without
// following a symlink and checked, then "ports" inside it the same way. Each must be a folder
// (not a symlink) owned by this user that group and others cannot write to.
class SharedPortsFolder {
public:
    enum class State {
        Open,        // fd() is the ports folder, open for reading
        Missing,     // one of the two levels does not exist: no ports, nothing to say
        Refused,     // a level fails the check (or cannot be made or opened): problem() says why
        Unreadable,  // the ports folder passes as far as it can be seen but cannot be opened
    };

    // makePrivate is for the one who registers ports there (the simulator): each level is
    // first created 0700 when missing, and made 0700 through its handle when it is this user's
    // folder, before the check.
    static SharedPortsFolder open(const std::string& tmp = "/tmp", bool makePrivate = false);

    SharedPortsFolder(State state, std::string problem)
        : state_(state), problem_(std::move(problem)) {}
    explicit SharedPortsFolder(int fd) : fd_(fd) {}
    SharedPortsFolder(SharedPortsFolder&& other) noexcept;
    SharedPortsFolder& operator=(SharedPortsFolder&& other) noexcept;
    ~SharedPortsFolder();

    State state() const { return state_; }
    const std::string& problem() const { return problem_; }
    int fd() const { return fd_; }
    int release();  // hands the fd over to the caller

private:
    State state_ = State::Open;
    std::string problem_;
    int fd_ = -1;
};
#endif

// What a port list shows for a port as its tooltip: the device path (for a virtual port also
// what its link points to), then a USB adapter's maker and product on a second line.
std::string portDetails(const PortEntry& entry);

class PortMap {
public:
    explicit PortMap(PortMapRoots roots = defaultRoots());

    // All ports, in a stable order (ascending number, one entry per number).
    // nullopt only when the map cannot be read at all, that is when BOTH
    //   - the sysfs tty folder (roots.sysClassTty) cannot be opened as a directory (for any
    //     reason, including not existing), AND
    //   - the ports folder cannot be opened for a reason other than not existing (ENOENT):
    //     e.g. permission denied, or a file where the folder should be.
    // A missing ports folder is an empty set of virtual ports; when only one of the two parts
    // is unreadable the other part is returned (possibly empty). Individual entries that
    // cannot be inspected are skipped.
    std::optional<std::vector<PortEntry>> list() const;

    // The device to open for COM<number>, or nullopt when no such port exists. Always the
    // device that list() gives for that number. On Windows a port the registry does not list
    // is still opened by its name (\\.\COM<n>): the open itself says whether it exists.
    std::optional<std::string> devicePath(int number) const;

#ifndef _WIN32
    // The default ports folder (not created).
    static std::string defaultPortsDir(const std::string& tmp = "/tmp");

    // The folder this map reads its virtual ports from.
    std::string portsDir() const;
#endif

    // Process-wide roots used by PortMap{}; tests point them at a fake tree.
    static PortMapRoots defaultRoots();
    static void setDefaultRoots(PortMapRoots roots);

private:
    PortMapRoots roots_;
};

}  // namespace KestrinComm32::platform
