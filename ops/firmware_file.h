// The checks a firmware file passes before the upgrade starts, on its path and its bytes (no
// file dialog, no file system): a ".kxb" name, the hardware type code in front of it, the module
// marker "XW" against what is upgraded, and a size the transfer can carry. The texts are the
// window's message boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/firmware_loader.h"
#include "ops/identity.h"
#include "ops/result.h"
#include "ops/text.h"

namespace dunel::ops {

inline constexpr const char* kSwitchOffStatus = DUNEL_TR_NOOP("ops", "升级前请关闭接收机电源！");
inline constexpr const char* kDeviceChoiceError = DUNEL_TR_NOOP("ops", "设备选择错误");
inline constexpr const char* kNotKxb =
    DUNEL_TR_NOOP("ops", "文件路径有误或者升级文件不是kxb文件！");
inline constexpr const char* kNotHostFirmware =
    DUNEL_TR_NOOP("ops", "请注意!当前文件不是主机固件!");
inline constexpr const char* kNotModuleFirmware =
    DUNEL_TR_NOOP("ops", "请注意!当前文件不是模块固件!");
inline constexpr const char* kChooseDevice = DUNEL_TR_NOOP("ops", "请选择升级主机还是模块!");
inline constexpr const char* kCannotOpen = DUNEL_TR_NOOP("ops", "未能打开升级文件！");
// A file without a byte would "upgrade" with nothing sent.
inline constexpr const char* kEmptyFile = DUNEL_TR_NOOP("ops", "固件文件为空！");
// The transfer counts bytes in 32 bits; a larger file would wrap its addresses and progress.
inline constexpr const char* kFileTooLarge = DUNEL_TR_NOOP("ops", "固件文件过大，无法升级！");
inline constexpr const char* kArdelPowerOff = DUNEL_TR_NOOP("ops", "请确认接收机电源已经关闭！");
inline constexpr const char* kModuleMarker = "XW";
inline constexpr const char* kFirmwareFileFilter = DUNEL_TR_NOOP(
    "ops",
    "Dunel固件文件(*.098.kxb)|*.098.kxb|Ardel固件文件(*.088.kxb)|*.088.kxb|所有文件(*.*)|*.*");

// The upgrade device numbers of the window's combo box.
inline constexpr int kUpgradeHost = 1;
inline constexpr int kUpgradeModule = 2;

// The device for a selected index of the combo box: 0 or none (-1) the host, 1 the module,
// nullopt for any other index (the window refuses it with kDeviceChoiceError).
std::optional<int> upgradeDeviceForIndex(int index);

// The hardware type code of a path (UTF-8) whose first ".kxb" starts at byte kxbIndex: the
// three characters before it (the first three of the path when fewer stand there) read as a
// decimal number with an optional sign, 0 when they are not one, reduced to its low 8 bits.
std::uint8_t firmwareTypeCode(std::string_view path, std::size_t kxbIndex);

// What the name of a firmware file says.
struct FirmwareName {
    std::uint8_t hardwareType = 0;
    link::UpgradeTarget target = link::UpgradeTarget::Host;
};

// The name checks of "开始升级" in order, for the upgrade device (1 host, 2 module, anything
// else refused): a ".kxb" (exact case) in the path, then the module marker "XW" anywhere in it
// for the module and nowhere for the host. Invalid with the window's message when one fails.
// `typeCode`, when given, receives the code as soon as the ".kxb" check has passed (the window
// keeps it even when a later check fails).
Result<FirmwareName> checkFirmwareName(std::string_view path, int device,
                                       std::uint8_t* typeCode = nullptr);

// The size check after the file opened: not empty, at most 2^32 - 1 bytes.
Result<Done> checkFirmwareSize(std::uint64_t size);

// True when the model label reads exactly "仪器型号：Ardel": the window then reminds the user
// that the receiver must be switched off before the transfer starts.
bool needsPowerOffReminder(std::string_view modelLabel);

}  // namespace dunel::ops
