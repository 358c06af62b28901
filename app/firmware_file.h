// The firmware file: "选择文件" with the file-open dialog, the upgrade-device combo box (主机 /
// 模块), and "开始升级" with its checks in order (port open, a ".kxb" name, the module marker
// "XW" against the chosen device, the file opens and is not empty, the Ardel power-off
// reminder), which hands the open file, its size, the hardware type code of its name and the
// device to the transfer.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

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

    static constexpr const char* kSwitchOffStatus = "升级前请关闭接收机电源！";
    static constexpr const char* kDeviceChoiceError = "设备选择错误";
    static constexpr const char* kNotKxb = "文件路径有误或者升级文件不是kxb文件！";
    static constexpr const char* kNotHostFirmware = "请注意!当前文件不是主机固件!";
    static constexpr const char* kNotModuleFirmware = "请注意!当前文件不是模块固件!";
    static constexpr const char* kChooseDevice = "请选择升级主机还是模块!";
    static constexpr const char* kCannotOpen = "未能打开升级文件！";
    // A file without a byte would "upgrade" with nothing sent.
    static constexpr const char* kEmptyFile = "固件文件为空！";
    static constexpr const char* kArdelPowerOff = "请确认接收机电源已经关闭！";
    static constexpr const char* kArdelModelLabel = "仪器型号：Ardel";
    static constexpr const char* kModuleMarker = "XW";

private:
    TForm1& form_;
    ConnectionFeature& connection_;
    int device_ = 1;
    std::uint8_t hardwareType_ = 0;
    QObject context_;
};

}  // namespace dunel::app
