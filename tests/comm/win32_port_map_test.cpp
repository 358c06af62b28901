// The Windows port map: the serial-port device map in the registry (here a key of the test's
// own). Empty on other platforms, where port_map_test.cpp covers the POSIX map.
#ifdef _WIN32
#include "comm/platform/win32_api.h"
// After the API header.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "comm/platform/port_map.h"

using KestrinComm32::platform::PortEntry;
using KestrinComm32::platform::PortMap;
using KestrinComm32::platform::PortMapRoots;

namespace {

// A device-map key of its own under HKCU, removed at the end.
class DeviceMapKey {
public:
    DeviceMapKey()
        : path_("Software\\DunelDeskTests\\DeviceMap-" + std::to_string(::GetCurrentProcessId())) {
        ::RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          &key_, nullptr);
    }
    ~DeviceMapKey() {
        ::RegCloseKey(key_);
        ::RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
    }
    void set(const std::string& name, const std::string& data) {
        ::RegSetValueExA(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                         static_cast<DWORD>(data.size() + 1));
    }
    void setNumber(const std::string& name, DWORD value) {
        ::RegSetValueExA(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                         sizeof value);
    }
    PortMap map() const { return PortMap(PortMapRoots{"HKCU\\" + path_}); }

private:
    std::string path_;
    HKEY key_ = nullptr;
};

}  // namespace

TEST(Win32PortMap, ListsTheDeviceMapsComPortsInOrder) {
    DeviceMapKey key;
    key.set("\\Device\\Serial1", "COM12");
    key.set("\\Device\\Serial0", "COM1");
    key.set("\\Device\\VCP0", "COM3");
    key.set("\\\\.\\COM20", "COM3");  // a redirected entry wins over the system's
    // Not ports: no canonical COM<n>, or not a string.
    key.set("\\Device\\A", "COM0");
    key.set("\\Device\\B", "COM03");
    key.set("\\Device\\C", "com4");
    key.set("\\Device\\D", "LPT1");
    key.set("\\Device\\E", "COM5x");
    key.setNumber("\\Device\\F", 6);

    const auto ports = key.map().list();
    ASSERT_TRUE(ports);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const PortEntry& e : *ports) seen.emplace_back(e.name, e.device);
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, std::string>>{
                  {"COM1", "\\\\.\\COM1"}, {"COM3", "\\\\.\\COM20"}, {"COM12", "\\\\.\\COM12"}}));
    EXPECT_EQ((*ports)[0].description, "\\Device\\Serial0");
    EXPECT_FALSE((*ports)[0].isVirtual);
    EXPECT_TRUE((*ports)[1].isVirtual);
}

TEST(Win32PortMap, DevicePathOfListedAndUnlistedPorts) {
    DeviceMapKey key;
    key.set("\\\\.\\COM20", "COM3");
    const PortMap map = key.map();
    EXPECT_EQ(map.devicePath(3), "\\\\.\\COM20");
    // A COM name the device map does not list still opens by its name.
    EXPECT_EQ(map.devicePath(7), "\\\\.\\COM7");
    EXPECT_EQ(map.devicePath(0), std::nullopt);
    EXPECT_EQ(map.devicePath(-2), std::nullopt);
}

TEST(Win32PortMap, MissingDeviceMapIsNoPorts) {
    const PortMap map(PortMapRoots{"HKCU\\Software\\DunelDeskTests\\NoSuchKey"});
    const auto ports = map.list();
    ASSERT_TRUE(ports);
    EXPECT_TRUE(ports->empty());
}
#endif
