// The receive handler of the main window: takes one packet per package event of the device,
// copies plain text to the monitor memo, and hands the packet to the feature that owns its
// command (the routes of link/receive_dispatch.h).
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "link/receive_dispatch.h"

class QPushButton;
class TForm1;

namespace KestrinComm32 {
class TRkCustomCommDevice;
}

namespace dunel::app {

class ReceiveHandler {
public:
    // A feature's entry point: the packet as read (at most 300 bytes) and its class.
    using Branch =
        std::function<void(std::span<const std::uint8_t> packet, const link::PacketClass&)>;

    ReceiveHandler(TForm1& form, KestrinComm32::TRkCustomCommDevice& device);
    ~ReceiveHandler();

    // Installs the entry point of a route; a route without one drops its packets. One feature
    // owns a route: throws std::logic_error when the route already has a branch (and
    // std::invalid_argument, a logic_error too, for Drop or an empty branch).
    void setBranch(link::PacketRoute route, Branch branch);
    // Removes the entry point of a route (nothing when it has none); its packets are dropped
    // from then on. A feature calls it from its destructor for each route it set.
    void removeBranch(link::PacketRoute route);

    // The device's package event handler.
    void onReceiverPackage();

    // The captions of "暂停显示" (Button26), which the diagnostics page switches; whether the
    // display is paused is read from it.
    static constexpr const char* kPauseCaption =
        QT_TRANSLATE_NOOP("DiagnosticsFeature", "暂停显示");
    static constexpr const char* kContinueCaption =
        QT_TRANSLATE_NOOP("DiagnosticsFeature", "继续显示");
    // A caption of the diagnostics page in the chosen language.
    static QString caption(const char* source);
    // True while the button offers "继续显示". It starts with the window's own caption "暂停显示";
    // only the diagnostics page puts "继续显示" on it.
    static bool displayPaused(const QPushButton* pauseButton);

private:
    void copyToMonitor(std::span<const std::uint8_t> packet);

    TForm1& form_;
    KestrinComm32::TRkCustomCommDevice& device_;
    std::array<Branch, link::kPacketRouteCount> branches_;
};

}  // namespace dunel::app
