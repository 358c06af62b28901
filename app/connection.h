// The serial connection of the main window: the communication device with its fixed settings,
// the port list at start-up, "打开串口" / "关闭串口", the port guard, "恢复波特率", and the
// report of a port that disappeared while open.
#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>

#include "comm/RkCommDevice.h"

class TForm1;

namespace dunel::app {

class ConnectionFeature {
public:
    explicit ConnectionFeature(TForm1& form);
    ~ConnectionFeature();

    ConnectionFeature(const ConnectionFeature&) = delete;
    ConnectionFeature& operator=(const ConnectionFeature&) = delete;

    KestrinComm32::TRkCommDevice& device() { return device_; }

    // Fills the port combo box from the port map and sets the status line (start-up).
    void fillPortList();

    // The click handler of "打开串口" / "关闭串口".
    void toggleConnection();
    // Shows "串口未打开!请先打开串口" and returns false when the port is closed.
    bool requirePortOpen();
    // The click handler of "恢复波特率".
    void restoreReceiverBaud();

    // Writes bytes to the port exactly as given; nothing while the port is closed.
    void write(std::span<const std::uint8_t> bytes);

    static constexpr const char* kPortNotOpen = "串口未打开!请先打开串口";
    static constexpr const char* kPortLost =
        "串口已断开！\r\n串口设备已被移除或不再响应，请检查连接后重新打开串口。";

private:
    void configureDevice();
    void openPort();
    void closePort();
    void showClosed();
    void onCommNotify(int notifyType);

    TForm1& form_;
    // Declared before the device, so that it outlives it: the device's threads post into it
    // until the device has stopped them. Posted device events die with this feature.
    QObject eventContext_;
    KestrinComm32::TRkCommDevice device_;
};

}  // namespace dunel::app
