// The test helpers on Windows (under Wine): a pseudo-terminal pair made by the Linux-side hub
// (tests/windows/pty_hub.py, reached over TCP at DUNEL_PTY_HUB=host:port), whose slave is a COM
// port of the Wine prefix; the far end is played through the hub. Virtual ports are values in a
// registry key of the test's own, standing in for the serial-port device map.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "support/line_view.h"
#include "support/pty_pair.h"

namespace commtest {

namespace {

// One connection to the hub per test program; requests are serialised.
class Hub {
public:
    // A function-local static, so the connection is made on the first request. If the constructor
    // throws, the static stays uninitialised and the next call tries again.
    static Hub& instance() {
        static Hub hub;
        return hub;
    }

    // Sends line plus a newline in full, then returns the first complete reply line, reading from
    // the socket only when no newline is buffered. The mutex keeps each request and its reply
    // together across threads.
    std::string request(const std::string& line) {
        std::lock_guard lock(mutex_);
        const std::string out = line + "\n";
        for (std::size_t sent = 0; sent < out.size();) {
            const int n =
                ::send(socket_, out.data() + sent, static_cast<int>(out.size() - sent), 0);
            if (n <= 0) throw std::runtime_error("pty hub: send failed");
            sent += static_cast<std::size_t>(n);
        }
        for (;;) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                // Bytes after the reply's newline stay in pending_ for the next request.
                std::string reply = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                // A reply not starting with "ok" throws, quoting the first 40 characters of the
                // request. Otherwise everything after the first three characters is returned, so
                // "ok 5 3" gives "5 3" and a bare "ok" gives an empty string.
                if (reply.rfind("ok", 0) != 0)
                    throw std::runtime_error("pty hub: " + line.substr(0, 40) + ": " + reply);
                return reply.size() > 3 ? reply.substr(3) : std::string();
            }
            char buffer[65536];
            const int n = ::recv(socket_, buffer, sizeof buffer, 0);
            if (n <= 0) throw std::runtime_error("pty hub: connection lost");
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    Hub() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        const char* where = std::getenv("DUNEL_PTY_HUB");
        if (!where)
            throw std::runtime_error("DUNEL_PTY_HUB is not set: run under wine_test.sh --hub");
        const std::string text = where;
        // The variable is split at its last colon: the part before it is parsed as an IPv4 address
        // and the part after it as the port. A failed socket or connect throws with the variable's
        // text.
        const auto colon = text.rfind(':');
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<u_short>(std::stoi(text.substr(colon + 1))));
        ::inet_pton(AF_INET, text.substr(0, colon).c_str(), &addr.sin_addr);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == INVALID_SOCKET ||
            ::connect(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("pty hub: cannot connect to " + text);
        // TCP_NODELAY sends each short request at once instead of holding it back to merge with
        // later data.
        BOOL on = TRUE;
        ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                     sizeof on);
    }

    std::mutex mutex_;
    SOCKET socket_ = INVALID_SOCKET;
    std::string pending_;
};

// Two lowercase hex digits per byte, high nibble first, so 0x3A becomes "3a"; n of zero gives an
// empty string.
std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Decodes two digits at a time; a trailing odd digit is dropped, and an empty reply yields no
// bytes.
std::vector<std::uint8_t> unhex(const std::string& text) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::string idText(int id) {
    return std::to_string(id);
}

}  // namespace

// The hub's "open" reply carries the pair's id and then its COM number. The id serves as both
// master_ and slave_, and the path takes the \\.\COM<n> form.
PtyPair::PtyPair() {
    std::istringstream reply(Hub::instance().request("open"));
    int number = 0;
    reply >> master_ >> number;
    slave_ = master_;
    slavePath_ = "\\\\.\\COM" + std::to_string(number);
}

// Releases the pair by slave_, which closeMaster() leaves untouched. Any error is swallowed so the
// destructor cannot throw.
PtyPair::~PtyPair() {
    try {
        Hub::instance().request("free " + idText(slave_));
    } catch (...) {
    }
}

// After the first call master_ is -1, so later calls send nothing to the hub.
void PtyPair::closeMaster() {
    if (master_ < 0) return;
    Hub::instance().request("closemaster " + idText(master_));
    master_ = -1;
}

void PtyPair::closeSlave() {
    Hub::instance().request("closeslave " + idText(slave_));
}

void PtyPair::write(const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Hex doubles the size: large writes go in pieces.
    constexpr std::size_t kPiece = 16384;
    // With pieces of at most 16384 bytes, 40000 bytes go out as 16384, 16384 and 7232; a zero
    // length sends no request.
    for (std::size_t done = 0; done < length; done += kPiece)
        Hub::instance().request("write " + idText(master_) + " " +
                                hex(p + done, std::min(kPiece, length - done)));
}

