/*
 * Implements the synchronous session. open checks the rate, configures and activates the device,
 * and routes the driver's events into a locked queue. runEvents drains that queue on the caller's
 * thread, and only while a wait is running. Each wait takes a deadline from the Clock, polls the
 * device, checks for a lost port, and otherwise runs queued events until the deadline. request
 * writes and then awaits one route, passing other packets to the sink; the destructor flushes
 * before it deactivates the device.
 */
#include "ops/session.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "comm/RkCommDevice.h"
#include "ops/open_failure.h"

namespace dunel::ops {

namespace kc = KestrinComm32;

std::string PortChoice::name() const {
    // An empty path means a numbered port, so port 3 is named "COM3"; a set path is shown as it
    // is.
    return device.empty() ? "COM" + std::to_string(portNo) : device;
}

Session::Session(Clock& clock, PortChoice port)
    : clock_(clock), port_(std::move(port)), device_(std::make_unique<kc::TRkCommDevice>()) {}

void configureReceiverDevice(kc::TRkCustomCommDevice& d, int baud) {
    d.setBaud(kc::BaudRateFromValue(baud));
    d.setByteSize(8);
    d.setParity(kc::ptNoParity);
    d.setStopBits(kc::sbOneStopBit);
    d.setInBufSize(8192);
    d.setOutBufSize(8192);
    d.setHwInSize(1200);
    d.setHwOutSize(1200);
    d.setQueueSize(16);
    d.setPackageSize(4096);
    d.setPackageType(kc::cptFrameTimeout);
    d.setPackageInterval(50);
    d.setUsePackage(true);
}

Result<std::unique_ptr<Session>> Session::open(const SessionOptions& options, Clock& clock) {
    const kc::TBaudRate rate = kc::BaudRateFromValue(options.baud);
    // Converting the driver's rate back and comparing finds a rate the driver does not list, which
    // fails as Invalid before any device is created.
    if (kc::BaudRateValue(rate) != options.baud)
        return failure(FailureKind::Invalid, formatText(trText("ops", "不支持的波特率: %1"),
                                                        {std::to_string(options.baud)}));
    std::unique_ptr<Session> s(new Session(clock, options.port));
    kc::TRkCommDevice& d = *s->device_;
    // Driver events are posted into the queue instead of running on the driver's threads; the raw
    // pointer stays usable because device_, declared last, is destroyed first.
    d.setPoster([raw = s.get()](std::function<void()> fn) { raw->post(std::move(fn)); });
    d.setPortNo(options.port.portNo);
    d.Comm()->fSetDevicePath(options.port.device);
    configureReceiverDevice(d, options.baud);
    try {
        d.setActive(true);
    } catch (const kc::EComm32Error& e) {
        const std::string text = options.port.device.empty()
                                     ? openFailureText(e.what(), options.port.portNo)
                                     : openFailureTextForDevice(e.what(), options.port.device);
        return failure(FailureKind::OpenFailed, text);
    }
    return s;
}

Session::~Session() {
    // Pending output is flushed, up to flush's default limit, only while the port is still up.
    if (!lost()) flush();
    try {
        device_->setActive(false);
    } catch (const kc::EComm32Error&) {
        // Closing always ends closed; nothing is left to do about it.
    }
}

void Session::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(fn));
    }
    posted_.notify_one();
}

void Session::runEvents(std::int64_t deadlineMs) {
    std::deque<std::function<void()>> ready;
    {
        std::unique_lock lock(mutex_);
        // The wait is clamped to zero once the deadline has passed, so a late call checks the
        // queue once without blocking.
        const std::int64_t wait = std::max<std::int64_t>(0, deadlineMs - clock_.nowMs());
        // Capped, so that a clock that is not the steady one is looked at again soon.
        posted_.wait_for(lock, std::chrono::milliseconds(std::min<std::int64_t>(wait, 20)),
                         [this] { return !events_.empty(); });
        // Every queued event is taken at once; they run after the lock is released, so an event
        // that posts again does not block on mutex_.
        ready.swap(events_);
    }
    for (auto& fn : ready) fn();
}

