// The port map on Windows: the serial-port device map in the registry
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), one value per port: the kernel device as its name and
// "COM<n>" as its data. COM<n> opens "\\.\COM<n>". A value whose name is a Win32 device path
// ("\\.\...") opens that path instead (tests map a port number onto another port that way).
#include <map>
#include <mutex>
#include <string_view>

#include "comm/platform/port_map.h"
#include "comm/platform/win32_api.h"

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

constexpr std::string_view kDevicePrefix = "\\\\.\\";

// "COM<n>" exactly: upper-case COM, decimal digits without a leading zero, n >= 1.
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

std::string narrow(const wchar_t* text, int length) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string& text) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              n);
    return out;
}

// Opens "HKLM\..." or "HKCU\..." for reading; false when it does not exist or cannot be read.
// `missing` tells the two apart.
bool openKey(const std::string& path, HKEY& key, bool& missing) {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string sub = path;
    if (path.starts_with("HKCU\\")) {
        root = HKEY_CURRENT_USER;
        sub = path.substr(5);
    } else if (path.starts_with("HKLM\\")) {
        sub = path.substr(5);
    }
    const LSTATUS rc = ::RegOpenKeyExW(root, widen(sub).c_str(), 0, KEY_READ, &key);
    missing = rc == ERROR_FILE_NOT_FOUND;
    return rc == ERROR_SUCCESS;
}

}  // namespace

std::string portDetails(const PortEntry& entry) {
    std::string text = entry.device;
    if (!entry.description.empty()) text += "\n" + entry.description;
    return text;
}

PortMap::PortMap(PortMapRoots roots) : roots_(std::move(roots)) {}

std::optional<std::vector<PortEntry>> PortMap::list() const {
    HKEY key = nullptr;
    bool missing = false;
    // No device map at all is a machine without serial ports.
    if (!openKey(roots_.serialComm, key, missing)) {
        if (missing) return std::vector<PortEntry>{};
        return std::nullopt;
    }
    std::map<int, PortEntry> ports;
    for (DWORD index = 0;; ++index) {
        wchar_t name[512];
        DWORD nameLength = sizeof name / sizeof name[0];
        wchar_t data[256];
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        const LSTATUS rc = ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                           reinterpret_cast<BYTE*>(data), &dataBytes);
        if (rc == ERROR_MORE_DATA) continue;  // a name or value too long for a port: not one
        if (rc != ERROR_SUCCESS) break;       // the end, or a key that went away meanwhile
        if (type != REG_SZ) continue;
        std::size_t chars = dataBytes / sizeof(wchar_t);
        while (chars > 0 && data[chars - 1] == L'\0') --chars;
        const std::string portName = narrow(data, static_cast<int>(chars));
        const int number = canonicalComNumber(portName);
        if (number == 0) continue;
        const std::string valueName = narrow(name, static_cast<int>(nameLength));
        PortEntry entry;
        entry.number = number;
        entry.name = portName;
        entry.isVirtual = valueName.starts_with(kDevicePrefix);
        entry.device = entry.isVirtual ? valueName : std::string(kDevicePrefix) + portName;
        if (!entry.isVirtual) entry.description = valueName;  // e.g. \Device\Serial0
        // One entry per number; a redirected (test) entry wins over the system's.
        auto [it, inserted] = ports.emplace(number, entry);
        if (!inserted && entry.isVirtual) it->second = std::move(entry);
    }
    ::RegCloseKey(key);
    std::vector<PortEntry> result;
    result.reserve(ports.size());
    for (auto& [number, entry] : ports) result.push_back(std::move(entry));
    return result;
}

std::optional<std::string> PortMap::devicePath(int number) const {
    if (number <= 0) return std::nullopt;
    if (auto ports = list()) {
        for (const auto& entry : *ports)
            if (entry.number == number) return entry.device;
    }
    // Windows opens any COM name its object manager knows, listed in the device map or not
    // (some virtual port drivers, and Wine's dosdevices links made after Wine started, are
    // not); opening the name says whether the port exists.
    return std::string(kDevicePrefix) + "COM" + std::to_string(number);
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