// The count and timeout go to the hub, which decides when the read ends; the hex reply is decoded
// back to bytes.
std::vector<std::uint8_t> PtyPair::read(std::size_t count, int timeoutMs) {
    return unhex(Hub::instance().request("read " + idText(master_) + " " + std::to_string(count) +
                                         " " + std::to_string(timeoutMs)));
}

std::vector<std::uint8_t> PtyPair::readFor(int timeoutMs) {
    return unhex(
        Hub::instance().request("readfor " + idText(master_) + " " + std::to_string(timeoutMs)));
}

// The reply holds the two rates and the data bits, then nine flags in LineView order, any nonzero
// value meaning set. If a field is missing or unparsable, the stream fails and false is returned,
// though the three leading fields may already have been written.
bool readLine(int master, LineView& view) {
    std::istringstream reply(Hub::instance().request("line " + idText(master)));
    int flags[9] = {};
    reply >> view.inputRate >> view.outputRate >> view.dataBits;
    for (int& f : flags) reply >> f;
    if (!reply) return false;
    view.parityEnabled = flags[0];
    view.parityOdd = flags[1];
    view.parityStick = flags[2];
    view.parityChecked = flags[3];
    view.twoStopBits = flags[4];
    view.rtsCts = flags[5];
    view.xonXoffOut = flags[6];
    view.xonXoffIn = flags[7];
    view.raw = flags[8];
    return true;
}

VirtualPorts::VirtualPorts() : saved_(KestrinComm32::platform::PortMap::defaultRoots()) {
    // Joining the process id with a counter gives each VirtualPorts in the process a key of its
    // own. The key is created and closed at once; only its path is kept, in dir_.
    static int serial = 0;
    const std::string key = "Software\\DunelDeskTests\\SERIALCOMM-" +
                            std::to_string(::GetCurrentProcessId()) + "-" +
                            std::to_string(++serial);
    HKEY h = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &h, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the test port map key");
    ::RegCloseKey(h);
    dir_ = key;
    KestrinComm32::platform::PortMapRoots roots;
    // Only serialComm is set; the other roots keep their default-constructed values.
    roots.serialComm = "HKCU\\" + key;
    KestrinComm32::platform::PortMap::setDefaultRoots(roots);
}

VirtualPorts::~VirtualPorts() {
    // The old roots are restored before the key is deleted. The key holds only the values add()
    // wrote, with no subkeys.
    KestrinComm32::platform::PortMap::setDefaultRoots(saved_);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, dir_.string().c_str());
}

// The layout is the reverse of the POSIX symlinks: the value's name is the target device and its
// data is COM<number>, as in the device-map layout the port-map tests use. The data size counts
// the terminating null.
void VirtualPorts::add(int number, const std::string& target) {
    HKEY h = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, dir_.string().c_str(), 0, KEY_SET_VALUE, &h) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot open the test port map key");
    const std::string name = "COM" + std::to_string(number);
    ::RegSetValueExA(h, target.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                     static_cast<DWORD>(name.size() + 1));
    ::RegCloseKey(h);
}

// Kernel and user times are FILETIME counts of 100-nanosecond units, so dividing by 1e4 gives
// milliseconds: 25,000,000 units is 2500 ms. If the thread cannot be opened or queried, the result
// is -1.
double threadCpuMs(int tid) {
    const HANDLE thread =
        ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(tid));
    if (!thread) return -1;
    FILETIME created, exited, kernel, user;
    const BOOL ok = ::GetThreadTimes(thread, &created, &exited, &kernel, &user);
    ::CloseHandle(thread);
    if (!ok) return -1;
    auto ms = [](const FILETIME& f) {
        return static_cast<double>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) |
                                   f.dwLowDateTime) /
               1e4;
    };
    return ms(kernel) + ms(user);
}

namespace {
// Wine's ntdll exports wine_get_version and native Windows does not, so the export's presence
// marks a run under Wine.
bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
}  // namespace

bool wineRefusesRate(std::uint32_t rate) {
    // The rates with a termios constant (B50 ... B4000000).
    static constexpr std::uint32_t kTermiosRates[] = {
        50,     75,     110,     134,     150,     200,     300,     600,     1200,    1800,
        2400,   4800,   9600,    19200,   38400,   57600,   115200,  230400,  460800,  500000,
        576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
    // On native Windows no rate is refused. Under Wine any rate missing from the table, for
    // example 14400, is refused.
    if (!underWine()) return false;
    for (std::uint32_t r : kTermiosRates)
        if (r == rate) return false;
    return true;
}

bool wineChecksEveryParity() {
    // Answers the same way as the rate check: true exactly when running under Wine.
    return underWine();
}

}  // namespace commtest
