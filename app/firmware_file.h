// The firmware file: "选择文件" with the file-open dialog, the upgrade-device combo box (主机 /
// 模块), and "开始升级" with its checks in order (port open, a ".kxb" name, the module marker
// "XW" against the chosen device, the file opens and is not empty, the Ardel power-off
// reminder), which hands the open file, its size, the hardware type code of its name and the
// device to the transfer. The rules of the name and the size are ops/firmware_file.h; this
// feature adds the widgets, the file and the prompts.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "ops/firmware_file.h"

class TForm1;

namespace dunel::app {

class ConnectionFeature;

class FirmwareFileFeature {
public:
    FirmwareFileFeature(TForm1& form, ConnectionFeature& connection);

    FirmwareFileFeature(const FirmwareFileFeature&) = delete;
    FirmwareFileFeature& operator=(const FirmwareFileFeature&) = delete;

    // The click handler of "选择文件".
    void chooseFile();
    // The upgrade-device combo box changed to this index.
    void onDeviceChanged(int index);
    // The click handler of "开始升级".
    void startUpgrade();

    // 1 host board, 2 communication module.
    int upgradeDevice() const { return device_; }
    // The hardware type code of the last "开始升级" that found ".kxb" in the path.
    std::uint8_t hardwareType() const { return hardwareType_; }

    // The hardware type code of a path whose first ".kxb" starts at kxbIndex: the three
    // characters before it (the first three of the path when fewer stand there) read as a
    // decimal number, 0 when they are not one, reduced to its low 8 bits.
    static std::uint8_t typeCodeOf(const QString& path, qsizetype kxbIndex);

    static constexpr const char* kSwitchOffStatus = ops::kSwitchOffStatus;
    static constexpr const char* kDeviceChoiceError = ops::kDeviceChoiceError;
    static constexpr const char* kNotKxb = ops::kNotKxb;
    static constexpr const char* kNotHostFirmware = ops::kNotHostFirmware;
    static constexpr const char* kNotModuleFirmware = ops::kNotModuleFirmware;
    static constexpr const char* kChooseDevice = ops::kChooseDevice;
    static constexpr const char* kCannotOpen = ops::kCannotOpen;
    static constexpr const char* kEmptyFile = ops::kEmptyFile;
    static constexpr const char* kArdelPowerOff = ops::kArdelPowerOff;
    static constexpr const char* kArdelModelLabel = ops::kArdelModelLabel;
    static constexpr const char* kModuleMarker = ops::kModuleMarker;

private:
    TForm1& form_;
    ConnectionFeature& connection_;
    int device_ = 1;
    std::uint8_t hardwareType_ = 0;
    QObject context_;
};

}  // namespace dunel::app
