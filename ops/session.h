// A synchronous session with a receiver, for callers without an event loop (dunelctl, benches,
// tests): opens the port with the window's settings, writes requests, and waits for replies
// with a time limit. Device events are queued by the driver's threads and run on the caller's
// thread only while it waits here, so nothing runs behind the caller's back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/receive_dispatch.h"
#include "link/sync_reply.h"
#include "ops/clock.h"
#include "ops/result.h"
#include "ops/sync_wait.h"
#include "ops/text.h"

namespace KestrinComm32 {
class TRkCommDevice;
class TRkCustomCommDevice;
}  // namespace KestrinComm32

namespace dunel::ops {

// The window's message box when the port's device goes while it is open (after the status line
// "串口COM<n>已断开!").
inline constexpr const char* kPortLostText =
    DUNEL_TR_NOOP("ops", "串口已断开！\r\n串口设备已被移除或不再响应，请检查连接后重新打开串口。");

// Which port to open: a device file when `device` is set, else COM<portNo> through the port map.
struct PortChoice {
    int portNo = 0;
    std::string device;

    // "COM<n>" or the device path, for messages.
    std::string name() const;
};

struct SessionOptions {
    PortChoice port;
    int baud = 19200;  // the window's rate; one of the driver's listed rates
};

// One received packet (as the receive handler sees it: at most 300 bytes) and its route.
struct Packet {
    std::vector<std::uint8_t> bytes;
    link::PacketClass kind;
};

// The settings the receiver is spoken to with, on a closed device: the rate (19200 for the
// window), 8N1, byte queues 8192 each way, driver buffers 1200 each way, 16 packets of at most
// 4096 bytes cut by 50 ms of silence, packet delivery on.
void configureReceiverDevice(KestrinComm32::TRkCustomCommDevice& device, int baud);

class Session {
public:
    // Opens the port with the window's settings (8N1, 8192-byte queues, packets cut by 50 ms of
    // silence, packet delivery on). A refused open is OpenFailed with the window's message.
    static Result<std::unique_ptr<Session>> open(const SessionOptions& options, Clock& clock);
    // Waits until everything written has gone to the device, then closes the port.
    ~Session();

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Clock& clock() { return clock_; }
    const PortChoice& port() const { return port_; }
    KestrinComm32::TRkCommDevice& device() { return *device_; }
    // True once the port has closed or its device has gone.
    bool lost() const;
    // The failure a lost port ends an operation with: the window's status line text, then its
    // message box text.
    Failure lostFailure() const;

    // Writes the bytes exactly as given; nothing once the port is lost.
    void write(std::span<const std::uint8_t> bytes);
    void pauseMs(int ms) { clock_.pauseMs(ms); }
    // Waits up to limitMs until the driver has handed everything written to the device;
    // false when the time ran out or the port was lost.
    bool flush(int limitMs = 5000);

    // A synchronous exchange: packet delivery off, the request written, the reply awaited by
    // its rule (link/sync_reply.h), delivery back on. `limitMs` replaces the rule's time limit.
    SyncResult syncExchange(std::span<const std::uint8_t> request, link::SyncReply kind,
                            std::optional<std::int64_t> limitMs = {});

    // Writes the request and waits up to limitMs for a packet of the route; packets of other
    // routes go to the other-packet sink meanwhile. NoAnswer or PortLost when none comes.
    Result<Packet> request(std::span<const std::uint8_t> bytes, link::PacketRoute route,
                           int limitMs);
    // Waits up to limitMs for a packet of the route (nothing is written).
    Result<Packet> awaitPacket(link::PacketRoute route, int limitMs);
    // The next packet of any route within limitMs (nullopt when none came).
    Result<std::optional<Packet>> nextPacket(int limitMs);
    // Where packets go that a wait above does not want (the monitor's text, late replies);
    // unset: they are dropped.
    void setOtherPacketSink(std::function<void(const Packet&)> sink) {
        otherSink_ = std::move(sink);
    }
    // While upgrading, packets are classified as the loader's replies (see classifyPacket).
    void setUpgradeMode(bool on) { upgradeMode_ = on; }

    // Raw bytes, for exchanges that read the port themselves (packet delivery switched off by
    // the caller with a PacketDeliveryOff): what has arrived, waiting up to limitMs for the
    // first byte. An empty vector when nothing came in time; PortLost when the port went.
    Result<std::vector<std::uint8_t>> readRaw(int limitMs, std::size_t maxBytes = 300);

private:
    Session(Clock& clock, PortChoice port);
    void post(std::function<void()> fn);
    // Runs queued device events; waits for one until the deadline when none is queued.
    void runEvents(std::int64_t deadlineMs);
    std::optional<Packet> takePacket();

    Clock& clock_;
    PortChoice port_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> events_;
    bool upgradeMode_ = false;
    std::function<void(const Packet&)> otherSink_;
    // Last, so that it goes first: its threads post into the queue above until it is gone.
    std::unique_ptr<KestrinComm32::TRkCommDevice> device_;
};

}  // namespace dunel::ops
