// The serial connection of the main window: the communication device with its fixed settings,
// the port list at start-up, "打开串口" / "关闭串口", the port guard, "恢复波特率", and the
// report of a port that disappeared while open, and the notice to the features that the port
// has closed.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "comm/RkCommDevice.h"
#include "ops/session.h"

class TForm1;

namespace dunel::app {

// Why an open port closed.
enum class PortCloseReason {
    ByUser,  // "关闭串口", or the window closing
    Lost,    // the device went (adapter pulled, pty peer gone)
};

class WireLog;

class ConnectionEvents : public QObject {
    Q_OBJECT
signals:
    // Emitted once each time an open port closes, after the device is inactive and the open
    // button reads "打开串口" again. ByUser: after the status line "已关闭串口!"; unsent
    // output was dropped before the device closed. Lost: after the status line
    // "串口COM<n>已断开!" and before the connection's own message box (kPortLost), which is
    // the one message of the loss: a feature ending an operation on it shows none of its own.
    // When a prompt was open, the operation that opened it is already abandoned (see
    // PromptGuard): its prompts and status line writes go nowhere from here on.
    void portClosed(dunel::app::PortCloseReason reason);
    // Emitted on the window's thread each time the driver reports received bytes (packet
    // delivery on or off). A feature that reads the port's bytes itself while packet delivery
    // is off reads them on this notice instead of polling.
    void bytesArrived();
};

class ConnectionFeature {
public:
    explicit ConnectionFeature(TForm1& form);
    ~ConnectionFeature();

    ConnectionFeature(const ConnectionFeature&) = delete;
    ConnectionFeature& operator=(const ConnectionFeature&) = delete;

    KestrinComm32::TRkCommDevice& device() { return device_; }
    // The port-closed notice; connect with the feature's own context object.
    ConnectionEvents& events() { return events_; }

    // Fills the port combo box from the port map and sets the status line (start-up).
    void fillPortList();
    // Reads the port list again while the port is closed (the combo box is about to open):
    // the same rules as at start-up, each port with its tooltip; the chosen port stays
    // selected while it is still listed.
    void refreshPortList();
    // Selects COM<n> in the port list; false when it is not listed.
    bool selectPort(const QString& name);
    // Logs every byte on the line to `log` from now on (nullptr: stop).
    void setWireLog(std::shared_ptr<WireLog> log);

    // The click handler of "打开串口" / "关闭串口".
    void toggleConnection();
    // Shows "串口未打开!请先打开串口" and returns false when the port is closed.
    bool requirePortOpen();
    // The click handler of "恢复波特率".
    void restoreReceiverBaud();

    // Writes bytes to the port exactly as given; nothing while the port is closed.
    void write(std::span<const std::uint8_t> bytes);

    // Shown translated (context "ConnectionFeature"); kPortLost is the operations core's text.
    static constexpr const char* kPortNotOpen =
        QT_TRANSLATE_NOOP("ConnectionFeature", "串口未打开!请先打开串口");
    static constexpr const char* kPortLost = ops::kPortLostText;

private:
    void configureDevice();
    void openPort();
    void closePort();
    // Drops unsent output, closes the device and shows the closed state (no status line).
    void closeDevice();
    void showClosed();
    // True while the open button offers "关闭串口" (a port is open as far as the user knows).
    bool shownOpen() const;
    void onCommNotify(int notifyType);
    // Replaces the combo box's items with the listed ports; false when none can be read.
    bool loadPortList();

    TForm1& form_;
    ConnectionEvents events_;
    std::shared_ptr<WireLog> wireLog_;
    // Closes the port when the window is closed (an event filter on the window).
    std::unique_ptr<QObject> closeWatcher_;
    // Declared before the device, so that it outlives it: the device's threads post into it
    // until the device has stopped them. Posted device events die with this feature.
    QObject eventContext_;
    KestrinComm32::TRkCommDevice device_;
};

}  // namespace dunel::app