bool Session::lost() const {
    return !device_->Active() || device_->DeviceGone();
}

Failure Session::lostFailure() const {
    return Failure{
        FailureKind::PortLost,
        {formatText(trText("ops", "串口%1已断开!"), {port_.name()}), trText("ops", kPortLostText)}};
}

void Session::write(std::span<const std::uint8_t> bytes) {
    if (lost() || bytes.empty()) return;
    device_->Write(bytes.data(), static_cast<int>(bytes.size()));
}

bool Session::flush(int limitMs) {
    const std::int64_t deadline = clock_.nowMs() + limitMs;
    while (!device_->OutQueue()->Empty()) {
        if (lost() || clock_.nowMs() > deadline) return false;
        clock_.idleStep();
    }
    return !lost();
}

SyncResult Session::syncExchange(std::span<const std::uint8_t> request, link::SyncReply kind,
                                 std::optional<std::int64_t> limitMs) {
    // Packet delivery stays off for the whole exchange, so waitForReply reads the reply itself.
    PacketDeliveryOff off(*device_);
    write(request);
    return waitForReply(*device_, clock_, kind, limitMs);
}

std::optional<Packet> Session::takePacket() {
    std::array<std::uint8_t, link::kReceiveBufferSize> buffer{};
    const int n = device_->ReadPackage(buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n <= 0) return std::nullopt;
    Packet p;
    p.bytes.assign(buffer.begin(), buffer.begin() + n);
    // Classification depends on upgradeMode_, so the same bytes can take another route while
    // upgrading.
    p.kind = link::classifyPacket(p.bytes, upgradeMode_);
    return p;
}

Result<std::optional<Packet>> Session::nextPacket(int limitMs) {
    const std::int64_t deadline = clock_.nowMs() + limitMs;
    for (;;) {
        // A waiting packet is taken before the lost check, and the lost check comes before the
        // deadline, so a disconnect ends as PortLost rather than as a timeout; a limit of 0 still
        // takes a waiting packet.
        if (auto p = takePacket()) return std::optional<Packet>(std::move(*p));
        if (lost()) return lostFailure();
        if (clock_.nowMs() >= deadline) return std::optional<Packet>();
        runEvents(deadline);
    }
}

Result<Packet> Session::awaitPacket(link::PacketRoute route, int limitMs) {
    const std::int64_t deadline = clock_.nowMs() + limitMs;
    for (;;) {
        // Each pass gets only what is left of the overall limit, so unwanted packets do not
        // lengthen the wait: with a limit of 1000 and an unwanted packet at 400 ms, the next call
        // gets 600 ms.
        auto next =
            nextPacket(static_cast<int>(std::max<std::int64_t>(0, deadline - clock_.nowMs())));
        if (!next) return next.failure();
        if (!next.value()) return failure(FailureKind::NoAnswer, trText("ops", "接收机没有应答"));
        Packet& p = *next.value();
        if (p.kind.route == route) return std::move(p);
        // Packets of other routes go to the sink, or are dropped when none is set, and the wait
        // goes on.
        if (otherSink_) otherSink_(p);
    }
}

Result<Packet> Session::request(std::span<const std::uint8_t> bytes, link::PacketRoute route,
                                int limitMs) {
    // Checked first, so a lost port gives PortLost without writing anything, since write would
    // skip silently.
    if (lost()) return lostFailure();
    write(bytes);
    return awaitPacket(route, limitMs);
}

Result<std::vector<std::uint8_t>> Session::readRaw(int limitMs, std::size_t maxBytes) {
    const std::int64_t deadline = clock_.nowMs() + limitMs;
    std::vector<std::uint8_t> out(maxBytes);
    for (;;) {
        // One Read's count trims the buffer; running out of time gives an empty vector, not a
        // failure.
        const int n = device_->Read(out.data(), static_cast<int>(out.size()));
        if (n > 0) {
            out.resize(static_cast<std::size_t>(n));
            return out;
        }
        if (lost()) return lostFailure();
        if (clock_.nowMs() >= deadline) return std::vector<std::uint8_t>();
        runEvents(deadline);
    }
}

}  // namespace dunel::ops
