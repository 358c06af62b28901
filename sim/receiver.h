// The simulated receiver: its state and its answer to every request of the command table.
// It does no I/O: replies and unsolicited output go to a ReceiverOutput, time comes in as
// arguments, so it is testable without a pseudo-terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clock.h"
#include "file_directory.h"
#include "loader.h"
#include "network.h"
#include "options.h"
#include "radio.h"
#include "request.h"
#include "static_params.h"

namespace dunel::sim {

class ReceiverOutput {
public:
    virtual ~ReceiverOutput() = default;
    // The answer to a request (subject to the reply faults).
    virtual void reply(ByteVector bytes, TimePoint now) = 0;
    // Output of its own: GGA sentences, signal reports.
    virtual void emit(ByteVector bytes, TimePoint now) = 0;
};

class Receiver {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    Receiver(
        const SimOptions& options, ReceiverOutput& out,
        WallClock wall = [] { return std::chrono::system_clock::now(); });

    // Acts on one request that arrived (wholly) at `now`.
    void handle(const Request& request, TimePoint now);
    // Sends what is due by `now`: format echoes, GGA sentences, signal reports.
    void tick(TimePoint now);
    // When tick() next has something to do.
    std::optional<TimePoint> nextDeadline() const;

    const StaticParams& staticParams() const { return static_; }
    const FileDirectory& files() const { return files_; }
    const NetworkSettings& network() const { return network_; }
    const BuiltInRadio& radio() const { return radio_; }
    const FirmwareLoader& loader() const { return loader_; }
    bool passThrough() const { return passThrough_; }
    bool ggaOn() const { return gga_.active; }
    bool signalTestOn() const { return signal_.active; }

private:
    struct Periodic {
        bool active = false;
        TimePoint next{};
        Duration period{};
        std::uint32_t count = 0;
    };

    void answer(const std::string& code, std::optional<ByteVector> reply, TimePoint now);
    void onFrame(const FrameRequest& frame, TimePoint now);
    void onFileRequest(const FrameRequest& frame, TimePoint now);
    void onPassThroughOrSignalTest(const ByteVector& payload, TimePoint now);
    void onConsole(const ConsoleRequest& line, TimePoint now);
    void onBoardPacket(const BoardPacketRequest& packet, TimePoint now);
    void start(Periodic& p, Duration period, TimePoint now);
    void runPeriodic(Periodic& p, TimePoint now, const std::function<std::string()>& text);

    const SimOptions options_;
    ReceiverOutput& out_;
    WallClock wall_;
    std::set<std::string> noReply_;
    StaticParams static_;
    FileDirectory files_;
    NetworkSettings network_;
    BuiltInRadio radio_;
    FirmwareLoader loader_;
    bool passThrough_ = false;
    Periodic gga_;
    Periodic signal_;
    std::vector<TimePoint> formatEchoes_;
};

}  // namespace dunel::sim
